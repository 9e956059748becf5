// The image-format kit: the two operations the interpreter program calls and the loadable
// library exports. The format is told by the file's contents, never by its name.
#pragma once

#include <cstdint>

extern "C" {

// Both callbacks return 0 to go on and -1 to make ReadPage stop with a negative status.
// `info` is the 1064-byte image description: a BITMAPINFOHEADER (40 bytes, resolutions in
// pixels per metre) and 256 palette entries of blue, green, red, reserved.
typedef int16_t (*ImageInfoCallbackFn)(const uint8_t* info, void* user);
// One row as packed for the depth of the description (1 or 4 bits: leftmost pixel in the
// high bits; 8 bits: one index a byte; 24 bits: blue, green, red); rows may come in any
// order, `rowIndex` 0 is the top row. `byteCount` holds the low 16 bits of the row's size.
typedef int16_t (*RowCallbackFn)(const uint8_t* row, void* user, uint16_t rowIndex,
                                 uint16_t byteCount);

// The format code 0..17 of the file's contents (a few further codes for formats the kit
// reads beyond those), negative when the file cannot be opened or is of no known format.
int16_t IdentifyFormat(const char* name);

// Reads page `pageIndex` (0 = first) of the file open read-only on host descriptor
// `handle`, starting at `startOffset` (always 0). Calls `infoCallback` once, then
// `rowCallback` once for every row. 0 when the page was read whole; -2 when the file cannot
// be read or its header is short; another negative status for everything else, including
// a callback that asked to stop. `user` is handed on to both callbacks unchanged; it
// points to the 16-bit format code that IdentifyFormat returned.
int16_t ReadPage(int handle, int32_t startOffset, int16_t pageIndex, RowCallbackFn rowCallback,
                 void* user, ImageInfoCallbackFn infoCallback);

// The kit's name, version and copyright notice as the engine's "Reading via" line shows them.
const char* KitDescription();
}

namespace quillet::kit {

inline constexpr int kImageInfoSize = 1064;
inline constexpr int16_t kCannotRead = -2;

// Bytes of a delivered row of `width` pixels at 1, 4 or 8 bits a pixel (24 otherwise).
inline constexpr uint32_t PackedRowSize(uint32_t width, int bits) {
  switch (bits) {
    case 1:
      return (width + 7) / 8;
    case 4:
      return (width + 1) / 2;
    case 8:
      return width;
    default:
      return width * 3;
  }
}

}  // namespace quillet::kit
