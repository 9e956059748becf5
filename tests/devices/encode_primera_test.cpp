// Fargo Primera and Primera PR: the stream replayed by a decoder of the printer's
// commands must put every panel's dots (or heat values) where the band had them; plus
// the panels of a colour page, the PR's four lines per row, and the ROM code copy.
#include "devices/encode_primera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "band_test_support.h"
#include "devices/device_table.h"
#include "encoder_job_support.h"
#include "job/job_status.h"
#include "primera_replay.h"

namespace quillet {
namespace {

using testing_support::Bytes;
using testing_support::Hex;

using testing_support::EncoderJob;
using testing_support::PrimeraReplay;
using testing_support::VectorBand;

// What the halftoning leaves in a band for pass p, plane q, dot (x, y): a dot (Primera)
// or a heat value 0..15 (PR).
int Sample(bool pr, int pass, int plane, int x, int y) {
  uint32_t h = static_cast<uint32_t>(x * 2654435761u) ^ static_cast<uint32_t>(y * 40503) ^
               static_cast<uint32_t>(pass * 7919 + plane * 104729);
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  if (x < 3 || (x > 20 && x < 30)) return 0;  // white stretches make runs
  return pr ? static_cast<int>(h % 16) : static_cast<int>(h & 1);
}

// Runs a whole page as the job driver does: page start, every pass's bands, page end.
std::string PrintPage(EncoderJob& t, const RasterPage& page, int height) {
  JobSettings& s = t.settings();
  OutputChannel& channel = t.Open();
  SendPageStart(s, channel, {});
  PrimeraEncoder encoder(page.outputWidth);
  encoder.StartPage();
  const int width = page.outputWidth;
  for (int pass = 1; pass <= s.passCount; ++pass) {
    for (int top = 0; top < height; top += s.bandHeight) {
      VectorBand band(s.planeCount, s.bandHeight, width + 16);
      for (int plane = 1; plane <= s.planeCount; ++plane) {
        for (int r = 0; r < s.bandHeight; ++r) {
          for (int x = 0; x < width; ++x) {
            const int v = Sample(s.primeraPr, pass, plane, x, top + r);
            if (s.primeraPr) {
              band.Row(plane, r)[x] = static_cast<uint8_t>(v);
            } else if (v) {
              band.SetRowBitDot(plane, r, x);
            }
          }
        }
      }
      encoder.EncodeBand(s, page, band, pass, channel);
    }
  }
  SendPageEnd(s, channel);
  return t.Finish();
}

TEST(PrimeraReplay, PanelsEqualTheBands) {
  struct Case {
    std::string device;
    bool pr;
    int passes;
    char ribbon;
    std::string inks;         // ink of each pass
    std::vector<int> planes;  // band plane read in each pass
  };
  const Case cases[] = {
      {"8~", false, 1, '2', "K", {1}},
      {"8", false, 3, '1', "YMC", {1, 1, 1}},
      {"8\x60", false, 4, '3', "YMCK", {3, 1, 2, 4}},
      {"8+", true, 3, '4', "YMC", {1, 1, 1}},
      {"8+~", true, 1, '5', "K", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    EncoderJob t;
    const int width = 40;
    const int height = 3;
    ASSERT_TRUE(t.Select(c.device, width));
    JobSettings& s = t.settings();
    ASSERT_EQ(s.primeraPr, c.pr);
    ASSERT_EQ(s.passCount, c.passes);
    // 1024 dots of margin are 128 bytes: runs (1, 0) and (127, 0); 250 rows of top
    // margin are moves of 240 and 10.
    const RasterPage page{width, 1024, 250};
    const std::string stream = PrintPage(t, page, height);
    PrimeraReplay replay;
    const size_t lineBytes = 128 + width / 8 + 1;
    ASSERT_TRUE(replay.Run(stream, c.pr, lineBytes)) << replay.error;

    std::vector<std::string> wantLog = {"start " + std::string(1, c.ribbon) + " 51"};
    for (int p = 0; p < c.passes; ++p) {
      wantLog.push_back(std::string("panel ") + (c.passes == 1 ? '3' : static_cast<char>('0' + p)));
      wantLog.push_back("move 240");
      wantLog.push_back("move 10");
    }
    wantLog.push_back("eject");
    EXPECT_EQ(replay.log, wantLog);

    ASSERT_EQ(replay.pages.size(), c.inks.size());
    for (int p = 0; p < c.passes; ++p) {
      const auto& rows = replay.pages[c.inks[static_cast<size_t>(p)]];
      ASSERT_EQ(rows.size(), 250u + height) << "ink " << c.inks[static_cast<size_t>(p)];
      int wrong = 0;
      for (int y = 0; y < 250 + height; ++y) {
        for (int x = 0; x < static_cast<int>(lineBytes) * 8 && wrong < 5; ++x) {
          const int px = x - 1024;
          const bool inside = y >= 250 && px >= 0 && px < width;
          const int want =
              inside ? Sample(c.pr, p + 1, c.planes[static_cast<size_t>(p)], px, y - 250) : 0;
          const int have =
              c.pr ? rows[static_cast<size_t>(y)][static_cast<size_t>(x)]
                   : (rows[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
          if (have != want) {
            ADD_FAILURE() << "ink " << c.inks[static_cast<size_t>(p)] << " dot " << x << "," << y
                          << ": have " << have << ", want " << want;
            ++wrong;
          }
        }
      }
    }
  }
}

TEST(PrimeraLines, PrFourSubLinesOfOneRow) {
  EncoderJob t;
  ASSERT_TRUE(t.Select("8+~", 8));
  JobSettings& s = t.settings();
  OutputChannel& channel = t.Open();
  PrimeraEncoder encoder(8);
  encoder.StartPage();
  VectorBand band(1, s.bandHeight, 16);
  const uint8_t heat[8] = {15, 0, 1, 2, 4, 8, 3, 5};
  std::copy(heat, heat + 8, band.Row(1, 0));
  encoder.EncodeBand(s, RasterPage{8, 0, 0}, band, 1, channel);
  // Bit k of the eight heat values, then a zero byte (8 / 8 + 1 bytes a line); two
  // unequal bytes are one stretch (80h + 2).
  // bit 0: 1 0 1 0 0 0 1 1 = A3h; bit 1: 1 0 0 1 0 0 1 0 = 92h;
  // bit 2: 1 0 0 0 1 0 0 1 = 89h; bit 3: 1 0 0 0 0 1 0 0 = 84h.
  const std::string want = Bytes({0x86, '3',                            // one pass
                                  0x88, 0,   0x82, 0xA3, 0x00, 0x00,    //
                                  0x89, 0,   0x82, 0x92, 0x00, 0x00,    //
                                  0x8A, 0,   0x82, 0x89, 0x00, 0x00,    //
                                  0x8B, 0,   0x82, 0x84, 0x00, 0x00});  //
  EXPECT_EQ(Hex(t.Finish()), Hex(want));
}

TEST(PrimeraRomCode, CopiedAtPageStart) {
  EncoderJob t;
  ASSERT_TRUE(t.Select("8+", 8));
  t.HostWrite("quillet.fpr", "\x01\x02ROM CODE");
  OutputChannel& channel = t.Open();
  PageStartHooks hooks;
  hooks.copyRomCode = [&](ByteSink&) { PrimeraEncoder::CopyRomCode(t.job, channel); };
  SendPageStart(t.settings(), channel, hooks);
  EXPECT_EQ(t.job.jobStatus, 0);
  // The file without its first two bytes, then the start: ribbon "4" (colour), heat 20.
  EXPECT_EQ(Hex(t.Finish()), Hex("ROM CODE" + Bytes({0x1B, 0x00, 0xFF, '4', 51})));
  EXPECT_NE(t.machine.output.text.find("Copying Primera PR ROM code"), std::string::npos)
      << t.machine.output.text;
}

TEST(PrimeraRomCode, MissingFileIsReported) {
  EncoderJob t;
  ASSERT_TRUE(t.Select("8+", 8));
  OutputChannel& channel = t.Open();
  PrimeraEncoder::CopyRomCode(t.job, channel);
  EXPECT_EQ(t.job.jobStatus, 18);
  // The file in the program's directory, named as the host names it.
  EXPECT_NE(t.machine.output.text.find("\r\nError copying " + t.dir + "/quillet.fpr\r\n"),
            std::string::npos)
      << t.machine.output.text;
}

}  // namespace
}  // namespace quillet
