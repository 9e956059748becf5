// What the job knows of the display between the VESA probe and the drawing.
#pragma once

#include <cstdint>
#include <vector>

namespace quillet {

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
  // The windowed edition draws a screen code marked "%" into its console window instead
  // of a video mode: rows are counted from the window's top.
  bool windowDisplay = false;
  int windowRow = 0;
  std::vector<uint8_t> windowRowBytes;  // a 4-bit row built from the planes
};

}  // namespace quillet
