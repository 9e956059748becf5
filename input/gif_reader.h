// The GIF reader: checks a GIF file, walks to the image the job asked for and decodes
// its LZW data one row per call, in file order; the same pair of calls also serves the
// built-in shade test pattern. Streams through a 2048-byte input buffer; the decoder
// keeps only its two 4096-entry tables and the row buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "input/input_file.h"

namespace quillet {

struct Job;

inline constexpr int kInputBufferSize = 2048;
inline constexpr int kLzwTableSize = 4096;  // 12-bit codes
// The row buffer holds a palette row of up to 4096 plus one decoded string, and an RGB
// row of up to 3072 pixels (the widest the image interpreter accepts).
inline constexpr int kRowBufferSize = 9216;
inline constexpr int kMaxRowPixels = 4096;      // widest row a reader delivers
inline constexpr int kMaxMinimumCodeSize = 11;  // larger ones cannot fit the tables

// How the pixels of a row are packed in the row buffer and in the image store.
enum class RowFormat : uint8_t {
  kByte,    // one palette index per byte
  kRgb,     // red, green and blue bytes per pixel
  kNibble,  // two pixels per byte, high nibble first
  kBit,     // eight pixels per byte, most significant bit first
};

// The picture as the readers describe it to the rest of the job.
struct ImageDescription {
  uint16_t imageWidth = 0;
  uint16_t imageHeight = 0;
  int imageBits = 0;  // bits per pixel of the colour table in force, 1..8
  int colourCount = 0;
  bool interlaced = false;
  double pixelAspect = 0;  // pixel width over pixel height; 0 = unknown
  RowFormat rowFormat = RowFormat::kByte;
  int32_t rowsRead = 0;                // rows delivered so far; -1 = no more rows
  std::array<uint8_t, 768> palette{};  // red, green, blue per entry
};

// Everything the reader keeps between calls. Large (about 30 KB): allocate it once per
// job. The row buffer also serves the image store's reads.
struct GifReader {
  ImageDescription image;

  std::unique_ptr<InputFile> file;  // null once closed (DOS handle -1)
  bool shadePattern = false;
  int16_t shadeLevels = 0;

  // Input buffer: bytes [readPosition, validCount) are still to be read.
  std::array<uint8_t, kInputBufferSize> input{};
  int readPosition = 0;
  int validCount = 0;
  bool endOfFile = false;  // from here on the reader supplies zero bytes
  int64_t fileBytes = 0;   // bytes read from the file so far

  // A file that ends inside a block or inside the image data is cut short: the rows go on
  // with index 0 as far as the image's height, and the job reports the cut when the page
  // is done. A file that ends between blocks (no trailer) is whole.
  bool atBlockBoundary = false;  // the walk is about to read a block's first byte
  bool dataCut = false;
  int64_t dataEnd = 0;         // bytes the file held
  int32_t rowsAtCut = -1;      // rows already whole when the data ran out; -1 before the image
  int16_t subBlockCount = -1;  // -1: plain bytes; else data bytes left in the sub-block

  // Code reader: unused bits of the bytes taken so far, least significant first.
  uint32_t bitBuffer = 0;
  int bitCount = 0;

  // LZW decoder.
  int minimumCodeSize = 0;
  bool decoderStarted = false;
  int clearCode = 0;
  int endCode = 0;
  int firstFreeCode = 0;
  int nextCode = 0;
  int codeSize = 0;
  int sizeLimit = 0;
  int previousCode = 0;  // kNoCode right after a clear code
  int heldCode = 0;      // the code whose table entry waits for the next row
  bool entryHeld = false;
  uint8_t firstChar = 0;
  int fill = 0;  // bytes of the row buffer decoded so far
  std::array<uint16_t, kLzwTableSize> prefix{};
  std::array<uint8_t, kLzwTableSize> suffix{};

  std::array<uint8_t, kRowBufferSize> row{};
};

// Opens the job's input: the shade pattern when /GSHADE asked for it, otherwise the GIF
// file named by the job, walked to image `pageNumber` (1 = first) and left at the image's
// LZW data. Sets the image description and palette, or the job status with its message.
void OpenGif(Job& job, GifReader& reader, PictureFiles& files);

// Puts the next row into reader.row and counts it, or sets rowsRead to -1 when the image
// has no more rows. Rows come in file order; mirrored when the job asks for it.
void NextRow(Job& job, GifReader& reader);

// After the page: when the picture's file ended before its image did, writes CR LF
// "Input error: ", the name, where its data ended, CR LF, and sets status 2, unless the
// job has already failed or was stopped.
void ReportCutPicture(Job& job, const GifReader& reader);

// Reverses the first `width` pixels of `row` in place, in the given row format.
void MirrorRow(std::span<uint8_t> row, int width, RowFormat format);

// The next byte of the file, taking sub-block lengths out of the data while the reader is
// inside the image data; zeros once the file has ended.
uint8_t ReadByte(Job& job, GifReader& reader);

}  // namespace quillet
