// PCX files: the header byte by byte, the runs of a white page, and netpbm's pcxtoppm
// reading our one- and four-plane files: every pixel must show our dots.
#include "devices/encode_pcx.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "band_test_support.h"
#include "devices/device_table.h"
#include "encoder_job_support.h"

namespace quillet {
namespace {

using testing_support::Bytes;
using testing_support::Hex;

using testing_support::EncoderJob;
using testing_support::PnmImage;
using testing_support::VectorBand;

// The 16 colours of the header palette.
constexpr std::array<std::array<int, 3>, 16> kPalette = {{{0x00, 0x00, 0x00},
                                                          {0x00, 0x00, 0xC0},
                                                          {0x00, 0xC0, 0x00},
                                                          {0x00, 0xC0, 0xC0},
                                                          {0xC0, 0x00, 0x00},
                                                          {0xC0, 0x00, 0xC0},
                                                          {0xC0, 0xC0, 0x00},
                                                          {0xC0, 0xC0, 0xC0},
                                                          {0x40, 0x40, 0x40},
                                                          {0x00, 0x00, 0xFE},
                                                          {0x00, 0xFE, 0x00},
                                                          {0x00, 0xFE, 0xFE},
                                                          {0xFE, 0x00, 0x00},
                                                          {0xFE, 0x00, 0xFE},
                                                          {0xFE, 0xFE, 0x00},
                                                          {0xFE, 0xFE, 0xFE}}};

// Writes a file of `height` rows through the page start and the writer, band by band;
// `dot(plane, x, y)` gives the ink dots. Rows below the picture carry dots that must not
// be written.
template <typename Dot>
std::string WriteFile(EncoderJob& t, int width, int height, Dot dot) {
  JobSettings& s = t.settings();
  OutputChannel& channel = t.Open();
  SendPageStart(s, channel, {});
  PcxWriter writer(width, height);
  writer.StartPage();
  for (int top = 0; top < height; top += s.bandHeight) {
    VectorBand band(s.planeCount, s.bandHeight, width / 8 + 16);
    for (int plane = 1; plane <= s.planeCount; ++plane) {
      for (int r = 0; r < s.bandHeight; ++r) {
        for (int x = 0; x < width; ++x) {
          if (top + r >= height || dot(plane, x, top + r)) band.SetRowBitDot(plane, r, x);
        }
      }
    }
    writer.EncodeBand(s, band, channel);
  }
  SendPageEnd(s, channel);
  return t.Finish();
}

TEST(PcxHeader, OnePlaneWidth100WrittenAs96) {
  EncoderJob t;
  ASSERT_TRUE(t.Select("Z~100,80", 100));
  ASSERT_EQ(t.settings().planeCount, 1);
  const std::string file = WriteFile(t, 100, 3, [](int, int, int) { return false; });
  std::string want = Bytes({0x0A, 0x02, 0x01, 0x01, 0, 0, 0, 0,  // maker, version, coding, bits
                            0x5F, 0x00, 0x02, 0x00,              // Xmax 95, Ymax 2
                            0x64, 0x00, 0x50, 0x00});            // 100 x 80 dpi
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) want += static_cast<char>(i == 1 ? 0xFE : kPalette[i][k]);
  }
  want += Bytes({0x00, 0x01, 0x0C, 0x00, 0x01, 0x00});  // reserved, 1 plane, 12 bytes, palette
  want += std::string(128 - want.size(), '\0');
  ASSERT_EQ(want.size(), 128u);
  // Three white rows of 12 bytes: one run each.
  want += Bytes({0xCC, 0xFF, 0xCC, 0xFF, 0xCC, 0xFF});
  EXPECT_EQ(Hex(file), Hex(want));
}

TEST(PcxRows, WhitePageRunsOf63) {
  struct Case {
    const char* device;
    int planes;
  };
  for (const Case& c : {Case{"Z~", 1}, Case{"Z", 4}}) {
    EncoderJob t;
    ASSERT_TRUE(t.Select(c.device, 800));
    ASSERT_EQ(t.settings().planeCount, c.planes) << c.device;
    const std::string file = WriteFile(t, 800, 2, [](int, int, int) { return false; });
    // 100 bytes of FFh per plane row: a run of 63 (C0h + 63 = FFh) and one of 37 (E5h).
    std::string want;
    for (int i = 0; i < 2 * c.planes; ++i) want += Bytes({0xFF, 0xFF, 0xE5, 0xFF});
    ASSERT_EQ(file.size(), 128 + want.size()) << c.device;
    EXPECT_EQ(Hex(file.substr(128)), Hex(want)) << c.device;
    EXPECT_EQ(file[65], static_cast<char>(c.planes)) << c.device;
  }
}

TEST(PcxPeer, PcxtoppmReadsOurDots) {
  ASSERT_TRUE(testing_support::HaveProgram("pcxtoppm"))
      << "netpbm (pcxtoppm) is missing: run scripts/install-deps.sh";
  // A picture of 80 x 21 dots (bands of 8, the last one part used) with runs long and
  // short, and single bytes of C0h and more that need a run of one.
  auto dot = [](int plane, int x, int y) {
    uint32_t h = static_cast<uint32_t>(x / (1 + plane % 3)) * 2654435761u ^
                 static_cast<uint32_t>(y * 40503 + plane * 977);
    h ^= h >> 16;
    return x < 8 * plane || (x > 60 && y % 3 == 0) ? false : (h & 3) != 0;
  };
  for (const char* device : {"Z~", "Z"}) {
    SCOPED_TRACE(device);
    EncoderJob t;
    ASSERT_TRUE(t.Select(device, 80));
    const int planes = t.settings().planeCount;
    t.HostWrite("pic.pcx", WriteFile(t, 80, 21, dot));
    const std::string out = t.Path("pic.ppm");
    ASSERT_EQ(testing_support::RunProgram({"pcxtoppm", t.Path("pic.pcx")}, out), 0)
        << t.HostRead("pic.ppm.err");
    PnmImage image;
    ASSERT_TRUE(testing_support::ReadPnm(t.HostRead("pic.ppm"), image));
    ASSERT_EQ(image.width, 80);
    ASSERT_EQ(image.height, 21);
    int wrong = 0;
    for (int y = 0; y < 21 && wrong < 5; ++y) {
      for (int x = 0; x < 80 && wrong < 5; ++x) {
        // No ink is a lit bit: grey files are black (0) or white (1); colour files have
        // blue, green, red and intensity bits from the yellow, magenta, cyan and black
        // inks.
        int index;
        if (planes == 1) {
          index = dot(1, x, y) ? 0 : 1;
        } else {
          index = (dot(3, x, y) ? 0 : 1) | (dot(1, x, y) ? 0 : 2) | (dot(2, x, y) ? 0 : 4) |
                  (dot(4, x, y) ? 0 : 8);
        }
        const auto& want = planes == 1 ? (index ? kPalette[15] : kPalette[0])
                                       : kPalette[static_cast<size_t>(index)];
        for (int k = 0; k < 3; ++k) {
          if (image.At(x, y, k) != want[static_cast<size_t>(k)]) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": have "
                          << image.At(x, y, k) << ", want " << want[static_cast<size_t>(k)];
            ++wrong;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillet
