// The raster printer encoder: every stream is read back by a decoder written from the
// printers' command sets; the dots must be the band buffer's and the commands must have
// the shape each printer family takes.
#include "devices/encode_raster.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "band_test_support.h"
#include "devices/band_edges.h"
#include "devices/device_table.h"
#include "devices/output_channel.h"
#include "engine/finish_settings.h"
#include "engine/option_parser.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"
#include "raster_stream_decoder.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing_support::Bytes;

using testing_support::DecodedStream;
using testing_support::DecodeRasterStream;
using testing_support::PaperDot;
using testing_support::PrinterLanguage;
using testing_support::VectorBand;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Printable(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out << "ESC";
    } else if (c >= 0x20 && c < 0x7F) {
      out << c;
    } else {
      out << "<" << std::hex << static_cast<int>(c) << std::dec << ">";
    }
  }
  return out.str();
}

std::string Joined(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += (out.empty() ? "" : " | ") + e;
  return out;
}

// Raster row transfers read as "V" (a plane, more follow) and "W" (the row's last
// plane), whatever their byte count, so that logs can be compared by shape.
std::vector<std::string> Shape(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& e : log) {
    bool transfer = e.size() > 6 && e.rfind("ESC*b", 0) == 0 &&
                    (e.back() == 'V' || e.back() == 'W') &&
                    std::all_of(e.begin() + 5, e.end() - 1, [](char c) { return std::isdigit(c); });
    out.push_back(transfer ? std::string(1, e.back()) : e);
  }
  return out;
}

std::vector<std::string> RowsOfPlanes(int rows, int planes) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) {
    for (int p = 1; p < planes; ++p) out.push_back("V");
    out.push_back("W");
  }
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Band planes (1 magenta, 2 cyan, 3 yellow, 4 black) in the order a printer takes a dot
// row's planes: black, cyan, magenta, yellow.
std::vector<int> PrinterPlaneOrder(int planeCount) {
  if (planeCount == 4) return {4, 2, 1, 3};
  if (planeCount == 3) return {2, 1, 3};
  return {1};
}

// A job on a scripted machine writing files into a fresh temporary directory.
class EncodeRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("raster");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // Real device settings for `options` and a picture `outputWidth` dots wide.
  JobSettings Settings(const std::string& options, int outputWidth) {
    Job job{machine.Services()};
    GatherOptions("PIC.GIF " + options, job);
    EXPECT_EQ(job.jobStatus, 0) << options;
    FinishSettings(job.settings);
    FinishSettingsForOutput(job.settings, static_cast<uint32_t>(outputWidth));
    return job.settings;
  }

  // Runs `write` against a file destination and returns what reached the file.
  std::string Send(const JobSettings& settings, const std::function<void(OutputChannel&)>& write) {
    Job job{machine.Services()};
    job.settings = settings;
    const std::string name = "out" + std::to_string(++files);
    job.settings.destinationName = name + ".prn";
    OutputChannel channel{job};
    channel.ChooseDestination();
    EXPECT_EQ(job.jobStatus, 0) << "destination " << name;
    write(channel);
    channel.Flush();
    channel.Close();
    return testing_support::ReadWholeFile(dir + "/" + name + ".prn");
  }

  // Encodes one page of bands as the job driver does: page start, bands with their
  // scanned edges. No page end, so the stream ends with the picture's last row.
  std::string EncodePage(const JobSettings& s, const RasterPage& page,
                         std::vector<VectorBand>& bands, bool pageStrings = false) {
    return Send(s, [&](OutputChannel& channel) {
      RasterEncoder encoder(page.outputWidth);
      auto top = [&](ByteSink&) { RasterEncoder::MoveVertically(s, page.topMarginSkip, channel); };
      if (pageStrings) {
        SendPageStart(s, channel, PageStartHooks{nullptr, top});
      } else if (s.deviceLetter != '0') {
        RasterEncoder::MoveVertically(s, page.topMarginSkip, channel);
      }
      encoder.StartPage();
      for (VectorBand& band : bands) Encode(encoder, s, page, band, channel);
    });
  }

  static void Encode(RasterEncoder& encoder, const JobSettings& s, const RasterPage& page,
                     VectorBand& band, OutputChannel& channel) {
    BandEdges edges = ScanBandEdges(ShapeOf(band, s.columnStep), 0, page.outputWidth - 1);
    encoder.EncodeBand(s, page, band, edges, channel);
  }

  static VectorBand NewBand(const JobSettings& s, int outputWidth) {
    return VectorBand(s.planeCount, s.bandHeight, (outputWidth + 7) / 8);
  }

  // Every inked dot of the bands, where it belongs on paper: plane in printer order, row
  // below the top margin, column right of the left margin.
  static std::set<PaperDot> PaperDots(const JobSettings& s, std::vector<VectorBand>& bands,
                                      int firstRow, int firstColumn, int outputWidth) {
    std::set<PaperDot> dots;
    const std::vector<int> order = PrinterPlaneOrder(s.planeCount);
    for (size_t b = 0; b < bands.size(); ++b) {
      for (size_t k = 0; k < order.size(); ++k) {
        for (int r = 0; r < s.bandHeight; ++r) {
          const uint8_t* row = bands[b].Row(order[k], r);
          for (int c = 0; c < outputWidth; ++c) {
            if (row[c / 8] & (0x80 >> (c % 8))) {
              dots.insert({static_cast<int>(k), firstRow + static_cast<int>(b) * s.bandHeight + r,
                           firstColumn + c});
            }
          }
        }
      }
    }
    return dots;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  int files = 0;
};

std::string DotText(const PaperDot& d) {
  return "plane " + std::to_string(d.plane) + " row " + std::to_string(d.row) + " column " +
         std::to_string(d.column);
}

// Compares the decoded dots with the wanted ones and says where they first differ.
void ExpectDots(const DecodedStream& have, const std::set<PaperDot>& want,
                const std::string& what) {
  std::vector<PaperDot> missing, extra;
  std::set_difference(want.begin(), want.end(), have.dots.begin(), have.dots.end(),
                      std::back_inserter(missing));
  std::set_difference(have.dots.begin(), have.dots.end(), want.begin(), want.end(),
                      std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << what << ": " << missing.size() << " of " << want.size()
                               << " dots missing, first at " << DotText(missing.front());
  EXPECT_TRUE(extra.empty()) << what << ": " << extra.size() << " dots not in the bands, first at "
                             << DotText(extra.front());
}

// Ink of one band: random dots (about half of them) over a block of rows and columns,
// given as fractions of the band height and the output width. Plane 0: every plane;
// a plane the job lacks falls back to plane 1.
struct Blob {
  int plane;
  double top, bottom, left, right;
};
using BandInk = std::vector<Blob>;  // empty: a blank band

void Paint(VectorBand& band, const JobSettings& s, int outputWidth, const BandInk& ink,
           std::mt19937& random) {
  for (const Blob& blob : ink) {
    const int top = static_cast<int>(blob.top * (s.bandHeight - 1));
    const int bottom = static_cast<int>(blob.bottom * (s.bandHeight - 1));
    const int left = static_cast<int>(blob.left * (outputWidth - 1));
    const int right = static_cast<int>(blob.right * (outputWidth - 1));
    for (int plane = 1; plane <= s.planeCount; ++plane) {
      const int wanted = blob.plane > s.planeCount ? 1 : blob.plane;
      if (wanted != 0 && wanted != plane) continue;
      for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
          if (random() % 2) band.SetRowBitDot(plane, r, c);
        }
      }
    }
  }
}

// Ink that moves left after the first band, with a blank band and, in the third band,
// two blobs about 1000 dots apart.
const std::vector<BandInk> kMovingLeft = {
    {{0, 0.1, 0.8, 0.55, 0.62}},
    {},
    {{1, 0.0, 1.0, 0.01, 0.05}, {2, 0.2, 0.4, 0.92, 1.0}},
    {{0, 0.0, 0.0, 0.0, 1.0}, {3, 0.9, 1.0, 0.2, 0.25}},
};
// A blank first band, ink in the middle, a blank band, then black at the right and a
// stroke at the very left.
const std::vector<BandInk> kBlankFirst = {
    {},
    {{0, 0.0, 1.0, 0.3, 0.35}},
    {},
    {{4, 0.5, 0.6, 0.7, 0.8}, {1, 0.0, 0.3, 0.0, 0.02}},
};

TEST_F(EncodeRasterTest, DotsLandWhereTheBandsHaveThem) {
  struct Case {
    std::string options;
    PrinterLanguage language;
    int planes;      // ink planes the device prints
    int width;       // output width, a multiple of the column step
    int leftDots;    // left margin, a multiple of the column step
    bool topMargin;  // half an inch of top margin
  };
  const PrinterLanguage pcl = PrinterLanguage::kPcl;
  const PrinterLanguage capsl = PrinterLanguage::kCapsl;
  const PrinterLanguage ppds = PrinterLanguage::kPpds;
  const Case cases[] = {
      {"/FL", pcl, 1, 1200, 80, true},          {"/FL- /Q4", pcl, 1, 1200, 40, false},
      {"/FL! /Q2", pcl, 1, 1200, 24, true},     {"/FQ /Q8", pcl, 1, 1200, 0, true},
      {"/FP", pcl, 3, 1200, 32, true},          {"/FP! /Q4", pcl, 3, 1200, 16, false},
      {"/FA", pcl, 3, 1208, 8, true},           {"/FA! /Q2", pcl, 3, 1208, 40, true},
      {"/FA!`", pcl, 4, 1208, 40, true},        {"/FA-! /Q8", pcl, 3, 1208, 16, false},
      {"/FA!~", pcl, 1, 1208, 40, true},        {"/FI /Q4", pcl, 1, 1200, 96, true},
      {"/FI+", pcl, 1, 1200, 200, true},        {"/F0~300", pcl, 1, 1000, 0, true},
      {"/F0 300 /Q2", pcl, 3, 1000, 24, false},  // colour RTL: see RtlTopMarginSkip
      {"/FK /Q4", pcl, 3, 1200, 48, true},      {"/FD", capsl, 1, 1200, 80, true},
      {"/FD! /Q8", capsl, 1, 1200, 40, false},  {"/FD+", capsl, 1, 1200, 120, true},
      {"/F4", ppds, 1, 1200, 64, true},         {"/F4! /Q2", ppds, 1, 1200, 8, true},
      {"/F4- /Q4", ppds, 1, 1200, 0, false},    {"/F@", capsl, 3, 1200, 16, true},
      {"/F@- /Q8", capsl, 3, 1200, 8, false},   {"/F@~", capsl, 1, 1200, 16, true},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    for (const auto* pattern : {&kMovingLeft, &kBlankFirst}) {
      const std::string what =
          c.options + (pattern == &kMovingLeft ? " moving left" : " blank first");
      JobSettings s = Settings(c.options, c.width);
      ASSERT_EQ(s.planeCount, c.planes) << what;
      std::mt19937 random(++seed);
      std::vector<VectorBand> bands;
      for (const BandInk& ink : *pattern) {
        bands.push_back(NewBand(s, c.width));
        Paint(bands.back(), s, c.width, ink, random);
      }
      // Half an inch of top margin in the printer's feed units (rows for RTL).
      const int topFeed = c.topMargin ? s.feedUnitsPerInch / 2 : 0;
      const int topRows = c.topMargin ? static_cast<int>(s.verticalDpi) / 2 : 0;
      const std::set<PaperDot> want = PaperDots(s, bands, topRows, c.leftDots, c.width);
      ASSERT_FALSE(want.empty()) << what;

      RasterPage page{c.width, c.leftDots, topFeed};
      const DecodedStream have = DecodeRasterStream(EncodePage(s, page, bands), c.language);
      EXPECT_EQ(Joined(have.problems), "") << what;
      EXPECT_EQ(have.dpi, static_cast<int>(s.horizontalDpi)) << what;
      ExpectDots(have, want, what);
    }
  }
}

TEST_F(EncodeRasterTest, BlankBandOnlyMovesThePaper) {
  // Feed per band: (feed units per inch div vertical dpi) x band height feed units;
  // PCL and CaPSL move in decipoints (720 an inch), PPDS in 1/300 inch.
  const std::pair<const char*, std::string> cases[] = {
      {"/FL", "\x1B&a+96V"},    // 40 rows at 300 dpi
      {"/FL-", "\x1B&a+192V"},  // 2 x 40 units of 1/300 inch
      {"/FL!", "\x1B&a+96V"},
      {"/FQ", "\x1B&a+90V"},  // 24 rows at 192 dpi
      {"/FD", "\x1B[96e"},
      {"/FD+", "\x1B[48e"},  // 40 rows at 600 dpi
      {"/F@", "\x1B[32e"},   // 16 rows at 360 dpi
      {"/F4", "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 0, 0, 40})},
      {"/F4+", "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 0, 0, 20})},
  };
  for (const auto& [options, want] : cases) {
    JobSettings s = Settings(options, 1200);
    std::vector<VectorBand> bands;
    bands.push_back(NewBand(s, 1200));
    const std::string have = EncodePage(s, RasterPage{1200, 80, 0}, bands);
    EXPECT_EQ(Printable(have), Printable(want)) << options;
  }
}

TEST_F(EncodeRasterTest, LaserJetBlobsFarApartAreTwoRasterBlocks) {
  // Columns 40..79 and 1080..1119 inked on every row: 1000 dots apart, gap skip 120.
  JobSettings s = Settings("/FL", 1200);
  ASSERT_EQ(s.gapSkipWidth, 120);
  std::vector<VectorBand> bands;
  bands.push_back(NewBand(s, 1200));
  for (int r = 0; r < 40; ++r) {
    for (int i = 0; i < 5; ++i) bands[0].Row(1, r)[5 + i] = bands[0].Row(1, r)[135 + i] = 0xFF;
  }
  const std::set<PaperDot> want = PaperDots(s, bands, 0, 80, 1200);
  const std::string stream = EncodePage(s, RasterPage{1200, 80, 0}, bands);

  // Left margin 80 dots: the blocks start at (40 + 80) and (1080 + 80) / 300 inch.
  const std::string rows = Repeat("\x1B*b5W" + std::string(5, '\xFF'), 40);
  const std::string want_bytes = "\x1B*t300R\x1B&a+288H\x1B*r1A" + rows + "\x1B*rB\r" +
                                 "\x1B&a-96V" +  // back up beside the first block
                                 "\x1B*t300R\x1B&a+2784H\x1B*r1A" + rows + "\x1B*rB\r";
  EXPECT_EQ(Printable(stream), Printable(want_bytes));
  const DecodedStream have = DecodeRasterStream(stream, PrinterLanguage::kPcl);
  EXPECT_EQ(Joined(have.problems), "");
  ExpectDots(have, want, "two blobs");
}

TEST_F(EncodeRasterTest, DeskJet500CSendsMinusThreePlanesOncePerPage) {
  JobSettings s = Settings("/FA!", 1208);
  ASSERT_EQ(s.colourCommandSet, 2);
  std::mt19937 random(7);
  const std::vector<BandInk> page1 = {{{0, 0, 1, 0.4, 0.5}}, {}, {{2, 0, 1, 0.0, 0.1}}};
  const RasterPage page{1208, 40, 150};  // half an inch down, 40 dots in
  const std::string stream = Send(s, [&](OutputChannel& channel) {
    RasterEncoder encoder(page.outputWidth);
    auto top = [&](ByteSink&) { RasterEncoder::MoveVertically(s, page.topMarginSkip, channel); };
    for (int p = 0; p < 2; ++p) {
      SendPageStart(s, channel, PageStartHooks{nullptr, top});
      encoder.StartPage();
      for (const BandInk& ink : page1) {
        VectorBand band = NewBand(s, page.outputWidth);
        Paint(band, s, page.outputWidth, ink, random);
        Encode(encoder, s, page, band, channel);
      }
      SendPageEnd(s, channel);
    }
  });
  const DecodedStream have = DecodeRasterStream(stream, PrinterLanguage::kPcl);
  EXPECT_EQ(Joined(have.problems), "");

  // Page start: the init string (CR, up 84 decipoints), the top margin; raster set up
  // once at the left margin; a blank band skips its 40 rows; page end string and FF.
  const std::vector<std::string> start = {"CR",         "ESC&a-84V", "ESC&a+360V",
                                          "ESC*t300R",  "ESC&a+96H", "ESC*r-3U",
                                          "ESC*r1208S", "ESC*b2M",   "ESC*r1A"};
  const std::vector<std::string> end = {"ESC*rB", "CR", "ESC*b0M", "ESC&a+84V", "FF"};
  const std::vector<std::string> onePage = start + RowsOfPlanes(40, 3) +
                                           std::vector<std::string>{"ESC*b40Y"} +
                                           RowsOfPlanes(40, 3) + end;
  EXPECT_EQ(Joined(Shape(have.log)), Joined(onePage + onePage));
  EXPECT_EQ(have.pages, 2);
}

TEST_F(EncodeRasterTest, RgbPlaneDevicesSendInvertedFullWidthRows) {
  struct Case {
    std::string options;
    int dpi;
    std::string position;     // left margin 32 dots in decipoints
    std::string compression;  // 1 for the PaintJet and Kodak, 2 for the XL
  };
  const Case cases[] = {
      {"/FP", 180, "ESC&a+128H", "ESC*b1M"},
      {"/FP!", 180, "ESC&a+128H", "ESC*b2M"},
      {"/FK", 192, "ESC&a+120H", "ESC*b1M"},
  };
  for (const Case& c : cases) {
    JobSettings s = Settings(c.options, 1200);
    ASSERT_EQ(s.colourCommandSet, 1) << c.options;
    std::mt19937 random(11);
    std::vector<VectorBand> bands;
    for (const BandInk& ink : {BandInk{{0, 0.2, 0.5, 0.3, 0.4}}, BandInk{}}) {
      bands.push_back(NewBand(s, 1200));
      Paint(bands.back(), s, 1200, ink, random);
    }
    std::vector<VectorBand> original = bands;
    const std::set<PaperDot> want = PaperDots(s, original, 0, 32, 1200);
    const std::string stream = EncodePage(s, RasterPage{1200, 32, 0}, bands);
    const DecodedStream have = DecodeRasterStream(stream, PrinterLanguage::kPcl);
    EXPECT_EQ(Joined(have.problems), "") << c.options;

    // Even the blank band goes out in full: blank paper is all bits set.
    const std::vector<std::string> start = {"ESC*t" + std::to_string(c.dpi) + "R",
                                            c.position,
                                            "ESC*r3U",
                                            "ESC*r1200S",
                                            c.compression,
                                            "ESC*r1A"};
    const int rows = 2 * s.bandHeight;
    EXPECT_EQ(Joined(Shape(have.log)), Joined(start + RowsOfPlanes(rows, 3))) << c.options;
    ASSERT_EQ(have.rows.size(), static_cast<size_t>(rows * 3)) << c.options;
    const std::vector<int> order = PrinterPlaneOrder(3);
    for (size_t i = 0; i < have.rows.size(); ++i) {
      const auto& row = have.rows[i];
      const int r = static_cast<int>(i / 3);
      const uint8_t* band = original[static_cast<size_t>(r / s.bandHeight)].Row(
          order[static_cast<size_t>(row.plane)], r % s.bandHeight);
      std::vector<uint8_t> inverted(150);
      for (size_t k = 0; k < 150; ++k) inverted[k] = static_cast<uint8_t>(~band[k]);
      EXPECT_EQ(row.bytes, inverted) << c.options << " dot row " << r << " plane " << row.plane;
    }
    ExpectDots(have, want, c.options);
  }
}

TEST_F(EncodeRasterTest, RtlTopMarginSkipFollowsRasterStart) {
  struct Case {
    std::string options;
    std::string configure;  // configure image data: RGB space, bits an index, 8 bits a primary
    int planes;
  };
  const Case cases[] = {
      {"/F0 300", "ESC*v6W 00 00 03 08 08 08", 3},
      {"/F0~300", "ESC*v6W 00 00 01 08 08 08", 1},
  };
  for (const Case& c : cases) {
    JobSettings s = Settings(c.options, 1000);
    ASSERT_EQ(s.bandHeight, 8) << c.options;
    std::mt19937 random(3);
    std::vector<VectorBand> bands;
    for (const BandInk& ink : {BandInk{{0, 0, 1, 0.1, 0.2}}, BandInk{{0, 0, 1, 0.6, 0.7}}}) {
      bands.push_back(NewBand(s, 1000));
      Paint(bands.back(), s, 1000, ink, random);
    }
    std::vector<VectorBand> original = bands;
    // One inch of top margin: 300 rows, skipped inside the raster; the page start sends
    // no move for RTL.
    const std::string stream = EncodePage(s, RasterPage{1000, 0, 300}, bands, true);
    const DecodedStream have = DecodeRasterStream(stream, PrinterLanguage::kPcl);
    EXPECT_EQ(Joined(have.problems), "") << c.options;
    // Form feed on: the plotter's reset and PCL entry come first.
    const std::vector<std::string> start = {"ESC E",    "ESC%0A",    "ESC&a1N",    "ESC*t300R",
                                            "ESC&a+0H", c.configure, "ESC*r1000S", "ESC*b2M",
                                            "ESC*r1A",  "ESC*b300Y"};
    EXPECT_EQ(Joined(Shape(have.log)), Joined(start + RowsOfPlanes(16, c.planes))) << c.options;
    if (c.planes == 1) ExpectDots(have, PaperDots(s, original, 300, 0, 1000), c.options);
  }
}

TEST_F(EncodeRasterTest, RasterStartPerPrinter) {
  // One band inked at columns 96..103 of every row; left margin 0.
  struct Case {
    std::string options;
    std::vector<std::string> want;
  };
  const std::vector<std::string> w24(24, "W"), w40(40, "W");
  const Case cases[] = {
      {"/FL", std::vector<std::string>{"ESC*t300R", "ESC&a+192H", "ESC*r1A"} + w40 +
                  std::vector<std::string>{"ESC*rB", "CR"}},  // band start 80 (column step 40)
      {"/FL!", std::vector<std::string>{"ESC*t300R", "ESC&a+230.4H", "ESC*r1A"} + w40 +
                   std::vector<std::string>{"ESC*rB", "CR"}},
      {"/FQ", std::vector<std::string>{"ESC*t192R", "ESC&a+0H", "ESC*rA"} + w24 +
                  std::vector<std::string>{"ESC*rB", "CR"}},
      // The page raster starts at the left margin and stays on.
      {"/FI", std::vector<std::string>{"ESC*t300R", "ESC&a+0H", "ESC*b2M", "ESC*r1A"} + w40},
      {"/FI+", std::vector<std::string>{"ESC*t600R", "ESC&a+0H", "ESC*b2M", "ESC*r1A"} + w40},
  };
  for (const Case& c : cases) {
    JobSettings s = Settings(c.options, 1200);
    std::vector<VectorBand> bands;
    bands.push_back(NewBand(s, 1200));
    for (int r = 0; r < s.bandHeight; ++r) bands[0].Row(1, r)[12] = 0x81;
    const std::string stream = EncodePage(s, RasterPage{1200, 0, 0}, bands);
    const DecodedStream have = DecodeRasterStream(stream, PrinterLanguage::kPcl);
    EXPECT_EQ(Joined(have.problems), "") << c.options;
    EXPECT_EQ(Joined(Shape(have.log)), Joined(c.want)) << c.options;
  }
}

TEST_F(EncodeRasterTest, LaterBandInkLeftOfTheFirstBandsIsSentFromColumnZero) {
  // The DeskJet keeps one raster for the page: a band whose ink starts left of the first
  // band's must still land at its own columns.
  JobSettings s = Settings("/FI", 1200);
  std::vector<VectorBand> bands;
  bands.push_back(NewBand(s, 1200));
  bands.push_back(NewBand(s, 1200));
  for (int r = 0; r < 40; ++r) {
    bands[0].Row(1, r)[80] = 0xF0;  // columns 640..643
    bands[1].Row(1, r)[2] = 0x0F;   // columns 20..23
  }
  const std::set<PaperDot> want = PaperDots(s, bands, 0, 40, 1200);
  const DecodedStream have =
      DecodeRasterStream(EncodePage(s, RasterPage{1200, 40, 0}, bands), PrinterLanguage::kPcl);
  EXPECT_EQ(Joined(have.problems), "");
  ExpectDots(have, want, "ink left of the first band's");
  // Rows go from column 0 to the band's last inked byte: 81 bytes, then 3.
  ASSERT_EQ(have.rows.size(), 80u);
  EXPECT_EQ(have.rows[0].bytes.size(), 81u);
  EXPECT_EQ(have.rows[40].bytes.size(), 3u);
}

TEST_F(EncodeRasterTest, CapslAndPpdsHeadersCarryTheirTotals) {
  // Every row of each block is 5 bytes of 0xFF: raw that is 5 bytes a row, packed bits
  // 2 (FC FF: a run of 5). Left margin 80 dots.
  auto blobs = [](VectorBand& band, int rows, bool second) {
    for (int r = 0; r < rows; ++r) {
      for (int i = 0; i < 5; ++i) {
        band.Row(1, r)[5 + i] = 0xFF;                // columns 40..79
        if (second) band.Row(1, r)[135 + i] = 0xFF;  // columns 1080..1119
      }
    }
  };
  const std::string raw40 = std::string(200, '\xFF');
  const std::string packed40 = Repeat("\xFC\xFF", 40);
  const std::string up40 = "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 0, 0xFF, 0xD8});
  struct Case {
    std::string options;
    bool second;
    PrinterLanguage language;
    std::string want;
  };
  const Case cases[] = {
      // CaPSL: position in decipoints, then total;bytes a row;dpi[;11;rows;;;0;;].r
      {"/FD", true, PrinterLanguage::kCapsl,
       "\x1B[288a\x1B[200;5;300.r" + raw40 + "\r" + "\x1B[2784a\x1B[200;5;300.r" + raw40 +
           "\x1B[96e\r"},
      {"/FD!", false, PrinterLanguage::kCapsl,
       "\x1B[288a\x1B[80;5;300;11;40;;;0;;.r" + packed40 + "\x1B[96e\r"},
      // PPDS: move to (120, 0)/300 inch, then the block: length 7 + 2 + 80, header 8.
      {"/F4!", false, PrinterLanguage::kPpds,
       "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 120, 0, 0}) + "\x1B[h" +
           Bytes({89, 0, 8, 1, 44, 1, 44, 0, 5, 0, 0x11}) + packed40 + "\r"},
      // Two blocks: length 7 + 200, header 6; back up 40/300 inch between them.
      {"/F4", true, PrinterLanguage::kPpds,
       "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 120, 0, 0}) + "\x1B[h" +
           Bytes({207, 0, 6, 1, 44, 1, 44, 0, 5}) + raw40 + "\r" + up40 + "\x1B[Q" +
           Bytes({6, 0, 3, 4, 0x04, 0x88, 0, 0}) + "\x1B[h" +
           Bytes({207, 0, 6, 1, 44, 1, 44, 0, 5}) + raw40 + "\r"},
  };
  for (const Case& c : cases) {
    JobSettings s = Settings(c.options, 1200);
    std::vector<VectorBand> bands;
    bands.push_back(NewBand(s, 1200));
    blobs(bands[0], 40, c.second);
    const std::set<PaperDot> want = PaperDots(s, bands, 0, 80, 1200);
    const std::string stream = EncodePage(s, RasterPage{1200, 80, 0}, bands);
    EXPECT_EQ(Printable(stream), Printable(c.want)) << c.options;
    const DecodedStream have = DecodeRasterStream(stream, c.language);
    EXPECT_EQ(Joined(have.problems), "") << c.options;
    ExpectDots(have, want, c.options);
  }

  // The colour bubble-jet: three planes of light bits, 16 rows; columns 0..39 inked in
  // every plane go out as 00 bytes, packed FC 00: 16 x 3 x 2 = 96 bytes.
  JobSettings s = Settings("/F@", 1200);
  ASSERT_EQ(s.planeCount, 3);
  std::vector<VectorBand> bands;
  bands.push_back(NewBand(s, 1200));
  for (int p = 1; p <= 3; ++p) {
    for (int r = 0; r < 16; ++r) std::fill_n(bands[0].Row(p, r), 5, 0xFF);
  }
  const std::set<PaperDot> want = PaperDots(s, bands, 0, 0, 1200);
  const std::string stream = EncodePage(s, RasterPage{1200, 0, 0}, bands);
  EXPECT_EQ(Printable(stream), Printable("\x1B[0a\x1B[96;5;360;11;16;;;11;;.r" +
                                         Repeat(Bytes({0xFC, 0}), 48) + "\x1B[32e\r"));
  const DecodedStream have = DecodeRasterStream(stream, PrinterLanguage::kCapsl);
  EXPECT_EQ(Joined(have.problems), "");
  ExpectDots(have, want, "/F@ colour");
}

TEST_F(EncodeRasterTest, MoveVerticallyInEachDialect) {
  // a feed units: PCL ESC&a[+]<a / units per inch x 720>V, CaPSL ESC[<same>e, PPDS the
  // relative move by a div (units per inch div 300) 1/300 inch, big-endian.
  const std::string ppds = "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 0});
  struct Case {
    std::string options;
    int feedUnits;
    std::string want;
  };
  const Case cases[] = {
      {"/FL", 40, "\x1B&a+96V"},
      {"/FL", -40, "\x1B&a-96V"},
      {"/FL", 0, ""},
      {"/FL-", 80, "\x1B&a+192V"},
      {"/FQ", 13, "\x1B&a+48.75V"},  // 13 / 192 inch
      {"/FK", 7, "\x1B&a+26.25V"},
      {"/FP", -3, "\x1B&a-12V"},
      {"/F0 300", 1, "\x1B&a+2.4V"},
      {"/F0 150", 1, "\x1B&a+4.8V"},  // RTL's feed unit is its row
      {"/FI+", 40, "\x1B&a+48V"},
      {"/FD", 40, "\x1B[96e"},
      {"/FD", -40, "\x1B[-96e"},
      {"/F@", 16, "\x1B[32e"},
      {"/F@-", 3, "\x1B[12e"},
      {"/FD", 0, ""},
      {"/F4", 40, ppds + Bytes({0, 40})},
      {"/F4", -35, ppds + Bytes({0xFF, 0xDD})},
      {"/F4+", 40, ppds + Bytes({0, 20})},
      {"/F4-", 80, ppds + Bytes({0, 80})},
      {"/F4", 0, ""},
  };
  for (const Case& c : cases) {
    JobSettings s = Settings(c.options, 1200);
    const std::string have = Send(
        s, [&](OutputChannel& channel) { RasterEncoder::MoveVertically(s, c.feedUnits, channel); });
    EXPECT_EQ(Printable(have), Printable(c.want)) << c.options << " by " << c.feedUnits;
  }
}

// The decoder itself, on streams written by hand, so that a fault in it cannot hide
// one in the encoder.
TEST(RasterStreamDecoder, ReadsHandWrittenStreams) {
  // PCL: 300 dpi, half an inch (360 decipoints) right, packed bits row "FE 00 01 05 07"
  // (00 00 00 05 07), a run-length row (3 x 80), a skipped row, a combined command.
  const std::string pcl = std::string("\x1B*t300R\x1B&a+360H\x1B*r1A\x1B*b2M\x1B*b5W") +
                          Bytes({0xFE, 0, 1, 5, 7}) + "\x1B*b1m2W" + Bytes({2, 0x80}) +
                          "\x1B*b1Y\x1B*b0m1W" + Bytes({0x40}) + "\x1B*rB\r";
  DecodedStream d = DecodeRasterStream(pcl, PrinterLanguage::kPcl);
  EXPECT_EQ(Joined(d.problems), "");
  EXPECT_EQ(Joined(d.log),
            "ESC*t300R | ESC&a+360H | ESC*r1A | ESC*b2M | ESC*b5W | ESC*b1M | "
            "ESC*b2W | ESC*b1Y | ESC*b0M | ESC*b1W | ESC*rB | CR");
  const std::set<PaperDot> pclDots = {{0, 0, 150 + 29}, {0, 0, 150 + 31}, {0, 0, 150 + 37},
                                      {0, 0, 150 + 38}, {0, 0, 150 + 39}, {0, 1, 150},
                                      {0, 1, 158},      {0, 1, 166},      {0, 3, 151}};
  EXPECT_EQ(d.dots, pclDots);

  // PCL RGB planes: a clear bit inks, and so does every column of the width not sent.
  const std::string rgb = std::string("\x1B*t180R\x1B*r3U\x1B*r16S\x1B*r0A\x1B*b1V") +
                          Bytes({0x7F}) + "\x1B*b2V" + Bytes({0xFF, 0xFF}) + "\x1B*b2W" +
                          Bytes({0xFF, 0xFE});
  d = DecodeRasterStream(rgb, PrinterLanguage::kPcl);
  std::set<PaperDot> rgbDots = {{0, 0, 0}, {2, 0, 15}};
  for (int c = 8; c < 16; ++c) rgbDots.insert({0, 0, c});
  EXPECT_EQ(d.dots, rgbDots);

  // CaPSL: 4 decipoints right at 180 dpi is one dot; a packed row of 2 bytes, two rows.
  // Rows 01 01 (a run) and 80 00 (a literal).
  const std::string capsl =
      "\x1B[4a\x1B[5;2;180;11;2;;;0;;.r" + Bytes({0xFF, 0x01, 0x01, 0x80, 0x00}) + "\x1B[8e\r";
  d = DecodeRasterStream(capsl, PrinterLanguage::kCapsl);
  EXPECT_EQ(Joined(d.problems), "");
  EXPECT_EQ(Joined(d.log), "ESC[4a | ESC[5;2;180;11;2;;;0;;.r | ESC[8e | CR");
  EXPECT_EQ(d.dots, (std::set<PaperDot>{{0, 0, 8}, {0, 0, 16}, {0, 1, 1}}));

  // PPDS: move (2, 1)/300 inch, one raw row of one byte at 300 dpi, then a row below it.
  const std::string ppds = "\x1B[Q" + Bytes({6, 0, 3, 4, 0, 2, 0, 1}) + "\x1B[h" +
                           Bytes({9, 0, 6, 1, 44, 1, 44, 0, 1, 0x81, 0x01});
  d = DecodeRasterStream(ppds, PrinterLanguage::kPpds);
  EXPECT_EQ(Joined(d.problems), "");
  EXPECT_EQ(Joined(d.log),
            "ESC[Q move 2,1 | ESC[h 9 bytes: header 6, 300x300 dpi, 1 bytes a row, raw; 2 rows");
  EXPECT_EQ(d.dots, (std::set<PaperDot>{{0, 1, 2}, {0, 1, 9}, {0, 2, 9}}));

  // A header whose total does not match its rows is reported.
  d = DecodeRasterStream("\x1B[3;2;180;11;1;;;0;;.r" + Bytes({0xFF, 0x01, 0x00}),
                         PrinterLanguage::kCapsl);
  EXPECT_NE(Joined(d.problems), "");
}

}  // namespace
}  // namespace quillet
