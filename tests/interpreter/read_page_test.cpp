// ReadPage: every format the kit reads, checked against GraphicsMagick's own decoding of the
// same file (rows, palette, depth, row order, page choice), the hand-built files against the
// indexes they were built from, and the refusals: statuses and callbacks that stop the read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/kit.h"
#include "tests/interpreter/picture_fixtures.h"

namespace quillet::kit_test {
namespace {

// The file the kit reads and the coder-qualified name of the file GraphicsMagick decodes as
// the reference (the same file, or an EPS file's preview).
struct Made {
  std::string path;
  // The prefix, as in "TIFF:" before the path, names the decoder outright instead of leaving the
  // choice to detection.
  std::string reference;
};
using Maker = std::function<Made(const TempFolder&)>;

// Nothing is written yet: the returned function makes the file when CheckPage calls it with a
// folder. It captures copies because the parameters are gone by then.
Maker ByMagick(std::string name, std::vector<Picture> pages, WriteOptions options) {
  return [=](const TempFolder& folder) {
    const std::string path = WriteWithMagick(folder.Path(name), pages, options);
    return Made{path, options.magick + ":" + path};
  };
}

// `build` also runs only when the maker is called; `magick` is the coder that decodes the
// reference, not one that writes the file.
Maker ByHand(std::string name, std::function<Bytes()> build, std::string magick) {
  return [=](const TempFolder& folder) {
    const std::string path = folder.Write(name, build());
    return Made{path, magick + ":" + path};
  };
}

// An EPS file around a preview GraphicsMagick decodes on its own as the reference.
Maker EpsAround(std::string name, std::function<std::string(const TempFolder&)> writePreview,
                bool tiff) {
  // The preview is written as a file of its own and its bytes are embedded in the EPS. The
  // reference names the preview file, so GraphicsMagick's side of the comparison does not touch
  // the EPS. `tiff` sets both the kind of section in the EPS and the coder of the reference, which
  // keeps the two in step.
  return [=](const TempFolder& folder) {
    const std::string preview = writePreview(folder);
    const std::string path = folder.Write(name, EpsWith(ReadFileBytes(preview), tiff));
    return Made{path, (tiff ? "TIFF:" : "WMF:") + preview};
  };
}

WriteOptions Tiff(CompressionType compression) {
  return {"TIFF", compression};
}

// One file and what the kit must say about it. `code` is the answer expected from IdentifyFormat
// and can depend on the compression: a TIFF gives 0 uncompressed, 9 with LZW and 10 with Group 4.
struct PageCase {
  std::string name;
  Maker make;
  // Counted from 0, so 2 asks for the third page.
  int16_t page;
  int16_t code;
  // The depth of the delivered rows: 1, 4 or 8 bits with a palette, or 24 bits for direct colour.
  int bits;
  // The order of the row calls, true for the BMP cases except the one with a negative height.
  bool bottomUp;
  int width;  // 0: chosen by the decoder (a rendered metafile)
  int height;
};

// The values after each maker are page, format code, bits, bottomUp, width and height. To add a
// format, add a row; CheckPage needs no change unless the size is left to the decoder, which 0 for
// the width expresses.
std::vector<PageCase> PageCases() {
  // Pages of one file differ in size, so delivering the wrong one fails on width and height before
  // any pixel is compared.
  const std::vector<Picture> threeTiffPages = {RgbPicture(10, 5, 21), RgbPicture(11, 6, 22),
                                               RgbPicture(12, 7, 23)};
  const std::vector<Picture> threePcxPages = {
      PalettePicture(10, 5, 40, 24), PalettePicture(11, 6, 50, 25), PalettePicture(12, 7, 60, 26)};
  WriteOptions bigEndianLzw = Tiff(LZWCompression);
  // Only the byte order differs from the other LZW files; the expected format code stays 9.
  bigEndianLzw.bigEndian = true;
  return {
      {"tiff-uncompressed-rgb", ByMagick("a.tif", {RgbPicture(13, 7, 1)}, Tiff(NoCompression)), 0,
       0, 24, false, 13, 7},
      {"tiff-lzw-16-colours",
       ByMagick("b.tif", {PalettePicture(11, 5, 16, 2)}, Tiff(LZWCompression)), 0, 9, 4, false, 11,
       5},
      {"tiff-lzw-big-endian", ByMagick("c.tif", {RgbPicture(6, 4, 3)}, bigEndianLzw), 0, 9, 24,
       false, 6, 4},
      {"tiff-packbits-grey", ByMagick("d.tif", {GreyPicture(9, 6, 3)}, Tiff(RLECompression)), 0, 16,
       8, false, 9, 6},
      {"tiff-g3", ByMagick("e.tif", {BlackAndWhitePicture(40, 9, 4)}, Tiff(FaxCompression)), 0, 8,
       1, false, 40, 9},
      {"tiff-g4", ByMagick("f.tif", {BlackAndWhitePicture(37, 8, 5)}, Tiff(Group4Compression)), 0,
       10, 1, false, 37, 8},
      {"tiff-huffman-II",
       ByHand(
           "g.tif", [] { return HuffmanTiff(ByteOrder::kLittle); }, "TIFF"),
       0, 7, 1, false, 16, 4},
      {"tiff-huffman-MM",
       ByHand(
           "h.tif", [] { return HuffmanTiff(ByteOrder::kBig); }, "TIFF"),
       0, 7, 1, false, 16, 4},
      {"tiff-third-page", ByMagick("i.tif", threeTiffPages, Tiff(LZWCompression)), 2, 9, 24, false,
       12, 7},
      {"bmp-24", ByMagick("a.bmp", {RgbPicture(10, 6, 6)}, {"BMP"}), 0, 1, 24, true, 10, 6},
      // GraphicsMagick writes an 8-bit palette BMP run-length encoded unless told otherwise.
      {"bmp-200-colours-rle8", ByMagick("b.bmp", {PalettePicture(9, 4, 200, 7)}, {"BMP"}), 0, 12, 8,
       true, 9, 4},
      {"bmp-200-colours", ByMagick("g.bmp", {PalettePicture(9, 4, 200, 7)}, {"BMP", NoCompression}),
       0, 1, 8, true, 9, 4},
      {"bmp-2-colours", ByMagick("c.bmp", {BlackAndWhitePicture(19, 5, 8)}, {"BMP"}), 0, 1, 1, true,
       19, 5},
      {"bmp-rle8", ByHand("d.bmp", Rle8Bmp, "BMP"), 0, 12, 8, true, 6, 4},
      {"bmp-rle4", ByHand("e.bmp", Rle4Bmp, "BMP"), 0, 12, 4, true, 7, 3},
      {"bmp-top-down", ByHand("f.bmp", TopDownBmp, "BMP"), 0, 1, 4, false, 5, 3},
      {"pcx-256-colours", ByMagick("a.pcx", {PalettePicture(10, 5, 256, 9)}, {"PCX"}), 0, 2, 8,
       false, 10, 5},
      {"pcx-1-bit", ByHand("b.pcx", OneBitPcx, "PCX"), 0, 2, 1, false, 21, 4},
      {"pcx-rgb", ByMagick("c.pcx", {RgbPicture(8, 3, 11)}, {"PCX"}), 0, 2, 24, false, 8, 3},
      {"dcx-third-page", ByMagick("a.dcx", threePcxPages, {"DCX"}), 2, 11, 8, false, 12, 7},
      {"tga-rgb", ByMagick("a.tga", {RgbPicture(7, 5, 12)}, {"TGA"}), 0, 3, 24, false, 7, 5},
      {"tga-30-colours", ByMagick("b.tga", {PalettePicture(7, 4, 30, 13)}, {"TGA"}), 0, 3, 8, false,
       7, 4},
      {"gif-64-colours", ByMagick("a.gif", {PalettePicture(12, 5, 64, 14)}, {"GIF"}), 0, 4, 8,
       false, 12, 5},
      {"jpeg-colour", ByMagick("a.jpg", {RgbPicture(16, 8, 15)}, {"JPEG"}), 0, 13, 24, false, 16,
       8},
      {"jpeg-grey", ByMagick("b.jpg", {GreyPicture(16, 8, 16)}, {"JPEG"}), 0, 13, 8, false, 16, 8},
      {"pict", ByMagick("a.pict", {RgbPicture(9, 5, 17)}, {"PICT"}), 0, 14, 24, false, 9, 5},
      {"eps-tiff-preview",
       EpsAround(
           "a.eps",
           [](const TempFolder& folder) {
             // Twelve colours fit into 4 bits, which is the depth the case expects, while the
             // format code 15 is that of the EPS and not of the TIFF inside.
             return WriteWithMagick(folder.Path("preview.tif"), {PalettePicture(8, 6, 12, 18)},
                                    Tiff(LZWCompression));
           },
           true),
       0, 15, 4, false, 8, 6},
      {"eps-metafile-preview",
       EpsAround(
           "b.eps",
           [](const TempFolder& folder) { return folder.Write("preview.wmf", PlaceableWmf()); },
           false),
       0, 15, 24, false, 0, 0},
      {"wmf-placeable", ByHand("a.wmf", PlaceableWmf, "WMF"), 0, 6, 24, false, 0, 0},
      {"wpg-16-colours", ByHand("a.wpg", Wpg, "WPG"), 0, 5, 4, false, 12, 3},
      {"png-rgb", ByMagick("a.png", {RgbPicture(5, 5, 19)}, {"PNG"}), 0, 18, 24, false, 5, 5},
  };
}

// Names the first pixel that differs, for the failure message. With a width of 12, byte offset 39
// is pixel 13, reported as (1, 1). If the common part agrees, the buffers can only differ in
// length.
std::string FirstDifference(const Decoded& have, const Decoded& want) {
  // Adding 2 to i, not subtracting it from the size, keeps the unsigned arithmetic from wrapping
  // round on an empty buffer.
  for (size_t i = 0; i + 2 < have.rgb.size() && i + 2 < want.rgb.size(); i += 3) {
    if (have.rgb[i] != want.rgb[i] || have.rgb[i + 1] != want.rgb[i + 1] ||
        have.rgb[i + 2] != want.rgb[i + 2]) {
      const size_t pixel = i / 3;
      return "pixel (" + std::to_string(pixel % want.width) + ", " +
             std::to_string(pixel / want.width) + "): have " + std::to_string(have.rgb[i]) + "," +
             std::to_string(have.rgb[i + 1]) + "," + std::to_string(have.rgb[i + 2]) + ", want " +
             std::to_string(want.rgb[i]) + "," + std::to_string(want.rgb[i + 1]) + "," +
             std::to_string(want.rgb[i + 2]);
    }
  }
  return "sizes differ";
}

// Checks in order of dependence: format code, description, row calls, then pixels. Each ASSERT
// leaves only this function, so the cases after a failing one still run.
void CheckPage(const PageCase& c, const TempFolder& folder) {
  const Made made = c.make(folder);
  Delivery delivery;
  delivery.formatCode = IdentifyFormat(made.path.c_str());
  EXPECT_EQ(delivery.formatCode, c.code) << "format code";
  ASSERT_EQ(ReadThroughKit(made.path, c.page, delivery), 0);
  ASSERT_EQ(delivery.infoCalls, 1);

  // The description.
  EXPECT_EQ(delivery.Field(0), 40u) << "header size";
  // Two 16-bit fields share this number, planes in the lower half and bits in the upper.
  // 0x00180001 is 1 plane and 24 bits.
  EXPECT_EQ(delivery.Field(12) & 0xFFFF, 1u) << "planes";
  EXPECT_EQ(delivery.Bits(), c.bits) << "bits per pixel";
  // Zero for run-length encoded files as well, because the rows arrive already unpacked.
  EXPECT_EQ(delivery.Field(16), 0u) << "compression";
  const int width = delivery.Width();
  const int height = delivery.Height();
  // The size of a rendered metafile is the decoder's choice; it is still compared with the
  // reference decoding further down.
  if (c.width != 0) {
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  const int packed = PackedRowSize(width, c.bits);
  // The image size counts rows padded to 4 bytes, although the rows themselves are delivered
  // packed. At 13 pixels of 24 bits a row packs to 39 bytes and pads to 40, so 7 rows give 280.
  EXPECT_EQ(delivery.Field(20), static_cast<uint32_t>((packed + 3) / 4 * 4 * height))
      << "image size";
  if (c.bits == 24) {
    EXPECT_EQ(delivery.Field(32), 0u) << "colours used";
  }

  // The rows: each once, bottom row first for a bottom-up file, with the packed size.
  ASSERT_EQ(delivery.rows.size(), static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) {
    // With a height of 4, call 0 must carry row 3 and call 3 row 0 when the file is bottom-up.
    const int want = c.bottomUp ? height - 1 - i : i;
    EXPECT_EQ(delivery.rows[i].index, want) << "call " << i;
    EXPECT_EQ(delivery.rows[i].byteCount, packed) << "call " << i;
  }

  // The pixels, through the palette where there is one.
  const Decoded want = MagickDecode(made.reference, c.page);
  ASSERT_TRUE(want.error.empty()) << want.error;
  const Decoded have = Unpack(delivery);
  ASSERT_TRUE(have.error.empty()) << have.error;
  // The sizes must agree before the pixels are compared, or the coordinates in the failure message
  // would mean nothing.
  ASSERT_EQ(have.width, want.width);
  ASSERT_EQ(have.height, want.height);
  // Both sides decode the same stored data, so even a lossy JPEG must match byte for byte; the
  // generated Picture would be no fit reference for it.
  EXPECT_TRUE(have.rgb == want.rgb) << FirstDifference(have, want);
}

TEST(InterpreterKitReadPage, DeliversWhatGraphicsMagickDecodes) {
  TempFolder folder;
  for (const PageCase& c : PageCases()) {
    // CheckPage's failures point at lines shared by all cases; the trace adds which case it was.
    SCOPED_TRACE(c.name);
    CheckPage(c, folder);
  }
}

// The index of pixel (x, y) as delivered.
int DeliveredIndex(const Delivery& delivery, int x, int y) {
  // Looks the row up by the index it was delivered with, not by its place in the list, so
  // bottom-up files need no special treatment.
  for (const Delivery::Row& row : delivery.rows) {
    if (row.index != y) continue;
    switch (delivery.Bits()) {
      case 1:
        // The leftmost pixel is the highest bit. Pixel 10 is in byte 1, shifted down by 7 - 2 = 5;
        // the shift binds tighter than the mask.
        return row.bytes[x / 8] >> (7 - x % 8) & 1;
      case 4:
        // An even pixel is in the upper half of its byte, an odd one in the lower half.
        return x % 2 == 0 ? row.bytes[x / 2] >> 4 : row.bytes[x / 2] & 0x0F;
      default:
        // Right for 8 bits only. A 24-bit row would also land here and give a colour byte, so pass
        // palette pictures.
        return row.bytes[x];
    }
  }
  // No expected index is negative, so a row that was not delivered fails for each of its pixels.
  return -1;
}

// Width and height are deduced from the expected array, rows outermost, so the picture's size need
// not be passed.
template <size_t W, size_t H>
void ExpectIndexes(const Delivery& delivery, const std::array<std::array<uint8_t, W>, H>& want) {
  for (size_t y = 0; y < H; ++y) {
    for (size_t x = 0; x < W; ++x) {
      const int have = DeliveredIndex(delivery, static_cast<int>(x), static_cast<int>(y));
      EXPECT_EQ(have, want[y][x]) << "pixel (" << x << ", " << y << "): have " << have << ", want "
                                  << int{want[y][x]};
    }
  }
}

// Pixels that are 1 in `want` are `one` (0 black or 255 white) in red, green and blue, the
// others the opposite.
template <size_t W, size_t H>
void ExpectBlackAndWhite(const Delivery& delivery,
                         const std::array<std::array<uint8_t, W>, H>& want, int one) {
  // Compares colours and not indexes, so it does not matter which palette entry holds black.
  const Decoded have = Unpack(delivery);
  ASSERT_TRUE(have.error.empty()) << have.error;
  ASSERT_EQ(have.width, static_cast<int>(W));
  for (size_t y = 0; y < H; ++y) {
    for (size_t x = 0; x < W; ++x) {
      // With `one` 0, a 1 must be black and a 0 white (255); with `one` 255 it is the other way
      // round.
      const int colour = want[y][x] != 0 ? one : 255 - one;
      // Three bytes a pixel, rows without padding: pixel (3, 1) of a picture 21 wide starts at (21
      // + 3) * 3 = 72.
      const size_t at = (y * W + x) * 3;
      EXPECT_TRUE(have.rgb[at] == colour && have.rgb[at + 1] == colour &&
                  have.rgb[at + 2] == colour)
          << "pixel (" << x << ", " << y << "): have " << int{have.rgb[at]} << ","
          << int{have.rgb[at + 1]} << "," << int{have.rgb[at + 2]} << ", want " << colour;
    }
  }
}

// The colour table entry of the hand-built BMP files: blue 53 i + 7, green 29 i + 100, red
// 37 i + 11 (mod 256).
void ExpectBmpPalette(const Delivery& delivery, int entries) {
  for (int i = 0; i < entries; ++i) {
    // The palette follows the 40-byte header, 4 bytes an entry in the order blue, green, red,
    // zero.
    const uint8_t* entry = &delivery.info[40 + 4 * i];
    // Entry 5 gives 5 * 53 + 7 = 272, which wraps to 16.
    EXPECT_EQ(entry[0], (i * 53 + 7) & 0xFF) << "blue of entry " << i;
    EXPECT_EQ(entry[1], (i * 29 + 100) & 0xFF) << "green of entry " << i;
    EXPECT_EQ(entry[2], (i * 37 + 11) & 0xFF) << "red of entry " << i;
    EXPECT_EQ(entry[3], 0) << "entry " << i;
  }
  // The count is that of the file's own table and not of the depth: the top-down file has 4 bits
  // but only 3 colours.
  EXPECT_EQ(delivery.Field(32), static_cast<uint32_t>(entries)) << "colours used";
}

// Here the reference is the arrays the files were built from, so an error that the kit and
// GraphicsMagick's decoding had in common would still show.
TEST(InterpreterKitReadPage, HandBuiltFilesGiveTheIndexesTheyWereBuiltFrom) {
  TempFolder folder;
  {
    SCOPED_TRACE("bmp-rle8");
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(folder.Write("a.bmp", Rle8Bmp()), 0, delivery), 0);
    ExpectIndexes(delivery, kRle8BmpIndexes);
    ExpectBmpPalette(delivery, 256);
  }
  {
    SCOPED_TRACE("bmp-rle4");
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(folder.Write("b.bmp", Rle4Bmp()), 0, delivery), 0);
    ExpectIndexes(delivery, kRle4BmpIndexes);
    ExpectBmpPalette(delivery, 16);
  }
  {
    SCOPED_TRACE("bmp-top-down");
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(folder.Write("c.bmp", TopDownBmp()), 0, delivery), 0);
    ExpectIndexes(delivery, kTopDownBmpIndexes);
    ExpectBmpPalette(delivery, 3);
  }
  {
    SCOPED_TRACE("pcx-1-bit");  // bit 1 is palette entry 1, white
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(folder.Write("f.pcx", OneBitPcx()), 0, delivery), 0);
    ExpectBlackAndWhite(delivery, kOneBitPcxIndexes, 255);
  }
  {
    SCOPED_TRACE("wpg");
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(folder.Write("d.wpg", Wpg()), 0, delivery), 0);
    ExpectIndexes(delivery, kWpgIndexes);
    for (int i = 0; i < 16; ++i) {  // red 16 i, green 255 - 16 i, blue 37 i (mod 256)
      const uint8_t* entry = &delivery.info[40 + 4 * i];
      EXPECT_EQ(entry[2], i * 16) << "red of entry " << i;
      EXPECT_EQ(entry[1], 255 - i * 16) << "green of entry " << i;
      // Blue is the one that wraps: entry 15 has 15 * 37 = 555, which leaves 43. Red ends at 240
      // and green at 15.
      EXPECT_EQ(entry[0], (i * 37) & 0xFF) << "blue of entry " << i;
    }
  }
  // The byte order changes how the file's numbers are stored, not its picture, so both files must
  // give the same pixels.
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    SCOPED_TRACE(order == ByteOrder::kLittle ? "tiff-huffman-II" : "tiff-huffman-MM");
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(folder.Write("e.tif", HuffmanTiff(order)), 0, delivery), 0);
    ExpectBlackAndWhite(delivery, kHuffmanTiffPixels, 0);
  }
}

TEST(InterpreterKitReadPage, DirectGreyComesAsEightBitsWithAGreyRamp) {
  // A grey JPEG decodes to grey pixels without a colour map.
  TempFolder folder;
  const std::string path =
      WriteWithMagick(folder.Path("grey.jpg"), {GreyPicture(16, 8, 30)}, {"JPEG"});
  Delivery delivery;
  ASSERT_EQ(ReadThroughKit(path, 0, delivery), 0);
  ASSERT_EQ(delivery.Bits(), 8);
  // All 256 entries are checked, whether the picture uses them or not. With entry i equal to grey
  // i, a row byte is at once index and grey value.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* entry = &delivery.info[40 + 4 * i];
    EXPECT_TRUE(entry[0] == i && entry[1] == i && entry[2] == i && entry[3] == 0)
        << "entry " << i << ": have " << int{entry[0]} << "," << int{entry[1]} << ","
        << int{entry[2]} << ", want " << i << "," << i << "," << i;
  }
}

TEST(InterpreterKitReadPage, ResolutionBecomesPixelsPerMetre) {
  TempFolder folder;
  // Horizontal and vertical values differ in every picture that has a resolution, so swapping the
  // two would be noticed.
  Picture inch = RgbPicture(4, 4, 40);
  inch.xResolution = 300, inch.yResolution = 150, inch.units = PixelsPerInchResolution;
  Picture centimetre = RgbPicture(4, 4, 41);
  centimetre.xResolution = 40, centimetre.yResolution = 20;
  centimetre.units = PixelsPerCentimeterResolution;
  // The kit must round to the nearest whole number: 5905.51 becomes 5906, where cutting off would
  // give 5905. Per centimetre, 40 becomes 4000 per metre; the BMP's 3780 and 7560 are per metre
  // already. A file without a resolution gives 0.
  const struct {
    std::string name;
    std::string path;
    uint32_t x;
    uint32_t y;
  } cases[] = {
      // 300 / 0.0254 = 11811.02, 150 / 0.0254 = 5905.51.
      {"tiff-dpi", WriteWithMagick(folder.Path("a.tif"), {inch}, Tiff(NoCompression)), 11811, 5906},
      {"tiff-per-cm", WriteWithMagick(folder.Path("b.tif"), {centimetre}, Tiff(NoCompression)),
       4000, 2000},
      {"bmp-per-metre", folder.Write("c.bmp", Rle8Bmp()), 3780, 7560},
      {"tiff-without", folder.Write("d.tif", HuffmanTiff(ByteOrder::kLittle)), 0, 0},
      {"png-without", WriteWithMagick(folder.Path("e.png"), {RgbPicture(4, 4, 42)}, {"PNG"}), 0, 0},
  };
  for (const auto& c : cases) {
    Delivery delivery;
    ASSERT_EQ(ReadThroughKit(c.path, 0, delivery), 0) << c.name;
    EXPECT_EQ(delivery.Field(24), c.x) << c.name << ": horizontal";
    EXPECT_EQ(delivery.Field(28), c.y) << c.name << ": vertical";
  }
}

// Pages count from 0, so the first page beyond a file of three is 3, and beyond a BMP, which holds
// a single picture, 1.
TEST(InterpreterKitReadPage, APageTheFileDoesNotHaveIsRefused) {
  TempFolder folder;
  const std::vector<Picture> three = {RgbPicture(4, 3, 50), RgbPicture(5, 3, 51),
                                      RgbPicture(6, 3, 52)};
  const std::string tiff = WriteWithMagick(folder.Path("a.tif"), three, Tiff(LZWCompression));
  const std::string dcx = WriteWithMagick(
      folder.Path("a.dcx"), {PalettePicture(4, 3, 9, 53), PalettePicture(5, 3, 9, 54)}, {"DCX"});
  const std::string gif = WriteWithMagick(
      folder.Path("a.gif"), {PalettePicture(4, 3, 9, 55), PalettePicture(5, 3, 9, 56)}, {"GIF"});
  const std::string bmp = folder.Write("a.bmp", Rle4Bmp());
  const struct {
    std::string name;
    std::string path;
    int16_t page;
  } cases[] = {{"tiff-page-4-of-3", tiff, 3},
               {"tiff-page-minus-1", tiff, -1},
               {"dcx-page-3-of-2", dcx, 2},
               {"gif-page-3-of-2", gif, 2},
               {"bmp-page-2", bmp, 1}};
  for (const auto& c : cases) {
    Delivery delivery;
    const int16_t status = ReadThroughKit(c.path, c.page, delivery);
    EXPECT_LT(status, 0) << c.name;
    // -2 is kept for data that cannot be read or is cut short; these files are whole, and only the
    // page is wrong.
    EXPECT_NE(status, -2) << c.name;
    // The refusal must come before the first callback, so that a caller does not start on a
    // picture it will not get.
    EXPECT_EQ(delivery.infoCalls, 0) << c.name;
    EXPECT_TRUE(delivery.rows.empty()) << c.name;
  }
}

TEST(InterpreterKitReadPage, ACallbackAnsweringMinusOneStopsTheReadAtOnce) {
  TempFolder folder;
  const std::string bmp = WriteWithMagick(folder.Path("a.bmp"), {RgbPicture(6, 9, 60)}, {"BMP"});
  const std::string tiff =
      WriteWithMagick(folder.Path("a.tif"), {PalettePicture(6, 9, 16, 61)}, Tiff(LZWCompression));
  // The BMP delivers its rows from the bottom and the TIFF from the top; stopping must work in
  // both orders.
  for (const std::string& path : {bmp, tiff}) {
    Delivery atInfo;
    atInfo.stopAtInfo = true;
    EXPECT_LT(ReadThroughKit(path, 0, atInfo), 0) << path;
    EXPECT_EQ(atInfo.infoCalls, 1) << path;
    EXPECT_TRUE(atInfo.rows.empty()) << path << ": have " << atInfo.rows.size() << " rows";

    Delivery atThirdRow;
    atThirdRow.stopAtRow = 2;
    EXPECT_LT(ReadThroughKit(path, 0, atThirdRow), 0) << path;
    // Rows 0, 1 and 2 were handed over, the last of them refused, and the other six of the nine
    // must not follow.
    EXPECT_EQ(atThirdRow.rows.size(), 3u) << path;
  }
}

TEST(InterpreterKitReadPage, RefusesWhatItCannotRead) {
  TempFolder folder;
  const Bytes rle8 = Rle8Bmp();
  // The BMP file header takes 14 bytes and the information header that follows 40, so 30 bytes end
  // inside the second.
  const Bytes shortBmp(rle8.begin(), rle8.begin() + 30);
  Bytes shortTiff = MinimalTiff(ByteOrder::kLittle, 5, false);
  // Twelve bytes hold the 8-byte TIFF header and 4 more, too few for a directory with even one
  // entry of 12 bytes.
  shortTiff.resize(12);
  Bytes shortEps = EpsWith(HuffmanTiff(ByteOrder::kLittle), true);
  // The binary header still states the lengths of the whole file, so the preview it describes now
  // reaches past the end.
  shortEps.resize(shortEps.size() - 10);
  // A JPEG that ends right after its JFIF segment: no frame, no scan.
  const Bytes noFrameJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                             0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9};
  // Two kinds of refusal: data that ends too early must give exactly -2, while data that is all
  // there but holds no picture the kit can deliver must give another negative status.
  const struct {
    std::string name;
    Bytes contents;
    bool cannotRead;  // -2: nothing to read, or a header cut short
  } cases[] = {
      {"empty", {}, true},
      {"bmp-cut-inside-its-header", shortBmp, true},
      {"tiff-directory-past-the-end", shortTiff, true},
      {"eps-preview-past-the-end", shortEps, true},
      {"text", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'}, false},
      {"jpeg-without-a-frame", noFrameJpeg, false},
      {"eps-without-a-preview", EpsWith({}, true), false},
  };
  for (const auto& c : cases) {
    Delivery delivery;
    const int16_t status = ReadThroughKit(folder.Write(c.name, c.contents), 0, delivery);
    if (c.cannotRead) {
      EXPECT_EQ(status, -2) << c.name;
    } else {
      EXPECT_LT(status, 0) << c.name;
      EXPECT_NE(status, -2) << c.name;
    }
    EXPECT_EQ(delivery.infoCalls, 0) << c.name;
    EXPECT_TRUE(delivery.rows.empty()) << c.name;
  }
}

TEST(InterpreterKitReadPage, NothingReachesStandardOutputOrError) {
  // The metafile renderer complains about a damaged file on both streams by itself.
  Bytes bizarreRecord = PlaceableWmf();
  // The placeable header of 22 bytes and the metafile header of 18 put the first record at 40. Its
  // size is a little-endian 32-bit count of words, and 0xF0 in the third byte adds 240 * 65536 =
  // 15,728,640.
  bizarreRecord[40 + 2] = 0xF0;  // the first record claims 15 million words
  Bytes cutShort = PlaceableWmf();
  cutShort.resize(cutShort.size() - 20);
  TempFolder folder;
  for (const auto& [name, contents] :
       {std::pair{"bizarre-record.wmf", bizarreRecord}, std::pair{"cut-short.wmf", cutShort}}) {
    const std::string path = folder.Write(name, contents);
    Delivery delivery;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int16_t status = ReadThroughKit(path, 0, delivery);
    // Both captures end before the first check, because GoogleTest prints its failures to standard
    // output, where an active capture would swallow them.
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();
    // The status only goes into the message: whether such a file can be read is left open here.
    EXPECT_EQ(output, "") << name << " (status " << status << ")";
    EXPECT_EQ(errors, "") << name << " (status " << status << ")";
  }
}

TEST(InterpreterKitReadPage, ADescriptorThatCannotBeReadGivesMinusTwo) {
  TempFolder folder;
  const std::string path = folder.Write("a.bmp", Rle8Bmp());
  Delivery delivery;
  // The two calls cover a descriptor that does not exist and one that is open but refuses read.
  // They share one Delivery, so the count at the end speaks for both.
  EXPECT_EQ(ReadPage(-1, 0, 0, RecordRow, &delivery, RecordInfo), -2);
  const int writeOnly = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  EXPECT_EQ(ReadPage(writeOnly, 0, 0, RecordRow, &delivery, RecordInfo), -2);
  close(writeOnly);
  EXPECT_EQ(delivery.infoCalls, 0);
}

TEST(InterpreterKitReadPage, ReadsFromADescriptorThatCannotSeek) {
  // A pipe: the file comes through read alone.
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const Bytes bmp = Rle4Bmp();
  // The whole file goes in before anyone reads, which works only while it fits into the pipe's
  // buffer; a larger picture would block here and need a writer of its own.
  ASSERT_EQ(write(ends[1], bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
  // Closing the write end is what marks the end of the file. With it open, a reader looking for
  // the end would wait for ever.
  close(ends[1]);
  Delivery delivery;
  EXPECT_EQ(ReadPage(ends[0], 0, 0, RecordRow, &delivery, RecordInfo), 0);
  close(ends[0]);
  EXPECT_EQ(delivery.rows.size(), 3u);
  ExpectIndexes(delivery, kRle4BmpIndexes);
}

TEST(InterpreterKitDescription, NamesGraphicsMagickWithTheFirstLineOfItsNotice) {
  const std::string notice = MagickCopyright;
  // Two spaces separate the version from the notice. If the notice had no line break, find would
  // give npos and substr the whole text.
  const std::string want = std::string("GraphicsMagick ") + MagickLibVersionText + "  " +
                           notice.substr(0, notice.find('\n'));
  EXPECT_EQ(std::string(KitDescription()), want);
}

}  // namespace
}  // namespace quillet::kit_test
