// Replays of the Star SJ-144, Canon BJ native and Tektronix ColorQuick byte streams onto
// a virtual page per ink (rows of bytes, 8 dots a byte, leftmost in the top bit), each
// written from the printer's own commands:
// Star:      ESC * <group> <value><letter>...  PCL-style: *b2M packed bits (*b0M none), *t1R,
//            *r0A start raster (its rows go down from the current line), *b<n>W a row of
//            n packed-bits bytes, *rB end raster; ESC FS r n ink (1 black, 2 yellow,
//            3 magenta, 4 cyan); ESC FS J n feed n lines; ESC FS @, ESC FS R, ESC SUB x.
// Canon:     ESC ( <c> <length word> <data>: (A a row (ink letter, packed bits; the
//            letter alone only selects the ink); (e feed by a big-endian word of lines;
//            others set modes. ESC [ <c> <length word> <data> sets modes; ESC @ resets;
//            CR returns the head.
// Tektronix: ESC I c ddd <ddd bytes>: a row of ink c ("0".."3" black, "4".."7" magenta,
//            "8"..";" yellow, "<".."?" cyan), the offset within the group being the row
//            within the current four-row line; ESC A next line; ESC # x y sets modes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillet::testing_support {

struct InkPages {
  std::map<char, std::vector<std::vector<uint8_t>>> pages;
  std::string error;
  int rowCommands = 0;

  void Put(char ink, size_t y, const std::vector<uint8_t>& bytes) {
    auto& page = pages[ink];
    if (page.size() <= y) page.resize(y + 1);
    auto& row = page[y];
    if (row.size() < bytes.size()) row.resize(bytes.size(), 0);
    for (size_t i = 0; i < bytes.size(); ++i) row[i] |= bytes[i];
    ++rowCommands;
  }
  // The dot at (x, y) of an ink's page.
  int Dot(char ink, int x, int y) const {
    auto it = pages.find(ink);
    if (it == pages.end() || y >= static_cast<int>(it->second.size())) return 0;
    const auto& row = it->second[static_cast<size_t>(y)];
    if (x / 8 >= static_cast<int>(row.size())) return 0;
    return (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
  bool Fail(size_t pos, const std::string& what) {
    error = what + " at " + std::to_string(pos);
    return false;
  }
};

// Packed bits: (0..127) n + 1 literal bytes; (-1..-127) a run of 1 - n; -128 nothing.
inline bool UnpackBits(const uint8_t* b, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  size_t p = 0;
  while (p < n) {
    const auto h = static_cast<int8_t>(b[p++]);
    if (h >= 0) {
      if (p + static_cast<size_t>(h) + 1 > n) return false;
      out.insert(out.end(), b + p, b + p + h + 1);
      p += static_cast<size_t>(h) + 1;
    } else if (h != -128) {
      if (p >= n) return false;
      out.insert(out.end(), static_cast<size_t>(1 - h), b[p++]);
    }
  }
  return true;
}

inline bool ReplayStar(const std::string& stream, InkPages& result) {
  const auto* b = reinterpret_cast<const uint8_t*>(stream.data());
  const size_t size = stream.size();
  size_t pos = 0;
  size_t line = 0;
  size_t rasterRow = 0;
  bool raster = false;
  bool packed = false;
  char ink = 'K';
  std::vector<uint8_t> row;
  while (pos < size) {
    if (b[pos] == '\r' || b[pos] == '\f') {  // carriage return, eject
      ++pos;
    } else if (b[pos] == 0x1B && pos + 1 < size && b[pos + 1] == 0x1C && pos + 2 < size) {
      const char c = static_cast<char>(b[pos + 2]);
      if (c == '@' || c == 'R') {
        pos += 3;
      } else if ((c == 'r' || c == 'J') && pos + 3 < size) {
        const uint8_t n = b[pos + 3];
        if (c == 'J') {
          line += n;
        } else {
          if (n < 1 || n > 4) return result.Fail(pos, "bad ink");
          ink = "KYMC"[n - 1];
        }
        pos += 4;
      } else {
        return result.Fail(pos, "bad ESC FS");
      }
    } else if (b[pos] == 0x1B && pos + 2 < size && b[pos + 1] == 0x1A) {
      pos += 3;
    } else if (b[pos] == 0x1B && pos + 2 < size && b[pos + 1] == '*') {
      const char group = static_cast<char>(b[pos + 2]);
      pos += 3;
      for (;;) {
        int value = 0;
        while (pos < size && b[pos] >= '0' && b[pos] <= '9') value = value * 10 + (b[pos++] - '0');
        if (pos >= size) return result.Fail(pos, "cut command");
        const char letter = static_cast<char>(b[pos++]);
        const char upper = static_cast<char>(letter & ~0x20);
        if (group == 'b' && upper == 'M') {
          if (value != 0 && value != 2) return result.Fail(pos, "unknown compression");
          packed = value == 2;
        }
        if (group == 'r' && upper == 'A') {
          raster = true;
          rasterRow = line;
        } else if (group == 'r' && upper == 'B') {
          raster = false;
        } else if (group == 'b' && upper == 'W') {
          if (!raster) return result.Fail(pos, "row outside raster");
          if (pos + static_cast<size_t>(value) > size) return result.Fail(pos, "cut row");
          if (!packed) {
            row.assign(b + pos, b + pos + value);
          } else if (!UnpackBits(b + pos, static_cast<size_t>(value), row)) {
            return result.Fail(pos, "bad row data");
          }
          result.Put(ink, rasterRow++, row);
          pos += static_cast<size_t>(value);
        }
        if (letter >= 'A' && letter <= 'Z') break;
      }
    } else {
      return result.Fail(pos, "unknown byte");
    }
  }
  return true;
}

inline bool ReplayCanon(const std::string& stream, InkPages& result) {
  const auto* b = reinterpret_cast<const uint8_t*>(stream.data());
  const size_t size = stream.size();
  size_t pos = 0;
  size_t line = 0;
  std::vector<uint8_t> row;
  while (pos < size) {
    if (b[pos] == '\f' || b[pos] == '\r') {  // eject, carriage return
      ++pos;
    } else if (b[pos] == 0x1B && pos + 1 < size && b[pos + 1] == '@') {
      pos += 2;
    } else if (b[pos] == 0x1B && pos + 4 < size && (b[pos + 1] == '(' || b[pos + 1] == '[')) {
      const char c = static_cast<char>(b[pos + 2]);
      const size_t length = b[pos + 3] | static_cast<size_t>(b[pos + 4]) << 8;
      const uint8_t* data = b + pos + 5;
      if (pos + 5 + length > size) return result.Fail(pos, "cut command");
      if (b[pos + 1] == '(' && c == 'A') {
        if (length < 1 || !UnpackBits(data + 1, length - 1, row)) {
          return result.Fail(pos, "bad row data");
        }
        const char ink = static_cast<char>(data[0]);
        if (ink != 'K' && ink != 'M' && ink != 'C' && ink != 'Y') return result.Fail(pos, "ink");
        if (!row.empty()) result.Put(ink, line, row);
      } else if (b[pos + 1] == '(' && c == 'e') {
        if (length != 2) return result.Fail(pos, "bad feed");
        line += static_cast<size_t>(data[0]) << 8 | data[1];
      }
      pos += 5 + length;
    } else {
      return result.Fail(pos, "unknown byte");
    }
  }
  return true;
}

inline bool ReplayTektronix(const std::string& stream, InkPages& result) {
  const auto* b = reinterpret_cast<const uint8_t*>(stream.data());
  const size_t size = stream.size();
  size_t pos = 0;
  size_t unit = 0;
  while (pos < size) {
    if (b[pos] == '\f') {  // eject
      ++pos;
    } else if (b[pos] == 0x1B && pos + 1 < size && b[pos + 1] == 'A') {
      ++unit;
      pos += 2;
    } else if (b[pos] == 0x1B && pos + 3 < size && b[pos + 1] == '#') {
      pos += 4;
    } else if (b[pos] == 0x1B && pos + 5 < size && b[pos + 1] == 'I') {
      const int code = b[pos + 2] - '0';
      if (code < 0 || code > 15) return result.Fail(pos, "bad colour code");
      size_t count = 0;
      for (int i = 3; i < 6; ++i) {
        if (b[pos + i] < '0' || b[pos + i] > '9') return result.Fail(pos, "bad count");
        count = count * 10 + (b[pos + i] - '0');
      }
      if (pos + 6 + count > size) return result.Fail(pos, "cut row");
      const char ink = "KMYC"[code / 4];
      result.Put(ink, 4 * unit + static_cast<size_t>(code % 4),
                 std::vector<uint8_t>(b + pos + 6, b + pos + 6 + count));
      pos += 6 + count;
    } else {
      return result.Fail(pos, "unknown byte");
    }
  }
  return true;
}

}  // namespace quillet::testing_support
