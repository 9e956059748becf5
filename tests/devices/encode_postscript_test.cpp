// PostScript: the header line once at the stream's start, the drawing procedure's exact
// text, the row data (hexadecimal or raw, bits merged for colour, only the rows left in
// the last band), and Ghostscript rendering our pages: the picture must appear at the
// place and size asked.
#include "devices/encode_postscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "band_test_support.h"
#include "devices/device_table.h"
#include "encoder_job_support.h"

namespace quillet {
namespace {

using testing_support::EncoderJob;
using testing_support::PnmImage;
using testing_support::VectorBand;
using namespace std::literals;

const std::string kHeader = "%!PS-Adobe-3.0\r\n";
const std::string kInit =
    "/XC { /#copies exch def } def\r\n/XP { statusdict begin setpapertray end } def\r\n";
// The procedure's opening: the origin to the top-left corner of the printable area.
const std::string kToCorner = "/IM { gsave clippath pathbbox newpath exch pop exch pop translate ";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A picture's samples per plane: dots (halftoned) or level bytes (native size), from a
// hash so that any misplaced row or column shows.
struct Picture {
  int width = 0;
  int height = 0;
  int planes = 1;
  bool levels = false;
  int Value(int plane, int x, int y) const {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(plane) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return levels ? static_cast<int>(h % 86) * 3 : static_cast<int>(h & 1);
  }
};

// Sends a whole page as the job driver does: the encoder's page start, the page's
// opening bytes, the bands, page end. Rows below the picture are filled with dots (or
// dark levels), which must not be sent.
std::string SendPage(EncoderJob& t, const Picture& picture) {
  JobSettings& s = t.settings();
  OutputChannel& channel = t.Open();
  PostScriptEncoder encoder(picture.width, picture.height);
  encoder.StartPage(channel);
  SendPageStart(s, channel, {});
  const int rowBytes = picture.levels ? picture.width * 3 + 16 : picture.width / 8 + 16;
  for (int top = 0; top < picture.height; top += s.bandHeight) {
    VectorBand band(picture.planes, s.bandHeight, rowBytes);
    for (int r = 0; r < s.bandHeight; ++r) {
      const int y = top + r;
      for (int plane = 1; plane <= picture.planes; ++plane) {
        for (int x = 0; x < picture.width; ++x) {
          if (picture.levels) {
            // Native size: plane 1 holds every pixel's components side by side.
            const int components = picture.planes;
            band.Row(1, r)[x * components + plane - 1] =
                static_cast<uint8_t>(y < picture.height ? picture.Value(plane, x, y) : 0);
          } else if (y >= picture.height || picture.Value(plane, x, y)) {
            band.SetRowBitDot(plane, r, x);
          }
        }
      }
    }
    encoder.EncodeBand(s, band, channel);
  }
  SendPageEnd(s, channel);
  return t.Finish();
}

TEST(PostScriptProcedure, ExactText) {
  struct Case {
    const char* device;
    int width, height;
    double pictureWidth, pictureHeight, left, top;
    std::string prefix;
    std::string want;
  };
  const Case cases[] = {
      // 8 x 6 inches grey at 72 dpi, no margins: right 0 and down 0 from the corner,
      // then the picture hangs down from there.
      {"S-~", 576, 432, 8, 6, 0, 0, "",
       "0 0 neg translate 576 432 scale 0 -1 translate 576 432 1 [ 576 0 0 -432 0 432 ] "
       "{ currentfile 72 string readhexstring pop } image grestore } def\r\n\r\nIM "},
      // Colour, raw data, margins in points (1.5 in = 108, 0.26 in = 18.72 -> 19), the
      // user's PostScript between the procedure and its call.
      {"S-!", 144, 72, 2, 1, 1.5, 0.26, "2 XC",
       "108 19 neg translate 144 72 scale 0 -1 translate 144 72 1 [ 144 0 0 -72 0 72 ] "
       "{ currentfile 18 string readstring pop } false 3 colorimage grestore } def\r\n"
       "2 XC\r\nIM "},
      // Native size: 8 bits, strings of one component's width, real sizes.
      {"S", 300, 200, 2.5, 1.25, 0, 1, "",
       "0 72 neg translate 180 90 scale 0 -1 translate 300 200 8 [ 300 0 0 -200 0 200 ] "
       "{ currentfile 300 string readhexstring pop } false 3 colorimage grestore } def\r\n"
       "\r\nIM "},
      {"S~", 10, 10, 0.1, 0.1, 0, 0, "",
       "0 0 neg translate 7.2 7.2 scale 0 -1 translate 10 10 8 [ 10 0 0 -10 0 10 ] "
       "{ currentfile 10 string readhexstring pop } image grestore } def\r\n\r\nIM "},
  };
  for (const Case& c : cases) {
    EncoderJob t;
    ASSERT_TRUE(t.Select(c.device, c.width)) << c.device;
    JobSettings& s = t.settings();
    s.pictureWidth = c.pictureWidth;
    s.pictureHeight = c.pictureHeight;
    s.leftMargin = c.left;
    s.topMargin = c.top;
    s.prefixCodes = c.prefix;
    OutputChannel& channel = t.Open();
    PostScriptEncoder encoder(c.width, c.height);
    encoder.StartPage(channel);
    SendPageStart(s, channel, {});
    VectorBand band(3, s.bandHeight, c.width * 3 + 16);
    encoder.EncodeBand(s, band, channel);
    const std::string bytes = t.Finish();
    const std::string want = kHeader + kInit + kToCorner + c.want;
    ASSERT_GE(bytes.size(), want.size()) << c.device;
    EXPECT_EQ(bytes.substr(0, want.size()), want) << c.device;
  }
}

// The header line opens a stream once: not again for a second page, and not when the
// job adds its page to a file that is there already (that stream has begun before).
TEST(PostScriptHeader, OnceAtTheStreamsStart) {
  struct Case {
    const char* what;
    const char* existing;  // the file's bytes before the job, or null: no file
    bool append;
    int pages;
    std::string wantStart;
  };
  const std::string userProgram = "%!PS-Adobe-3.0\r\n%% the user's own page\r\n";
  const Case cases[] = {
      {"new file, one page", nullptr, false, 1, kHeader + kInit + kToCorner},
      {"new file, two pages", nullptr, false, 2, kHeader + kInit + kToCorner},
      {"appended to a file", userProgram.c_str(), true, 1, userProgram + kInit + kToCorner},
      {"\"+\" to a file not there yet", nullptr, true, 1, kHeader + kInit + kToCorner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EncoderJob t;
    ASSERT_TRUE(t.Select("S-~", 8));
    JobSettings& s = t.settings();
    s.formFeed = false;
    if (c.existing != nullptr) t.HostWrite("out.prn", c.existing);
    s.destinationName = "OUT.PRN";
    s.appendOutput = c.append;
    t.channel = std::make_unique<OutputChannel>(t.job);
    OutputChannel& channel = *t.channel;
    channel.ChooseDestination();
    ASSERT_TRUE(channel.IsOpen());
    PostScriptEncoder encoder(8, 8);
    for (int page = 0; page < c.pages; ++page) {
      encoder.StartPage(channel);
      SendPageStart(s, channel, {});
      VectorBand band(1, s.bandHeight, 16);
      encoder.EncodeBand(s, band, channel);
      SendPageEnd(s, channel);
    }
    const std::string bytes = t.Finish();
    EXPECT_EQ(bytes.substr(0, c.wantStart.size()), c.wantStart);
    EXPECT_EQ(Count(bytes, "%!PS-Adobe-3.0"), 1u);
    EXPECT_EQ(Count(bytes, kInit), static_cast<size_t>(c.pages));
  }
}

TEST(PostScriptData, HexRawMergedAndLastBand) {
  // 8 dots across, 10 rows, bands of 8: the second band sends 2 rows.
  struct Case {
    const char* device;
    std::string firstRow;  // the data of row 0
    size_t rowBytes;       // bytes each row sends
  };
  // Row 0: magenta 01h, cyan 80h, yellow 00h. Grey: the single plane is 80h.
  // Merged before inversion: c7 is bit 23, m0 bit 1: 80 00 02; inverted 7F FF FD.
  const Case cases[] = {
      {"S-~", "7F", 2},
      {"S-~!", "\x7F", 1},
      {"S-", "7FFFFD", 6},
      {"S-!", "\x7F\xFF\xFD", 3},
  };
  for (const Case& c : cases) {
    EncoderJob t;
    ASSERT_TRUE(t.Select(c.device, 8)) << c.device;
    JobSettings& s = t.settings();
    s.pictureWidth = 8.0 / 72;
    s.pictureHeight = 10.0 / 72;
    OutputChannel& channel = t.Open();
    PostScriptEncoder encoder(8, 10);
    encoder.StartPage();
    for (int band = 0; band < 2; ++band) {
      VectorBand rows(3, s.bandHeight, 16);
      for (int r = 0; r < s.bandHeight; ++r) {
        if (s.planeCount == 1) {
          rows.Row(1, r)[0] = 0x80;
        } else {
          rows.Row(1, r)[0] = 0x01;
          rows.Row(2, r)[0] = 0x80;
        }
      }
      encoder.EncodeBand(s, rows, channel);
    }
    const std::string bytes = t.Finish();
    const size_t call = bytes.find("\r\nIM ");
    ASSERT_NE(call, std::string::npos) << c.device;
    const std::string data = bytes.substr(call + 5);
    EXPECT_EQ(data.size(), 10 * c.rowBytes)
        << c.device << ": have " << data.size() / c.rowBytes << " rows, want 10";
    EXPECT_EQ(data.substr(0, c.rowBytes), c.firstRow) << c.device;
    EXPECT_EQ(data.substr(9 * c.rowBytes), c.firstRow) << c.device << " last row";
  }
}

// Ghostscript draws the page at 72 dpi on a page of the given size in points; returns
// the image (bitmap, grey or colour by the device).
bool Render(EncoderJob& t, const std::string& page, const std::string& device, int pageWidth,
            int pageHeight, PnmImage& image) {
  t.HostWrite("page.ps", page);
  const std::string out = t.Path("page.pnm");
  const int status = testing_support::RunProgram(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r72",
       "-dDEVICEWIDTHPOINTS=" + std::to_string(pageWidth),
       "-dDEVICEHEIGHTPOINTS=" + std::to_string(pageHeight), "-dFIXEDMEDIA", "-sOutputFile=" + out,
       t.Path("page.ps")},
      t.Path("gs.log"));
  EXPECT_EQ(status, 0) << "gs failed: " << t.HostRead("gs.log") << t.HostRead("gs.log.err");
  return status == 0 && testing_support::ReadPnm(t.HostRead("page.pnm"), image);
}

TEST(PostScriptGhostscript, PictureAtPlaceAndSize) {
  ASSERT_TRUE(testing_support::HaveProgram("gs"))
      << "Ghostscript (gs) is missing: run scripts/install-deps.sh";
  struct Case {
    const char* device;
    bool colour;
    bool native;
    int width, height;  // samples
    int scale;          // points per sample
    int left, top;      // margins in points
  };
  const Case cases[] = {
      {"S-~", false, false, 64, 21, 1, 36, 18}, {"S-~!", false, false, 64, 21, 1, 9, 0},
      {"S-", true, false, 48, 19, 1, 18, 27},   {"S-!", true, false, 48, 19, 1, 0, 9},
      {"S~", false, true, 24, 13, 2, 36, 18},   {"S~!", false, true, 24, 13, 2, 0, 0},
      {"S", true, true, 20, 11, 2, 18, 36},     {"S!", true, true, 20, 11, 3, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    EncoderJob t;
    ASSERT_TRUE(t.Select(c.device, c.width));
    JobSettings& s = t.settings();
    ASSERT_EQ(s.nativeSize, c.native);
    ASSERT_EQ(s.colourComponents, c.colour ? 3 : 1);
    s.pictureWidth = c.width * c.scale / 72.0;
    s.pictureHeight = c.height * c.scale / 72.0;
    s.leftMargin = c.left / 72.0;
    s.topMargin = c.top / 72.0;
    Picture picture{c.width, c.height, c.colour ? 3 : 1, c.native};
    const std::string page = SendPage(t, picture);

    // The whole page is printable here: the picture's top-left corner lies the margins
    // right of and below the page's top-left corner.
    const int pageWidth = c.left + c.width * c.scale + 20;
    const int pageHeight = c.top + c.height * c.scale + 30;
    PnmImage image;
    const char* device = c.colour ? "ppmraw" : c.native ? "pgmraw" : "pbmraw";
    ASSERT_TRUE(Render(t, page, device, pageWidth, pageHeight, image));
    ASSERT_EQ(image.width, pageWidth);
    ASSERT_EQ(image.height, pageHeight);
    const int pictureTop = c.top;
    int wrong = 0;
    for (int py = 0; py < pageHeight && wrong < 5; ++py) {
      for (int px = 0; px < pageWidth && wrong < 5; ++px) {
        const int x = px - c.left;
        const int y = py - pictureTop;
        const bool inside = x >= 0 && y >= 0 && x < c.width * c.scale && y < c.height * c.scale;
        for (int k = 0; k < image.channels; ++k) {
          int want;
          if (!inside) {
            want = image.channels == 1 && !c.native ? 0 : 255;  // paper
          } else {
            // Colour planes by channel: red is cyan (plane 2), green magenta (plane 1),
            // blue yellow (plane 3); native colour keeps the components in order.
            const int plane = !c.colour ? 1 : c.native ? k + 1 : (k == 0 ? 2 : k == 1 ? 1 : 3);
            const int value = picture.Value(plane, x / c.scale, y / c.scale);
            want = c.native ? value : c.colour ? (value ? 0 : 255) : value;
          }
          const int have = image.At(px, py, k);
          if (std::abs(have - want) > (c.native ? 1 : 0)) {
            ADD_FAILURE() << "pixel " << px << "," << py << " channel " << k << ": have " << have
                          << ", want " << want;
            ++wrong;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillet
