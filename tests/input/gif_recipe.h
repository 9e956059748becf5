// Short readable recipes for GIF files in tests: a header, images whose LZW data is
// written code by code, extensions and a trailer. The literal-only stream is the
// simplest correct LZW encoding: every pixel its own code, each adding one table entry,
// the code width growing when the next free code reaches a power of two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::testing {

// LZW codes packed least significant bit first.
class CodeWriter {
 public:
  void Put(int code, int width) {
    bits_ |= uint64_t(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::string Finish() {
    std::string out = bytes_;
    if (count_ > 0) out += static_cast<char>(bits_ & 0xFF);
    return out;
  }

 private:
  std::string bytes_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

// Clear code, then every pixel as a literal; the end code when asked for.
inline std::string LiteralStream(const std::vector<uint8_t>& pixels, int minCodeSize,
                                 bool endCode = true) {
  CodeWriter writer;
  const int clear = 1 << minCodeSize;
  int width = minCodeSize + 1;
  int next = clear + 2;
  writer.Put(clear, width);
  for (size_t i = 0; i < pixels.size(); ++i) {
    writer.Put(pixels[i], width);
    if (i == 0) continue;  // the first code after a clear adds no entry
    if (next < 4096) ++next;
    if (next == (1 << width) && width < 12) ++width;
  }
  if (endCode) writer.Put(clear + 1, width);
  return writer.Finish();
}

// Codes with explicit widths: {code, width} pairs.
inline std::string Codes(const std::vector<std::pair<int, int>>& codes) {
  CodeWriter writer;
  for (auto [code, width] : codes) writer.Put(code, width);
  return writer.Finish();
}

// Data cut into sub-blocks of `size` bytes, with the zero terminator when asked for.
inline std::string SubBlocks(const std::string& data, size_t size = 255, bool terminate = true) {
  std::string out;
  for (size_t at = 0; at < data.size(); at += size) {
    std::string part = data.substr(at, size);
    out += static_cast<char>(part.size());
    out += part;
  }
  if (terminate) out += '\0';
  return out;
}

// Colour entry i of the test palettes: (i, 255 - i, 3i mod 256), so every entry differs.
inline std::string Palette(int entries, int salt = 0) {
  std::string out;
  for (int i = 0; i < entries; ++i) {
    out += static_cast<char>((i + salt) & 0xFF);
    out += static_cast<char>((255 - i) & 0xFF);
    out += static_cast<char>((3 * i + salt) & 0xFF);
  }
  return out;
}

inline std::string Word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

struct GifImageRecipe {
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int localBits = 0;  // 0: no local colour table
  int minCodeSize = 2;
  std::string data;  // sub-blocks with terminator, as the file holds them
};

// Header and logical screen; `globalBits` 0 leaves out the global colour table.
inline std::string GifHeader(int globalBits, int aspect = 0, const char* version = "GIF89a") {
  std::string out = version;
  out += Word(320) + Word(200);
  uint8_t packed = globalBits ? static_cast<uint8_t>(0x80 | (globalBits - 1)) : 0;
  out += static_cast<char>(packed);
  out += '\0';  // background
  out += static_cast<char>(aspect);
  if (globalBits) out += Palette(1 << globalBits);
  return out;
}

inline std::string GifImage(const GifImageRecipe& image) {
  std::string out = ",";
  out += Word(0) + Word(0) + Word(image.width) + Word(image.height);
  uint8_t packed = image.interlaced ? 0x40 : 0;
  if (image.localBits) packed |= static_cast<uint8_t>(0x80 | (image.localBits - 1));
  out += static_cast<char>(packed);
  if (image.localBits) out += Palette(1 << image.localBits, 100);
  out += static_cast<char>(image.minCodeSize);
  out += image.data;
  return out;
}

// An extension block: "!", label, the payload as sub-blocks.
inline std::string GifExtension(uint8_t label, const std::string& payload) {
  return std::string("!") + static_cast<char>(label) + SubBlocks(payload);
}

// A whole GIF file of 64 x 32 pixels in four colours of the default table, in vertical
// stripes 8 pixels wide.
inline std::string FourColourStripesGif() {
  std::vector<uint8_t> pixels(64 * 32);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 8) % 4);
  GifImageRecipe image{64, 32, false, 0, 2, SubBlocks(LiteralStream(pixels, 2))};
  return GifHeader(2) + GifImage(image) + ";";
}

}  // namespace quillet::testing
