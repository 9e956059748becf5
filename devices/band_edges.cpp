// Band edges and segments.
#include "devices/band_edges.h"

#include <algorithm>

namespace quillet {

// Finds the inked column range of a band and cuts it into segments around wide gaps. The band is
// first reduced to its layout and byte rows; a scan of that shape yields the edges, and the split
// scans the same shape again chunk by chunk within them. Shape and edges passed to a split must
// therefore describe the same band.
BandShape ShapeOf(const Band& band, int columnStep) {
  BandShape shape{band.rowBitLayout(), band.planeCount(), band.byteRows(), columnStep, {}};
  for (int plane = 1; plane <= ink::kMaxPlanes; ++plane) {
    shape.planes[static_cast<size_t>(plane - 1)] = band.ByteRows(plane);
  }
  return shape;
}

BandEdges ScanBandEdges(const BandShape& shape, int first, int last) {
  BandEdges edges;
  if (last < first) return edges;
  // Units are bytes in row-bit layout (8 columns each) and columns in column-byte layout.
  const int unit = shape.rowBitLayout ? 8 : 1;
  const int from = first / unit;
  const int to = last / unit;
  for (int plane = 1; plane <= shape.planeCount; ++plane) {
    // Later rows are searched only outside the range already found, so lo only falls and hi only
    // rises; a blank plane leaves hi below lo.
    int lo = to + 1;  // first inked unit found so far
    int hi = from - 1;
    for (int r = 0; r < shape.byteRows; ++r) {
      const uint8_t* row = shape.planes[static_cast<size_t>(plane - 1)][static_cast<size_t>(r)];
      int i = from;
      while (i < lo && row[i] == 0) ++i;
      if (i < lo) lo = i;
      int j = to;
      while (j > hi && row[j] == 0) --j;
      if (j > hi) hi = j;
    }
    if (hi < lo) {
      edges.planeStart[plane - 1] = -1;
      edges.planeEnd[plane - 1] = -1;
      continue;
    }
    int start = lo * unit;
    // Inked bytes 2 to 5 in row-bit layout give columns 16 to 47.
    int end = hi * unit + unit - 1;
    edges.planeStart[plane - 1] = start;
    edges.planeEnd[plane - 1] = end;
    if (edges.blank || start < edges.start) edges.start = start;
    if (edges.blank || end > edges.end) edges.end = end;
    edges.blank = false;
  }
  // Only the band's start is rounded, planeStart is not: with a step of 36, 100 becomes 72.
  if (!edges.blank && shape.columnStep > 1) edges.start -= edges.start % shape.columnStep;
  return edges;
}

void SplitSegments(const BandShape& shape, const BandEdges& edges, int gapSkipWidth,
                   std::vector<Segment>& segments) {
  segments.clear();
  if (edges.blank) return;
  const int width = edges.end - edges.start + 1;
  if (gapSkipWidth <= 0 || gapSkipWidth >= width) {
    segments.push_back({edges.start, edges.end});
    return;
  }
  for (int chunk = edges.start; chunk <= edges.end; chunk += gapSkipWidth) {
    int chunkEnd = std::min(chunk + gapSkipWidth - 1, edges.end);
    BandEdges inChunk = ScanBandEdges(shape, chunk, chunkEnd);
    if (inChunk.blank) continue;
    // With a width of 120 and a segment ending at 50, ink from 170 opens a new segment, while 169
    // extends it.
    if (segments.empty() || inChunk.start >= segments.back().end + gapSkipWidth) {
      segments.push_back({inChunk.start, inChunk.end});
    } else {
      segments.back().end = inChunk.end;
    }
  }
}

}  // namespace quillet
