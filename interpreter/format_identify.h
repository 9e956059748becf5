// Telling a picture file's format from its first bytes: the format codes the kit hands the
// engine, the plausibility checks for formats without a signature (TGA, PCX), and the few
// header facts the page reader needs (BMP row order, TIFF page count, EPS preview sections).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::kit {

// Format codes. 0..17 are the engine's own table of format names; the codes from 18 on name
// further formats GraphicsMagick reads, so that such a file can still be printed.
inline constexpr int16_t kTiff = 0;            // TIFF, uncompressed
inline constexpr int16_t kBmp = 1;             // BMP, uncompressed (also bit fields)
inline constexpr int16_t kPcx = 2;             // ZSoft PCX
inline constexpr int16_t kTga = 3;             // Truevision TGA
inline constexpr int16_t kGif = 4;             // GIF 87a / 89a
inline constexpr int16_t kWpg = 5;             // WordPerfect Graphics
inline constexpr int16_t kWmf = 6;             // Windows metafile, placeable or plain
inline constexpr int16_t kTiffHuffman = 7;     // TIFF compression 2
inline constexpr int16_t kTiffG3 = 8;          // TIFF compression 3
inline constexpr int16_t kTiffLzw = 9;         // TIFF compression 5
inline constexpr int16_t kTiffG4 = 10;         // TIFF compression 4
inline constexpr int16_t kDcx = 11;            // DCX, pages of PCX
inline constexpr int16_t kBmpRle = 12;         // BMP, RLE8 or RLE4
inline constexpr int16_t kJpeg = 13;           // JPEG / JFIF
inline constexpr int16_t kPict = 14;           // Macintosh PICT with its 512-byte file header
inline constexpr int16_t kEps = 15;            // EPS with a binary header and a preview
inline constexpr int16_t kTiffPackBits = 16;   // TIFF compression 32773
inline constexpr int16_t kTiff2d = 17;         // TIFF compression 6
inline constexpr int16_t kPng = 18;            // PNG
inline constexpr int16_t kTiffOther = 19;      // TIFF with any other compression (Deflate, ...)
inline constexpr int16_t kPnm = 20;            // portable bitmap, greymap, pixmap (P1..P6)
inline constexpr int16_t kSunRaster = 21;      // Sun rasterfile
inline constexpr int16_t kSgi = 22;            // SGI image
inline constexpr int16_t kWebp = 23;           // WebP
inline constexpr int16_t kUnknownFormat = -3;  // no format the kit knows
inline constexpr int kFormatCount = 24;

struct FormatEntry {
  int16_t code;
  std::string_view name;    // at most 12 characters, as a progress line shows it
  std::string_view magick;  // the GraphicsMagick coder that reads it ("" = none directly)
};

// One row per code, in code order.
inline constexpr FormatEntry kFormats[kFormatCount] = {
    {kTiff, "TIFF", "TIFF"},
    {kBmp, "BMP", "BMP"},
    {kPcx, "PCX", "PCX"},
    {kTga, "TARGA", "TGA"},
    {kGif, "GIF", "GIF"},
    {kWpg, "WPG", "WPG"},
    {kWmf, "WMF", "WMF"},
    {kTiffHuffman, "TIFF-Huffman", "TIFF"},
    {kTiffG3, "TIFF-G3 fax", "TIFF"},
    {kTiffLzw, "TIFF-LZW", "TIFF"},
    {kTiffG4, "TIFF-G4 fax", "TIFF"},
    {kDcx, "DCX", "DCX"},
    {kBmpRle, "BMP-compress", "BMP"},
    {kJpeg, "JPEG", "JPEG"},
    {kPict, "PICT", "PICT"},
    {kEps, "EPS", ""},  // read through its TIFF or metafile preview
    {kTiffPackBits, "TIFF-pack", "TIFF"},
    {kTiff2d, "TIFF-2D", "TIFF"},
    {kPng, "PNG", "PNG"},
    {kTiffOther, "TIFF-other", "TIFF"},
    {kPnm, "PNM", "PNM"},
    {kSunRaster, "SUN", "SUN"},
    {kSgi, "SGI", "SGI"},
    {kWebp, "WEBP", "WEBP"},
};

// Random access to the bytes of a picture file. Read copies up to into.size() bytes from
// `offset` and returns how many it copied (fewer at the end of the file, 0 past it).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(uint64_t offset, std::span<uint8_t> into) = 0;
};

// A file held in memory.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint64_t offset, std::span<uint8_t> into) override;

 private:
  std::span<const uint8_t> bytes_;
};

struct Identification {
  int16_t code = kUnknownFormat;  // a code of kFormats, or kUnknownFormat
  // False when the file is shorter than the header its format needs (a TIFF directory, a
  // BMP information header, an EPS preview section that runs past the end).
  bool headerComplete = false;
};

// Recognises the format from the contents alone. Signatures are tried first; PCX and TGA,
// which have none worth the name, are tried last, by the plausibility of their headers.
[[nodiscard]] Identification IdentifyContents(ByteSource& source);

// A BMP whose rows are stored bottom row first (a positive height, or the old 12-byte
// header, which has no top-down form).
[[nodiscard]] bool BmpIsBottomUp(std::span<const uint8_t> file);

// The number of directories (pages) in a TIFF file's chain; stops at a damaged link or at a
// chain that comes back on itself. 0 when the file is no TIFF.
[[nodiscard]] int CountTiffPages(std::span<const uint8_t> file);

// The preview section of an EPS file with a binary header: the TIFF preview if there is one,
// else the metafile preview. `found` is false when the header names neither; `inside` is
// false when the section runs past the end of the file.
struct EpsPreview {
  bool found = false;
  bool inside = false;
  bool isTiff = false;
  std::span<const uint8_t> bytes;
};
[[nodiscard]] EpsPreview FindEpsPreview(std::span<const uint8_t> file);

}  // namespace quillet::kit
