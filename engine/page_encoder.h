// The encoder of a device's family for one page, shared by the picture jobs and the
// document path: made once the page's size is known, started, given band after band and
// ended. A new encoder is one more alternative of PageEncoder and one more case in
// MakePageEncoder; the visits in page_encoder.cpp do not compile until each handles it.
#pragma once

#include <functional>
#include <variant>

#include "devices/encode_column.h"
#include "devices/encode_pcx.h"
#include "devices/encode_postscript.h"
#include "devices/encode_primera.h"
#include "devices/encode_raster.h"
#include "devices/encode_row_colour.h"

namespace quillet {

struct Job;
struct JobSettings;
class Band;
class OutputChannel;

using PageEncoder = std::variant<std::monostate, PcxWriter, ColumnEncoder, RasterEncoder,
                                 PrimeraEncoder, RowColourEncoder, PostScriptEncoder>;

// Where the page's dots go: their size and the margins the encoders place them by.
struct PageGeometry {
  int outputWidth = 0;   // dots
  int outputHeight = 0;  // dots
  int leftMargin = 0;    // dots from the paper's (or the printable area's) left edge
  int topSkip = 0;       // feed units from where the page starts
};

// The encoder of the settings' device, none for a screen.
void MakePageEncoder(const JobSettings& settings, const PageGeometry& page, PageEncoder& encoder);

// The page's opening: the encoder's own start, then the device-independent opening bytes
// with the Primera PR's ROM code and the move down by the top skip, unless
// `sendOpening` is false (the caller frames the page itself).
void StartEncodedPage(Job& job, const PageGeometry& page, PageEncoder& encoder,
                      OutputChannel& channel, bool sendOpening = true);

// One band's bytes; `pass` counts from 1, `rowsLeft` are the page's rows still to send,
// this band's included.
void EncodePageBand(const JobSettings& settings, const PageGeometry& page, PageEncoder& encoder,
                    Band& band, int pass, int rowsLeft, OutputChannel& channel);

// What an encoder holds back after the last band (the column printers' seam row).
void EndEncodedPage(const JobSettings& settings, const PageGeometry& page, PageEncoder& encoder,
                    OutputChannel& channel);

}  // namespace quillet
