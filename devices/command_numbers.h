// Whether a page's numbers fit the printer commands that carry them. Every encoder sends
// counts, widths and positions in fields of a fixed size: two binary bytes, a signed
// 16-bit decimal, three or four digits. The largest value each can reach follows from
// the page's width in dots, its left margin and top skip, the planes and the worst case
// of the row compression; a page is checked once, when it is laid out, so that a number
// too large for its field stops the job before any byte of the page is written instead
// of reaching the printer wrapped.
#pragma once

namespace quillet {

struct JobSettings;

// The page as laid out, in the units the encoders work in.
struct PageExtent {
  int outputWidth = 0;     // dots across
  int outputHeight = 0;    // dot rows
  int leftMarginDots = 0;  // dots from the paper's left edge to the picture
  int topMarginSkip = 0;   // feed units from the top of the page to the picture
};

// True when every number the device's encoder can send for such a page, whatever dots
// the picture holds, fits the field of its command. Screens always fit.
bool PageNumbersFit(const JobSettings& settings, const PageExtent& page);

}  // namespace quillet
