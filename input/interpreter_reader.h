// Pictures in formats other than GIF, read through the image interpreter: the console
// edition starts the interpreter program and answers its callback messages on a channel,
// the windowed edition calls the interpreter library in-process. Either way the
// interpreter describes the picture once and then hands over its rows, which go straight
// into the image store; afterwards the job reads the picture from there as it reads a
// pre-loaded GIF.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillet {

struct Job;
struct GifReader;
struct ImageStore;

// The names of the interpreter's format codes 0..17, at most 12 characters each, as the
// "Reading" line shows them.
inline constexpr int kFormatCount = 18;
inline constexpr std::array<std::string_view, kFormatCount> FormatNames = {
    "TIFF",         "BMP",          "PCX",         "TARGA",    "GIF",         "WPG",
    "WMF",          "TIFF-Huffman", "TIFF-G3 fax", "TIFF-LZW", "TIFF-G4 fax", "DCX",
    "BMP-compress", "JPEG",         "PICT",        "EPS",      "TIFF-pack",   "TIFF-2D"};

// The name shown for a format code: from the table, then the kit's own name for the
// further formats it reads (18 "PNG" and on), else "format N".
std::string FormatName(int16_t formatCode);

// The kit's name with its version, and its copyright notice, for the "Reading via" line.
std::string_view KitName();
std::string_view KitCopyright();

// What the two callbacks work on while one picture is read. The user pointer that the
// interpreter hands back to the callbacks points at `formatCode`, the first member, and
// so at the whole record.
struct InterpreterContext {
  int16_t formatCode = 0;
  Job* job = nullptr;
  GifReader* reader = nullptr;
  ImageStore* store = nullptr;
};
static_assert(std::is_standard_layout_v<InterpreterContext>);

// The picture's description: `info` is the 1064-byte record (a BITMAPINFOHEADER and 256
// palette entries of blue, green, red, reserved), `user` points at an InterpreterContext.
// Sets the size, the row format (1, 4 or 24 bits; any other depth is one byte a pixel),
// the palette and the pixel aspect, and creates the image store, also for a picture too
// wide to print (wider than 4096 pixels, or 3072 at 24 bits: status 31). Returns 0 to go
// on, -1 to stop the interpreter.
int16_t ImageInfoCallback(const uint8_t* info, void* user);

// One row of the picture, packed as the description said, placed at row `rowIndex` of the
// store (rows may come in any order); 24-bit rows turn from blue, green, red into red,
// green, blue, and every row is mirrored when the job asks for it. Writes the percentage
// of rows received. A row that the description does not hold (before the description, or
// below its last row) is refused. Returns 0 to go on, -1 to stop.
int16_t RowCallback(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t byteCount);

// Reads the job's picture (inputName, page pageNumber) through the interpreter into
// `store`, with the description in reader.image. A non-zero job status afterwards means
// the picture was not read; its message has been written.
void ReadWithInterpreter(Job& job, GifReader& reader, ImageStore& store);

}  // namespace quillet
