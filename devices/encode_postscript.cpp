// PostScript. The stream opens with "%!PS-Adobe-3.0". The first band of a page defines
// "IM", a procedure that translates and scales a unit square to the picture's place and
// draws `outputWidth` x `outputHeight` samples into it, each call of its data procedure
// reading one more string from the file; then the user's prefix codes (calls of XC or XP),
// then the call "IM" itself, after which the rows follow. No line breaks are put into the
// data. The place is found by the printer when the procedure runs: the margins are
// measured right and down from the top-left corner of the printable area (the bounding
// box of the clip path), as on every other printer.
#include "devices/encode_postscript.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "devices/output_channel.h"
#include "job/job_settings.h"

namespace quillet {
namespace {

using namespace std::literals;

// Bit i of a byte moved to bit 3i, so that three bytes interleave bit by bit.
constexpr std::array<uint32_t, 256> kSpreadBits = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t spread = 0;
    for (int i = 0; i < 8; ++i) spread |= ((b >> i) & 1u) << (3 * i);
    table[b] = spread;
  }
  return table;
}();

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Every byte's two hexadecimal digits, high digit first, as they lie in memory.
constexpr std::array<std::array<uint8_t, 2>, 256> kHexPairs = [] {
  std::array<std::array<uint8_t, 2>, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = {static_cast<uint8_t>(kHexDigits[b >> 4]), static_cast<uint8_t>(kHexDigits[b & 15])};
  }
  return table;
}();

}  // namespace

PostScriptEncoder::PostScriptEncoder(int outputWidth, int outputHeight)
    : outputWidth_(std::max(0, outputWidth)),
      outputHeight_(std::max(0, outputHeight)),
      row_(static_cast<size_t>(3 * outputWidth_ + 3)),
      hex_(2 * row_.size()) {}

void PostScriptEncoder::StartPage() {
  firstBand_ = true;
  rowsSent_ = 0;
}

void PostScriptEncoder::StartPage(OutputChannel& channel) {
  StartPage();
  if (headerSent_) return;
  headerSent_ = true;
  if (channel.kind() != destination::kAppendedFile) channel.SendString("%!PS-Adobe-3.0\r\n"sv);
}

void PostScriptEncoder::SendProcedure(const JobSettings& s, OutputChannel& channel) {
  const bool raw = s.modelVariant == '!';
  // Decimal text of any size: pages are not limited to 16-bit numbers here.
  auto decimal = [&channel](long value) { channel.SendString(std::to_string(value)); };
  const long width = outputWidth_;
  const long height = outputHeight_;
  // The origin goes to the printable area's top-left corner: of the clip path's bounding
  // box (llx lly urx ury) llx and ury are kept. clippath leaves its path as the current
  // one; newpath drops it.
  channel.SendString("/IM { gsave clippath pathbbox newpath exch pop exch pop translate "sv);
  decimal(std::lround(s.leftMargin * 72));
  channel.SendByte(' ');
  channel.SendReal(static_cast<double>(std::lround(s.topMargin * 72)));
  channel.SendString(" neg translate "sv);  // right and down by the margins, in points
  channel.SendReal(s.pictureWidth * 72);
  channel.SendByte(' ');
  channel.SendReal(s.pictureHeight * 72);
  // The unit square becomes the picture's size, hanging down from its top-left corner.
  channel.SendString(" scale 0 -1 translate "sv);
  decimal(width);
  channel.SendByte(' ');
  decimal(height);
  channel.SendString(s.nativeSize ? " 8 [ "sv : " 1 [ "sv);  // bits per sample
  decimal(width);
  channel.SendString(" 0 0 "sv);
  decimal(-height);
  channel.SendString(" 0 "sv);
  decimal(height);
  channel.SendString(" ] { currentfile "sv);  // image matrix: rows from the top
  decimal(s.nativeSize ? width : width / 8);
  channel.SendString(" string read"sv);
  if (!raw) channel.SendString("hex"sv);
  channel.SendString("string pop } "sv);  // the data procedure: one string per call
  if (s.colourComponents == 3) channel.SendString("false 3 color"sv);
  channel.SendString("image grestore } def\r\n"sv);
  channel.SendString(s.prefixCodes);  // the user's own PostScript: XC, XP calls
  channel.SendString("\r\nIM "sv);
}

void PostScriptEncoder::SendRow(const uint8_t* bytes, int count, bool raw, OutputChannel& channel) {
  if (raw) {
    channel.SendBytes(std::span<const uint8_t>(bytes, static_cast<size_t>(count)),
                      static_cast<size_t>(count), 1);
    return;
  }
  uint8_t* out = hex_.data();
  for (int i = 0; i < count; ++i) std::memcpy(out + 2 * i, kHexPairs[bytes[i]].data(), 2);
  channel.SendBytes(hex_, static_cast<size_t>(2 * count), 1);
}

void PostScriptEncoder::EncodeBand(const JobSettings& s, Band& band, OutputChannel& channel) {
  if (firstBand_) SendProcedure(s, channel);
  firstBand_ = false;

  const bool raw = s.modelVariant == '!';
  const int rows = std::min<int>(s.bandHeight, outputHeight_ - rowsSent_);
  const int bytesPerPlane = outputWidth_ / 8;
  for (int row = 0; row < rows; ++row) {
    if (s.nativeSize) {
      // The pixels go as they are: one level byte per component.
      SendRow(band.ByteRow(ink::kGrey, row), s.colourComponents * outputWidth_, raw, channel);
      continue;
    }
    // A set bit is white in PostScript: the dots are inverted.
    uint8_t* out = row_.data();
    if (s.colourComponents == 3) {
      // Three planes merge into RGB bit triples, cyan (red) in front of each triple.
      const uint8_t* m = band.ByteRow(ink::kMagenta, row);
      const uint8_t* c = band.ByteRow(ink::kCyan, row);
      const uint8_t* y = band.ByteRow(ink::kYellow, row);
      for (int i = 0; i < bytesPerPlane; ++i) {
        const uint32_t bits =
            ~(kSpreadBits[c[i]] << 2 | kSpreadBits[m[i]] << 1 | kSpreadBits[y[i]]);
        *out++ = static_cast<uint8_t>(bits >> 16);
        *out++ = static_cast<uint8_t>(bits >> 8);
        *out++ = static_cast<uint8_t>(bits);
      }
    } else {
      const uint8_t* dots = band.ByteRow(ink::kGrey, row);
      for (int i = 0; i < bytesPerPlane; ++i) *out++ = static_cast<uint8_t>(~dots[i]);
    }
    SendRow(row_.data(), static_cast<int>(out - row_.data()), raw, channel);
  }
  rowsSent_ += std::max(0, rows);
}

}  // namespace quillet
