// The band: the rows of the page that the halftoning fills and an encoder or the screen
// sends on, per ink plane. The halftoning addresses it by dot row, the encoders by byte
// row; both views take the plane first and never fail once the band is laid out.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillet {

// The ink planes of a band. A grey band has one plane, the first.
namespace ink {
enum Plane : int {
  kMagenta = 1,
  kCyan = 2,
  kYellow = 3,
  kBlack = 4,
  kGrey = 1,
};
inline constexpr int kMaxPlanes = 4;
}  // namespace ink

// What the band buffer must hold: set by the device and the output geometry.
struct BandLayout {
  uint32_t rowStride = 16;   // bytes per output row, a multiple of 16
  bool rowBitLayout = true;  // false: column-byte layout (8 dot rows per byte row)
  uint16_t bandHeight = 8;
  uint16_t bandOverlapRows = 0;
  int planeCount = 1;

  // Byte rows of one plane: a byte row per dot row, or per eight dot rows (the last
  // group may be partly filled) in column-byte layout.
  int ByteRows() const { return rowBitLayout ? bandHeight : (bandHeight + 7) / 8; }
};

// The byte rows of one plane, from the band's top.
using PlaneRows = std::span<uint8_t* const>;

class Band final {
 public:
  // A band with bytes of its own, cleared: rowStride bytes a byte row, planeCount planes.
  explicit Band(const BandLayout& layout);

  // A band over byte rows laid out elsewhere: `rowStarts` holds ByteRows() addresses per
  // plane, planes 1 to 4 in turn (planes above planeCount may repeat the last). Empty
  // when a row is missing, so that a band that exists has every row.
  static std::optional<Band> Over(const BandLayout& layout, std::vector<uint8_t*> rowStarts);

  Band(Band&&) = default;
  Band& operator=(Band&&) = default;
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;

  // Dot row `row` (0 = the band's top, below bandHeight) of ink plane `plane` (1..4).
  // Row-bit layout: one byte row per dot row, 8 dots a byte, the leftmost in bit 7.
  // Column-byte layout: dot rows 8k to 8k + 7 share byte row k, one byte per dot column,
  // the top row in bit 7.
  uint8_t* DotRow(int plane, int row) const {
    return ByteRow(plane, layout_.rowBitLayout ? row : row >> 3);
  }

  // Byte row `byteRow` (below ByteRows()) of ink plane `plane` (1..4).
  uint8_t* ByteRow(int plane, int byteRow) const {
    assert(plane >= 1 && plane <= ink::kMaxPlanes && byteRow >= 0 && byteRow < byteRows_);
    return rows_[static_cast<size_t>((plane - 1) * byteRows_ + byteRow)];
  }

  // Every byte row of ink plane `plane` (1..4).
  PlaneRows ByteRows(int plane) const {
    return PlaneRows(rows_).subspan(static_cast<size_t>((plane - 1) * byteRows_),
                                    static_cast<size_t>(byteRows_));
  }

  const BandLayout& layout() const { return layout_; }
  int byteRows() const { return byteRows_; }
  int bandHeight() const { return layout_.bandHeight; }
  int planeCount() const { return layout_.planeCount; }
  bool rowBitLayout() const { return layout_.rowBitLayout; }
  int rowStride() const { return static_cast<int>(layout_.rowStride); }

 private:
  Band(const BandLayout& layout, std::vector<uint8_t*> rows, std::vector<uint8_t> bytes);

  BandLayout layout_;
  int byteRows_ = 0;
  std::vector<uint8_t*> rows_;  // planes 1 to 4, byteRows_ each
  std::vector<uint8_t> bytes_;  // a band with bytes of its own
};

}  // namespace quillet
