// Row compressors. Method 1: runs of up to 256 equal bytes as (length - 1, byte).
// Method 2 (packed bits): a run of 2..128 equal bytes as (1 - length, byte), a literal
// stretch of 1..128 bytes as (length - 1, the bytes); a stretch ends one byte before the
// next pair of equal bytes. Method 3 (PCX): a run of 2..63 equal bytes, or a single byte
// of C0h or more, as (C0h + count, byte); other single bytes as they are. Method 4
// (Primera): runs of 2..127 as (length, byte), stretches of 1..127 as (80h + length,
// the bytes).
#include "devices/row_compression.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

// Length of the run of equal bytes starting at `at`, at most `limit`.
size_t RunLength(const uint8_t* data, size_t at, size_t size, size_t limit) {
  size_t end = at + 1;
  size_t stop = std::min(size, at + limit);
  while (end < stop && data[end] == data[at]) ++end;
  return end - at;
}

// Packed runs and literal stretches, with the run and stretch headers given.
template <typename RunHeader, typename StretchHeader>
size_t PackRuns(std::span<const uint8_t> row, size_t limit, std::span<uint8_t> out,
                RunHeader runHeader, StretchHeader stretchHeader) {
  const uint8_t* data = row.data();
  const size_t size = row.size();
  uint8_t* o = out.data();
  size_t i = 0;
  while (i < size) {
    size_t run = RunLength(data, i, size, limit);
    if (run >= 2) {
      *o++ = runHeader(run);
      *o++ = data[i];
      i += run;
      continue;
    }
    // A literal stretch: up to the byte before the next pair of equal bytes.
    size_t end = i + 1;
    while (end < size && end - i < limit && !(end + 1 < size && data[end] == data[end + 1])) ++end;
    size_t length = end - i;
    *o++ = stretchHeader(length);
    std::memcpy(o, data + i, length);
    o += length;
    i = end;
  }
  return static_cast<size_t>(o - out.data());
}

size_t CompressRunLength(std::span<const uint8_t> row, std::span<uint8_t> out) {
  uint8_t* o = out.data();
  for (size_t i = 0; i < row.size();) {
    size_t run = RunLength(row.data(), i, row.size(), 256);
    *o++ = static_cast<uint8_t>(run - 1);
    *o++ = row[i];
    i += run;
  }
  return static_cast<size_t>(o - out.data());
}

size_t CompressPcx(std::span<const uint8_t> row, std::span<uint8_t> out) {
  uint8_t* o = out.data();
  for (size_t i = 0; i < row.size();) {
    size_t run = RunLength(row.data(), i, row.size(), 63);
    if (run >= 2 || row[i] >= 0xC0) *o++ = static_cast<uint8_t>(0xC0 + run);
    *o++ = row[i];
    i += run;
  }
  return static_cast<size_t>(o - out.data());
}

}  // namespace

size_t CompressRow(std::span<const uint8_t> row, int method, std::span<uint8_t> out) {
  switch (method) {
    case 1:
      return CompressRunLength(row, out);
    case 2:
      return PackRuns(
          row, 128, out, [](size_t run) { return static_cast<uint8_t>(1 - static_cast<int>(run)); },
          [](size_t length) { return static_cast<uint8_t>(length - 1); });
    case 3:
      return CompressPcx(row, out);
    case 4:
      return PackRuns(
          row, 127, out, [](size_t run) { return static_cast<uint8_t>(run); },
          [](size_t length) { return static_cast<uint8_t>(0x80 + length); });
    default:
      std::memcpy(out.data(), row.data(), row.size());
      return row.size();
  }
}

}  // namespace quillet
