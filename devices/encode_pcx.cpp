// PCX files. The page start has already written the header's first 8 bytes (maker 10,
// version 2, run-length coding, 1 bit per pixel per plane, Xmin 0, Ymin 0); the first
// band adds the rest of the 128 bytes. Colour files have four planes, yellow, magenta,
// cyan and black ink inverted, which are the blue, green, red and intensity bits of the
// 16-colour palette: no ink is index 15 (white), all three inks index 0 (black).
#include "devices/encode_pcx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "devices/output_channel.h"
#include "devices/row_compression.h"
#include "job/job_settings.h"

namespace quillet {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kHeaderStartSize = 8;    // sent by the page start
constexpr size_t kPaletteSize = 48;       // 16 colours of 3 bytes
constexpr int kPaletteWithReserved = 49;  // and the reserved 0 byte after it

// Planes of a colour file, in file order.
constexpr std::array<int, 4> kColourPlanes = {ink::kYellow, ink::kMagenta, ink::kCyan, ink::kBlack};

}  // namespace

PcxWriter::PcxWriter(int outputWidth, int outputHeight)
    : width_(std::max(0, outputWidth) / 16 * 16),
      height_(std::max(0, outputHeight)),
      packed_(MaxCompressedSize(static_cast<size_t>(width_ / 8))) {}

void PcxWriter::StartPage() {
  firstBand_ = true;
  rowsSent_ = 0;
}

void PcxWriter::SendHeader(const JobSettings& s, OutputChannel& channel) {
  channel.SendWordLittleEndian(static_cast<uint16_t>(width_ - 1));   // Xmax
  channel.SendWordLittleEndian(static_cast<uint16_t>(height_ - 1));  // Ymax
  channel.SendWordLittleEndian(static_cast<uint16_t>(std::lround(s.horizontalDpi)));
  channel.SendWordLittleEndian(static_cast<uint16_t>(std::lround(s.verticalDpi)));

  // The device's palette string: 16 colours and the reserved byte. A one-plane file
  // makes colour 1 white, so that 0 is black and 1 white.
  std::array<uint8_t, kPaletteWithReserved> palette{};
  std::copy_n(s.lineHeader.begin(), std::min<size_t>(s.lineHeader.size(), palette.size()),
              palette.begin());
  if (s.planeCount == 1) std::fill_n(palette.begin() + 3, 3, 0xFE);
  channel.SendBytes(palette, palette.size(), 1);

  channel.SendByte(static_cast<uint8_t>(s.planeCount == 1 ? 1 : 4));  // planes
  channel.SendWordLittleEndian(static_cast<uint16_t>(width_ / 8));    // bytes per line
  channel.SendWordLittleEndian(1);                                    // palette information
  constexpr size_t kWritten = kHeaderStartSize + 8 + kPaletteWithReserved + 1 + 2 + 2;
  static_assert(kWritten == 70 && kPaletteSize + 1 == kPaletteWithReserved);
  channel.SendFill(kHeaderSize - kWritten);
}

void PcxWriter::EncodeBand(const JobSettings& s, Band& band, OutputChannel& channel) {
  if (firstBand_) SendHeader(s, channel);
  firstBand_ = false;

  const int planes = s.planeCount == 1 ? 1 : 4;
  const int bytes = width_ / 8;
  const int rows = std::min<int>(s.bandHeight, height_ - rowsSent_);
  for (int row = 0; row < rows; ++row) {
    for (int k = 0; k < planes; ++k) {
      uint8_t* dots =
          band.ByteRow(planes == 1 ? ink::kGrey : kColourPlanes[static_cast<size_t>(k)], row);
      for (int i = 0; i < bytes; ++i) dots[i] = static_cast<uint8_t>(~dots[i]);  // lit pixels
      const size_t length =
          CompressRow(std::span<const uint8_t>(dots, static_cast<size_t>(bytes)), 3, packed_);
      channel.SendBytes(packed_, length, 1);
    }
  }
  rowsSent_ += std::max(0, rows);
}

}  // namespace quillet
