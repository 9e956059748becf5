// The GIF reader: the header and block walk, the sub-block byte reader, the streaming
// LZW decoder and the shade test pattern. See input/lzw.md for a worked example of the
// decoder's table and of a string that runs over the end of a row.
#include "input/gif_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "job/job.h"
#include "job/job_status.h"
#include "job/text_utils.h"

namespace quillet {
namespace {

constexpr int kNoCode = -1;  // previous code right after a clear code
constexpr int kMaxCodeSize = 12;
// Decoded strings are built backwards from the end of the row buffer; the longest one
// a 4096-entry table can hold, 4097 bytes at most, starts at offset 5119 or above, clear
// of every pixel of a row still short of its width (offsets 0 to 4094).
static_assert(kRowBufferSize - (kLzwTableSize + 1) >= kMaxRowPixels - 1);
constexpr int kShadeRows = 7;

void FillRowEnd(std::span<uint8_t> row, int from, int to) {
  if (to > from) std::memset(row.data() + from, 0, static_cast<size_t>(to - from));
}

// Refills the input buffer with up to 2048 bytes. An empty read (end of file, or an
// error) makes the buffer 2048 zero bytes, so the reader keeps supplying zeros.
void Refill(Job& job, GifReader& r) {
  int count = 0;
  if (!r.endOfFile && r.file) {
    count = r.file->Read(std::span<uint8_t>(r.input));
    if (count < 0) {
      if (job.jobStatus == status::kOk) {
        WriteConsole(job, "Input error\r\n");
        job.jobStatus = status::kInputError;
      }
      count = 0;
    }
  }
  if (count > 0) r.fileBytes += count;
  if (count == 0) {
    if (!r.endOfFile && job.jobStatus == status::kOk && !r.atBlockBoundary) {
      r.dataCut = true;
      r.dataEnd = r.fileBytes;
      r.rowsAtCut = r.decoderStarted ? r.image.rowsRead : -1;
    }
    r.input.fill(0);
    count = kInputBufferSize;
    r.endOfFile = true;
  }
  r.readPosition = 0;
  r.validCount = std::min(count, kInputBufferSize);
}

void SkipBytes(Job& job, GifReader& r, int count) {
  while (count > 0) {
    if (r.readPosition >= r.validCount) Refill(job, r);
    int step = std::min(count, r.validCount - r.readPosition);
    r.readPosition += step;
    count -= step;
  }
}

uint16_t ReadWord(Job& job, GifReader& r) {
  uint16_t low = ReadByte(job, r);
  return static_cast<uint16_t>(low | (ReadByte(job, r) << 8));
}

void ReadPalette(Job& job, GifReader& r, int entries) {
  for (int i = 0; i < entries * 3; ++i) r.image.palette[static_cast<size_t>(i)] = ReadByte(job, r);
}

// Skips a chain of data sub-blocks up to its zero length byte, polling the keys between
// sub-blocks. At the end of the file the zeros end the chain.
void SkipSubBlocks(Job& job, GifReader& r) {
  while (job.jobStatus == status::kOk) {
    uint8_t length = ReadByte(job, r);
    if (length == 0) return;
    PollKeys(job);
    SkipBytes(job, r, length);
  }
}

// Starts a row with the pixels the last string left beyond the previous row's width and
// returns how many that is. A string may cover the whole row, and more rows after it, in
// a narrow picture; once the carried pixels leave room for a code, the table entry held
// back when the previous row was completed is added, and the code may widen.
inline int CarryOver(GifReader& r, int width) {
  const int carried = r.fill - width;
  if (carried > 0) std::memmove(r.row.data(), r.row.data() + width, static_cast<size_t>(carried));
  if (carried < width && r.entryHeld) {
    if (r.nextCode < kLzwTableSize) {
      r.prefix[static_cast<size_t>(r.nextCode)] = static_cast<uint16_t>(r.previousCode);
      r.suffix[static_cast<size_t>(r.nextCode)] = r.firstChar;
      ++r.nextCode;
    }
    r.previousCode = r.heldCode;
    if (r.nextCode >= r.sizeLimit && r.codeSize < kMaxCodeSize) {
      ++r.codeSize;
      r.sizeLimit <<= 1;
    }
    r.entryHeld = false;
  }
  return carried;
}

void StartDecoder(GifReader& r) {
  r.prefix.fill(0);
  r.suffix.fill(0);
  r.subBlockCount = 0;  // the next byte is the first sub-block's length
  r.bitBuffer = 0;
  r.bitCount = 0;
  r.clearCode = 1 << r.minimumCodeSize;
  r.endCode = r.clearCode + 1;
  r.firstFreeCode = r.clearCode + 2;
  r.nextCode = r.firstFreeCode;
  r.codeSize = r.minimumCodeSize + 1;
  r.sizeLimit = 1 << r.codeSize;
  r.previousCode = kNoCode;
  r.entryHeld = false;
  r.fill = 0;
  r.decoderStarted = true;
}

// Shade test pattern: a grey ramp, then ramps through red, green, blue, cyan, magenta
// and yellow, each from black to the full colour and on to white.
void NextShadeRow(Job& job, GifReader& r) {
  ImageDescription& im = r.image;
  if (im.rowsRead < 0 || im.rowsRead >= kShadeRows) {
    im.rowsRead = -1;
    return;
  }
  static constexpr uint8_t kChannelMasks[kShadeRows] = {7, 1, 2, 4, 6, 5, 3};
  const int mask = kChannelMasks[im.rowsRead];
  const int n = im.imageWidth;
  const double m = std::max(n - 1, 1);
  for (int c = 0; c < n; ++c) {
    uint8_t on;
    uint8_t off;
    if (im.rowsRead == 0) {
      on = off = static_cast<uint8_t>(std::lround(c * 255 / m));
    } else if (c <= (n - 1) / 2) {
      on = static_cast<uint8_t>(std::lround(c * 510 / m));
      off = 0;
    } else {
      on = 255;
      off = static_cast<uint8_t>(std::lround(255 - (m - c) * 510 / m));
    }
    for (int channel = 0; channel < 3; ++channel) {
      r.row[static_cast<size_t>(3 * c + channel)] = (mask >> channel) & 1 ? on : off;
    }
  }
  ++im.rowsRead;
  if (job.settings.mirror) MirrorRow(r.row, n, RowFormat::kRgb);
}

}  // namespace

uint8_t ReadByte(Job& job, GifReader& r) {
  // Each pass consumes one byte, so a chain of lengths ends with the file at the latest.
  for (;;) {
    if (r.readPosition >= r.validCount) Refill(job, r);
    const uint8_t byte = r.input[static_cast<size_t>(r.readPosition++)];
    if (r.subBlockCount < 0 || r.endOfFile) return byte;
    if (r.subBlockCount == 0) {
      r.subBlockCount = byte;  // a length; a zero length is passed over the same way
      continue;
    }
    --r.subBlockCount;
    return byte;
  }
}

void OpenGif(Job& job, GifReader& r, PictureFiles& files) {
  const JobSettings& s = job.settings;
  ImageDescription& im = r.image;
  r.file.reset();
  im = ImageDescription{};
  r.decoderStarted = false;
  r.entryHeld = false;
  r.shadePattern = s.shadeLevels != 0;

  if (r.shadePattern) {
    // Three bytes a pixel must fit the row buffer.
    const int levels = std::clamp<int>(s.shadeLevels, 2, kRowBufferSize / 3);
    im.imageWidth = static_cast<uint16_t>(levels);
    im.imageHeight = kShadeRows;
    im.pixelAspect = 9.3333 / levels;  // a 4:3 pattern whatever the level count
    im.rowFormat = RowFormat::kRgb;
    return;
  }

  if (!IsPhantomDrive(s.inputName)) r.file = files.OpenRead(s.inputName);
  if (!r.file) {
    WriteConsole(job, "\r\nInput file error\r\n");
    job.jobStatus = status::kOptionError;
    return;
  }
  if (s.verbose && !job.graphicsActive) {
    WriteConsole(job, "\r\nReading " + ShownName(job.platform.files, s.inputName) + "\r\n");
  }

  r.readPosition = 0;
  r.validCount = 0;
  r.endOfFile = false;
  r.fileBytes = 0;
  r.atBlockBoundary = false;
  r.dataCut = false;
  r.dataEnd = 0;
  r.rowsAtCut = -1;
  r.subBlockCount = -1;
  r.bitBuffer = 0;
  r.bitCount = 0;

  uint8_t signature[6];
  for (uint8_t& byte : signature) byte = ReadByte(job, r);
  if (job.jobStatus != status::kOk) return;
  if (signature[0] != 'G' || signature[1] != 'I' || signature[2] != 'F') {
    WriteConsole(job, "File is not a GIF file\r\n");
    job.jobStatus = status::kInputError;
    r.file.reset();
    return;
  }

  // Logical screen: its size and background are not used.
  SkipBytes(job, r, 4);
  const uint8_t packed = ReadByte(job, r);
  ReadByte(job, r);
  const uint8_t aspect = ReadByte(job, r);
  im.pixelAspect = aspect != 0 ? (aspect + 15) / 64.0 : 0;
  im.imageBits = (packed & 7) + 1;
  im.colourCount = 1 << im.imageBits;
  if (packed & 0x80) ReadPalette(job, r, im.colourCount);

  int images = 0;
  while (job.jobStatus == status::kOk && !r.dataCut) {
    r.atBlockBoundary = true;
    const uint8_t kind = ReadByte(job, r);
    r.atBlockBoundary = false;
    if (kind == ',') {
      ++images;
      const bool wanted = images == s.pageNumber;
      SkipBytes(job, r, 4);  // left and top
      im.imageWidth = ReadWord(job, r);
      im.imageHeight = ReadWord(job, r);
      const uint8_t imagePacked = ReadByte(job, r);
      im.interlaced = (imagePacked & 0x40) != 0;
      if (imagePacked & 0x80) {
        const int bits = (imagePacked & 7) + 1;
        if (wanted) {
          im.imageBits = bits;
          im.colourCount = 1 << bits;
          im.palette.fill(0);
          ReadPalette(job, r, im.colourCount);
        } else {
          SkipBytes(job, r, 3 << bits);
        }
      }
      if (wanted) {
        // 4096-entry tables hold codes of at most 12 bits: refuse a larger start before
        // any row is decoded.
        r.minimumCodeSize = ReadByte(job, r);
        if (job.jobStatus == status::kOk && r.minimumCodeSize > kMaxMinimumCodeSize) {
          WriteConsole(job,
                       "Unsupported GIF code size " + std::to_string(r.minimumCodeSize) + "\r\n");
          job.jobStatus = status::kInputError;
          r.file.reset();
        }
        return;
      }
      ReadByte(job, r);  // the image's code size
      SkipSubBlocks(job, r);
    } else if (kind == '!') {
      ReadByte(job, r);  // the extension's label; every extension is skipped
      SkipSubBlocks(job, r);
    } else {
      break;
    }
  }
  if (job.jobStatus == status::kOk && r.dataCut) {
    // Cut inside a block before the wanted image: there is nothing to print.
    ReportCutPicture(job, r);
  } else if (job.jobStatus == status::kOk) {
    WriteConsole(job, "GIF file has " + std::to_string(images) + " page(s)\r\n");
    job.jobStatus = status::kInputError;
  }
  r.file.reset();
}

void NextRow(Job& job, GifReader& r) {
  ImageDescription& im = r.image;
  if (r.shadePattern) {
    NextShadeRow(job, r);
    return;
  }
  // A closed file, a finished image, or a row wider than the buffer: no more rows.
  if (!r.file || im.rowsRead < 0 || im.rowsRead >= im.imageHeight ||
      im.imageWidth > kMaxRowPixels) {
    r.file.reset();
    im.rowsRead = -1;
    return;
  }

  const int width = im.imageWidth;
  uint8_t* const row = r.row.data();
  uint16_t* const prefix = r.prefix.data();
  uint8_t* const suffix = r.suffix.data();

  int fill = 0;
  if (!r.decoderStarted) {
    StartDecoder(r);
  } else {
    fill = CarryOver(r, width);
  }

  // The decoder's state lives in locals for the loop and is stored back once.
  const int clearCode = r.clearCode;
  const int endCode = r.endCode;
  int nextCode = r.nextCode;
  int codeSize = r.codeSize;
  int sizeLimit = r.sizeLimit;
  int previous = r.previousCode;
  uint8_t firstChar = r.firstChar;
  uint32_t bits = r.bitBuffer;
  int bitCount = r.bitCount;
  int position = r.readPosition;
  int valid = r.validCount;
  int subBlock = r.subBlockCount;
  const uint8_t* const input = r.input.data();
  uint8_t* const stringEnd = row + kRowBufferSize;
  bool ended = false;

  // Every code adds at least one pixel or ends the data, so the loop ends within `width`
  // codes of a row.
  while (fill < width) {
    while (bitCount < codeSize) {
      uint32_t byte;
      if (subBlock > 0 && position < valid) {
        --subBlock;
        byte = input[position++];
      } else {
        r.readPosition = position;
        r.subBlockCount = static_cast<int16_t>(subBlock);
        byte = ReadByte(job, r);
        position = r.readPosition;
        valid = r.validCount;
        subBlock = r.subBlockCount;
      }
      bits |= byte << bitCount;
      bitCount += 8;
    }
    int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;

    if (code == endCode) {
      ended = true;
      break;
    }
    if (code == clearCode) {
      codeSize = r.minimumCodeSize + 1;
      sizeLimit = 1 << codeSize;
      nextCode = r.firstFreeCode;
      previous = kNoCode;
      continue;
    }
    if (previous == kNoCode) {
      // The first code after a clear code stands for itself; a table code here is damage
      // and is read as the pixel of its low bits, so that no entry ever points forward.
      if (code >= clearCode) code &= clearCode - 1;
      firstChar = static_cast<uint8_t>(code);
      row[fill++] = firstChar;
      previous = code;
      continue;
    }

    int incoming = code;
    uint8_t* p = stringEnd;
    if (code >= nextCode) {
      // Not in the table yet: the previous string plus its own first character. A code
      // beyond the next one is damage and is read as the next one.
      *--p = firstChar;
      code = previous;
      incoming = nextCode;
    }
    // Every entry's prefix is a smaller code (the previous code is always below the next
    // free one), so the walk ends within 4096 - clearCode steps and the string, with its
    // first and last character, starts at offset 5119 or above: it never touches the
    // row being filled below it.
    while (code >= clearCode) {
      *--p = suffix[code];
      code = prefix[code];
    }
    *--p = static_cast<uint8_t>(code);
    firstChar = *p;
    const int length = static_cast<int>(stringEnd - p);
    if (length <= 8) {
      for (int i = 0; i < length; ++i) row[fill + i] = p[i];
    } else {
      std::memmove(row + fill, p, static_cast<size_t>(length));
    }
    fill += length;

    if (fill >= width) {
      // The row is complete: the new table entry waits for the next row.
      r.heldCode = incoming;
      r.entryHeld = true;
      break;
    }
    if (nextCode < kLzwTableSize) {  // a full table adds nothing until a clear code
      prefix[nextCode] = static_cast<uint16_t>(previous);
      suffix[nextCode] = firstChar;
      ++nextCode;
    }
    previous = incoming;
    if (nextCode >= sizeLimit && codeSize < kMaxCodeSize) {
      ++codeSize;
      sizeLimit <<= 1;
    }
  }

  r.nextCode = nextCode;
  r.codeSize = codeSize;
  r.sizeLimit = sizeLimit;
  r.previousCode = previous;
  r.firstChar = firstChar;
  r.bitBuffer = bits;
  r.bitCount = bitCount;
  r.readPosition = position;
  r.validCount = valid;
  r.subBlockCount = static_cast<int16_t>(subBlock);

  if (ended) {
    // The end code: a partly filled row is completed with index 0 and delivered; the
    // file is done either way.
    r.file.reset();
    if (fill == 0) {
      im.rowsRead = -1;
      return;
    }
    FillRowEnd(r.row, fill, width);
    fill = width;
  }
  r.fill = fill;
  ++im.rowsRead;
  if (im.rowsRead >= im.imageHeight) r.file.reset();
  if (job.settings.mirror) MirrorRow(r.row, width, RowFormat::kByte);
}

void ReportCutPicture(Job& job, const GifReader& r) {
  if (!r.dataCut || job.jobStatus != status::kOk) return;
  std::string text = "\r\nInput error: " + ShownName(job.platform.files, job.settings.inputName) +
                     " ends after " + std::to_string(r.dataEnd) + " bytes";
  if (r.rowsAtCut >= 0) {
    text += ", in row " + std::to_string(r.rowsAtCut + 1) + " of " +
            std::to_string(r.image.imageHeight);
  } else {
    text += ", before its image data";
  }
  WriteConsole(job, text + "\r\n");
  job.jobStatus = status::kInputError;
}

void MirrorRow(std::span<uint8_t> row, int width, RowFormat format) {
  size_t n = static_cast<size_t>(std::max(width, 0));
  switch (format) {
    case RowFormat::kByte:
      n = std::min(n, row.size());
      std::reverse(row.begin(), row.begin() + static_cast<long>(n));
      return;
    case RowFormat::kRgb:
      n = std::min(n, row.size() / 3);
      for (size_t i = 0, j = n - 1; n != 0 && i < j; ++i, --j) {
        std::swap_ranges(row.begin() + static_cast<long>(3 * i),
                         row.begin() + static_cast<long>(3 * i + 3),
                         row.begin() + static_cast<long>(3 * j));
      }
      return;
    case RowFormat::kNibble:
    case RowFormat::kBit: {
      const int bitsPerPixel = format == RowFormat::kNibble ? 4 : 1;
      const int perByte = 8 / bitsPerPixel;
      const unsigned mask = (1u << bitsPerPixel) - 1;
      n = std::min(n, row.size() * static_cast<size_t>(perByte));
      // Pixel i sits in byte i / perByte, leftmost pixel in the highest bits.
      auto shift = [&](size_t i) {
        return static_cast<int>((perByte - 1 - static_cast<int>(i % perByte)) * bitsPerPixel);
      };
      auto get = [&](size_t i) { return (row[i / perByte] >> shift(i)) & mask; };
      auto put = [&](size_t i, unsigned v) {
        uint8_t& byte = row[i / perByte];
        byte = static_cast<uint8_t>((byte & ~(mask << shift(i))) | (v << shift(i)));
      };
      for (size_t i = 0, j = n - 1; n != 0 && i < j; ++i, --j) {
        unsigned a = get(i);
        put(i, get(j));
        put(j, a);
      }
      return;
    }
  }
}

}  // namespace quillet
