// Row compressors of the printers and files: PCL run-length (method 1), PCL packed bits
// (method 2), PCX run-length (method 3) and the Primera's runs (method 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillet {

// Bytes a compressed row of `count` bytes may need at most, for every method.
constexpr size_t MaxCompressedSize(size_t count) {
  return 2 * count + 2;
}

// Compresses `row` by `method` (1 to 4) into `out`, which holds at least
// MaxCompressedSize(row.size()) bytes; returns the compressed length. Method 0 copies.
size_t CompressRow(std::span<const uint8_t> row, int method, std::span<uint8_t> out);

}  // namespace quillet
