// The band's row table, built once when the band is laid out.
#include "job/band.h"

#include <algorithm>
#include <utility>

namespace quillet {
namespace {

// Planes counted as the band buffer counts them: 1 to 4.
BandLayout Clamped(BandLayout layout) {
  layout.planeCount = std::clamp(layout.planeCount, 1, ink::kMaxPlanes);
  return layout;
}

}  // namespace

Band::Band(const BandLayout& layout, std::vector<uint8_t*> rows, std::vector<uint8_t> bytes)
    : layout_(Clamped(layout)),
      byteRows_(layout_.ByteRows()),
      rows_(std::move(rows)),
      bytes_(std::move(bytes)) {}

Band::Band(const BandLayout& layout) : layout_(Clamped(layout)), byteRows_(layout_.ByteRows()) {
  const size_t planeBytes = size_t{layout_.rowStride} * static_cast<size_t>(byteRows_);
  bytes_.assign(planeBytes * static_cast<size_t>(layout_.planeCount), 0);
  rows_.resize(static_cast<size_t>(ink::kMaxPlanes * byteRows_));
  for (int p = 0; p < ink::kMaxPlanes; ++p) {
    // Planes above the band's own repeat its last plane, as the band blocks do.
    const size_t plane = static_cast<size_t>(std::min(p, layout_.planeCount - 1));
    for (int r = 0; r < byteRows_; ++r) {
      rows_[static_cast<size_t>(p * byteRows_ + r)] =
          bytes_.data() + plane * planeBytes + size_t{layout_.rowStride} * static_cast<size_t>(r);
    }
  }
}

std::optional<Band> Band::Over(const BandLayout& layout, std::vector<uint8_t*> rowStarts) {
  const BandLayout clamped = Clamped(layout);
  if (rowStarts.size() != static_cast<size_t>(ink::kMaxPlanes * clamped.ByteRows())) {
    return std::nullopt;
  }
  if (std::find(rowStarts.begin(), rowStarts.end(), nullptr) != rowStarts.end()) {
    return std::nullopt;
  }
  return Band(clamped, std::move(rowStarts), {});
}

}  // namespace quillet
