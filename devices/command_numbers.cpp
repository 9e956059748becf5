// The largest value of every number an encoder sends, against its field. Values are
// bounds over any picture: a segment spans at most the page's width, so a row of a plane
// has at most (width + 7) div 8 bytes and a line at most `outputWidth` columns, and the
// farthest a segment can start is the last column, `outputWidth` - 1 dots into the page.
// Numbers that cannot outgrow their fields with any page (resolutions, plane counts,
// band heights, feeds sent in small pieces) are not listed.
#include "devices/command_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "job/job_settings.h"

namespace quillet {
namespace {

constexpr int64_t kWord = 65535;        // two binary bytes
constexpr int64_t kSignedWord = 32767;  // a signed 16-bit number, binary or decimal text
constexpr int64_t kThreeDigits = 999;   // Tektronix byte count
constexpr int64_t kFourDigits = 9999;   // Toshiba column count
constexpr int64_t kTwelveBits = 4095;   // Toshiba position: three characters of 4 bits
constexpr int64_t kPrefixRun = 120;     // zero bytes per margin run in packed bits

int64_t RowBytes(int64_t dots) {
  return (dots + 7) / 8;
}

// The most bytes a row of `count` bytes becomes. Run-length: every byte alone, two
// bytes each. Packed bits: a single byte followed by a pair of equal bytes takes 4
// bytes for 3, so count + ceil(count / 3).
int64_t WorstPackedBytes(int64_t count, int method) {
  switch (method) {
    case 1:
      return 2 * count;
    case 2:
      return count + (count + 2) / 3;
    default:
      return count;
  }
}

// Bytes of the zero runs that stand for `bytes` bytes of left margin in packed bits.
int64_t MarginPrefixBytes(int64_t bytes) {
  return 2 * (bytes / kPrefixRun) + (bytes % kPrefixRun != 0 ? 2 : 0);
}

bool RasterFits(const JobSettings& s, const PageExtent& page) {
  const int64_t width = page.outputWidth;
  const int64_t n = RowBytes(width);
  const int method = s.rasterCompression;
  if (s.rasterDialect == RasterDialect::kOwnCommands) {
    // CaPSL writes its numbers as decimal text of any length.
    if (s.deviceLetter != '4') return true;
    // PPDS: the raster block's length word covers every row and plane of a segment; the
    // moves are signed words, across in 1/300 inch and down in dots.
    const int64_t rows = int64_t{s.bandHeight} * s.planeCount;
    const int64_t block = 7 + method + rows * WorstPackedBytes(n, method);
    const int64_t across =
        std::llround((width - 1 + page.leftMarginDots) * 300.0 / s.horizontalDpi);
    const int64_t unitsPerDot = std::max(1, s.feedUnitsPerInch / 300);
    return block <= kWord && across <= kSignedWord &&
           page.topMarginSkip / unitsPerDot <= kSignedWord;
  }
  // PCL and RTL numbers are signed 16-bit decimals: the raster width, the bytes of a
  // plane's row, and RTL's top-margin row skip.
  if (s.colourCommandSet != 0 && (width + 7) / 8 * 8 > kSignedWord) return false;
  if (WorstPackedBytes(n, method) > kSignedWord) return false;
  return s.deviceLetter != '0' || page.topMarginSkip <= kSignedWord;
}

bool ColumnFits(const JobSettings& s, const PageExtent& page) {
  const int64_t width = page.outputWidth;
  const int64_t margin = page.leftMarginDots;
  if (s.encoderFamily == EncoderFamily::kNinePin) {
    // Nine-pin: the column count word runs from the paper's edge.
    return margin + width <= kWord;
  }
  if (s.encoderFamily == EncoderFamily::kQuietwriter) {
    // Quietwriter: an even column count from the band start, plus the padding before it.
    return (width + 1) / 2 * 2 + margin <= kWord;
  }
  const char letter = s.deviceLetter;
  const std::string_view tmpl = s.lineHeaderTemplate;
  int64_t dotsPerUnit = tmpl.size() > 3 ? static_cast<uint8_t>(tmpl[2]) : 1;
  const int64_t unitsPerStep = tmpl.size() > 3 ? static_cast<uint8_t>(tmpl[3]) : 1;
  if (letter == 'J') dotsPerUnit = dotsPerUnit * static_cast<int64_t>(s.horizontalDpi) / 360;
  dotsPerUnit = std::max<int64_t>(dotsPerUnit, 1);
  const int64_t position = (width - 1 + margin) / dotsPerUnit * unitsPerStep;
  const int64_t columns = width;

  int64_t bytesPerColumn = 3;
  if (letter == 'G') {
    bytesPerColumn = 8;
  } else if ((letter == '7' || letter == 'B' || letter == 'J') && s.verticalDpi == 360) {
    bytesPerColumn = 6;
  }
  // The IBM form counts the column bytes and the mode byte; the others count columns.
  const bool ibmForm = !s.lineHeader.empty() && s.lineHeader.back() != 0;
  const int64_t count = ibmForm ? columns * bytesPerColumn + 1 : columns;

  switch (letter) {
    case 'O':  // position in three printable characters, count in four digits
      return position <= kTwelveBits && columns <= kFourDigits;
    case 'J':  // positioned with spaces
      return count <= kWord;
    case 'G':  // line width word of 3 bytes a column; the skip word counts one more
      return 3 * (width + margin) <= kWord && position + 1 <= kWord && count <= kWord;
    default:
      return position <= kWord && count <= kWord;
  }
}

bool RowColourFits(const JobSettings& s, const PageExtent& page) {
  const int64_t marginBytes = page.leftMarginDots / 8;
  const int64_t packed =
      MarginPrefixBytes(marginBytes) + WorstPackedBytes(RowBytes(page.outputWidth), 2);
  switch (s.deviceLetter) {
    case ':':  // Star: a signed decimal byte count
      return packed <= kSignedWord;
    case '&':  // Canon native: a length word that counts the colour byte too, a feed word
      return packed + 1 <= kWord && page.topMarginSkip <= kWord;
    default:  // Tektronix: three digits for the margin and row bytes
      return marginBytes + RowBytes(page.outputWidth) <= kThreeDigits;
  }
}

bool PcxFits(const PageExtent& page) {
  // The header's words: Xmax and Ymax, one less than the sizes; the file's width is a
  // multiple of 16 dots.
  const int64_t width = page.outputWidth / 16 * 16;
  return width - 1 <= kWord && int64_t{page.outputHeight} - 1 <= kWord;
}

}  // namespace

bool PageNumbersFit(const JobSettings& s, const PageExtent& page) {
  if (s.isScreen) return true;
  if (s.isPcxFile) return PcxFits(page);
  switch (s.encoderFamily) {
    case EncoderFamily::kNinePin:
    case EncoderFamily::kTwentyFourPin:
    case EncoderFamily::kQuietwriter:
      return ColumnFits(s, page);
    case EncoderFamily::kRaster:
      return RasterFits(s, page);
    case EncoderFamily::kRowColour:
      return RowColourFits(s, page);
    case EncoderFamily::kPostScript:
      // PostScript writes its numbers as decimal text of any length, but a row is read
      // into one string, and a PostScript string holds at most 65535 bytes.
      return (s.nativeSize ? page.outputWidth : page.outputWidth / 8) <= kWord;
    case EncoderFamily::kPrimera:  // runs and feeds go in pieces
    case EncoderFamily::kNone:
      return true;
  }
  return true;
}

}  // namespace quillet
