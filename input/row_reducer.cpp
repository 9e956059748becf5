// Area averaging in whole numbers. Measured in units of 1/sourceWidth of a reduced pixel,
// source column x covers [x * width, (x + 1) * width) and reduced column o covers
// [o * sourceWidth, (o + 1) * sourceWidth); the overlaps are the box weights, and every
// reduced column's weights add up to sourceWidth. Rows the same way, so a reduced pixel is
// its weighted sum divided by sourceWidth x sourceHeight, rounded to nearest.
#include "input/row_reducer.h"

#include <algorithm>

namespace quillet {

ReducedSize FitWithin(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight) {
  if (width <= maxWidth && height <= maxHeight) return {width, height};
  // Width over its limit at least as far as the height: width / maxWidth >= height /
  // maxHeight, compared without division.
  const auto scaled = [](uint64_t side, uint64_t limit, uint64_t over) {
    const uint64_t rounded = (2 * side * limit + over) / (2 * over);
    return static_cast<uint32_t>(std::max<uint64_t>(rounded, 1));
  };
  if (uint64_t{width} * maxHeight >= uint64_t{height} * maxWidth) {
    return {maxWidth, scaled(height, maxWidth, width)};
  }
  return {scaled(width, maxHeight, height), maxHeight};
}

void RowReducer::Start(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height,
                       int channels) {
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  width_ = width;
  height_ = height;
  channels_ = channels;
  rowsAdded_ = 0;
  gathering_ = 0;
  completed_ = 0;

  firstColumn_.resize(sourceWidth);
  firstWeight_.resize(sourceWidth);
  for (uint32_t x = 0; x < sourceWidth; ++x) {
    const uint64_t start = uint64_t{x} * width;
    const uint64_t column = start / sourceWidth;
    const uint64_t boundary = (column + 1) * sourceWidth;
    firstColumn_[x] = static_cast<uint32_t>(column);
    firstWeight_[x] = static_cast<uint32_t>(std::min(start + width, boundary) - start);
  }
  // One spare column takes the zero weights past the last column.
  const size_t values = size_t{width} * static_cast<size_t>(channels);
  across_.assign(values + static_cast<size_t>(channels), 0);
  current_.assign(values, 0);
  next_.assign(values, 0);
  row_.assign(values, 0);
}

bool RowReducer::AddRow(std::span<const uint8_t> pixels) {
  if (rowsAdded_ >= sourceHeight_ ||
      pixels.size() < size_t{sourceWidth_} * static_cast<size_t>(channels_)) {
    return false;
  }
  const size_t channels = static_cast<size_t>(channels_);

  // Across: each source pixel into its one or two reduced columns. A sum stays below
  // 255 x 65535, well within 32 bits.
  std::fill(across_.begin(), across_.end(), 0u);
  const uint8_t* source = pixels.data();
  uint32_t* const across = across_.data();
  const uint32_t units = width_;
  for (uint32_t x = 0; x < sourceWidth_; ++x, source += channels) {
    const uint32_t first = firstWeight_[x];
    const uint32_t second = units - first;
    uint32_t* const into = across + size_t{firstColumn_[x]} * channels;
    for (size_t k = 0; k < channels; ++k) {
      into[k] += first * source[k];
      into[k + channels] += second * source[k];
    }
  }

  // Down: the row's share of the reduced row being gathered, the rest to the next one.
  // Sums stay below 255 x 65535 x 65535, within 64 bits.
  const uint64_t start = uint64_t{rowsAdded_} * height_;
  const uint64_t end = start + height_;
  const uint64_t boundary = uint64_t{gathering_ + 1} * sourceHeight_;
  const uint64_t first = std::min(end, boundary) - start;
  const uint64_t second = height_ - first;
  ++rowsAdded_;
  const size_t values = row_.size();
  uint64_t* const current = current_.data();
  uint64_t* const next = next_.data();
  for (size_t i = 0; i < values; ++i) {
    current[i] += first * across[i];
    next[i] += second * across[i];
  }
  if (end < boundary) return false;

  // The reduced row is complete. One division per reduced value, none per source pixel.
  const uint64_t total = uint64_t{sourceWidth_} * sourceHeight_;
  const uint64_t half = total / 2;
  for (size_t i = 0; i < values; ++i) row_[i] = static_cast<uint8_t>((current[i] + half) / total);
  completed_ = gathering_;
  ++gathering_;
  current_.swap(next_);
  std::fill(next_.begin(), next_.end(), uint64_t{0});
  return true;
}

}  // namespace quillet
