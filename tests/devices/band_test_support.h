// A band held in plain vectors, for encoder tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "devices/band_edges.h"

namespace quillet::testing_support {

// A band whose bytes live in a plain vector, for encoder tests: `byteRows` byte rows of
// `rowBytes` bytes per plane. Copies carry the bytes; the band converts to Band&.
class VectorBand {
 public:
  VectorBand(int planes, int byteRows, int rowBytes, bool rowBitLayout = true)
      : layout_{static_cast<uint32_t>(rowBytes), rowBitLayout,
                static_cast<uint16_t>(rowBitLayout ? byteRows : byteRows * 8), 0, planes},
        bytes_(static_cast<size_t>(planes * byteRows * rowBytes), 0) {
    Build();
  }
  VectorBand(const VectorBand& other) : layout_(other.layout_), bytes_(other.bytes_) { Build(); }
  VectorBand& operator=(const VectorBand& other) {
    layout_ = other.layout_;
    bytes_ = other.bytes_;
    Build();
    return *this;
  }
  VectorBand(VectorBand&&) = default;
  VectorBand& operator=(VectorBand&&) = default;

  operator Band&() { return *band_; }
  uint8_t* Row(int plane, int byteRow) { return band_->ByteRow(plane, byteRow); }
  // Sets one dot: row-bit layout (8 dots across per byte, leftmost on top bit).
  void SetRowBitDot(int plane, int row, int column) {
    Row(plane, row)[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
  }
  // Sets one dot: column-byte layout (8 dots down per byte, top dot in the top bit).
  void SetColumnDot(int plane, int row, int column) {
    Row(plane, row / 8)[column] |= static_cast<uint8_t>(0x80 >> (row % 8));
  }

 private:
  void Build() {
    const int byteRows = layout_.ByteRows();
    const size_t rowBytes = layout_.rowStride;
    std::vector<uint8_t*> rows;
    for (int p = 0; p < ink::kMaxPlanes; ++p) {
      const int plane = std::min(p, layout_.planeCount - 1);
      for (int r = 0; r < byteRows; ++r) {
        rows.push_back(&bytes_[static_cast<size_t>(plane * byteRows + r) * rowBytes]);
      }
    }
    band_ = Band::Over(layout_, std::move(rows));
  }

  BandLayout layout_;
  std::vector<uint8_t> bytes_;
  std::optional<Band> band_;
};

// Bytes written as numbers, for expected printer streams.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Bytes as hexadecimal pairs, for readable failure messages.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

}  // namespace quillet::testing_support
