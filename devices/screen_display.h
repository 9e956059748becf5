// The screen rows of the device table: the display state of a job, the VESA probe that
// device selection runs for VESA screens and the 256-colour depths, and the drawing of
// each finished band into video memory.
#pragma once

#include <cstdint>

namespace quillet {

struct Job;
class Band;

// Looks for the VESA mode the job's device code asks for (letter V: 102h with "+", 104h
// with "*", else 106h; letter U: by resolution and depth variant). Returns the mode
// number and fills the VESA fields of the display state, or returns 0.
uint16_t ProbeVesaMode(Job& job);

// One band for the screen: the halftoned rows, where the page sits on the screen and how
// many of its rows are still to be drawn.
struct ScreenBand {
  Band& rows;           // ByteRow(plane, row), planes 1 to planeCount
  int rowStride = 0;    // bytes of one band row
  int outputWidth = 0;  // dots
  int bandRows = 0;     // rows the band holds
  int leftOffset = 0;   // bytes into a video line
  int topOffset = 0;    // lines (CGA: pairs, Hercules: groups of four)
  bool firstOfPage = false;
};

// Draws one band: inverts the planes of 2-colour and 16-colour screens (ink becomes
// dark), sets the graphics mode at the first band of a job (event 101), then copies each
// row to video memory while rows remain in the band and on the page (`rowsLeftOnPage`
// counts down) and the job status is 0.
void DrawScreenBand(Job& job, const ScreenBand& band, int& rowsLeftOnPage);

// Sets the video mode found at job start again and clears graphicsActive.
void RestoreTextMode(Job& job);

}  // namespace quillet
