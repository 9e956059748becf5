// Reading one page of a picture held in memory with GraphicsMagick and handing it on as the
// engine expects it: one image description, then one packed row per call.
#pragma once

#include <magick/api.h>

#include <cstdint>
#include <span>

#include "interpreter/kit.h"

namespace quillet::kit {

// ReadPage's results. -2 (kCannotRead) is the one the engine tells apart: nothing to read, or
// a header shorter than its format needs.
inline constexpr int16_t kReadWhole = 0;
inline constexpr int16_t kStoppedByCallback = -1;
inline constexpr int16_t kNotRecognised = -3;  // no known format, or an EPS without a preview
inline constexpr int16_t kDamaged = -4;        // the decoder refused the data
inline constexpr int16_t kNoMemory = -5;
inline constexpr int16_t kNoSuchPage = -6;  // the page index is negative or past the last page
inline constexpr int16_t kTooLarge = -7;    // wider or taller than 65535 pixels

struct PageCallbacks {
  ImageInfoCallbackFn info = nullptr;
  RowCallbackFn row = nullptr;
  void* user = nullptr;  // handed to both callbacks unchanged
};

// Sends a decoded page: the description, then every row, bottom row first when the file
// stores them so. Stops at once when a callback asks to. Converts a page that is not in an
// RGB colour space first.
[[nodiscard]] int16_t DeliverPage(Image* image, bool bottomUp, const PageCallbacks& callbacks);

// Starts GraphicsMagick once per process and keeps it from writing warnings or errors.
void StartMagick();

// Reads page `pageIndex` (0 = first) of the picture file `file`; the format is told from the
// contents. Returns one of the statuses above.
[[nodiscard]] int16_t ReadPageFromMemory(std::span<const uint8_t> file, int16_t pageIndex,
                                         const PageCallbacks& callbacks);

}  // namespace quillet::kit
