// The screen rows of the device table: the display state of a job and the VESA probe
// that device selection runs for VESA screens and the 256-colour depths.
#pragma once

#include <cstdint>

namespace quillet {

struct Job;

// What the job knows of the display (filled by the VESA probe, used when drawing).
struct DisplayState {
  uint8_t savedVideoMode = 3;
  uint16_t vesaMode = 0;
  bool biosTextOutput = true;
  uint16_t videoSegment = 0xA000;
  uint32_t lineOffset = 0;
  int vesaWindow = 0;            // 0 = window A, 1 = window B
  uint32_t vesaGranularity = 0;  // bytes
  uint32_t vesaWindowSize = 0;   // bytes
  int32_t vesaCurrentWindow = -1;
  uint16_t vesaWindowSegment = 0;
  uint16_t vesaLineLength = 0;
};

// Looks for the VESA mode the job's device code asks for (letter V: 102h with "+", 104h
// with "*", else 106h; letter U: by resolution and depth variant). Returns the mode
// number and fills the VESA fields of the display state, or returns 0.
uint16_t ProbeVesaMode(Job& job);

}  // namespace quillet
