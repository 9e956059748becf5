// The Primera takes one dot row per line command: the line code, 0, the row as runs
// (method 4) behind the left margin's zero runs, and a closing 0. The Primera PR prints
// 16 heat levels: every dot row goes as four lines, line code k carrying bit k of every
// dot's heat. A colour page is printed in passes, one per ribbon panel (yellow, magenta,
// cyan, and black with four planes), each starting at the page's top.
#include "devices/encode_primera.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "devices/encode_row_colour.h"
#include "devices/output_channel.h"
#include "devices/row_compression.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "job/job_status.h"
#include "job/text_utils.h"

namespace quillet {
namespace {

using namespace std::literals;

constexpr uint8_t kStartPanel = 0x86;
constexpr int kMaxMoveRows = 240;

// Ink planes of the ribbon panels, pass 1 first, when the band holds four planes.
constexpr std::array<int, 4> kPanelPlanes = {ink::kYellow, ink::kMagenta, ink::kCyan, ink::kBlack};

constexpr std::string_view kRomCodeMessage = "Copying Primera PR ROM code";
// Shown after the message: the ROM code is the printer maker's work.
constexpr std::string_view kRomCodeNotice = " - (C) Fargo Electronics, Inc.";
constexpr std::string_view kRomCodeFile = "quillet.fpr";

}  // namespace

PrimeraEncoder::PrimeraEncoder(int outputWidth)
    : rowBytes_(std::max(0, outputWidth) / 8 + 1),
      row_(static_cast<size_t>(rowBytes_)),
      packed_(MaxCompressedSize(static_cast<size_t>(rowBytes_))) {}

void PrimeraEncoder::MoveVertically(const JobSettings& s, int rows, OutputChannel& channel) {
  while (rows > 0) {
    const int piece = std::min(rows, kMaxMoveRows);
    for (char code : s.lineHeader) {
      channel.SendByte(static_cast<uint8_t>(code));  // line code
      channel.SendByte(0x00);
      channel.SendByte(static_cast<uint8_t>(piece - 1));  // rows to advance, less one
    }
    channel.SendByte(0x00);
    rows -= piece;
  }
}

void PrimeraEncoder::CopyRomCode(Job& job, OutputChannel& channel) {
  std::string message(kRomCodeMessage);
  message += kRomCodeNotice;
  WriteLine(job, message);
  std::string name =
      job.platform.program != nullptr ? ProgramDirectory(*job.platform.program) : std::string();
  name += kRomCodeFile;
  channel.CopyFile(name, 3);  // the file's first two bytes are not sent
}

void PrimeraEncoder::SendLine(uint8_t code, const uint8_t* row, OutputChannel& channel) {
  channel.SendByte(code);  // line code
  channel.SendByte(0x00);
  channel.SendBytes(prefix_, prefix_.size(), 1);  // the left margin
  const size_t length =
      CompressRow(std::span<const uint8_t>(row, static_cast<size_t>(rowBytes_)), 4, packed_);
  channel.SendBytes(packed_, length, 1);
  channel.SendByte(0x00);  // end of line
}

void PrimeraEncoder::EncodeBand(const JobSettings& s, const RasterPage& page, Band& band, int pass,
                                OutputChannel& channel) {
  if (pass != lastPass_) {
    // A new ribbon panel: back to the page's top, then down to the picture.
    lastPass_ = pass;
    channel.SendByte(kStartPanel);
    channel.SendByte(static_cast<uint8_t>(s.passCount == 1 ? '3' : '0' + pass - 1));
    BuildMarginPrefix(page.leftMarginDots / 8, 4, prefix_);
    MoveVertically(s, page.topMarginSkip, channel);
  }

  const int plane =
      s.planeCount == 4 ? kPanelPlanes[static_cast<size_t>(std::clamp(pass, 1, 4) - 1)] : 1;
  const int width = page.outputWidth;
  for (int r = 0; r < s.bandHeight; ++r) {
    const uint8_t* dots = band.ByteRow(plane, r);
    if (!s.primeraPr) {
      // 1-bit dots, and one byte beyond the picture's width.
      std::copy_n(dots, rowBytes_ - 1, row_.begin());
      row_[static_cast<size_t>(rowBytes_ - 1)] = 0;
      for (char code : s.lineHeader) SendLine(static_cast<uint8_t>(code), row_.data(), channel);
      continue;
    }
    // One heat value per dot: line k carries bit k of each, 8 dots a byte.
    for (size_t k = 0; k < s.lineHeader.size(); ++k) {
      std::fill(row_.begin(), row_.end(), 0);
      for (int x = 0; x < width; ++x) {
        const auto bit = static_cast<uint8_t>(((dots[x] >> k) & 1u) << (7 - x % 8));
        row_[static_cast<size_t>(x / 8)] |= bit;
      }
      SendLine(static_cast<uint8_t>(s.lineHeader[k]), row_.data(), channel);
    }
  }
}

}  // namespace quillet
