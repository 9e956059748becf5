// The ZSoft PCX file writer: a 128-byte header with the 16-colour palette, then every
// picture row as run-length coded planes of one bit per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/band_edges.h"

namespace quillet {

struct JobSettings;
class OutputChannel;

class PcxWriter {
 public:
  // A picture of `outputWidth` x `outputHeight` dots. PCX lines hold an even number of
  // bytes, so the width is taken down to a multiple of 16 (the layout already makes it
  // one).
  PcxWriter(int outputWidth, int outputHeight);

  // The next band is the first of the file: it writes the header.
  void StartPage();

  // Writes the band's rows that still lie in the picture. One plane (grey) or four ink
  // planes in row-bit layout; every byte is inverted in place first, so that a set bit
  // is a lit pixel.
  void EncodeBand(const JobSettings& settings, Band& band, OutputChannel& channel);

  int width() const { return width_; }

 private:
  void SendHeader(const JobSettings& settings, OutputChannel& channel);

  int width_;
  int height_;
  int rowsSent_ = 0;
  bool firstBand_ = true;
  std::vector<uint8_t> packed_;
};

}  // namespace quillet
