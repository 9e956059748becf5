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
#include <vector>

#include "input/gif_reader.h"
#include "input/row_reducer.h"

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

// A picture larger than the row buffer holds (wider than 4096 pixels, or 3072 in colour;
// in landscape also taller than that) is reduced by area averaging on its way into the
// store, to the largest size that fits with its proportions kept. Colour and colour-table
// pictures become colour rows; pictures whose table is grey become grey rows (8 bits with
// a grey ramp). The rows must come in order, top first or bottom first. The buffers are
// allocated once per picture.
struct PictureReduction {
  bool active = false;
  ImageDescription source;  // the picture as the interpreter describes it
  int channels = 1;         // of the rows handed to the reducer: 1 grey, 3 colour
  bool bottomUp = false;    // the rows come bottom row first
  uint32_t rowsTaken = 0;
  size_t readingLineLength = 0;  // the "Reading" line with its size, for the line's clearing
  std::vector<uint8_t> pixels;   // one source row as grey or colour bytes
  RowReducer reducer;
};

// What the two callbacks work on while one picture is read. The user pointer that the
// interpreter hands back to the callbacks points at `formatCode`, the first member, and
// so at the whole record. Without a reduction a picture too large for the row buffer is
// refused.
struct InterpreterContext {
  int16_t formatCode = 0;
  Job* job = nullptr;
  GifReader* reader = nullptr;
  ImageStore* store = nullptr;
  PictureReduction* reduction = nullptr;
};
static_assert(std::is_standard_layout_v<InterpreterContext>);

// The picture's description: `info` is the 1064-byte record (a BITMAPINFOHEADER and 256
// palette entries of blue, green, red, reserved), `user` points at an InterpreterContext.
// Sets the size, the row format (1, 4 or 24 bits; any other depth is one byte a pixel),
// the palette and the pixel aspect, and creates the image store. A picture too large for
// the row buffer is described at its reduced size when the context has a reduction, and
// the "Reading" line says so; without one it is refused (status 31), its store made all
// the same. Returns 0 to go on, -1 to stop the interpreter.
int16_t ImageInfoCallback(const uint8_t* info, void* user);

// One row of the picture, packed as the description said, placed at row `rowIndex` of the
// store (rows may come in any order); 24-bit rows turn from blue, green, red into red,
// green, blue, and every row is mirrored when the job asks for it. Writes the percentage
// of rows received. A row that the description does not hold (before the description, or
// below its last row) is refused. While a picture is reduced the rows go to the reducer,
// which stores a reduced row whenever one is complete; a row out of order is refused.
// Returns 0 to go on, -1 to stop.
int16_t RowCallback(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t byteCount);

// Reads the job's picture (inputName, page pageNumber) through the interpreter into
// `store`, with the description in reader.image. A non-zero job status afterwards means
// the picture was not read; its message has been written.
void ReadWithInterpreter(Job& job, GifReader& reader, ImageStore& store);

}  // namespace quillet
