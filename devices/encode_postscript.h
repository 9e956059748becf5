// PostScript (encoder family 7): the page is a small program that draws one image. A
// procedure placed at the picture's position reads the rows that follow it from the file
// itself, as hexadecimal text or raw bytes, and draws them with `image` (grey) or
// `false 3 colorimage` (colour). The stream opens with the line "%!PS-Adobe-3.0", by which
// print queues and printers that switch languages know it for PostScript.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/band_edges.h"

namespace quillet {

struct JobSettings;
class OutputChannel;

// Two forms of the picture. Native size: the band's plane 1 holds, per dot row, the
// picture's own pixels as `colourComponents` level bytes each (0 dark to 255; red,
// green, blue for colour), as the halftoning leaves them for this device; the printer
// scales and screens them. Halftoned: the ink planes in row-bit layout, 1 for grey or
// 1 magenta, 2 cyan, 3 yellow for colour.
class PostScriptEncoder {
 public:
  // Sizes the row buffers for a picture of `outputWidth` x `outputHeight` dots (native
  // size: pixels). A row is one PostScript string: at most 65535 bytes.
  PostScriptEncoder(int outputWidth, int outputHeight);

  // The next band is the first of a page: it carries the drawing procedure. Call before
  // the page's opening bytes: the first page of a stream begins with the header line,
  // which a stream gets only once. A file the job appends to continues a stream that is
  // already there, so it gets none.
  void StartPage(OutputChannel& channel);
  // The same without the header line.
  void StartPage();

  // Sends the band's rows that still lie in the picture (at most `bandHeight`). The band
  // is read, not changed.
  void EncodeBand(const JobSettings& settings, Band& band, OutputChannel& channel);

 private:
  void SendProcedure(const JobSettings& settings, OutputChannel& channel);
  void SendRow(const uint8_t* bytes, int count, bool raw, OutputChannel& channel);

  int outputWidth_;
  int outputHeight_;
  int rowsSent_ = 0;
  bool firstBand_ = true;
  bool headerSent_ = false;
  std::vector<uint8_t> row_;  // one row, inverted and merged
  std::vector<uint8_t> hex_;  // the same as hexadecimal digits
};

}  // namespace quillet
