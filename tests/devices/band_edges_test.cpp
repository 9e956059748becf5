// Band edges, segments and the row compressors.
#include "devices/band_edges.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "band_test_support.h"
#include "devices/row_compression.h"

namespace quillet {
namespace {

using testing_support::VectorBand;

// The buffer starts at the worst-case size for the row and is then cut to the count CompressRow
// returns, so the tests compare exactly the bytes written.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& row, int method) {
  std::vector<uint8_t> out(MaxCompressedSize(row.size()));
  out.resize(CompressRow(row, method, out));
  return out;
}

// Readers written from the formats, to check round trips.
std::vector<uint8_t> ExpandPackedBits(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < in.size();) {
    // The header must be read as signed: 0xFE is -2 and repeats the next byte 1 + 2 = 3 times,
    // while 0x01 copies the two bytes that follow it.
    auto header = static_cast<int8_t>(in[i++]);
    if (header >= 0) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + header + 1);
      i += header + 1;
    } else if (header != -128) {
      // Headers -1 to -127 give 2 to 128 copies. A header of -128 matches neither branch, so it is
      // consumed and adds nothing.
      out.insert(out.end(), static_cast<size_t>(1 - header), in[i++]);
    }
  }
  return out;
}

// Each pair is a count less one and a value, so 0xFF stands for 256 copies and a single byte costs
// two: {0, 1} expands to one 1.
std::vector<uint8_t> ExpandRunLength(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < in.size(); i += 2) out.insert(out.end(), in[i] + 1u, in[i + 1]);
  return out;
}

std::vector<uint8_t> ExpandPcx(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < in.size(); ++i) {
    // Bytes from 0xC0 up are run counts, so a data byte in that range has to be stored as a run of
    // one: 0xC1 0xC1 expands to a single 0xC1.
    if (in[i] >= 0xC0) {
      out.insert(out.end(), in[i] - 0xC0u, in[i + 1]);
      ++i;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

std::vector<uint8_t> ExpandPrimera(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < in.size();) {
    uint8_t header = in[i++];
    // Counts are stored directly here, without the packed bits offset of one: 0x03 0x00 gives
    // three zeros and 0x82 copies two bytes. A run therefore ends at 127, and 130 zeros split into
    // 127 + 3.
    if (header >= 0x80) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + (header - 0x80));
      i += header - 0x80u;
    } else {
      out.insert(out.end(), header, in[i++]);
    }
  }
  return out;
}

TEST(CompressRow, KnownRows) {
  struct Case {
    int method;
    std::vector<uint8_t> row;
    std::vector<uint8_t> want;
  };
  std::vector<uint8_t> ff300(300, 0xFF);
  // Method 0 leaves the row as it is. The 300-byte rows are longer than one header of method 1 or
  // 2 can count, so they show where a run is split.
  const Case cases[] = {
      {2, {0, 0, 0, 5, 7}, {0xFE, 0x00, 0x01, 0x05, 0x07}},
      {2, {1, 2, 3, 3}, {0x01, 0x01, 0x02, 0xFF, 0x03}},
      {2, {9}, {0x00, 0x09}},
      {2, ff300, {0x81, 0xFF, 0x81, 0xFF, 0xD5, 0xFF}},  // 128 + 128 + 44
      {1, {7, 7, 7, 1}, {2, 7, 0, 1}},
      {1, ff300, {0xFF, 0xFF, 43, 0xFF}},
      {3, {0xFF, 0xFF, 0x05, 0xC1, 0x3F}, {0xC2, 0xFF, 0x05, 0xC1, 0xC1, 0x3F}},
      {3, std::vector<uint8_t>(70, 0), {0xFF, 0x00, 0xC7, 0x00}},  // 63 + 7
      {4, {0, 0, 0, 5, 7}, {0x03, 0x00, 0x82, 0x05, 0x07}},
      {4, std::vector<uint8_t>(130, 0), {0x7F, 0x00, 0x03, 0x00}},
      {0, {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compress(c.row, c.method), c.want)
        << "method " << c.method << ", " << c.row.size() << " bytes";
  }
}

TEST(CompressRow, RoundTripsOverRandomRows) {
  // The fixed seed yields the same rows on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    // Lengths run from 1 to 700, past the longest run of each method; an empty row is not tried.
    std::vector<uint8_t> row(1 + random() % 700);
    int alphabet = 1 + static_cast<int>(random() % 4);  // few values: many runs
    // Odd rounds use the values 0 to 3. Even rounds space them by 0x47, and 3 x 0x47 = 0xD5 lies
    // above 0xC0, which exercises the PCX escape.
    for (auto& b : row) b = static_cast<uint8_t>(random() % alphabet * (round % 2 ? 1 : 0x47));
    EXPECT_EQ(ExpandPackedBits(Compress(row, 2)), row);
    EXPECT_EQ(ExpandRunLength(Compress(row, 1)), row);
    EXPECT_EQ(ExpandPcx(Compress(row, 3)), row);
    EXPECT_EQ(ExpandPrimera(Compress(row, 4)), row);
    for (int method = 1; method <= 4; ++method) {
      EXPECT_LE(Compress(row, method).size(), MaxCompressedSize(row.size()));
    }
  }
}

TEST(BandEdges, RowBitLayoutWholeBytes) {
  VectorBand band(3, 4, 40);  // 320 dots across
  band.SetRowBitDot(2, 1, 100);
  band.SetRowBitDot(3, 3, 250);
  BandEdges edges = ScanBandEdges(ShapeOf(band, 40), 0, 319);
  EXPECT_FALSE(edges.blank);
  EXPECT_EQ(edges.start, 80);  // 96 rounded down to the column step 40
  EXPECT_EQ(edges.end, 255);
  // The dot setters count planes from 1 but these arrays from 0, so index 0 is the plane left
  // without ink. Plane edges keep to whole bytes (dot 100 is in byte 12, dots 96 to 103) and are
  // not rounded to the column step.
  EXPECT_EQ(edges.planeStart[0], -1);
  EXPECT_EQ(edges.planeStart[1], 96);
  EXPECT_EQ(edges.planeEnd[1], 103);
  EXPECT_EQ(edges.planeEnd[2], 255);

  VectorBand blank(1, 4, 40);
  BandEdges none = ScanBandEdges(ShapeOf(blank, 8), 0, 319);
  EXPECT_TRUE(none.blank);
  // A blank band reports 0 for both edges, not the -1 of an inkless plane, so the blank flag has
  // to be read first.
  EXPECT_EQ(none.start, 0);
  EXPECT_EQ(none.end, 0);
}

TEST(BandEdges, ColumnByteLayoutByColumn) {
  VectorBand band(1, 3, 500, false);  // 24 pins, 500 columns
  // Pin 23 is the lowest bit of the third byte row and pin 0 the top bit of the first, so both the
  // outer byte rows have to be scanned.
  band.SetColumnDot(1, 23, 301);
  band.SetColumnDot(1, 0, 17);
  BandEdges edges = ScanBandEdges(ShapeOf(band, 3), 0, 499);
  // The start, 17, goes down to a multiple of the step 3; the end stays at the exact column, as
  // each byte here covers one column.
  EXPECT_EQ(edges.start, 15);
  EXPECT_EQ(edges.end, 301);
}

TEST(SplitSegments, BlobsApartBecomeSegments) {
  struct Case {
    std::vector<int> columns;  // inked columns on row 0
    int gap;
    std::vector<std::pair<int, int>> want;
  };
  // Segment edges fall on whole bytes: column 150 lies in byte 18, dots 144 to 151, so the second
  // case ends at 151.
  const Case cases[] = {
      {{100, 1100}, 120, {{96, 103}, {1096, 1103}}},  // two blobs 1000 dots apart
      {{100, 150}, 120, {{96, 151}}},                 // close together: one segment
      {{100, 1100}, 0, {{96, 1103}}},                 // never split
      {{100, 1100}, 2000, {{96, 1103}}},              // gap wider than the band
      // 128 lies 121 columns past 7: new segment; 248 lies closer to 135: extended.
      {{0, 130, 255, 600}, 120, {{0, 7}, {128, 255}, {600, 607}}},
  };
  for (const Case& c : cases) {
    VectorBand band(1, 8, 200);
    for (int column : c.columns) band.SetRowBitDot(1, 0, column);
    const BandShape shape = ShapeOf(band, 8);
    // The scan comes first because SplitSegments takes its edges; 200 bytes a row make 1600 dots,
    // the last being 1599.
    BandEdges edges = ScanBandEdges(shape, 0, 1599);
    std::vector<Segment> segments;
    SplitSegments(shape, edges, c.gap, segments);
    std::vector<std::pair<int, int>> have;
    for (const Segment& s : segments) have.emplace_back(s.start, s.end);
    EXPECT_EQ(have, c.want) << "gap " << c.gap << ", first column " << c.columns[0];
  }
}

}  // namespace
}  // namespace quillet
