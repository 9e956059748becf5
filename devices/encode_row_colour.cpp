// Star SJ-144: per pass and per inked plane, a raster block of the band's rows in packed
// bits; with two passes each pass prints every other group of four rows and sends the
// others as blank rows. Canon BJ native: per dot row, one packed-bits row command per
// inked plane (last plane first), then a one-row feed. Tektronix ColorQuick: rows are
// sent uncoded, four to a paper-feed unit; the colour code names both the ink and the
// row within the unit.
#include "devices/encode_row_colour.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "devices/output_channel.h"
#include "devices/row_compression.h"
#include "job/job_settings.h"

namespace quillet {
namespace {

using namespace std::literals;

constexpr int kStarMaxFeed = 255;         // ESC FS "J" takes one byte
constexpr int kTektronixRowsPerUnit = 4;  // a feed unit is 1/54 inch at 216 dpi

bool IsStar(const JobSettings& s) {
  return s.deviceLetter == ':';
}
bool IsCanon(const JobSettings& s) {
  return s.deviceLetter == '&';
}

// Star planes in printing order, and the colour code of each plane (1..4).
std::span<const int> StarPlaneOrder(int planeCount) {
  static constexpr std::array<int, 4> kFour = {ink::kMagenta, ink::kCyan, ink::kBlack,
                                               ink::kYellow};
  static constexpr std::array<int, 3> kThree = {ink::kMagenta, ink::kCyan, ink::kYellow};
  static constexpr std::array<int, 1> kOne = {ink::kGrey};
  if (planeCount == 4) return kFour;
  if (planeCount == 3) return kThree;
  return kOne;
}
constexpr std::array<uint8_t, 4> kStarColour = {3, 4, 2, 1};  // magenta, cyan, yellow, black
constexpr std::array<char, 4> kCanonColour = {'M', 'C', 'Y', 'K'};
constexpr std::array<char, 4> kTektronixColour = {'4', '<', '8', '0'};  // first of each group

// Bytes of a plane's row: up to its last inked byte; 0 for a blank plane.
int PlaneBytes(const BandEdges& edges, int plane) {
  const int end = edges.planeEnd[static_cast<size_t>(plane - 1)];
  return end < 0 ? 0 : end / 8 + 1;
}

}  // namespace

void BuildMarginPrefix(int bytes, int method, std::vector<uint8_t>& prefix) {
  prefix.clear();
  const int longest = method == 4 ? 127 : 120;
  const int rest = std::max(0, bytes) % longest;
  if (rest > 0) {
    // Method 4: (count, byte); packed bits: (1 - count, byte).
    prefix.push_back(static_cast<uint8_t>(method == 4 ? rest : 1 - rest));
    prefix.push_back(0x00);
  }
  for (int i = 0; i < std::max(0, bytes) / longest; ++i) {
    prefix.push_back(static_cast<uint8_t>(method == 4 ? longest : 1 - longest));
    prefix.push_back(0x00);
  }
}

RowColourEncoder::RowColourEncoder(int outputWidth)
    : packed_(MaxCompressedSize(static_cast<size_t>(std::max(0, outputWidth) / 8 + 1))) {}

size_t RowColourEncoder::Pack(const uint8_t* row, int count) {
  return CompressRow(std::span<const uint8_t>(row, static_cast<size_t>(count)), 2, packed_);
}

void RowColourEncoder::MoveVertically(const JobSettings& s, int feedUnits, OutputChannel& channel) {
  if (feedUnits <= 0) return;
  if (IsStar(s)) {
    for (int left = feedUnits; left > 0; left -= kStarMaxFeed) {
      channel.SendString("\x1B\x1CJ"sv);  // feed n units
      channel.SendByte(static_cast<uint8_t>(std::min(left, kStarMaxFeed)));
    }
  } else if (IsCanon(s)) {
    channel.SendString("\x1B(e\x02\x00"sv);  // feed: 2 bytes follow, the units
    channel.SendWordBigEndian(static_cast<uint16_t>(feedUnits));
  } else {
    for (int i = 0; i < feedUnits; ++i)
      channel.SendString(
          "\x1B"
          "A"sv);  // feed one unit
  }
}

void RowColourEncoder::EncodeBand(const JobSettings& s, const RasterPage& page, Band& band,
                                  const BandEdges& edges, OutputChannel& channel) {
  if (IsStar(s)) {
    BuildMarginPrefix(page.leftMarginDots / 8, 2, prefix_);
    EncodeStar(s, band, edges, channel);
  } else if (IsCanon(s)) {
    BuildMarginPrefix(page.leftMarginDots / 8, 2, prefix_);
    EncodeCanon(s, band, edges, channel);
  } else {
    EncodeTektronix(s, page, band, edges, channel);
  }
}

void RowColourEncoder::EncodeStar(const JobSettings& s, Band& band, const BandEdges& edges,
                                  OutputChannel& channel) {
  const int passes = s.resolutionVariant == '+' ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int plane : StarPlaneOrder(s.planeCount)) {
      const int bytes = PlaneBytes(edges, plane);
      if (bytes == 0) continue;
      if (s.colourComponents == 3) {
        channel.SendString("\x1B\x1Cr"sv);  // select ink
        channel.SendByte(kStarColour[static_cast<size_t>(plane - 1)]);
      }
      channel.SendString("\x1B*r0A"sv);  // start raster at the left edge
      for (int row = 0; row < s.bandHeight; ++row) {
        if (passes == 2 && (row / 4) % 2 != pass) {
          // The other pass prints this group of four rows.
          channel.SendString("\x1B*b2W\x89\x00"sv);  // a blank row: 120 zero bytes
          continue;
        }
        const size_t length = Pack(band.ByteRow(plane, row), bytes);
        channel.SendString("\x1B*b"sv);
        channel.SendDecimal(static_cast<int16_t>(prefix_.size() + length));
        channel.SendByte('W');  // transfer raster row
        channel.SendBytes(prefix_, prefix_.size(), 1);
        channel.SendBytes(packed_, length, 1);
      }
      channel.SendString("\x1B*rB"sv);  // end raster
    }
  }
  MoveVertically(s, s.bandHeight * (s.feedUnitsPerInch / static_cast<int>(s.verticalDpi)), channel);
}

void RowColourEncoder::EncodeCanon(const JobSettings& s, Band& band, const BandEdges& edges,
                                   OutputChannel& channel) {
  const int unitsPerRow = s.feedUnitsPerInch / static_cast<int>(s.verticalDpi);
  if (edges.blank) {
    MoveVertically(s, s.bandHeight * unitsPerRow, channel);
    return;
  }
  for (int row = 0; row < s.bandHeight; ++row) {
    for (int plane = s.planeCount; plane >= 1; --plane) {
      const int bytes = PlaneBytes(edges, plane);
      if (bytes == 0) continue;
      const size_t length = Pack(band.ByteRow(plane, row), bytes);
      channel.SendString("\x1B(A"sv);  // print a row: length, ink, data
      channel.SendWordLittleEndian(static_cast<uint16_t>(prefix_.size() + length + 1));
      channel.SendByte(static_cast<uint8_t>(
          s.colourComponents == 1 ? 'K' : kCanonColour[static_cast<size_t>(plane - 1)]));
      channel.SendBytes(prefix_, prefix_.size(), 1);
      channel.SendBytes(packed_, length, 1);
      channel.SendByte('\r');  // back to the left edge
    }
    MoveVertically(s, unitsPerRow, channel);
  }
}

void RowColourEncoder::EncodeTektronix(const JobSettings& s, const RasterPage& page, Band& band,
                                       const BandEdges& edges, OutputChannel& channel) {
  if (edges.blank) {
    MoveVertically(s, s.bandHeight / kTektronixRowsPerUnit, channel);
    return;
  }
  const int marginBytes = page.leftMarginDots / 8;
  for (int row = 0; row < s.bandHeight; ++row) {
    for (int plane = s.planeCount; plane >= 1; --plane) {
      const int bytes = PlaneBytes(edges, plane);
      if (bytes == 0) continue;
      // The ink's group of four codes, the row's place within its unit.
      const char first = s.colourComponents == 1 ? '0' : kTektronixColour[plane - 1];
      const int count = marginBytes + bytes;
      const char header[6] = {'\x1B',
                              'I',
                              static_cast<char>(first + row % kTektronixRowsPerUnit),
                              static_cast<char>('0' + count / 100 % 10),
                              static_cast<char>('0' + count / 10 % 10),
                              static_cast<char>('0' + count % 10)};
      channel.SendString(std::string_view(header, sizeof header));  // row: ink, byte count
      channel.SendFill(static_cast<size_t>(marginBytes));
      channel.SendBytes(
          std::span<const uint8_t>(band.ByteRow(plane, row), static_cast<size_t>(bytes)),
          static_cast<size_t>(bytes), 1);
    }
    if ((row + 1) % kTektronixRowsPerUnit == 0) MoveVertically(s, 1, channel);
  }
}

}  // namespace quillet
