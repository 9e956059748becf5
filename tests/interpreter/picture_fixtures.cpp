// Test pictures for the kit: GraphicsMagick writes the common formats; the ones it cannot
// write (modified Huffman TIFF, run-length BMP, WordPerfect graphics, metafiles, EPS with a
// binary header) are put together here from their published record layouts.
#include "tests/interpreter/picture_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "interpreter/kit.h"

namespace quillet::kit_test {
namespace {

void EnsureMagick() {
  static std::once_flag started;
  std::call_once(started, [] { InitializeMagick(nullptr); });
}

// A small linear congruential sequence: the same pixels on every run.
struct Sequence {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  }
};

void CopyName(char* into, const std::string& name) {
  std::strncpy(into, name.c_str(), MaxTextExtent - 1);
  into[MaxTextExtent - 1] = '\0';
}

Image* MakeImage(const Picture& picture, ImageInfo* info) {
  ExceptionInfo exception;
  GetExceptionInfo(&exception);
  Image* image = nullptr;
  if (picture.palette.empty()) {
    image = ConstituteImage(picture.width, picture.height, "RGB", CharPixel, picture.rgb.data(),
                            &exception);
  } else {
    image = AllocateImage(info);
    image->columns = picture.width;
    image->rows = picture.height;
    AllocateImageColormap(image, picture.palette.size());
    for (size_t i = 0; i < picture.palette.size(); ++i) {
      image->colormap[i].red = ScaleCharToQuantum(picture.palette[i][0]);
      image->colormap[i].green = ScaleCharToQuantum(picture.palette[i][1]);
      image->colormap[i].blue = ScaleCharToQuantum(picture.palette[i][2]);
    }
    for (int y = 0; y < picture.height; ++y) {
      PixelPacket* pixels = SetImagePixels(image, 0, y, picture.width, 1);
      IndexPacket* indexes = AccessMutableIndexes(image);
      for (int x = 0; x < picture.width; ++x) {
        const uint8_t index = picture.indexes[y * picture.width + x];
        indexes[x] = index;
        pixels[x] = image->colormap[index];
      }
      SyncImagePixels(image);
    }
  }
  DestroyExceptionInfo(&exception);
  if (image != nullptr) {
    image->x_resolution = picture.xResolution;
    image->y_resolution = picture.yResolution;
    image->units = picture.units;
  }
  return image;
}

// The BMP file header and a 40-byte information header; the caller adds the colour table
// and the pixel data and patches the sizes.
ByteWriter BmpHeaders(int width, int height, int bits, uint32_t compression, uint32_t colours,
                      uint32_t xPerMetre, uint32_t yPerMetre) {
  const uint32_t tableEntries = colours != 0 ? colours : 1u << bits;
  ByteWriter bmp;
  bmp.Text("BM").U32(0).U16(0).U16(0).U32(14 + 40 + tableEntries * 4);
  bmp.U32(40).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height));
  bmp.U16(1).U16(bits).U32(compression).U32(0).U32(xPerMetre).U32(yPerMetre);
  bmp.U32(colours).U32(0);
  return bmp;
}

// Colour table entries: blue, green, red, 0; entry i of the fixtures' tables is told apart
// from every other by its red byte.
void BmpColourTable(ByteWriter& bmp, uint32_t entries) {
  for (uint32_t i = 0; i < entries; ++i) {
    bmp.U8((i * 53 + 7) & 0xFF).U8((i * 29 + 100) & 0xFF).U8((i * 37 + 11) & 0xFF).U8(0);
  }
}

void FinishBmp(ByteWriter& bmp, size_t dataStart) {
  bmp.PatchU32(2, static_cast<uint32_t>(bmp.size()));
  bmp.PatchU32(34, static_cast<uint32_t>(bmp.size() - dataStart));
}

}  // namespace

ByteWriter& ByteWriter::U8(uint32_t value) {
  bytes_.push_back(static_cast<uint8_t>(value));
  return *this;
}
ByteWriter& ByteWriter::U16(uint32_t value) {
  return U8(value).U8(value >> 8);
}
ByteWriter& ByteWriter::U32(uint32_t value) {
  return U16(value).U16(value >> 16);
}
ByteWriter& ByteWriter::U16Be(uint32_t value) {
  return U8(value >> 8).U8(value);
}
ByteWriter& ByteWriter::U32Be(uint32_t value) {
  return U16Be(value >> 16).U16Be(value);
}
ByteWriter& ByteWriter::Raw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}
ByteWriter& ByteWriter::Text(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}
void ByteWriter::PatchU32(size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TempFolder::TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path() / "quillet-kit-XXXXXX";
  const char* made = mkdtemp(pattern.data());
  root_ = made != nullptr ? made : pattern;
}
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}
std::string TempFolder::Path(std::string_view name) const {
  return root_ / name;
}
std::string TempFolder::Write(std::string_view name, const Bytes& bytes) const {
  const std::string path = Path(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Picture PalettePicture(int width, int height, int colours, uint32_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  // Entry i has red byte 37 i + seed (mod 256): all entries differ.
  for (int i = 0; i < colours; ++i) {
    picture.palette.push_back({static_cast<uint8_t>(i * 37 + seed),
                               static_cast<uint8_t>(i * 91 + 17),
                               static_cast<uint8_t>(255 - i * 13)});
  }
  Sequence sequence{seed};
  for (int i = 0; i < width * height; ++i) {
    // Every entry appears at least once, so no writer can leave one out.
    picture.indexes.push_back(
        static_cast<uint8_t>(i < colours ? i : static_cast<int>(sequence.Next() % colours)));
  }
  return picture;
}

Picture BlackAndWhitePicture(int width, int height, uint32_t seed) {
  Picture picture = PalettePicture(width, height, 2, seed);
  picture.palette = {{0, 0, 0}, {255, 255, 255}};
  return picture;
}

Picture RgbPicture(int width, int height, uint32_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  Sequence sequence{seed};
  for (int i = 0; i < width * height * 3; ++i) {
    picture.rgb.push_back(static_cast<uint8_t>(sequence.Next()));
  }
  return picture;
}

Picture GreyPicture(int width, int height, uint32_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  Sequence sequence{seed};
  for (int i = 0; i < width * height; ++i) {
    const auto grey = static_cast<uint8_t>(sequence.Next());
    picture.rgb.insert(picture.rgb.end(), {grey, grey, grey});
  }
  return picture;
}

std::string WriteWithMagick(const std::string& path, const std::vector<Picture>& pages,
                            const WriteOptions& options) {
  EnsureMagick();
  ImageInfo* info = CloneImageInfo(nullptr);
  info->adjoin = 1;
  info->compression = options.compression;
  if (options.bigEndian) info->endian = MSBEndian;
  const std::string target = options.magick + ":" + path;
  CopyName(info->filename, target);
  Image* list = nullptr;
  for (const Picture& page : pages) {
    Image* image = MakeImage(page, info);
    image->compression = options.compression;
    CopyName(image->filename, target);
    if (list == nullptr) {
      list = image;
    } else {
      AppendImageToList(&list, image);
    }
  }
  list = GetFirstImageInList(list);
  WriteImage(info, list);
  DestroyImageList(list);
  DestroyImageInfo(info);
  return path;
}

Decoded MagickDecode(const std::string& magickAndPath, int page) {
  EnsureMagick();
  Decoded decoded;
  ImageInfo* info = CloneImageInfo(nullptr);
  CopyName(info->filename, magickAndPath);
  ExceptionInfo exception;
  GetExceptionInfo(&exception);
  Image* list = ReadImage(info, &exception);
  Image* image = list;
  for (int i = 0; i < page && image != nullptr; ++i) image = image->next;
  if (image == nullptr) {
    decoded.error = std::string("GraphicsMagick cannot read ") + magickAndPath + ": " +
                    (exception.reason != nullptr ? exception.reason : "no such page");
  } else {
    decoded.width = static_cast<int>(image->columns);
    decoded.height = static_cast<int>(image->rows);
    decoded.rgb.resize(static_cast<size_t>(decoded.width) * decoded.height * 3);
    DispatchImage(image, 0, 0, image->columns, image->rows, "RGB", CharPixel, decoded.rgb.data(),
                  &exception);
  }
  if (list != nullptr) DestroyImageList(list);
  DestroyExceptionInfo(&exception);
  DestroyImageInfo(info);
  return decoded;
}

// Modified Huffman codes (white and black terminating codes of T.4) for the runs below.
const std::array<std::array<uint8_t, 16>, 4> kHuffmanTiffPixels = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // white 16
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},  // white 4, black 8, white 4
    {1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
     0},  // white 0, black 2, white 2, black 4, white 8
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1},  // white 7, black 1, white 1, black 7
}};

Bytes HuffmanTiff(ByteOrder order) {
  // Each row starts with a white run and is padded to a whole byte.
  const std::array<std::vector<std::string_view>, 4> rowCodes = {{
      {"101010"},                                  // W16
      {"1011", "000101", "1011"},                  // W4 B8 W4
      {"00110101", "11", "0111", "011", "10011"},  // W0 B2 W2 B4 W8
      {"1111", "010", "000111", "00011"},          // W7 B1 W1 B7
  }};
  Bytes data;
  for (const auto& codes : rowCodes) {
    std::string bits;
    for (std::string_view code : codes) bits += code;
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    for (size_t i = 0; i < bits.size(); i += 8) {
      data.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    }
  }

  const bool little = order == ByteOrder::kLittle;
  ByteWriter tiff;
  auto u16 = [&](uint32_t v) -> ByteWriter& { return little ? tiff.U16(v) : tiff.U16Be(v); };
  auto u32 = [&](uint32_t v) -> ByteWriter& { return little ? tiff.U32(v) : tiff.U32Be(v); };
  // A SHORT value sits left-justified in the 4-byte value field.
  auto shortEntry = [&](uint32_t tag, uint32_t value) {
    u16(tag);
    u16(3);
    u32(1);
    u16(value);
    u16(0);
  };
  auto longEntry = [&](uint32_t tag, uint32_t value) {
    u16(tag);
    u16(4);
    u32(1);
    u32(value);
  };
  constexpr uint32_t kEntries = 9;
  const uint32_t dataOffset = 8 + 2 + kEntries * 12 + 4;
  tiff.Text(little ? "II" : "MM");
  u16(42);
  u32(8);
  u16(kEntries);
  shortEntry(256, 16);                                 // image width
  shortEntry(257, 4);                                  // image length
  shortEntry(258, 1);                                  // bits per sample
  shortEntry(259, 2);                                  // compression: CCITT modified Huffman
  shortEntry(262, 0);                                  // photometric: white is zero
  longEntry(273, dataOffset);                          // strip offsets
  shortEntry(277, 1);                                  // samples per pixel
  shortEntry(278, 4);                                  // rows per strip
  longEntry(279, static_cast<uint32_t>(data.size()));  // strip byte counts
  u32(0);                                              // no further directory
  tiff.Raw(data);
  return tiff.bytes();
}

Bytes MinimalTiff(ByteOrder order, uint32_t compression, bool asLong) {
  const bool little = order == ByteOrder::kLittle;
  ByteWriter tiff;
  auto u16 = [&](uint32_t v) -> ByteWriter& { return little ? tiff.U16(v) : tiff.U16Be(v); };
  auto u32 = [&](uint32_t v) -> ByteWriter& { return little ? tiff.U32(v) : tiff.U32Be(v); };
  tiff.Text(little ? "II" : "MM");
  u16(42);
  u32(8);
  const uint32_t entries = compression != 0 ? 3 : 2;
  u16(entries);
  u16(256), u16(3), u32(1), u16(8), u16(0);  // image width 8
  u16(257), u16(3), u32(1), u16(2), u16(0);  // image length 2
  if (compression != 0) {
    u16(259);
    if (asLong) {
      u16(4), u32(1), u32(compression);
    } else {
      u16(3), u32(1), u16(compression), u16(0);
    }
  }
  u32(0);
  return tiff.bytes();
}

const std::array<std::array<uint8_t, 6>, 4> kRle8BmpIndexes = {{
    {1, 1, 1, 2, 3, 4},
    {0, 0, 0, 0, 0, 0},
    {4, 3, 2, 1, 0, 0},
    {2, 2, 2, 2, 2, 2},
}};

Bytes Rle8Bmp() {
  ByteWriter bmp = BmpHeaders(6, 4, 8, 1, 0, 3780, 7560);
  BmpColourTable(bmp, 256);
  const size_t dataStart = bmp.size();
  // Rows bottom first. A run is a count and an index; 0 0 ends a line, 0 1 the bitmap, and
  // 0 n (n >= 3) starts n literal indexes padded to an even count of bytes.
  bmp.U8(6).U8(2).U8(0).U8(0);                                      // row 3
  bmp.U8(0).U8(4).U8(4).U8(3).U8(2).U8(1).U8(2).U8(0).U8(0).U8(0);  // row 2
  bmp.U8(6).U8(0).U8(0).U8(0);                                      // row 1
  bmp.U8(3).U8(1).U8(0).U8(3).U8(2).U8(3).U8(4).U8(0).U8(0).U8(0);  // row 0
  bmp.U8(0).U8(1);
  FinishBmp(bmp, dataStart);
  return bmp.bytes();
}

const std::array<std::array<uint8_t, 7>, 3> kRle4BmpIndexes = {{
    {1, 2, 1, 2, 1, 2, 1},
    {3, 4, 5, 6, 7, 8, 9},
    {15, 15, 15, 0, 0, 0, 0},
}};

Bytes Rle4Bmp() {
  ByteWriter bmp = BmpHeaders(7, 3, 4, 2, 0, 0, 0);
  BmpColourTable(bmp, 16);
  const size_t dataStart = bmp.size();
  // A run's byte holds two indexes that alternate, high nibble first; 0 n starts n literal
  // indexes, two a byte, padded to an even count of bytes.
  bmp.U8(3).U8(0xFF).U8(4).U8(0x00).U8(0).U8(0);                    // row 2
  bmp.U8(0).U8(7).U8(0x34).U8(0x56).U8(0x78).U8(0x90).U8(0).U8(0);  // row 1
  bmp.U8(7).U8(0x12).U8(0).U8(0);                                   // row 0
  bmp.U8(0).U8(1);
  FinishBmp(bmp, dataStart);
  return bmp.bytes();
}

const std::array<std::array<uint8_t, 5>, 3> kTopDownBmpIndexes = {{
    {0, 1, 2, 0, 1},
    {2, 2, 2, 2, 2},
    {1, 0, 0, 0, 1},
}};

Bytes TopDownBmp() {
  ByteWriter bmp = BmpHeaders(5, -3, 4, 0, 3, 0, 0);
  BmpColourTable(bmp, 3);
  const size_t dataStart = bmp.size();
  // Top row first; each row of 3 bytes padded to 4.
  bmp.U8(0x01).U8(0x20).U8(0x10).U8(0);
  bmp.U8(0x22).U8(0x22).U8(0x20).U8(0);
  bmp.U8(0x10).U8(0x00).U8(0x10).U8(0);
  FinishBmp(bmp, dataStart);
  return bmp.bytes();
}

const std::array<std::array<uint8_t, 21>, 4> kOneBitPcxIndexes = {{
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
}};

Bytes OneBitPcx() {
  // Header: ZSoft, version 5, run-length encoded, 1 bit, window 0 0 20 3, 72 dpi, a 16-entry
  // palette (black, white), one plane of 4 bytes a line (an even count), colour palette.
  ByteWriter pcx;
  pcx.U8(0x0A).U8(5).U8(1).U8(1).U16(0).U16(0).U16(20).U16(3).U16(72).U16(72);
  pcx.U8(0).U8(0).U8(0).U8(255).U8(255).U8(255);
  for (int i = 0; i < 42; ++i) pcx.U8(0);
  pcx.U8(0).U8(1).U16(4).U16(1);
  for (int i = 0; i < 58; ++i) pcx.U8(0);
  // Lines: a byte with both top bits set is a count (low 6 bits) for the byte after it.
  pcx.U8(0xC1).U8(0xF0).U8(0x0F).U8(0xAA).U8(0x00);
  pcx.U8(0xC3).U8(0xFF).U8(0x00);
  pcx.U8(0xC4).U8(0x00);
  pcx.U8(0xC1).U8(0x81).U8(0x42).U8(0x24).U8(0x00);
  return pcx.bytes();
}

const std::array<std::array<uint8_t, 12>, 3> kWpgIndexes = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4},
}};

Bytes Wpg() {
  // Header: FF "WPC", data offset 16, product 1, file type 16h (graphics), version 1.0, no
  // encryption. Records: type byte, length byte (below FFh), data.
  ByteWriter wpg;
  wpg.U8(0xFF).Text("WPC").U32(16).U8(1).U8(0x16).U8(1).U8(0).U16(0).U16(0);
  wpg.U8(0x0F).U8(6).U8(1).U8(0).U16(1200).U16(300);  // start of graphic
  wpg.U8(0x0E).U8(4 + 16 * 3).U16(0).U16(16);         // colour map: red, green, blue
  for (int i = 0; i < 16; ++i) wpg.U8(i * 16).U8(255 - i * 16).U8((i * 37) & 0xFF);
  // Bitmap: width, height, depth, resolutions, then runs: 0 < n < 80h copies n bytes,
  // 80h | n repeats the next byte n times.
  ByteWriter bitmap;
  bitmap.U16(12).U16(3).U16(4).U16(75).U16(75);
  bitmap.U8(6).U8(0x01).U8(0x23).U8(0x45).U8(0x67).U8(0x89).U8(0xAB);
  bitmap.U8(0x86).U8(0x77);
  bitmap.U8(6).U8(0xFE).U8(0xDC).U8(0xBA).U8(0x98).U8(0x76).U8(0x54);
  wpg.U8(0x0B).U8(static_cast<uint32_t>(bitmap.size())).Raw(bitmap.bytes());
  wpg.U8(0x10).U8(0);  // end of graphic
  return wpg.bytes();
}

Bytes PlaceableWmf() {
  // Records: size in 16-bit words (with the 3-word record header), function, parameters.
  ByteWriter records;
  auto record = [&](uint32_t function, std::initializer_list<uint32_t> parameters) {
    records.U32(static_cast<uint32_t>(3 + parameters.size())).U16(function);
    for (uint32_t p : parameters) records.U16(p);
  };
  record(0x020B, {0, 0});                  // set window origin (y, x)
  record(0x020C, {40, 80});                // set window extent (y, x)
  record(0x02FC, {0, 0x00FF, 0x0000, 0});  // create brush: solid, red, no hatch
  record(0x012D, {0});                     // select object 0
  record(0x041B, {30, 60, 10, 20});        // rectangle: bottom, right, top, left
  record(0x0000, {});                      // end of file

  ByteWriter wmf;
  // Placeable header: key, handle, bounding box, units per inch, reserved, checksum (the
  // exclusive or of the ten words before it).
  wmf.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(80).U16(40).U16(96).U32(0);
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2) {
    checksum ^= static_cast<uint16_t>(wmf.bytes()[i] | wmf.bytes()[i + 1] << 8);
  }
  wmf.U16(checksum);
  // Metafile header: disk file type, 9 header words, version 3.0, size in words, one object,
  // the longest record (7 words), no parameters.
  const auto words = static_cast<uint32_t>((18 + records.size()) / 2);
  wmf.U16(1).U16(9).U16(0x0300).U32(words).U16(1).U32(7).U16(0);
  wmf.Raw(records.bytes());
  return wmf.bytes();
}

Bytes EpsWith(const Bytes& preview, bool previewIsTiff) {
  const std::string_view postscript =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 setgray 0 0 10 10 rectfill\n";
  const auto psLength = static_cast<uint32_t>(postscript.size());
  const auto previewLength = static_cast<uint32_t>(preview.size());
  ByteWriter eps;
  // Signature, PostScript offset and length, metafile offset and length, TIFF offset and
  // length, checksum (FFFFh: none).
  eps.U8(0xC5).U8(0xD0).U8(0xD3).U8(0xC6).U32(30).U32(psLength);
  eps.U32(previewIsTiff ? 0 : 30 + psLength).U32(previewIsTiff ? 0 : previewLength);
  eps.U32(previewIsTiff ? 30 + psLength : 0).U32(previewIsTiff ? previewLength : 0);
  eps.U16(0xFFFF);
  eps.Text(postscript).Raw(preview);
  return eps.bytes();
}

uint32_t Delivery::Field(int offset) const {
  return static_cast<uint32_t>(info[offset]) | static_cast<uint32_t>(info[offset + 1]) << 8 |
         static_cast<uint32_t>(info[offset + 2]) << 16 |
         static_cast<uint32_t>(info[offset + 3]) << 24;
}

int PackedRowSize(int width, int bits) {
  switch (bits) {
    case 1:
      return (width + 7) / 8;
    case 4:
      return (width + 1) / 2;
    case 8:
      return width;
    default:
      return width * 3;
  }
}

int16_t RecordInfo(const uint8_t* info, void* user) {
  auto& delivery = *static_cast<Delivery*>(user);
  ++delivery.infoCalls;
  std::memcpy(delivery.info.data(), info, delivery.info.size());
  return delivery.stopAtInfo ? -1 : 0;
}

int16_t RecordRow(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t byteCount) {
  auto& delivery = *static_cast<Delivery*>(user);
  const int size =
      delivery.infoCalls > 0 ? PackedRowSize(delivery.Width(), delivery.Bits()) : byteCount;
  delivery.rows.push_back({rowIndex, byteCount, Bytes(row, row + size)});
  return static_cast<int>(delivery.rows.size()) - 1 == delivery.stopAtRow ? -1 : 0;
}

Decoded Unpack(const Delivery& delivery) {
  Decoded picture;
  picture.width = delivery.Width();
  picture.height = delivery.Height();
  const int bits = delivery.Bits();
  picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, 0);
  std::vector<bool> seen(picture.height, false);
  for (const Delivery::Row& row : delivery.rows) {
    if (row.index >= picture.height || seen[row.index]) {
      picture.error = "row " + std::to_string(row.index) + " out of range or delivered twice";
      return picture;
    }
    seen[row.index] = true;
    uint8_t* out = &picture.rgb[static_cast<size_t>(row.index) * picture.width * 3];
    for (int x = 0; x < picture.width; ++x, out += 3) {
      if (bits == 24) {
        out[0] = row.bytes[x * 3 + 2];
        out[1] = row.bytes[x * 3 + 1];
        out[2] = row.bytes[x * 3];
        continue;
      }
      int index = 0;
      if (bits == 1) index = row.bytes[x / 8] >> (7 - x % 8) & 1;
      if (bits == 4) index = x % 2 == 0 ? row.bytes[x / 2] >> 4 : row.bytes[x / 2] & 0x0F;
      if (bits == 8) index = row.bytes[x];
      const uint8_t* entry = &delivery.info[40 + index * 4];
      out[0] = entry[2];
      out[1] = entry[1];
      out[2] = entry[0];
    }
  }
  for (int y = 0; y < picture.height; ++y) {
    if (!seen[y]) {
      picture.error = "row " + std::to_string(y) + " missing";
      return picture;
    }
  }
  return picture;
}

int16_t ReadThroughKit(const std::string& path, int16_t page, Delivery& delivery) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 100;  // no status of the kit: the test's own file is missing
  const int16_t status = ReadPage(fd, 0, page, RecordRow, &delivery, RecordInfo);
  close(fd);
  return status;
}

}  // namespace quillet::kit_test
