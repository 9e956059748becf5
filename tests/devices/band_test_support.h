// A band held in plain vectors, for encoder tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "devices/band_edges.h"

namespace quillet::testing_support {

class VectorBand : public BandRows {
 public:
  VectorBand(int planes, int byteRows, int rowBytes)
      : rowBytes_(rowBytes),
        byteRows_(byteRows),
        bytes_(static_cast<size_t>(planes * byteRows * rowBytes), 0) {}
  uint8_t* Row(int plane, int byteRow) override {
    return &bytes_[static_cast<size_t>(((plane - 1) * byteRows_ + byteRow) * rowBytes_)];
  }
  // Sets one dot: row-bit layout (8 dots across per byte, leftmost on top bit).
  void SetRowBitDot(int plane, int row, int column) {
    Row(plane, row)[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
  }
  // Sets one dot: column-byte layout (8 dots down per byte, top dot in the top bit).
  void SetColumnDot(int plane, int row, int column) {
    Row(plane, row / 8)[column] |= static_cast<uint8_t>(0x80 >> (row % 8));
  }

 private:
  int rowBytes_;
  int byteRows_;
  std::vector<uint8_t> bytes_;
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
