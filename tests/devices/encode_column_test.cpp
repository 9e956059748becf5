// Column printers: pictures sent band by band through the encoder into a file, replayed
// by the test decoder on a virtual page and compared dot for dot; and the byte sequences
// worked out by hand for a few small pages.
#include "devices/encode_column.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "devices/device_table.h"
#include "devices/output_channel.h"
#include "engine/finish_settings.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"
#include "tests/devices/band_test_support.h"
#include "tests/devices/column_stream_decoder.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing_support::Bytes;

using testing_support::ColumnStreamDecoder;
using testing_support::CommandSet;
using testing_support::kFine;
using testing_support::PrinterModel;
using testing_support::VectorBand;

// Shows control bytes as hex so that a mismatch can be read.
std::string Show(const std::string& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += '<';
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += '>';
    }
  }
  return out;
}

// A picture of up to four planes, one flag per dot.
struct Picture {
  Picture(int planes, int width, int height)
      : planes(planes),
        width(width),
        height(height),
        dots(static_cast<size_t>(planes * width * height), 0) {}
  uint8_t& At(int plane, int row, int column) {
    return dots[static_cast<size_t>(((plane - 1) * height + row) * width + column)];
  }
  int planes;
  int width;
  int height;
  std::vector<uint8_t> dots;
};

// A job on a scripted machine writing to a file in a fresh temporary directory.
class ColumnRig {
 public:
  explicit ColumnRig(const std::string& code) {
    dir_ = testing_support::MakeTempDir("column");
    machine_.files.SetRoot(dir_);
    machine_.files.SetCurrentDirectory(dir_);
    selected = SelectDevice(code.substr(1), job_);  // the text after "/F"
    FinishSettings(job_.settings);
  }
  ~ColumnRig() { testing_support::RemoveTempDir(dir_); }

  JobSettings& settings() { return job_.settings; }

  // Prints the picture as the job driver does: the top-margin move, then every band
  // with its edges scanned, then the page's last line. Returns the bytes written.
  std::string Print(Picture& picture, int leftMargin, int topSkip) {
    JobSettings& s = job_.settings;
    FinishSettingsForOutput(s, static_cast<uint32_t>(picture.width));
    s.destinationName = "OUT.PRN";
    OutputChannel channel(job_);
    channel.ChooseDestination();
    ColumnEncoder encoder(picture.width);
    ColumnPage page{picture.width, leftMargin, topSkip, picture.height};
    encoder.StartPage();
    ColumnEncoder::MoveVertically(s, topSkip, channel);
    for (int top = 0; top < picture.height; top += s.bandHeight) {
      VectorBand band(s.planeCount, (s.bandHeight + 7) / 8, picture.width + 16, false);
      for (int plane = 1; plane <= s.planeCount; ++plane) {
        for (int r = 0; r < s.bandHeight && top + r < picture.height; ++r) {
          for (int c = 0; c < picture.width; ++c) {
            if (picture.At(plane, top + r, c)) band.SetColumnDot(plane, r, c);
          }
        }
      }
      BandEdges edges = ScanBandEdges(ShapeOf(band, s.columnStep), 0, picture.width - 1);
      encoder.EncodeBand(s, page, band, edges, channel);
      page.rowsRemaining -= s.bandHeight;
    }
    encoder.EndPage(s, page, channel);
    channel.Flush();
    channel.Close();
    status = job_.jobStatus;
    // The only file in the directory, whatever case the machine gave its name.
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) path = entry.path();
    return testing_support::ReadWholeFile(path);
  }

  bool selected = false;
  int status = 0;  // the job status after printing

 private:
  std::string dir_;
  platform::ScriptedPlatform machine_;
  Job job_{machine_.Services()};
};

// The decoder's knowledge of each printer, from its manual: command set, columns per
// inch, and the units of its feed, spacing and position commands.
PrinterModel ModelFor(const JobSettings& s) {
  PrinterModel m;
  m.dotsPerInch = static_cast<int>(s.horizontalDpi);
  switch (s.deviceLetter) {
    case 'N':
    case '1':
    case 'W':
      m.commands = CommandSet::kEpson9;
      m.feedUnit = 216;
      m.spacingUnit = 216;
      break;
    case '9':
      m.commands = CommandSet::kNec24;
      break;
    case 'F':
      m.positionUnit = 360;
      break;
    case '6':
      m.commands = CommandSet::kIbm24;
      m.feedUnit = 216;
      break;
    case '5':
    case 'X':
    case '7':
      m.commands = CommandSet::kIbm24;
      break;
    case 'O':
      m.commands = CommandSet::kToshiba;
      break;
    case 'J':
      m.commands = CommandSet::kBj130;
      break;
    case 'G':
      m.commands = CommandSet::kPdp;
      break;
    case '2':
    case '3':
      m.commands = CommandSet::kQuietwriter;
      m.feedUnit = 240;
      m.lineSpacing = 8 * kFine / 240;  // ESC "3" 8 of the page start
      break;
    default:
      break;
  }
  return m;
}

// Where the printer puts picture rows, worked out from the paper moves of each printer.
enum class Rows {
  kGrid,         // row r at r / vertical dpi
  kX24,          // 24 rows 1/180 inch apart, bands 29, 28, 29, ... /216 inch apart
  kToshiba,      // 24 rows 1/180 inch apart, bands 7/48 inch apart
  kSeamShift,    // the 40-row Canon BJ Epson overlap band: one row lower
  kInterleave2,  // nine-pin, two passes: pins 3/216 apart, the second pass 2/216 lower
};

int RowHeight(Rows rows, int verticalDpi, int bandHeight, int pictureHeight, int r) {
  const int band = r / bandHeight;
  const int i = r % bandHeight;
  switch (rows) {
    case Rows::kGrid:
      return r * kFine / verticalDpi;
    case Rows::kSeamShift:
      return (r + 1) * kFine / 360;
    case Rows::kToshiba:
      return band * 7 * kFine / 48 + i * kFine / 180;
    case Rows::kInterleave2:
      return band * 24 * kFine / 216 + (i / 2) * 3 * kFine / 216 + (i % 2) * 2 * kFine / 216;
    case Rows::kX24: {
      int top = 0;
      for (int b = 0; b < band; ++b) {
        int n = b % 2 == 1 ? 28 : (pictureHeight - 24 * b < 17 ? 30 : 29);
        top += n * kFine / 216;
      }
      return top + i * kFine / 180;
    }
  }
  return 0;
}

struct ReplayCase {
  const char* code;
  int width;
  int height;
  int leftMargin;  // dots
  int topSkip;     // feed units
  int cell;        // dots per side of the dither-like blocks of the picture
  Rows rows;
};

// Random blocks of `cell` dots with a blank band of columns in the middle (so that gap
// skipping printers split lines) and, when the picture is tall enough, a blank band.
Picture MakePicture(int planes, int width, int height, int cell, int bandHeight, unsigned seed) {
  Picture picture(planes, width, height);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int plane = 1; plane <= planes; ++plane) {
    for (int r = 0; r < height; r += cell) {
      for (int c = 0; c < width; c += cell) {
        bool on = percent(random) < 35;
        for (int dr = 0; dr < cell && r + dr < height; ++dr) {
          for (int dc = 0; dc < cell && c + dc < width; ++dc) {
            picture.At(plane, r + dr, c + dc) = on ? 1 : 0;
          }
        }
      }
    }
    for (int r = 0; r < height; ++r) {
      for (int c = width / 3; c < width / 3 + 250 && c < width; ++c) picture.At(plane, r, c) = 0;
      if (height > 3 * bandHeight && r >= bandHeight && r < 2 * bandHeight) {
        for (int c = 0; c < width; ++c) picture.At(plane, r, c) = 0;
      }
    }
  }
  return picture;
}

// Every printer and head layout: the replayed page holds each picture dot exactly once,
// where it belongs, and nothing else.
TEST(ColumnReplay, EveryDotPrintedOnceWhereItBelongs) {
  const ReplayCase cases[] = {
      // nine-pin: Epson 9 colour (3 and 4 planes), IBM 9 grey, Epson 9 alt
      {"FN", 720, 37, 24, 9, 1, Rows::kGrid},
      {"FN`", 720, 24, 0, 0, 2, Rows::kGrid},
      {"F1~", 720, 40, 120, 30, 4, Rows::kGrid},
      {"FW", 720, 29, 8, 3, 8, Rows::kGrid},
      // 24-pin at 180 dpi: Epson, NEC, Fujitsu, JRL, Canon BJ Epson, IBM alt 1 and 2,
      // Canon BJ IBM, Toshiba, X24
      {"FT", 720, 53, 72, 6, 1, Rows::kGrid},
      {"FT!~", 720, 75, 360, 0, 2, Rows::kGrid},
      {"F9", 720, 30, 36, 3, 4, Rows::kGrid},
      {"FF", 720, 48, 37, 3, 1, Rows::kGrid},
      {"F#-", 720, 30, 0, 0, 8, Rows::kGrid},
      {"FB-", 720, 50, 72, 3, 1, Rows::kGrid},
      {"F5!", 720, 77, 72, 0, 1, Rows::kGrid},
      {"FX", 720, 24, 6, 0, 2, Rows::kGrid},
      {"F7-", 720, 77, 72, 3, 1, Rows::kGrid},
      {"FO", 720, 53, 72, 20, 1, Rows::kToshiba},
      {"FO!~", 720, 77, 36, 0, 2, Rows::kToshiba},
      {"F6", 720, 77, 72, 0, 1, Rows::kX24},
      {"F6", 720, 53, 72, 0, 4, Rows::kX24},
      {"F6*", 720, 53, 0, 0, 1, Rows::kX24},
      // 360 dpi: Epson and NEC four passes, JRL interleave, 48- and 64-nozzle heads
      {"FT*", 720, 110, 72, 3, 1, Rows::kGrid},
      {"F9*~", 720, 100, 36, 0, 2, Rows::kGrid},
      {"F#", 720, 100, 72, 3, 1, Rows::kGrid},
      {"F7", 720, 150, 72, 3, 1, Rows::kGrid},
      {"F7!", 720, 100, 72, 0, 2, Rows::kGrid},
      {"FB", 720, 110, 72, 3, 1, Rows::kGrid},
      {"FB~", 720, 100, 72, 0, 4, Rows::kGrid},
      {"FJ", 720, 100, 72, 6, 1, Rows::kGrid},
      {"FJ-", 720, 60, 36, 6, 2, Rows::kGrid},
      {"FG", 720, 150, 72, 6, 1, Rows::kGrid},
      // overlap modes
      {"F7+", 720, 150, 72, 3, 1, Rows::kGrid},
      {"FB+", 720, 130, 72, 0, 1, Rows::kSeamShift},
      {"FB+~", 720, 120, 72, 3, 2, Rows::kSeamShift},
      {"FG+", 720, 140, 72, 0, 1, Rows::kGrid},
      {"FO*", 720, 53, 72, 0, 1, Rows::kToshiba},
      // Quietwriter 2 and 3
      {"F2", 720, 90, 72, 4, 1, Rows::kGrid},
      {"F3", 720, 70, 36, 4, 2, Rows::kGrid},
  };
  unsigned seed = 1;
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(std::string("device ") + c.code);
    ColumnRig rig(c.code);
    ASSERT_TRUE(rig.selected);
    const JobSettings& s = rig.settings();
    ASSERT_FALSE(s.rowBitLayout);
    Picture picture = MakePicture(s.planeCount, c.width, c.height, c.cell, s.bandHeight, ++seed);
    const std::string stream = rig.Print(picture, c.leftMargin, c.topSkip);
    ASSERT_EQ(rig.status, 0) << "job status after printing";

    ColumnStreamDecoder decoder(ModelFor(s));
    ASSERT_TRUE(decoder.Replay(stream)) << decoder.error << "\n" << decoder.log;

    const int top = c.topSkip * kFine / s.feedUnitsPerInch;
    std::map<ColumnStreamDecoder::Dot, int> want;
    for (int plane = 1; plane <= s.planeCount; ++plane) {
      for (int r = 0; r < c.height; ++r) {
        const int y =
            top + RowHeight(c.rows, static_cast<int>(s.verticalDpi), s.bandHeight, c.height, r);
        for (int col = 0; col < c.width; ++col) {
          if (picture.At(plane, r, col)) want[{plane, y, c.leftMargin + col}] = 1;
        }
      }
    }
    int missing = 0;
    int extra = 0;
    int twice = 0;
    std::string first;
    for (const auto& [dot, count] : want) {
      auto found = decoder.page().find(dot);
      if (found == decoder.page().end()) {
        if (++missing == 1) {
          first = "missing plane " + std::to_string(std::get<0>(dot)) + " y " +
                  std::to_string(std::get<1>(dot)) + " x " + std::to_string(std::get<2>(dot));
        }
      }
    }
    for (const auto& [dot, count] : decoder.page()) {
      if (count > 1) ++twice;
      if (!want.count(dot) && ++extra == 1 && first.empty()) {
        first = "extra plane " + std::to_string(std::get<0>(dot)) + " y " +
                std::to_string(std::get<1>(dot)) + " x " + std::to_string(std::get<2>(dot));
      }
    }
    EXPECT_GT(want.size(), 0u);
    EXPECT_EQ(missing, 0) << "have " << missing << " dots missing of " << want.size() << "; "
                          << first;
    EXPECT_EQ(extra, 0) << "have " << extra << " dots off the picture; " << first;
    EXPECT_EQ(twice, 0) << "have " << twice << " dots fired more than once";
  }
}

// Nine-pin printers at 144 and 216 dpi down (two and three interleaved passes) are not in
// the device table; the encoder follows the settings.
TEST(ColumnReplay, NinePinInterleavedPasses) {
  struct Case {
    int passes;
    Rows rows;
  };
  for (Case c : {Case{2, Rows::kInterleave2}, Case{3, Rows::kGrid}}) {
    SCOPED_TRACE("passes " + std::to_string(c.passes));
    ColumnRig rig("F1~");
    ASSERT_TRUE(rig.selected);
    JobSettings& s = rig.settings();
    s.verticalDpi = 72 * c.passes;
    s.bandHeight = static_cast<uint16_t>(8 * c.passes);
    s.horizontalDpi = 240;  // two horizontal passes, alternate columns
    Picture picture = MakePicture(1, 400, 8 * c.passes * 3 + 5, 1, s.bandHeight, 77);
    const std::string stream = rig.Print(picture, 16, 0);
    ASSERT_EQ(rig.status, 0) << "job status after printing";
    PrinterModel model = ModelFor(s);
    ColumnStreamDecoder decoder(model);
    ASSERT_TRUE(decoder.Replay(stream)) << decoder.error;
    std::map<ColumnStreamDecoder::Dot, int> want;
    for (int r = 0; r < picture.height; ++r) {
      const int y = RowHeight(c.rows, 216, s.bandHeight, picture.height, r);
      for (int col = 0; col < picture.width; ++col) {
        if (picture.At(1, r, col)) want[{1, y, 16 + col}] = 1;
      }
    }
    EXPECT_EQ(decoder.page(), want)
        << "have " << decoder.page().size() << " dots, want " << want.size();
  }
}

// Byte sequences worked out by hand from the printers' line layouts.
TEST(ColumnBytes, HandWorkedLines) {
  struct Dot {
    int plane;
    int row;
    int column;
  };
  struct Case {
    const char* what;
    const char* code;
    int width;
    int height;
    int leftMargin;
    std::vector<Dot> dots;
    std::string want;
  };
  const Case cases[] = {
      {"Epson 24, two inches from the left: ESC $ 120 in 1/60 inch",
       "FT~",
       240,
       24,
       360,
       {{1, 0, 0}},
       Bytes({0x1B, '$', 0x78, 0x00, 0x1B, '*', 0x27, 0x01, 0x00, 0x80, 0x00, 0x00, '\r', 0x1B, 'J',
              0x18})},
      {"IBM mode, two blobs far apart: two commands on one line, the second relative",
       "F5!~",
       720,
       24,
       0,
       {{1, 0, 3}, {1, 1, 300}},
       // first segment 3..5 (end rounded to the column step): ESC d 3/3*2, 3 columns
       // second segment at 300: ESC d (300 - 5 - 1)/3*2 = 196, 1 column
       Bytes({0x1B, 'd', 0x02, 0x00, 0x1B, '[',  'g', 0x0A, 0x00, 0x0B, 0x80, 0,
              0,    0,   0,    0,    0,    0,    0,   0x1B, 'd',  0xC4, 0x00, 0x1B,
              '[',  'g', 0x04, 0x00, 0x0B, 0x40, 0,   0,    '\r', 0x1B, 'J',  0x18})},
      {"Epson 24 four passes: even rows in two column passes, 1/360, odd rows, 47/360",
       "FT*~",
       240,
       48,
       0,
       {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, 3, 1}},
       Bytes({// even rows, even columns
              0x1B, '$', 0, 0, 0x1B, '*', 0x28, 0x02, 0x00, 0x80, 0, 0, 0, 0, 0, '\r',
              // even rows, odd columns
              0x1B, '$', 0, 0, 0x1B, '*', 0x28, 0x02, 0x00, 0, 0, 0, 0x80, 0, 0, '\r',
              // one dot row down
              0x1B, '+', 0x01, '\n',
              // odd rows 1, 3, ... on nozzles 0, 1, ...
              0x1B, '$', 0, 0, 0x1B, '*', 0x28, 0x02, 0x00, 0x80, 0, 0, 0, 0, 0, '\r', 0x1B, '$', 0,
              0, 0x1B, '*', 0x28, 0x02, 0x00, 0, 0, 0, 0xC0, 0, 0, '\r',
              // the rest of the band
              0x1B, '+', 0x2F, '\n'})},
      {"Epson 9 colour line: yellow, cyan, magenta over each other, then 24/216 inch",
       "FN",
       120,
       8,
       0,
       {{3, 0, 0}, {2, 1, 1}, {1, 7, 2}},
       Bytes({0x1B, 'r', 4,   0x1B, 'L', 1, 0, 0x80, '\r',              // yellow
              0x1B, 'r', 2,   0x1B, 'L', 2, 0, 0x00, 0x40, '\r',        // cyan
              0x1B, 'r', 1,   0x1B, 'L', 3, 0, 0,    0,    0x01, '\r',  // magenta
              0x1B, 'J', 0x18})},
      {"Toshiba: ESC H in printable characters, four digits, 6-bit columns",
       "FO~",
       720,
       24,
       600,  // 600/3*2 = 400 = 0x190: "A", "I", "@"
       {{1, 0, 0}, {1, 23, 1}, {1, 6, 2}},
       Bytes({0x1B, 'H', 'A', 'I',  '@', 0x1B, ';', '0', '0',  '0',  '3', 0x20, 0,   0,   0,
              0,    0,   0,   0x01, 0,   0x20, 0,   0,   '\r', 0x1B, 'L', '0',  '7', '\n'})},
      {"BJ130 at 180 dpi: a space a tenth of an inch, FS C B with the column count",
       "FJ-",
       720,
       24,
       36,
       {{1, 0, 0}},
       Bytes({' ', ' ', 0x1C, 'C', 'B', 0, 0, 0x01, 0x00, 0x80, 0, 0, '\r', 0x1C, 'C', 'J', 0x04,
              48})},
      {"PDP: line width, skip to the segment, 64-nozzle columns, band-height feed",
       "FG",
       720,
       64,
       4,
       {{1, 63, 2}},
       // width word 3 * (2 + 4 + 1) = 21; skip (2 + 4) * 8 + 1 = 49; one column of 8 bytes
       Bytes({0x1B, '[',  'g', 21, 0, '3', 0x1B, '[', 'g', 49,   0,    '2',  0x1B, '[', 'g', 9,
              0,    0x11, 0,   0,  0, 0,   0,    0,   0,   0x01, '\r', 0x1C, 'C',  'J', 4,   64})},
      {"Quietwriter 3: ESC d to the picture, even column count, CR LF per 8 rows",
       "F3",
       240,
       32,
       10,
       {{1, 9, 4}},
       // start 4 (column step 2), end 4: count (4 - 4 + 2) = 2; x = 14 -> ESC d 7
       Bytes({0x1B, 'd', 7, 0, 0x1B, 'Z', 2, 0, 0,    0, '\r', '\n',     // rows 0-7
              0x1B, 'd', 7, 0, 0x1B, 'Z', 2, 0, 0x40, 0, '\r', '\n',     // rows 8-15
              0x1B, 'd', 7, 0, 0x1B, 'Z', 2, 0, 0,    0, '\r', '\n',     // rows 16-23
              0x1B, 'd', 7, 0, 0x1B, 'Z', 2, 0, 0,    0, '\r', '\n'})},  // rows 24-31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColumnRig rig(c.code);
    ASSERT_TRUE(rig.selected);
    Picture picture(rig.settings().planeCount, c.width, c.height);
    for (const Dot& d : c.dots) picture.At(d.plane, d.row, d.column) = 1;
    const std::string have = rig.Print(picture, c.leftMargin, 0);
    ASSERT_EQ(rig.status, 0) << "job status after printing";
    EXPECT_EQ(Show(have), Show(c.want));
  }
}

// The paper moves in pieces of at most 240 units, in each printer's own command.
TEST(ColumnBytes, VerticalMoveInPieces) {
  struct Case {
    const char* code;
    int units;
    std::string want;
  };
  const Case cases[] = {
      {"FT", 500, Bytes({0x1B, 'J', 240, 0x1B, 'J', 240, 0x1B, 'J', 20})},
      {"FW", 250, Bytes({0x1B, '3', 240, '\n', 0x1B, '3', 10, '\n'})},
      {"FO", 260, Bytes({0x1B, 'L', '4', '8', '\n', 0x1B, 'L', '0', '4', '\n'})},
      {"FJ", 241, Bytes({0x1C, 'C', 'J', 4, 240, 0x1C, 'C', 'J', 4, 1})},
      {"FG", 60, Bytes({0x1C, 'C', 'J', 4, 60})},
      {"F2", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ColumnRig rig(c.code);
    ASSERT_TRUE(rig.selected);
    Picture blank(1, 16, 0);
    // An empty picture: only the top-margin move is written.
    const std::string have = rig.Print(blank, 0, c.units);
    ASSERT_EQ(rig.status, 0) << "job status after printing";
    EXPECT_EQ(Show(have), Show(c.want));
  }
}

// The X24 averages 28.5/216 inch a band: 29 after an even count of bands, 28 after an
// odd one, 30 for a short last band after an even count.
TEST(ColumnBytes, X24BandAdvances) {
  ColumnRig rig("F6");
  ASSERT_TRUE(rig.selected);
  Picture picture(1, 48, 24 * 4 + 5);  // blank: only the advances are written
  const std::string have = rig.Print(picture, 0, 0);
  ASSERT_EQ(rig.status, 0) << "job status after printing";
  const std::string want =
      Bytes({0x1B, 'J', 29, 0x1B, 'J', 28, 0x1B, 'J', 29, 0x1B, 'J', 28, 0x1B, 'J', 30});
  EXPECT_EQ(Show(have), Show(want));
}

// Colour pages leave the printer on black ink: the page end selects plane 4 once.
TEST(ColumnBytes, ColourPageEndsOnBlack) {
  ColumnRig rig("FT");
  ASSERT_TRUE(rig.selected);
  struct Sink : ByteSink {
    void Send(std::string_view bytes) override { text += bytes; }
    std::string text;
  } sink;
  SendPageEnd(rig.settings(), sink);
  EXPECT_EQ(Show(sink.text), Show(Bytes({0x1B, 'r', 0, '\f'})));
}

}  // namespace
}  // namespace quillet
