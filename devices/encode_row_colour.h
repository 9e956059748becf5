// Three row-oriented colour printers with their own commands (encoder family 6): the
// Star SJ-144, the Canon BJ in its native mode (and the IBM 4079 in that mode), and the
// Tektronix ColorQuick.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/band_edges.h"
#include "devices/encode_raster.h"

namespace quillet {

struct JobSettings;
class OutputChannel;

// The left margin of `bytes` zero bytes as compressed runs, in front of every row:
// method 2 (Star, Canon) in runs of 120, method 4 (Primera) in runs of 127; the short
// run comes first.
void BuildMarginPrefix(int bytes, int method, std::vector<uint8_t>& prefix);

class RowColourEncoder {
 public:
  // Sizes the row buffers for rows of `outputWidth` dots.
  explicit RowColourEncoder(int outputWidth);

  // Sends one band: ink planes in row-bit layout (1 for grey; 1 magenta, 2 cyan,
  // 3 yellow, 4 black) and their inked columns over the output width.
  void EncodeBand(const JobSettings& settings, const RasterPage& page, Band& band,
                  const BandEdges& edges, OutputChannel& channel);

  // Moves the paper down by `feedUnits` in the printer's own command (used for the top
  // margin as well).
  static void MoveVertically(const JobSettings& settings, int feedUnits, OutputChannel& channel);

 private:
  void EncodeStar(const JobSettings& settings, Band& band, const BandEdges& edges,
                  OutputChannel& channel);
  void EncodeCanon(const JobSettings& settings, Band& band, const BandEdges& edges,
                   OutputChannel& channel);
  void EncodeTektronix(const JobSettings& settings, const RasterPage& page, Band& band,
                       const BandEdges& edges, OutputChannel& channel);
  size_t Pack(const uint8_t* row, int count);

  std::vector<uint8_t> prefix_;
  std::vector<uint8_t> packed_;
};

}  // namespace quillet
