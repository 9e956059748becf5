// Where a band has ink: the first and last inked column of each plane and of the band,
// and the split of a band's width into segments around wide blank stretches. Shared by
// the raster and the column printer encoders.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "job/band.h"

namespace quillet {

// What an edge scan looks at: per ink plane (1..planeCount) its byte rows, from the top.
// Row-bit layout: 8 dots across per byte, leftmost dot in the top bit. Column-byte
// layout: one byte per column, 8 dots down, top dot in the top bit.
struct BandShape {
  bool rowBitLayout = true;
  int planeCount = 1;
  int byteRows = 0;    // rows of each plane that are looked at
  int columnStep = 1;  // segment starts are multiples of this many dots
  std::array<PlaneRows, ink::kMaxPlanes> planes{};
};

// The whole band, every plane and byte row of it.
BandShape ShapeOf(const Band& band, int columnStep);

struct BandEdges {
  int start = 0;  // first inked column, rounded down to the column step; 0 when blank
  int end = 0;    // last inked column; 0 when blank
  bool blank = true;
  std::array<int, 4> planeStart = {0, 0, 0, 0};  // per plane; -1 when the plane is blank
  std::array<int, 4> planeEnd = {-1, -1, -1, -1};
};

// Scans columns first..last (dots). In row-bit layout whole bytes are looked at, so a
// start is a multiple of 8 and an end is 8k + 7.
BandEdges ScanBandEdges(const BandShape& shape, int first, int last);

struct Segment {
  int start = 0;
  int end = 0;
};

// Cuts the band into segments: chunks of `gapSkipWidth` columns from the band start;
// an inked chunk opens a new segment when it starts at least `gapSkipWidth` columns
// after the current segment's end, else it extends the segment. With a gap skip width
// of 0, or one not smaller than the band, the band is one segment. Empty for a blank band.
void SplitSegments(const BandShape& shape, const BandEdges& edges, int gapSkipWidth,
                   std::vector<Segment>& segments);

}  // namespace quillet
