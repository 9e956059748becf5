// Fuzz target for the kit's row packing: the input describes a decoded picture (its kind,
// size, palette and pixels), which is built in GraphicsMagick's memory and handed to the
// page delivery. Every description and row that comes back is checked against the picture:
// the depth the picture calls for, each row index exactly once (bottom row first when asked),
// the packed size, and every pixel unpacked again.
//
// Input: byte 0 kind (palette of 2, 16 or 1..256 colours, direct grey, direct colour),
// byte 1 colour count for the 256-colour kind, bytes 2-3 width, byte 4 height, byte 5 bit 0
// bottom-up; the rest feeds the palette and the pixels, over and over.
#include <magick/api.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "interpreter/page_reader.h"

namespace {

constexpr int kMaxWidth = 700;
constexpr int kMaxHeight = 40;

enum Kind { kPalette2, kPalette16, kPalette256, kGrey, kColour, kKinds };

struct Expected {
  int width = 0;
  int height = 0;
  int bits = 0;
  bool bottomUp = false;
  std::vector<uint8_t> palette;  // red, green, blue per entry (palette pictures)
  std::vector<int> indexes;      // palette pictures: the index of each pixel
  std::vector<uint8_t> rgb;      // direct pictures: red, green, blue of each pixel
  std::vector<int> seenRows;
  int calls = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int16_t OnInfo(const uint8_t* info, void* user) {
  auto& e = *static_cast<Expected*>(user);
  Check(e.calls++ == 0);
  Check(U32(info) == 40);
  Check(U32(info + 4) == static_cast<uint32_t>(e.width));
  Check(U32(info + 8) == static_cast<uint32_t>(e.height));
  Check(U16(info + 14) == e.bits);
  const uint8_t* entries = info + 40;
  if (!e.palette.empty()) {
    for (size_t i = 0; i < e.palette.size() / 3; ++i) {
      Check(entries[4 * i] == e.palette[3 * i + 2]);
      Check(entries[4 * i + 1] == e.palette[3 * i + 1]);
      Check(entries[4 * i + 2] == e.palette[3 * i]);
    }
  } else if (e.bits == 1) {
    Check(entries[0] == 0 && entries[4] == 255);
  } else if (e.bits == 8) {
    for (int i = 0; i < 256; ++i) Check(entries[4 * i] == i && entries[4 * i + 2] == i);
  }
  return 0;
}

int16_t OnRow(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t byteCount) {
  auto& e = *static_cast<Expected*>(user);
  Check(e.calls > 0);
  const int order = e.calls++ - 1;
  Check(rowIndex < e.height);
  Check(rowIndex == (e.bottomUp ? e.height - 1 - order : order));
  e.seenRows[rowIndex] += 1;
  const int packed = e.bits == 1   ? (e.width + 7) / 8
                     : e.bits == 4 ? (e.width + 1) / 2
                     : e.bits == 8 ? e.width
                                   : e.width * 3;
  Check(byteCount == static_cast<uint16_t>(packed));
  for (int x = 0; x < e.width; ++x) {
    const size_t pixel = static_cast<size_t>(rowIndex) * e.width + x;
    int value = 0;
    if (e.bits == 1) value = row[x / 8] >> (7 - x % 8) & 1;
    if (e.bits == 4) value = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
    if (e.bits == 8) value = row[x];
    if (!e.palette.empty()) {
      Check(value == e.indexes[pixel]);
    } else if (e.bits == 24) {
      Check(row[3 * x] == e.rgb[3 * pixel + 2] && row[3 * x + 1] == e.rgb[3 * pixel + 1] &&
            row[3 * x + 2] == e.rgb[3 * pixel]);
    } else if (e.bits == 8) {
      Check(value == e.rgb[3 * pixel]);
    } else {
      Check(value == (e.rgb[3 * pixel] == 255 ? 1 : 0));
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int kind = data[0] % kKinds;
  Expected e;
  e.width = U16(data + 2) % kMaxWidth + 1;
  e.height = data[4] % kMaxHeight + 1;
  e.bottomUp = (data[5] & 1) != 0;
  const uint8_t* feed = data + 6;
  const size_t feedSize = size - 6;
  size_t at = 0;
  auto next = [&] { return feed[at++ % feedSize]; };

  quillet::kit::StartMagick();
  ImageInfo* info = CloneImageInfo(nullptr);
  Image* image = AllocateImage(info);
  image->columns = static_cast<unsigned long>(e.width);
  image->rows = static_cast<unsigned long>(e.height);
  const size_t pixels = static_cast<size_t>(e.width) * e.height;

  if (kind <= kPalette256) {
    const int colours = kind == kPalette2 ? 2 : kind == kPalette16 ? 16 : data[1] + 1;
    e.bits = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    Check(AllocateImageColormap(image, static_cast<unsigned long>(colours)) == MagickPass);
    for (int i = 0; i < colours; ++i) {
      for (int c = 0; c < 3; ++c) e.palette.push_back(next());
      image->colormap[i].red = ScaleCharToQuantum(e.palette[3 * i]);
      image->colormap[i].green = ScaleCharToQuantum(e.palette[3 * i + 1]);
      image->colormap[i].blue = ScaleCharToQuantum(e.palette[3 * i + 2]);
    }
    for (size_t p = 0; p < pixels; ++p) e.indexes.push_back(next() % colours);
  } else {
    bool grey = true;
    bool bilevel = true;
    for (size_t p = 0; p < pixels; ++p) {
      const uint8_t r = next();
      const uint8_t g = kind == kGrey ? r : next();
      const uint8_t b = kind == kGrey ? r : next();
      e.rgb.insert(e.rgb.end(), {r, g, b});
      grey = grey && r == g && g == b;
      bilevel = bilevel && grey && (r == 0 || r == 255);
    }
    e.bits = bilevel ? 1 : grey ? 8 : 24;
  }

  for (int y = 0; y < e.height; ++y) {
    PixelPacket* row = SetImagePixels(image, 0, y, image->columns, 1);
    Check(row != nullptr);
    IndexPacket* indexes = e.palette.empty() ? nullptr : AccessMutableIndexes(image);
    for (int x = 0; x < e.width; ++x) {
      const size_t p = static_cast<size_t>(y) * e.width + x;
      if (indexes != nullptr) {
        indexes[x] = static_cast<IndexPacket>(e.indexes[p]);
        row[x] = image->colormap[e.indexes[p]];
      } else {
        row[x].red = ScaleCharToQuantum(e.rgb[3 * p]);
        row[x].green = ScaleCharToQuantum(e.rgb[3 * p + 1]);
        row[x].blue = ScaleCharToQuantum(e.rgb[3 * p + 2]);
        row[x].opacity = OpaqueOpacity;
      }
    }
    Check(SyncImagePixels(image) == MagickPass);
  }

  e.seenRows.assign(static_cast<size_t>(e.height), 0);
  quillet::kit::PageCallbacks callbacks{OnInfo, OnRow, &e};
  Check(quillet::kit::DeliverPage(image, e.bottomUp, callbacks) == quillet::kit::kReadWhole);
  for (int seen : e.seenRows) Check(seen == 1);

  DestroyImage(image);
  DestroyImageInfo(info);
  return 0;
}
