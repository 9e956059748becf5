// IdentifyFormat: the format code from a file's contents alone, for hand-built headers of
// every format the kit knows, TIFF by the compression of its first directory in both byte
// orders, and the files it must not take for a picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/kit.h"
#include "tests/interpreter/picture_fixtures.h"

namespace quillet::kit_test {
namespace {

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Filled(size_t count, uint8_t value) {
  return Bytes(count, value);
}

// An 18-byte TGA header: id length 0, colour-map type, image type, map first entry, map
// length, map entry bits, origin 0 0, width, height, bits per pixel, descriptor.
Bytes TgaHeader(int mapType, int imageType, int mapLength, int mapBits, int depth,
                int descriptor = 0) {
  ByteWriter tga;
  tga.U8(0).U8(mapType).U8(imageType).U16(0).U16(mapLength).U8(mapBits).U16(0).U16(0);
  tga.U16(4).U16(3).U8(depth).U8(descriptor);
  // The colour map and the pixels, so that the header is not cut short.
  tga.Raw(Filled(mapLength * ((mapBits + 7) / 8) + 4 * 3 * 4, 0x33));
  return tga.bytes();
}

// A PICT file: the 512-byte file header, picture size, frame, then the version opcode.
Bytes Pict(Bytes versionOpcode) {
  ByteWriter pict;
  pict.Raw(Filled(512, 0)).U16Be(0).U16Be(0).U16Be(0).U16Be(20).U16Be(30).Raw(versionOpcode);
  pict.Raw(Filled(16, 0));
  return pict.bytes();
}

struct IdentifyCase {
  std::string name;
  Bytes contents;
  int16_t want;
};

std::vector<IdentifyCase> IdentifyCases() {
  std::vector<IdentifyCase> cases;
  // TIFF: the code follows the compression tag of the first directory.
  const struct {
    uint32_t compression;
    int16_t code;
  } tiffCodes[] = {{0, 0}, {1, 0},  {2, 7},      {3, 8},  {4, 10},
                   {5, 9}, {6, 17}, {32773, 16}, {8, 19}, {32946, 19}};
  for (const auto& [compression, code] : tiffCodes) {
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      const std::string orderName = order == ByteOrder::kLittle ? "II" : "MM";
      cases.push_back({"tiff-" + orderName + "-compression-" + std::to_string(compression),
                       MinimalTiff(order, compression, false), code});
    }
  }
  cases.push_back({"tiff-compression-as-long", MinimalTiff(ByteOrder::kBig, 4, true), 10});

  cases.push_back({"bmp-rle8", Rle8Bmp(), 12});
  cases.push_back({"bmp-rle4", Rle4Bmp(), 12});
  cases.push_back({"bmp-uncompressed", TopDownBmp(), 1});
  {
    ByteWriter os2;  // the old 12-byte header has no compression field
    os2.Text("BM").U32(26 + 6 + 4).U32(0).U32(32).U32(12).U16(1).U16(1).U16(1).U16(8);
    os2.Raw(Filled(10, 0));
    cases.push_back({"bmp-os2-header", os2.bytes(), 1});
  }

  {
    ByteWriter pcx;  // ZSoft, version 5, encoded, 8 bits, window 0 0 9 4
    pcx.U8(0x0A).U8(5).U8(1).U8(8).U16(0).U16(0).U16(9).U16(4).Raw(Filled(116, 0));
    cases.push_back({"pcx", pcx.bytes(), 2});
    Bytes backwards = pcx.bytes();
    backwards[4] = 20;  // left edge right of the right edge
    cases.push_back({"pcx-window-backwards", backwards, -3});
    // The encoding byte: 0 is plain rows, 1 run-length encoding; no other value exists.
    const struct {
      uint8_t encoding;
      int16_t code;
    } encodings[] = {{0, 2}, {1, 2}, {2, -3}, {0x80, -3}, {0xFF, -3}};
    for (const auto& [encoding, code] : encodings) {
      Bytes header = pcx.bytes();
      header[2] = encoding;
      cases.push_back({"pcx-encoding-" + std::to_string(encoding), header, code});
    }
    // Plain rows of other depths and an old version: 1 bit, version 0; 4 bits, version 2.
    for (const auto& [version, bits] : {std::pair{0, 1}, std::pair{2, 4}, std::pair{3, 2}}) {
      Bytes header = pcx.bytes();
      header[1] = static_cast<uint8_t>(version);
      header[2] = 0;
      header[3] = static_cast<uint8_t>(bits);
      cases.push_back(
          {"pcx-plain-version-" + std::to_string(version) + "-bits-" + std::to_string(bits), header,
           2});
    }
    Bytes plainBackwards = backwards;
    plainBackwards[2] = 0;
    cases.push_back({"pcx-plain-window-backwards", plainBackwards, -3});
  }

  cases.push_back({"tga-true-colour", TgaHeader(0, 2, 0, 0, 24), 3});
  cases.push_back({"tga-rle-true-colour-32", TgaHeader(0, 10, 0, 0, 32, 8), 3});
  cases.push_back({"tga-colour-mapped", TgaHeader(1, 1, 16, 24, 8), 3});
  cases.push_back({"tga-grey", TgaHeader(0, 3, 0, 0, 8), 3});
  cases.push_back({"tga-depth-7", TgaHeader(0, 2, 0, 0, 7), -3});
  cases.push_back({"tga-mapped-without-map", TgaHeader(0, 1, 0, 0, 8), -3});
  cases.push_back({"tga-map-length-without-map", TgaHeader(0, 2, 5, 0, 24), -3});
  cases.push_back({"tga-image-type-4", TgaHeader(0, 4, 0, 0, 24), -3});
  cases.push_back({"tga-grey-with-map", TgaHeader(1, 3, 16, 24, 8), -3});

  cases.push_back({"gif87a", Concat({{'G', 'I', 'F', '8', '7', 'a'}, Filled(20, 0)}), 4});
  cases.push_back({"gif89a", Concat({{'G', 'I', 'F', '8', '9', 'a'}, Filled(20, 0)}), 4});
  cases.push_back({"wpg", Wpg(), 5});
  cases.push_back({"wmf-placeable", PlaceableWmf(), 6});
  {
    ByteWriter plain;  // disk metafile, 9 header words, version 3.0
    plain.U16(2).U16(9).U16(0x0300).U32(12).U16(0).U32(3).U16(0).U32(3).U16(0);
    cases.push_back({"wmf-plain", plain.bytes(), 6});
  }
  cases.push_back({"dcx", Concat({{0xB1, 0x68, 0xDE, 0x3A, 8, 0, 0, 0}, Filled(8, 0)}), 11});
  cases.push_back({"jpeg", Concat({{0xFF, 0xD8, 0xFF, 0xE0}, Filled(16, 0)}), 13});
  cases.push_back({"pict-version-2", Pict({0x00, 0x11, 0x02, 0xFF}), 14});
  cases.push_back({"pict-version-1", Pict({0x11, 0x01}), 14});
  cases.push_back(
      {"eps-binary-header", EpsWith(MinimalTiff(ByteOrder::kLittle, 1, false), true), 15});
  cases.push_back(
      {"png", Concat({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Filled(40, 0)}), 18});

  cases.push_back({"text", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, -3});
  cases.push_back({"zeros", Filled(700, 0), -3});
  cases.push_back({"postscript-without-binary-header",
                   {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', '-', '3', '.', '0', '\n'},
                   -3});
  cases.push_back({"empty", {}, -3});
  return cases;
}

TEST(InterpreterKitIdentify, TellsTheFormatFromTheContents) {
  TempFolder folder;
  for (const IdentifyCase& c : IdentifyCases()) {
    // The names say nothing true about the contents.
    const std::string path = folder.Write(c.name + ".gif", c.contents);
    const int16_t have = IdentifyFormat(path.c_str());
    EXPECT_EQ(have, c.want) << c.name << ": have code " << have << ", want " << c.want;
  }
}

TEST(InterpreterKitIdentify, ReadsATiffDirectoryFarIntoTheFile) {
  // The directory sits after 100 KB of strip data, beyond what a first look reads.
  ByteWriter tiff;
  tiff.Text("II").U16(42).U32(8 + 100 * 1024);
  tiff.Raw(Filled(100 * 1024, 0x55));
  tiff.U16(1).U16(259).U16(3).U32(1).U16(4).U16(0).U32(0);
  TempFolder folder;
  const std::string path = folder.Write("far.tif", tiff.bytes());
  EXPECT_EQ(IdentifyFormat(path.c_str()), 10);
}

TEST(InterpreterKitIdentify, IsNegativeForAFileThatCannotBeOpened) {
  TempFolder folder;
  EXPECT_LT(IdentifyFormat(folder.Path("no-such-picture.tif").c_str()), 0);
  EXPECT_LT(IdentifyFormat(nullptr), 0);
}

}  // namespace
}  // namespace quillet::kit_test
