// Star SJ-144, Canon BJ native and Tektronix ColorQuick: each stream replayed by a
// decoder of the printer's commands must put every ink's dots where the bands had them,
// over whole pages with blank bands and margins; plus the Star's long margin runs and
// the Tektronix's blank band.
#include "devices/encode_row_colour.h"

#include <gtest/gtest.h>

#include <string>

#include "band_test_support.h"
#include "devices/device_table.h"
#include "encoder_job_support.h"
#include "row_colour_replay.h"

namespace quillet {
namespace {

using testing_support::Hex;

using testing_support::EncoderJob;
using testing_support::InkPages;
using testing_support::VectorBand;
using namespace std::literals;

// The halftoned picture: per plane a different right edge (so plane widths differ),
// band 1 blank in every plane, plane 3 blank in band 2.
bool Dot(int plane, int x, int y, int bandHeight) {
  const int band = y / bandHeight;
  if (band == 1 || (band == 2 && plane == 3)) return false;
  if (x >= 72 - 8 * plane) return false;
  uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^
               static_cast<uint32_t>(plane) * 104729u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return x < 12 || (x > 30 && x < 40) ? false : (h & 1) != 0;
}

struct Case {
  std::string device;
  int planes;
  bool (*replay)(const std::string&, InkPages&);
  int rowsPerFeedUnit;
};

TEST(RowColourReplay, InksEqualTheBands) {
  using testing_support::ReplayCanon;
  using testing_support::ReplayStar;
  using testing_support::ReplayTektronix;
  const Case cases[] = {
      {":~", 1, ReplayStar, 1},     {":", 3, ReplayStar, 1},          {":\x60", 4, ReplayStar, 1},
      {":+", 3, ReplayStar, 1},     {":+~", 1, ReplayStar, 1},        {"&~", 1, ReplayCanon, 1},
      {"&", 3, ReplayCanon, 1},     {"&-\x60", 4, ReplayCanon, 1},    {"R~", 1, ReplayTektronix, 4},
      {"R", 3, ReplayTektronix, 4}, {"R\x60", 4, ReplayTektronix, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const int width = 80;
    EncoderJob t;
    ASSERT_TRUE(t.Select(c.device, width));
    JobSettings& s = t.settings();
    ASSERT_EQ(s.encoderFamily, EncoderFamily::kRowColour);
    ASSERT_EQ(s.planeCount, c.planes);
    const int bandHeight = s.bandHeight;
    const int height = 3 * bandHeight;
    const int topRows = 2 * c.rowsPerFeedUnit;   // the top margin: 2 feed units
    const RasterPage page{width, 3 * 8 * 8, 2};  // 24 bytes of left margin

    OutputChannel& channel = t.Open();
    PageStartHooks hooks;
    hooks.moveTopMargin = [&](ByteSink&) {
      RowColourEncoder::MoveVertically(s, page.topMarginSkip, channel);
    };
    SendPageStart(s, channel, hooks);
    RowColourEncoder encoder(width);
    for (int top = 0; top < height; top += bandHeight) {
      VectorBand band(s.planeCount, bandHeight, width / 8 + 16);
      for (int plane = 1; plane <= s.planeCount; ++plane) {
        for (int r = 0; r < bandHeight; ++r) {
          for (int x = 0; x < width; ++x) {
            if (Dot(plane, x, top + r, bandHeight)) band.SetRowBitDot(plane, r, x);
          }
        }
      }
      const BandEdges edges = ScanBandEdges(ShapeOf(band, s.columnStep), 0, width - 1);
      encoder.EncodeBand(s, page, band, edges, channel);
    }
    SendPageEnd(s, channel);
    const std::string stream = t.Finish();

    InkPages replay;
    ASSERT_TRUE(c.replay(stream, replay)) << replay.error;
    const char* inks = c.planes == 1 ? "K" : "MCYK";
    for (int plane = 1; plane <= s.planeCount; ++plane) {
      const char ink = inks[plane - 1];
      int wrong = 0;
      for (int y = 0; y < topRows + height + 8 && wrong < 5; ++y) {
        for (int x = 0; x < page.leftMarginDots + width + 16 && wrong < 5; ++x) {
          const int px = x - page.leftMarginDots;
          const int py = y - topRows;
          const bool inside = px >= 0 && px < width && py >= 0 && py < height;
          const int want = inside && Dot(plane, px, py, bandHeight) ? 1 : 0;
          const int have = replay.Dot(ink, x, y);
          if (have != want) {
            ADD_FAILURE() << "ink " << ink << " dot " << x << "," << y << ": have " << have
                          << ", want " << want;
            ++wrong;
          }
        }
      }
    }
    // Nothing drawn in an ink the job does not have.
    EXPECT_EQ(replay.pages.size(), static_cast<size_t>(c.planes));
  }
}

TEST(StarMargin, ThreeHundredBytesAsThreeRuns) {
  EncoderJob t;
  ASSERT_TRUE(t.Select(":~", 8));
  JobSettings& s = t.settings();
  OutputChannel& channel = t.Open();
  VectorBand band(1, s.bandHeight, 16);
  band.SetRowBitDot(1, 0, 0);
  RowColourEncoder encoder(8);
  encoder.EncodeBand(s, RasterPage{8, 300 * 8, 0}, band,
                     ScanBandEdges(ShapeOf(band, s.columnStep), 0, 7), channel);
  const std::string stream = t.Finish();
  // Raster start, then row 0: 6 bytes of margin (1 - 60 = C5h, then 120 twice) and the
  // row's one byte 80h as a literal (00h 80h): 8 bytes.
  const std::string want = "\x1B*r0A\x1B*b8W\xC5\x00\x89\x00\x89\x00\x00\x80"s;
  ASSERT_GE(stream.size(), want.size());
  EXPECT_EQ(Hex(stream.substr(0, want.size())), Hex(want));
  // Row 1 is white: the margin and a run of one zero byte.
  const std::string next = "\x1B*b8W\xC5\x00\x89\x00\x89\x00\x00\x00"s;
  EXPECT_EQ(Hex(stream.substr(want.size(), next.size())), Hex(next));
}

TEST(BlankBand, MovesOnlyThePaper) {
  struct BlankCase {
    const char* device;
    std::string want;
  };
  const BlankCase cases[] = {
      {"R",
       "\x1B"
       "A\x1B"
       "A"s},                            // 8 rows, 4 rows a unit: 2 units
      {"&", "\x1B(e\x02\x00\x00\x10"s},  // 16 lines
      {":", "\x1B\x1CJ\x90"s},           // 144 lines
  };
  for (const BlankCase& c : cases) {
    EncoderJob t;
    ASSERT_TRUE(t.Select(c.device, 64));
    JobSettings& s = t.settings();
    OutputChannel& channel = t.Open();
    VectorBand band(s.planeCount, s.bandHeight, 16);
    RowColourEncoder encoder(64);
    encoder.EncodeBand(s, RasterPage{64, 16, 0}, band,
                       ScanBandEdges(ShapeOf(band, s.columnStep), 0, 63), channel);
    EXPECT_EQ(Hex(t.Finish()), Hex(c.want)) << c.device;
  }
}

}  // namespace
}  // namespace quillet
