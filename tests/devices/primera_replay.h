// A replay of a Fargo Primera / Primera PR byte stream onto a virtual page per ribbon
// panel, written from the printer's commands:
//   ESC 00h FFh r h      start: ribbon r ("2" mono, "1" YMC, "3" YMCK; PR "5" mono,
//                        "4" YMC), heat h
//   86h c                print the next panel from the page's top: "0".."3" yellow,
//                        magenta, cyan, black; "3" alone on a mono ribbon is black
//   k 00h runs... 00h    one line of line code k (85h; the PR 88h..8Bh for heat bits
//                        0..3); runs are (n, byte) for n 1..127 or (80h + n, n bytes)
//   k 00h n-1 (per code) 00h   move the paper down n rows
//   87h                  eject
// Lines must decode to exactly `lineBytes` bytes; bytes that do not form such a line and
// do form a move are a move.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillet::testing_support {

struct PrimeraReplay {
  // Per ink ('Y', 'M', 'C', 'K'): rows of line bytes. The PR: heat values per dot.
  std::map<char, std::vector<std::vector<uint8_t>>> pages;
  std::vector<std::string> log;  // "start r h", "panel c", "move n", "eject"
  std::string error;

  bool Run(const std::string& stream, bool pr, size_t lineBytes) {
    const std::vector<uint8_t> codes =
        pr ? std::vector<uint8_t>{0x88, 0x89, 0x8A, 0x8B} : std::vector<uint8_t>{0x85};
    const auto* b = reinterpret_cast<const uint8_t*>(stream.data());
    const size_t size = stream.size();
    size_t pos = 0;
    char ribbon = 0;
    char ink = 0;
    size_t y = 0;
    while (pos < size) {
      if (b[pos] == 0x1B && pos + 4 < size && b[pos + 1] == 0 && b[pos + 2] == 0xFF) {
        ribbon = static_cast<char>(b[pos + 3]);
        log.push_back(std::string("start ") + ribbon + " " + std::to_string(b[pos + 4]));
        pos += 5;
      } else if (b[pos] == 0x86 && pos + 1 < size) {
        const char c = static_cast<char>(b[pos + 1]);
        const bool mono = ribbon == '2' || ribbon == '5';
        if (c < '0' || c > '3' || (mono && c != '3')) return Fail(pos, "bad panel");
        ink = mono ? 'K' : "YMCK"[c - '0'];
        y = 0;
        log.push_back(std::string("panel ") + c);
        pos += 2;
      } else if (b[pos] == 0x87) {
        log.push_back("eject");
        ++pos;
      } else if (b[pos] == codes[0]) {
        if (ink == 0) return Fail(pos, "line before any panel");
        // A row: one line per code.
        std::vector<std::vector<uint8_t>> lines;
        size_t at = pos;
        bool row = true;
        for (uint8_t code : codes) {
          std::vector<uint8_t> line;
          if (!Line(b, size, at, code, lineBytes, line)) {
            row = false;
            break;
          }
          lines.push_back(std::move(line));
        }
        if (row) {
          Store(ink, y, lines, pr, lineBytes);
          ++y;
          pos = at;
          continue;
        }
        // Otherwise a move: k 00 n-1 for every code, then 00.
        at = pos;
        int rows = -1;
        for (uint8_t code : codes) {
          if (at + 2 >= size || b[at] != code || b[at + 1] != 0) return Fail(pos, "bad line");
          if (rows >= 0 && rows != b[at + 2] + 1) return Fail(pos, "move counts differ");
          rows = b[at + 2] + 1;
          at += 3;
        }
        if (at >= size || b[at] != 0) return Fail(pos, "move without its closing 0");
        y += static_cast<size_t>(rows);
        log.push_back("move " + std::to_string(rows));
        pos = at + 1;
      } else {
        return Fail(pos, "unknown byte");
      }
    }
    return true;
  }

 private:
  bool Fail(size_t pos, const std::string& what) {
    error = what + " at " + std::to_string(pos);
    return false;
  }

  // One line k 00 runs 00 decoding to exactly `lineBytes` bytes.
  static bool Line(const uint8_t* b, size_t size, size_t& at, uint8_t code, size_t lineBytes,
                   std::vector<uint8_t>& line) {
    size_t p = at;
    if (p + 1 >= size || b[p] != code || b[p + 1] != 0) return false;
    p += 2;
    while (p < size && b[p] != 0) {
      const uint8_t h = b[p++];
      if (h < 0x80) {
        if (p >= size) return false;
        line.insert(line.end(), h, b[p++]);
      } else {
        const size_t n = h - 0x80u;
        if (n == 0 || p + n > size) return false;
        line.insert(line.end(), b + p, b + p + n);
        p += n;
      }
      if (line.size() > lineBytes) return false;
    }
    if (p >= size || line.size() != lineBytes) return false;
    at = p + 1;
    return true;
  }

  void Store(char ink, size_t y, const std::vector<std::vector<uint8_t>>& lines, bool pr,
             size_t lineBytes) {
    auto& page = pages[ink];
    const size_t dots = lineBytes * 8;
    if (page.size() <= y) page.resize(y + 1, std::vector<uint8_t>(pr ? dots : lineBytes, 0));
    if (!pr) {
      page[y] = lines[0];
      return;
    }
    for (size_t k = 0; k < lines.size(); ++k) {
      for (size_t x = 0; x < dots; ++x) {
        if (lines[k][x / 8] & (0x80 >> (x % 8))) page[y][x] |= static_cast<uint8_t>(1u << k);
      }
    }
  }
};

}  // namespace quillet::testing_support
