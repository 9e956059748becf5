// Where a band has ink: the first and last inked column of each plane and of the band,
// and the split of a band's width into segments around wide blank stretches. Shared by
// the raster and the column printer encoders.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quillet {

// The rows of one band as the halftoning left them: per ink plane (1..4), byte rows of
// `rowBytes` bytes. Row-bit layout: one byte row per dot row, 8 dots across per byte,
// leftmost dot in the top bit. Column-byte layout: one byte row per 8 dot rows, one
// byte per column, top dot in the top bit.
class BandRows {
 public:
  virtual ~BandRows() = default;
  virtual uint8_t* Row(int plane, int byteRow) = 0;
};

struct BandShape {
  bool rowBitLayout = true;
  int planeCount = 1;
  int byteRows = 0;    // dot rows, or dot rows / 8 in column-byte layout
  int columnStep = 1;  // segment starts are multiples of this many dots
};

struct BandEdges {
  int start = 0;  // first inked column, rounded down to the column step; 0 when blank
  int end = 0;    // last inked column; 0 when blank
  bool blank = true;
  std::array<int, 4> planeStart = {0, 0, 0, 0};  // per plane; -1 when the plane is blank
  std::array<int, 4> planeEnd = {-1, -1, -1, -1};
};

// Scans columns first..last (dots). In row-bit layout whole bytes are looked at, so a
// start is a multiple of 8 and an end is 8k + 7.
BandEdges ScanBandEdges(BandRows& band, const BandShape& shape, int first, int last);

struct Segment {
  int start = 0;
  int end = 0;
};

// Cuts the band into segments: chunks of `gapSkipWidth` columns from the band start;
// an inked chunk opens a new segment when it starts at least `gapSkipWidth` columns
// after the current segment's end, else it extends the segment. With a gap skip width
// of 0, or one not smaller than the band, the band is one segment. Empty for a blank band.
void SplitSegments(BandRows& band, const BandShape& shape, const BandEdges& edges, int gapSkipWidth,
                   std::vector<Segment>& segments);

}  // namespace quillet
