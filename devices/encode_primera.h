// The Fargo Primera and Primera PR dye-sublimation and thermal-wax printers (encoder
// family 5): one ribbon panel per pass over the page, every dot row sent as one line
// per line code, run-length coded.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/band_edges.h"
#include "devices/encode_raster.h"

namespace quillet {

struct Job;
struct JobSettings;
class OutputChannel;

class PrimeraEncoder {
 public:
  // Sizes the row buffers for rows of `outputWidth` dots.
  explicit PrimeraEncoder(int outputWidth);

  // The next band is the first of a page.
  void StartPage() { lastPass_ = 0; }

  // Sends one band of pass `pass` (1..passCount); the first band of a pass starts the
  // ribbon panel and moves down to the picture. The Primera reads the ribbon's ink plane
  // (with four planes: yellow, magenta, cyan, black for passes 1 to 4; otherwise plane 1)
  // as 1-bit dots in row-bit layout; the Primera PR reads plane 1 as one heat value 0 to
  // 15 per dot.
  void EncodeBand(const JobSettings& settings, const RasterPage& page, Band& band, int pass,
                  OutputChannel& channel);

  // Moves the paper down by `rows` dot rows, in pieces of at most 240.
  static void MoveVertically(const JobSettings& settings, int rows, OutputChannel& channel);

  // The Primera PR's page start: tells the user and sends the maker's ROM code file
  // "quillet.fpr" from the program's directory, without its first two bytes. A missing
  // file is reported by the copy ("Error copying ", status 18).
  static void CopyRomCode(Job& job, OutputChannel& channel);

 private:
  void SendLine(uint8_t code, const uint8_t* row, OutputChannel& channel);

  int rowBytes_;
  int lastPass_ = 0;
  std::vector<uint8_t> prefix_;  // the left margin as runs of zero bytes
  std::vector<uint8_t> row_;     // one (sub-)line's dots
  std::vector<uint8_t> packed_;
};

}  // namespace quillet
