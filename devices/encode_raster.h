// Raster printers (encoder family 4): PCL LaserJet, QuietJet, PaintJet, DeskJet and
// their kin, HP-RTL plotters, the Kodak Color 4, Canon CaPSL and IBM PPDS lasers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/band_edges.h"

namespace quillet {

struct JobSettings;
class OutputChannel;

// What a page needs besides the settings, from the page layout.
struct RasterPage {
  int outputWidth = 0;     // dots across
  int leftMarginDots = 0;  // dots from the paper's left edge to the picture
  int topMarginSkip = 0;   // feed units from the top of the page to the picture
};

class RasterEncoder {
 public:
  // Sizes the row buffer for rows of `outputWidth` dots.
  explicit RasterEncoder(int outputWidth);

  // The next band is the first of a page.
  void StartPage() { firstBand_ = true; }

  // Sends one band. `edges` are the band's inked columns over the output width. A band
  // of a colour device with colour command set 1 is inverted in place.
  void EncodeBand(const JobSettings& settings, const RasterPage& page, Band& band,
                  const BandEdges& edges, OutputChannel& channel);

  // Moves the paper by `feedUnits` (negative: up) in the printer's own command.
  static void MoveVertically(const JobSettings& settings, int feedUnits, OutputChannel& channel);

 private:
  // Compresses (or copies) `count` bytes of one row; returns the bytes to send.
  std::span<const uint8_t> PackRow(const uint8_t* row, int count, int method);
  // Packs every row of a segment, plane by plane in printer order, into one block.
  std::span<const uint8_t> PackSegment(const JobSettings& settings, Band& band,
                                       const BandShape& shape, const BandEdges& edges,
                                       const Segment& segment);

  bool firstBand_ = true;
  std::vector<uint8_t> packed_;       // one row, packed
  std::vector<uint8_t> segmentData_;  // a CaPSL or PPDS segment's rows, packed
  std::vector<Segment> segments_;
};

}  // namespace quillet
