// Telling a picture file's format from its contents. Every check reads through a
// ByteSource, so the same code serves a file on disk and a file already in memory; the checks
// look at the first kilobyte and, for TIFF, the first directory wherever it lies.
#include "interpreter/format_identify.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace quillet::kit {
namespace {

// Enough for every fixed header the checks look at: a PICT's version opcode follows its
// 512-byte file header and a 10-byte picture header.
constexpr size_t kHeadSize = 1024;

constexpr uint16_t kTiffCompressionTag = 259;
// TIFF field types a compression value can come in.
constexpr uint16_t kTiffShort = 3;
constexpr uint16_t kTiffLong = 4;
// A directory with more entries than this is taken as damaged (the tag numbers are 16-bit,
// so a sound directory never needs more).
constexpr uint64_t kMaxTiffEntries = 65535;
constexpr int kMaxTiffPages = 65536;

uint16_t U16(const uint8_t* p, bool little) {
  return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t U32(const uint8_t* p, bool little) {
  return little ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                      static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24
                : static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                      static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

uint64_t U64(const uint8_t* p, bool little) {
  const uint64_t first = U32(p, little);
  const uint64_t second = U32(p + 4, little);
  return little ? first | second << 32 : first << 32 | second;
}

// Whether the source holds at least `length` bytes from `offset` on.
bool Holds(ByteSource& source, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (offset + length < offset) return false;
  std::array<uint8_t, 1> last{};
  return source.Read(offset + length - 1, last) == 1;
}

int16_t TiffCodeFor(uint32_t compression) {
  switch (compression) {
    case 1:
      return kTiff;
    case 2:
      return kTiffHuffman;
    case 3:
      return kTiffG3;
    case 4:
      return kTiffG4;
    case 5:
      return kTiffLzw;
    case 6:
      return kTiff2d;
    case 32773:
      return kTiffPackBits;
    default:
      return kTiffOther;
  }
}

// The layout of the two TIFF flavours: classic (32-bit offsets, 12-byte entries) and the
// large one (64-bit offsets, 20-byte entries).
struct TiffLayout {
  bool little = true;
  bool big = false;
  int CountSize() const { return big ? 8 : 2; }
  int EntrySize() const { return big ? 20 : 12; }
  int OffsetSize() const { return big ? 8 : 4; }
};

// Reads the compression of the first directory. Without the tag a TIFF is uncompressed.
Identification IdentifyTiff(ByteSource& source, std::span<const uint8_t> head,
                            const TiffLayout& layout) {
  Identification result{kTiff, false};
  const size_t fixedHeader = layout.big ? 16 : 8;
  if (head.size() < fixedHeader) return result;
  if (layout.big && (U16(&head[4], layout.little) != 8 || U16(&head[6], layout.little) != 0)) {
    return {kUnknownFormat, false};
  }
  const uint64_t directory =
      layout.big ? U64(&head[8], layout.little) : U32(&head[4], layout.little);

  std::array<uint8_t, 20> field{};
  const auto countBytes = std::span(field).first(layout.CountSize());
  if (source.Read(directory, countBytes) < countBytes.size()) return result;
  const uint64_t entries =
      layout.big ? U64(field.data(), layout.little) : U16(field.data(), layout.little);
  if (entries > kMaxTiffEntries) return result;

  uint32_t compression = 1;
  const uint64_t first = directory + layout.CountSize();
  for (uint64_t i = 0; i < entries; ++i) {
    const auto entry = std::span(field).first(layout.EntrySize());
    if (source.Read(first + i * layout.EntrySize(), entry) < entry.size()) return result;
    if (U16(&entry[0], layout.little) != kTiffCompressionTag) continue;
    const uint16_t type = U16(&entry[2], layout.little);
    const uint8_t* value = &entry[layout.big ? 12 : 8];
    if (type == kTiffShort) compression = U16(value, layout.little);
    if (type == kTiffLong) compression = U32(value, layout.little);
  }
  result.code = TiffCodeFor(compression);
  result.headerComplete = true;
  return result;
}

bool IsBmpHeaderSize(uint32_t size) {
  // OS/2 1.x, Windows 3 (40), the bit-field variants, OS/2 2.x, Windows 95 and 98 headers.
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
         size == 124;
}

bool IsPnm(std::span<const uint8_t> head) {
  if (head.size() < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6') return false;
  const uint8_t next = head[2];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '#';
}

// PCX: manufacturer 10, a known version, rows stored plain (encoding 0, as some programs
// write them) or run-length encoded (1), 1, 2, 4 or 8 bits per plane, and a window whose
// corners are in order.
bool IsPcx(std::span<const uint8_t> head) {
  if (head.size() < 4 || head[0] != 0x0A || head[2] > 1) return false;
  const uint8_t version = head[1];
  if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return false;
  const uint8_t bits = head[3];
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
  if (head.size() >= 12) {
    if (U16(&head[4], true) > U16(&head[8], true)) return false;
    if (U16(&head[6], true) > U16(&head[10], true)) return false;
  }
  return true;
}

// TGA has no signature: its 18-byte header must describe a picture that can exist. Image
// types 1 and 9 are colour-mapped, 2 and 10 true colour, 3 and 11 grey (9..11 run-length
// encoded); the colour-map fields must agree with the type.
bool IsPlausibleTga(std::span<const uint8_t> head) {
  if (head.size() < 18) return false;
  const uint8_t mapType = head[1];
  const uint8_t imageType = head[2];
  const uint16_t mapLength = U16(&head[5], true);
  const uint8_t mapEntryBits = head[7];
  const uint16_t width = U16(&head[12], true);
  const uint16_t height = U16(&head[14], true);
  const uint8_t depth = head[16];
  const uint8_t descriptor = head[17];
  if (mapType > 1 || width == 0 || height == 0) return false;
  if ((descriptor & 0xC0) != 0 || (descriptor & 0x0F) > depth) return false;
  const bool mapEntryKnown =
      mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32;
  if (mapType == 1 && (mapLength == 0 || !mapEntryKnown)) return false;
  if (mapType == 0 && mapLength != 0) return false;
  switch (imageType) {
    case 1:
    case 9:
      return mapType == 1 && (depth == 8 || depth == 16);
    case 2:
    case 10:
      return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case 3:
    case 11:
      return mapType == 0 && (depth == 8 || depth == 16);
    default:
      return false;
  }
}

uint64_t TgaHeaderLength(std::span<const uint8_t> head) {
  const uint64_t mapBytes =
      head[1] == 1 ? static_cast<uint64_t>(U16(&head[5], true)) * ((head[7] + 7) / 8) : 0;
  return 18 + head[0] + mapBytes;
}

bool StartsWith(std::span<const uint8_t> head, std::string_view signature) {
  return head.size() >= signature.size() &&
         std::memcmp(head.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

size_t MemoryBytes::Read(uint64_t offset, std::span<uint8_t> into) {
  if (offset >= bytes_.size()) return 0;
  const size_t count = std::min<uint64_t>(into.size(), bytes_.size() - offset);
  std::memcpy(into.data(), bytes_.data() + offset, count);
  return count;
}

Identification IdentifyContents(ByteSource& source) {
  using namespace std::string_view_literals;
  std::array<uint8_t, kHeadSize> buffer{};
  const auto head = std::span<const uint8_t>(buffer.data(), source.Read(0, buffer));
  const size_t n = head.size();

  // Signatures first.
  if (StartsWith(head, "II*\0"sv)) return IdentifyTiff(source, head, {true, false});
  if (StartsWith(head, "MM\0*"sv)) return IdentifyTiff(source, head, {false, false});
  if (StartsWith(head, "II+\0"sv)) return IdentifyTiff(source, head, {true, true});
  if (StartsWith(head, "MM\0+"sv)) return IdentifyTiff(source, head, {false, true});
  if (StartsWith(head, "GIF87a"sv) || StartsWith(head, "GIF89a"sv)) return {kGif, n >= 13};
  if (StartsWith(head, "\x89PNG\r\n\x1A\n"sv)) return {kPng, n >= 33};
  if (StartsWith(head, "\xFF\xD8\xFF"sv)) return {kJpeg, true};
  if (StartsWith(head, "\xB1\x68\xDE\x3A"sv)) return {kDcx, n >= 8};
  if (StartsWith(head, "\xFFWPC"sv)) return {kWpg, n >= 16};
  // Placeable metafile: its 22-byte header, then the metafile header of 18 bytes.
  if (StartsWith(head, "\xD7\xCD\xC6\x9A"sv)) return {kWmf, n >= 40};
  if (StartsWith(head, "\xC5\xD0\xD3\xC6"sv)) {
    // The binary header: offsets and lengths of the PostScript, metafile and TIFF sections.
    if (n < 30) return {kEps, false};
    const uint32_t tiffLength = U32(&head[24], true);
    const bool tiff = tiffLength != 0;
    const uint32_t offset = U32(&head[tiff ? 20 : 12], true);
    const uint32_t length = tiff ? tiffLength : U32(&head[16], true);
    return {kEps, Holds(source, offset, length)};
  }
  if (StartsWith(head, "BM"sv)) {
    if (n < 18) return {kBmp, false};
    const uint32_t headerSize = U32(&head[14], true);
    if (IsBmpHeaderSize(headerSize)) {
      const bool complete = n >= 14 + headerSize;
      if (headerSize == 12 || n < 34) return {kBmp, complete};
      const uint32_t compression = U32(&head[30], true);
      return {compression == 1 || compression == 2 ? kBmpRle : kBmp, complete};
    }
  }
  // Plain metafile header: memory or disk metafile, 9 words of header, Windows 2 or 3.
  if (n >= 6 && (U16(&head[0], true) == 1 || U16(&head[0], true) == 2) &&
      U16(&head[2], true) == 9 &&
      (U16(&head[4], true) == 0x0100 || U16(&head[4], true) == 0x0300)) {
    return {kWmf, n >= 18};
  }
  if (StartsWith(head, "\x59\xA6\x6A\x95"sv)) return {kSunRaster, n >= 32};
  if (n >= 4 && head[0] == 0x01 && head[1] == 0xDA && head[2] <= 1 &&
      (head[3] == 1 || head[3] == 2)) {
    return {kSgi, n >= 512};
  }
  if (StartsWith(head, "RIFF"sv) && n >= 12 && std::memcmp(&head[8], "WEBP", 4) == 0) {
    return {kWebp, n >= 20};
  }
  // PICT: a 512-byte file header, the picture size and frame (10 bytes), then the version
  // opcode: 11 01 for version 1, 00 11 02 FF for version 2.
  if (n >= 526 &&
      ((head[522] == 0x11 && head[523] == 0x01) ||
       (head[522] == 0x00 && head[523] == 0x11 && head[524] == 0x02 && head[525] == 0xFF))) {
    return {kPict, true};
  }
  if (IsPnm(head)) return {kPnm, true};

  // No signature: the header must make sense.
  if (IsPcx(head)) return {kPcx, n >= 128};
  if (IsPlausibleTga(head)) return {kTga, Holds(source, 0, TgaHeaderLength(head))};
  return {kUnknownFormat, false};
}

bool BmpIsBottomUp(std::span<const uint8_t> file) {
  if (file.size() < 26 || U32(&file[14], true) == 12) return true;
  return static_cast<int32_t>(U32(&file[22], true)) >= 0;
}

int CountTiffPages(std::span<const uint8_t> file) {
  if (file.size() < 8) return 0;
  TiffLayout layout;
  layout.little = file[0] == 'I';
  if (file[0] != file[1] || (file[0] != 'I' && file[0] != 'M')) return 0;
  const uint16_t version = U16(&file[2], layout.little);
  if (version != 42 && version != 43) return 0;
  layout.big = version == 43;
  if (layout.big && file.size() < 16) return 0;

  uint64_t directory = layout.big ? U64(&file[8], layout.little) : U32(&file[4], layout.little);
  std::unordered_set<uint64_t> seen;
  int pages = 0;
  while (directory != 0 && pages < kMaxTiffPages && seen.insert(directory).second) {
    if (directory > file.size() || file.size() - directory < uint64_t(layout.CountSize())) break;
    const uint8_t* at = &file[directory];
    const uint64_t entries = layout.big ? U64(at, layout.little) : U16(at, layout.little);
    if (entries > kMaxTiffEntries) break;
    const uint64_t next = directory + layout.CountSize() + entries * layout.EntrySize();
    if (next > file.size()) break;
    ++pages;
    if (file.size() - next < uint64_t(layout.OffsetSize())) break;
    directory = layout.big ? U64(&file[next], layout.little) : U32(&file[next], layout.little);
  }
  return pages;
}

EpsPreview FindEpsPreview(std::span<const uint8_t> file) {
  EpsPreview preview;
  if (file.size() < 30 || U32(&file[0], true) != 0xC6D3D0C5) return preview;
  const uint32_t tiffLength = U32(&file[24], true);
  const uint32_t wmfLength = U32(&file[16], true);
  if (tiffLength == 0 && wmfLength == 0) return preview;
  preview.found = true;
  preview.isTiff = tiffLength != 0;
  const uint64_t offset = U32(&file[preview.isTiff ? 20 : 12], true);
  const uint64_t length = preview.isTiff ? tiffLength : wmfLength;
  preview.inside = offset + length <= file.size();
  if (preview.inside) preview.bytes = file.subspan(offset, length);
  return preview;
}

}  // namespace quillet::kit
