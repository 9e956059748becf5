// The band: its byte-row count in both layouts, the dot-row view against the byte-row
// view, planes above the band's own, a band over rows laid out elsewhere, and a page
// from the halftoning through the band into a PCX file.
#include "job/band.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/encode_pcx.h"
#include "job/job_settings.h"
#include "processing/geometry.h"
#include "processing/halftone.h"
#include "tests/devices/band_test_support.h"
#include "tests/devices/encoder_job_support.h"

namespace quillet {
namespace {

using testing_support::Bytes;
using testing_support::EncoderJob;
using testing_support::Hex;

TEST(Band, ByteRowsAndDotRowsInBothLayouts) {
  struct Case {
    bool rowBit;
    int bandHeight;
    int planes;
    int byteRows;  // worked out: a row per dot row, or per eight dot rows
  };
  const Case cases[] = {
      {true, 40, 1, 40},  // laser band
      {true, 2, 3, 2},    // 256-colour screen band
      {false, 24, 3, 3},  // 24-pin head
      {false, 64, 1, 8},  // 64-nozzle head
      {false, 20, 1, 3},  // a last group only half filled
  };
  for (const Case& c : cases) {
    const BandLayout layout{32, c.rowBit, static_cast<uint16_t>(c.bandHeight), 0, c.planes};
    Band band(layout);
    const std::string what = (c.rowBit ? "row-bit " : "column-byte ") +
                             std::to_string(c.bandHeight) + " rows, " + std::to_string(c.planes) +
                             " planes";
    ASSERT_EQ(band.byteRows(), c.byteRows) << what;
    for (int plane = 1; plane <= c.planes; ++plane) {
      ASSERT_EQ(band.ByteRows(plane).size(), static_cast<size_t>(c.byteRows)) << what;
      for (int row = 0; row < c.bandHeight; ++row) {
        const int byteRow = c.rowBit ? row : row / 8;
        ASSERT_EQ(band.DotRow(plane, row), band.ByteRow(plane, byteRow))
            << what << ", plane " << plane << ", dot row " << row;
      }
      for (int r = 1; r < c.byteRows; ++r) {
        ASSERT_EQ(band.ByteRow(plane, r) - band.ByteRow(plane, r - 1), 32) << what;
      }
    }
    // Each plane has rows of its own; the planes above the band's own are its last.
    std::vector<uint8_t*> starts;
    for (int plane = 1; plane <= c.planes; ++plane) starts.push_back(band.ByteRow(plane, 0));
    for (size_t i = 0; i < starts.size(); ++i) {
      for (size_t j = i + 1; j < starts.size(); ++j) EXPECT_NE(starts[i], starts[j]) << what;
    }
    for (int plane = c.planes + 1; plane <= ink::kMaxPlanes; ++plane) {
      EXPECT_EQ(band.ByteRow(plane, 0), band.ByteRow(c.planes, 0)) << what;
    }
    // A fresh band is blank.
    for (int plane = 1; plane <= c.planes; ++plane) {
      for (const uint8_t* row : band.ByteRows(plane)) {
        for (int i = 0; i < 32; ++i) ASSERT_EQ(row[i], 0) << what;
      }
    }
  }
}

TEST(Band, OverRowsLaidOutElsewhereOnlyWhenEveryRowIsThere) {
  // Column-byte, 16 dot rows: two byte rows a plane, eight addresses for four planes.
  const BandLayout layout{16, false, 16, 0, 2};
  std::vector<uint8_t> bytes(8 * 16);
  std::vector<uint8_t*> rows;
  for (int i = 0; i < 8; ++i) rows.push_back(bytes.data() + 16 * i);

  std::optional<Band> band = Band::Over(layout, rows);
  ASSERT_TRUE(band.has_value());
  EXPECT_EQ(band->ByteRow(ink::kMagenta, 0), bytes.data());
  EXPECT_EQ(band->ByteRow(ink::kMagenta, 1), bytes.data() + 16);
  EXPECT_EQ(band->ByteRow(ink::kCyan, 0), bytes.data() + 32);
  EXPECT_EQ(band->DotRow(ink::kCyan, 15), bytes.data() + 48);
  EXPECT_EQ(band->ByteRow(ink::kBlack, 1), bytes.data() + 7 * 16);

  std::vector<uint8_t*> missing = rows;
  missing[5] = nullptr;
  EXPECT_FALSE(Band::Over(layout, missing).has_value());
  std::vector<uint8_t*> short_ = rows;
  short_.pop_back();
  EXPECT_FALSE(Band::Over(layout, short_).has_value());
}

// Cells for the halftoning: row 0 has black in its first four cells, everything else is
// white (240).
class FourBlackCells : public CellSource {
 public:
  bool NextCellRow(CellRow& cells) override {
    if (cells.planes() != 1 || cells.width() != 16) cells.Resize(1, 16);
    cells.Fill(240);
    if (row_++ == 0) {
      for (int x = 0; x < 4; ++x) cells.Plane(0)[x] = 0;
    }
    return true;
  }

 private:
  int row_ = 0;
};

TEST(Band, HalftonedRowsReachTheEncoderThroughTheBand) {
  EncoderJob t;
  ASSERT_TRUE(t.Select("Z~", 16));  // grey
  JobSettings& s = t.job.settings;
  ASSERT_EQ(s.planeCount, 1);
  ASSERT_TRUE(s.rowBitLayout);
  // Plain rounding to one level: a black cell is a dot, a white one none.
  s.ditherSize = 1;
  s.diffusionKind = 'X';
  s.levelCount = 1;
  s.levelScale = 240;
  s.blurLevel = 0;
  s.negative = false;
  s.bandHeight = 2;
  Layout layout;
  layout.outputWidth = 16;
  layout.outputHeight = 2;
  layout.cellsAcross = 16;
  layout.cellsDown = 2;
  layout.rowStride = 16;

  Band band(BandLayout{16, true, 2, 0, 1});
  Halftoner halftoner;
  halftoner.Prepare(t.job, layout);
  halftoner.StartPass();
  FourBlackCells cells;
  halftoner.HalftoneBand(t.job, cells, band);
  ASSERT_EQ(band.ByteRow(ink::kGrey, 0)[0], 0xF0);  // dots 0 to 3
  ASSERT_EQ(band.ByteRow(ink::kGrey, 0)[1], 0x00);

  OutputChannel& channel = t.Open();
  PcxWriter writer(16, 2);
  writer.StartPage();
  writer.EncodeBand(s, band, channel);
  const std::string file = t.Finish();
  // After the 120 header bytes of the first band: the rows with set bits for lit
  // pixels, run-length coded. Row 0 is 0F FF: 0F as itself, FF as a run of one (C1 FF);
  // row 1 is FF FF, a run of two (C2 FF).
  ASSERT_EQ(file.size(), 120u + 5u) << Hex(file);
  EXPECT_EQ(Hex(file.substr(120)), Hex(Bytes({0x0F, 0xC1, 0xFF, 0xC2, 0xFF})));
}

}  // namespace
}  // namespace quillet
