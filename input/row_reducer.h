// Reduces a picture that arrives row by row to a smaller size by area averaging: every
// reduced pixel is the mean of the source area it covers, with exact box weights, so a
// source pixel that straddles two reduced pixels gives each its share. Works on 8-bit
// channels (one for grey, three for red, green, blue); the buffers are sized once per
// picture and no row allocates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillet {

struct ReducedSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The largest size within maxWidth x maxHeight that keeps the picture's proportions: the
// side that is furthest over its limit becomes that limit, the other side is scaled by the
// same factor and rounded to the nearest whole pixel (halves up), at least 1. A picture
// that fits already keeps its size. All arguments at least 1, at most 65535.
ReducedSize FitWithin(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight);

class RowReducer {
 public:
  // Prepares the reduction of a sourceWidth x sourceHeight picture of `channels` bytes a
  // pixel (1 to 3) to width x height (1 <= width <= sourceWidth, 1 <= height <=
  // sourceHeight, sides at most 65535). Allocates the reducer's buffers.
  void Start(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height,
             int channels);

  // Adds the next source row (sourceWidth x channels bytes), the rows top first. True when
  // the row completes a reduced row: Row() then holds it and RowIndex() its number. Rows
  // past the last source row are ignored (false).
  bool AddRow(std::span<const uint8_t> pixels);

  // The last completed reduced row: width x channels bytes.
  std::span<const uint8_t> Row() const { return row_; }
  uint32_t RowIndex() const { return completed_; }

 private:
  uint32_t sourceWidth_ = 0;
  uint32_t sourceHeight_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int channels_ = 1;

  // Source column x adds weight firstWeight_[x] to reduced column firstColumn_[x] and the
  // rest of its `width_` units to the column after it.
  std::vector<uint32_t> firstColumn_;
  std::vector<uint32_t> firstWeight_;
  // One source row reduced across, in units of 1/sourceWidth: (width + 1) x channels.
  std::vector<uint32_t> across_;
  // The reduced row being gathered and the one after it, in units of
  // 1/(sourceWidth x sourceHeight).
  std::vector<uint64_t> current_;
  std::vector<uint64_t> next_;
  std::vector<uint8_t> row_;

  uint32_t rowsAdded_ = 0;
  uint32_t gathering_ = 0;  // the reduced row that current_ gathers
  uint32_t completed_ = 0;
};

}  // namespace quillet
