// Pictures for the kit's tests: written with GraphicsMagick into a temporary folder, or built
// byte by byte from the formats' record layouts; GraphicsMagick's own decoding of a file, the
// reference every delivered row is compared with; and a recorder for the kit's callbacks.
#pragma once

#include <magick/api.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::kit_test {

using Bytes = std::vector<uint8_t>;

// Appends little- or big-endian numbers and raw bytes.
class ByteWriter {
 public:
  ByteWriter& U8(uint32_t value);
  ByteWriter& U16(uint32_t value);
  ByteWriter& U32(uint32_t value);
  ByteWriter& U16Be(uint32_t value);
  ByteWriter& U32Be(uint32_t value);
  ByteWriter& Raw(std::span<const uint8_t> bytes);
  ByteWriter& Text(std::string_view text);
  void PatchU32(size_t at, uint32_t value);
  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A folder of its own under the test's temporary directory, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(std::string_view name) const;
  std::string Write(std::string_view name, const Bytes& bytes) const;

 private:
  std::filesystem::path root_;
};

Bytes ReadFileBytes(const std::string& path);

// A picture of known pixels: a palette and one index per pixel, or red, green and blue per
// pixel when the palette is empty.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::array<uint8_t, 3>> palette;
  Bytes indexes;
  Bytes rgb;
  double xResolution = 0;
  double yResolution = 0;
  ResolutionType units = UndefinedResolution;
};

// Pixels from a fixed pseudo-random sequence, so that every row differs.
Picture PalettePicture(int width, int height, int colours, uint32_t seed);
Picture BlackAndWhitePicture(int width, int height, uint32_t seed);
Picture RgbPicture(int width, int height, uint32_t seed);
Picture GreyPicture(int width, int height, uint32_t seed);

struct WriteOptions {
  std::string magick;  // the GraphicsMagick coder: "TIFF", "BMP", "PCX", ...
  CompressionType compression = UndefinedCompression;
  bool bigEndian = false;
};

// Writes the pictures (one per page) with GraphicsMagick; returns the path.
std::string WriteWithMagick(const std::string& path, const std::vector<Picture>& pages,
                            const WriteOptions& options);

// GraphicsMagick's own reading: all pages of the file, then page `page` of them, as red,
// green and blue bytes. `error` is set when it cannot read the file.
struct Decoded {
  int width = 0;
  int height = 0;
  Bytes rgb;
  std::string error;
};
Decoded MagickDecode(const std::string& magickAndPath, int page);

// Hand-built files; each builder notes the pixels it holds.
enum class ByteOrder { kLittle, kBig };
// A bilevel TIFF, CCITT modified Huffman (compression 2), 16 x 4, white is zero.
Bytes HuffmanTiff(ByteOrder order);
extern const std::array<std::array<uint8_t, 16>, 4> kHuffmanTiffPixels;  // 1 = black
// A TIFF header and one directory with the given compression tag (none when 0).
Bytes MinimalTiff(ByteOrder order, uint32_t compression, bool asLong);
// BMP, 8 bits, run-length encoded (RLE8), 6 x 4, 256 colours, bottom-up, 3780 x 7560
// pixels per metre.
Bytes Rle8Bmp();
extern const std::array<std::array<uint8_t, 6>, 4> kRle8BmpIndexes;
// BMP, 4 bits, run-length encoded (RLE4), 7 x 3, 16 colours, bottom-up.
Bytes Rle4Bmp();
extern const std::array<std::array<uint8_t, 7>, 3> kRle4BmpIndexes;
// BMP, 4 bits uncompressed, 5 x 3, top row first (negative height), 3 colours.
Bytes TopDownBmp();
extern const std::array<std::array<uint8_t, 5>, 3> kTopDownBmpIndexes;
// PCX, 1 bit, one plane, 21 x 4, palette black and white.
Bytes OneBitPcx();
extern const std::array<std::array<uint8_t, 21>, 4> kOneBitPcxIndexes;
// WordPerfect graphic: a start record, a 16-colour map and a 4-bit bitmap of 12 x 3.
Bytes Wpg();
extern const std::array<std::array<uint8_t, 12>, 3> kWpgIndexes;
// Placeable metafile: a red rectangle on an 80 x 40 window.
Bytes PlaceableWmf();
// EPS with a binary header, a few lines of PostScript and the given preview section.
Bytes EpsWith(const Bytes& preview, bool previewIsTiff);

// Records what the kit hands to its callbacks. The format code comes first: the user pointer
// points to it.
struct Delivery {
  int16_t formatCode = 0;
  int infoCalls = 0;
  std::array<uint8_t, 1064> info{};
  struct Row {
    uint16_t index = 0;
    uint16_t byteCount = 0;
    Bytes bytes;
  };
  std::vector<Row> rows;
  bool stopAtInfo = false;
  int stopAtRow = -1;  // answer -1 to the row call with this number (0 = first)

  uint32_t Field(int offset) const;
  int Width() const { return static_cast<int>(Field(4)); }
  int Height() const { return static_cast<int>(Field(8)); }
  int Bits() const { return static_cast<int>(Field(12) >> 16); }
};
int16_t RecordInfo(const uint8_t* info, void* user);
int16_t RecordRow(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t byteCount);

// Row bytes of a packed row: 1 bit 8 pixels a byte, 4 bits 2, 8 bits 1, 24 bits 3 bytes a pixel.
int PackedRowSize(int width, int bits);

// The delivered picture as red, green and blue bytes, each row put where its index says.
// `error` names a row that is missing, delivered twice or out of range.
Decoded Unpack(const Delivery& delivery);

// Opens `path` and reads page `page` through the kit.
int16_t ReadThroughKit(const std::string& path, int16_t page, Delivery& delivery);

}  // namespace quillet::kit_test
