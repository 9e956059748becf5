// Area averaging and bilinear interpolation of the picture window into cell rows. All
// weights are prepared once per job; per pixel and per cell only table lookups, integer
// multiplies and shifts remain.
#include "processing/scaler.h"

#include <algorithm>
#include <cstring>

#include "job/job_settings.h"
#include "processing/geometry.h"

namespace quillet {

void CellRow::Resize(int planes, int width) {
  planes_ = planes;
  width_ = width;
  stride_ = width + 2 * kBorder;
  cells_.assign(static_cast<size_t>(planes) * stride_, 0);
}

void CellRow::Fill(uint8_t value) {
  std::fill(cells_.begin(), cells_.end(), value);
}

AreaWeights BuildAreaWeights(int pixels, int cells, int cellTotal) {
  // Positions are counted in 1 / (pixels x cells) of the row: pixel i covers
  // [i x cells, (i + 1) x cells), cell j covers [j x pixels, (j + 1) x pixels). A
  // segment's weight is the difference of the rounded running weight inside its cell,
  // so the rounding never adds up and every cell gets exactly cellTotal.
  AreaWeights w;
  w.cellStart.assign(static_cast<size_t>(cells) + 1, 0);
  w.source.reserve(static_cast<size_t>(pixels) + cells);
  w.weight.reserve(static_cast<size_t>(pixels) + cells);
  auto running = [&](int64_t offset) {
    return static_cast<int>((2 * offset * cellTotal + pixels) / (2 * int64_t{pixels}));
  };
  int64_t position = 0;
  int pixel = 0;
  for (int cell = 0; cell < cells; ++cell) {
    const int64_t cellBegin = int64_t{cell} * pixels;
    const int64_t cellEnd = cellBegin + pixels;
    while (position < cellEnd) {
      const int64_t pixelEnd = int64_t{pixel + 1} * cells;
      const int64_t end = std::min(cellEnd, pixelEnd);
      w.source.push_back(pixel);
      w.weight.push_back(
          static_cast<uint16_t>(running(end - cellBegin) - running(position - cellBegin)));
      position = end;
      if (end == pixelEnd) ++pixel;
    }
    w.cellStart[cell + 1] = static_cast<uint32_t>(w.source.size());
  }
  return w;
}

void Scaler::Prepare(const JobSettings& s, const Layout& layout) {
  rgb_ = s.rowsCarryRgb;
  planes_ = (s.colourComponents == 3 && !s.separatePassFlag) ? 3 : 1;
  levelScale_ = s.levelScale;
  blank_ = static_cast<uint8_t>(s.negative ? 0 : s.levelScale);
  imageWidth_ = layout.imageWidth;
  imageHeight_ = layout.imageHeight;
  windowLeft_ = layout.windowLeft;
  windowTop_ = layout.windowTop;
  windowWidth_ = std::max(1, layout.windowPixelWidth);
  windowHeight_ = std::max(1, layout.windowPixelHeight);
  cellsAcross_ = std::max(0, layout.cellsAcross);
  cellsDown_ = std::max(0, layout.cellsDown);
  bilinear_ =
      s.edgeSmoothing && cellsAcross_ >= 2 * windowWidth_ && cellsDown_ >= 2 * windowHeight_;

  across_ = {};
  down_ = {};
  previousColumn_.clear();
  currentColumn_.clear();
  fraction_.clear();
  if (!bilinear_) {
    convertFirst_ = windowLeft_;
    convertCount_ = windowWidth_;
    if (cellsAcross_ > 0) across_ = BuildAreaWeights(windowWidth_, cellsAcross_, levelScale_ + 2);
    if (cellsDown_ > 0) down_ = BuildAreaWeights(windowHeight_, cellsDown_, 256);
    rowSums_.assign(static_cast<size_t>(planes_) * cellsAcross_, 0);
    cellSums_.assign(static_cast<size_t>(planes_) * cellsAcross_, 0);
    BuildFixedWeights();
  } else {
    // One column either side of the window, inside the picture.
    convertFirst_ = std::max(0, windowLeft_ - 1);
    const int last = std::min(imageWidth_ - 1, windowLeft_ + windowWidth_);
    convertCount_ = last - convertFirst_ + 1;

    // Across: a counter advances by 2 x window width per cell against 2 x cells across
    // per pixel, starting half a cell and half a pixel in; its remainder picks one of 16
    // fractions by the threshold table.
    int thresholds[16];
    for (int i = 0; i < 16; ++i) thresholds[i] = (2 * cellsAcross_ * (2 * i + 1) + 16) / 32;
    const int64_t perPixel = 2 * int64_t{cellsAcross_};
    int64_t counter = windowWidth_ + int64_t{cellsAcross_};
    previousColumn_.resize(cellsAcross_);
    currentColumn_.resize(cellsAcross_);
    fraction_.resize(cellsAcross_);
    for (int c = 0; c < cellsAcross_; ++c, counter += 2 * windowWidth_) {
      const int column = windowLeft_ + static_cast<int>(counter / perPixel);
      const int remainder = static_cast<int>(counter % perPixel);
      int f = 0;
      while (f < 16 && remainder >= thresholds[f]) ++f;
      currentColumn_[c] = std::min(column, imageWidth_ - 1) - convertFirst_;
      previousColumn_[c] = std::max(column - 1, 0) - convertFirst_;
      fraction_[c] = static_cast<uint8_t>(f);
    }
    blend_.assign(static_cast<size_t>(convertCount_), 0);
  }
  intensity_.assign(static_cast<size_t>(2) * planes_ * convertCount_ + kMaxFixedEntries, 0);
}

void Scaler::BuildFixedWeights() {
  fixedEntries_ = 0;
  fixedFirst_.clear();
  fixedWeight_.clear();
  const std::vector<uint32_t>& start = across_.cellStart;
  for (size_t c = 0; c + 1 < start.size(); ++c) {
    fixedEntries_ = std::max(fixedEntries_, static_cast<int>(start[c + 1] - start[c]));
  }
  if (fixedEntries_ > kMaxFixedEntries) {
    fixedEntries_ = 0;
    return;
  }
  const size_t k = static_cast<size_t>(fixedEntries_);
  fixedFirst_.assign(cellsAcross_, 0);
  fixedWeight_.assign(k * cellsAcross_, 0);
  for (int c = 0; c < cellsAcross_; ++c) {
    fixedFirst_[c] = across_.source[start[c]];
    for (uint32_t e = start[c], i = 0; e < start[c + 1]; ++e, ++i) {
      fixedWeight_[c * k + i] = across_.weight[e];
    }
  }
}

void Scaler::StartPass(SourceRows& source, const Palette& palette, const ToneTables& tables,
                       int currentPass) {
  source_ = &source;
  palette_ = &palette;
  tables_ = &tables;
  currentPass_ = currentPass;
  cellRow_ = 0;
  rowsRead_ = 0;
  loadedRow_ = -1;
  currentRow_ = -1;
}

// Source pixels become intensities (0 dark, 255 light) through the converted palette, or
// through the tone conversion for rows that carry colours.
void Scaler::ConvertRow(std::span<const uint8_t> row, int firstColumn, int count, int slot) {
  uint8_t* planes[3];
  for (int p = 0; p < planes_; ++p) {
    planes[p] = intensity_.data() + (static_cast<size_t>(slot) * planes_ + p) * convertCount_;
  }
  if (rgb_) {
    const size_t needed = 3 * static_cast<size_t>(firstColumn + count);
    if (row.size() < needed) return;
    ConvertRgbPixels(*tables_, currentPass_, row.data() + 3 * firstColumn, count,
                     std::span<uint8_t* const>(planes, planes_));
    return;
  }
  if (row.size() < static_cast<size_t>(firstColumn + count)) return;
  const uint8_t* index = row.data() + firstColumn;
  const uint8_t* palette = palette_->data();
  if (planes_ == 1) {
    uint8_t* out = planes[0];
    for (int x = 0; x < count; ++x) out[x] = palette[3 * index[x]];
  } else {
    // Locals: stores through the plane pointers could otherwise alias the array.
    uint8_t* first = planes[0];
    uint8_t* second = planes[1];
    uint8_t* third = planes[2];
    for (int x = 0; x < count; ++x) {
      const uint8_t* entry = palette + 3 * index[x];
      first[x] = entry[0];
      second[x] = entry[1];
      third[x] = entry[2];
    }
  }
}

void Scaler::ReadRow(int slot) {
  const std::span<const uint8_t> row = source_->NextRow();
  ++rowsRead_;
  if (slot >= 0) ConvertRow(row, convertFirst_, convertCount_, slot);
}

// Reads the next window row and sums its pixels into cells with the horizontal weights.
void Scaler::LoadAreaRow() {
  while (rowsRead_ < windowTop_) ReadRow(-1);
  ReadRow(0);
  ++loadedRow_;
  const uint32_t* start = across_.cellStart.data();
  const int32_t* pixel = across_.source.data();
  const uint16_t* weight = across_.weight.data();
  for (int p = 0; p < planes_; ++p) {
    const uint8_t* in = intensity_.data() + static_cast<size_t>(p) * convertCount_;
    uint16_t* sums = rowSums_.data() + static_cast<size_t>(p) * cellsAcross_;
    // Sums are at most 255 x (levelScale + 2).
    switch (fixedEntries_) {
      case 1:
        SumFixed<1>(in, sums);
        break;
      case 2:
        SumFixed<2>(in, sums);
        break;
      case 3:
        SumFixed<3>(in, sums);
        break;
      case 4:
        SumFixed<4>(in, sums);
        break;
      default:
        for (int c = 0; c < cellsAcross_; ++c) {
          uint32_t sum = 0;
          for (uint32_t e = start[c]; e < start[c + 1]; ++e) sum += weight[e] * in[pixel[e]];
          sums[c] = static_cast<uint16_t>(sum);
        }
        break;
    }
  }
}

// The weighted sums of one converted row with kEntries entries in every cell: the same
// additions as the lists, without a loop of varying length per cell.
template <int kEntries>
void Scaler::SumFixed(const uint8_t* in, uint16_t* sums) const {
  const int32_t* first = fixedFirst_.data();
  const uint16_t* weight = fixedWeight_.data();
  const int across = cellsAcross_;
  for (int c = 0; c < across; ++c, weight += kEntries) {
    const uint8_t* pixels = in + first[c];
    uint32_t sum = 0;
    for (int i = 0; i < kEntries; ++i) sum += weight[i] * pixels[i];
    sums[c] = static_cast<uint16_t>(sum);
  }
}

void Scaler::AreaCellRow(CellRow& cells) {
  const uint32_t first = down_.cellStart[cellRow_];
  const uint32_t end = down_.cellStart[cellRow_ + 1];
  const uint32_t limit = static_cast<uint32_t>(levelScale_);
  // A local copy: the byte stores below could alias the member, which would be read
  // again for every cell and keep the loops from being vectorised.
  const int across = cellsAcross_;

  // A cell row inside one source row (enlargement): the row's sums scaled by 256.
  if (end - first == 1) {
    while (loadedRow_ < down_.source[first]) LoadAreaRow();
    for (int p = 0; p < planes_; ++p) {
      const uint16_t* sums = rowSums_.data() + static_cast<size_t>(p) * across;
      uint8_t* out = cells.Plane(p);
      for (int c = 0; c < across; ++c) {
        out[c] = static_cast<uint8_t>(std::min<uint32_t>(limit, (sums[c] + 128u) >> 8));
      }
    }
    return;
  }

  // Rows weighted by their share of the cell row; one rounding at the end. The first row
  // sets the sums, the last one adds its share and rounds in the same pass.
  const size_t count = cellSums_.size();
  uint32_t* sums = cellSums_.data();
  const uint16_t* row = rowSums_.data();
  for (uint32_t e = first; e + 1 < end; ++e) {
    while (loadedRow_ < down_.source[e]) LoadAreaRow();
    const uint32_t w = down_.weight[e];
    if (e == first) {
      for (size_t i = 0; i < count; ++i) sums[i] = row[i] * w;
    } else if (w != 0) {
      for (size_t i = 0; i < count; ++i) sums[i] += row[i] * w;
    }
  }
  while (loadedRow_ < down_.source[end - 1]) LoadAreaRow();
  const uint32_t w = down_.weight[end - 1];
  for (int p = 0; p < planes_; ++p) {
    const size_t offset = static_cast<size_t>(p) * across;
    const uint32_t* planeSums = sums + offset;
    const uint16_t* planeRow = row + offset;
    uint8_t* out = cells.Plane(p);
    for (int c = 0; c < across; ++c) {
      const uint32_t total = planeSums[c] + planeRow[c] * w;
      out[c] = static_cast<uint8_t>(std::min(limit, (total + 32768u) >> 16));
    }
  }
}

void Scaler::BilinearCellRow(CellRow& cells) {
  // Down: y = (r + 0.5) x height / cells down + 0.5, kept in 1 / (2 x cells down).
  const int v = levelScale_ / 16;
  const int64_t twice = 2 * int64_t{cellsDown_};
  const int64_t y = (2 * int64_t{cellRow_} + 1) * windowHeight_ + cellsDown_;
  const int wanted = static_cast<int>(y / twice) + windowTop_;
  const int64_t remainder = y % twice;
  const int e = static_cast<int>((2 * remainder * v + twice) / (2 * twice));

  // Rows are read until the current row is the wanted one, the previous row above it.
  // At the picture's top the previous row is the current; past its bottom the last row
  // stands for both.
  const int target = std::min(wanted, imageHeight_ - 1);
  int currentSlot = currentRow_ & 1;
  while (currentRow_ < target) {
    ++currentRow_;
    currentSlot = currentRow_ & 1;
    ReadRow(currentSlot);
  }
  const int previousSlot = (currentRow_ == 0 || wanted > target) ? currentSlot : currentSlot ^ 1;

  const uint32_t limit = static_cast<uint32_t>(levelScale_);
  for (int p = 0; p < planes_; ++p) {
    const uint8_t* previous =
        intensity_.data() + (static_cast<size_t>(previousSlot) * planes_ + p) * convertCount_;
    const uint8_t* current =
        intensity_.data() + (static_cast<size_t>(currentSlot) * planes_ + p) * convertCount_;
    uint16_t* blend = blend_.data();
    for (int x = 0; x < convertCount_; ++x) {
      blend[x] = static_cast<uint16_t>((v - e) * previous[x] + e * current[x]);
    }
    uint8_t* out = cells.Plane(p);
    for (int c = 0; c < cellsAcross_; ++c) {
      const uint32_t f = fraction_[c];
      const uint32_t sum = (16 - f) * blend[previousColumn_[c]] + f * blend[currentColumn_[c]];
      out[c] = static_cast<uint8_t>(std::min(limit, (sum + 128) >> 8));
    }
  }
}

bool Scaler::NextCellRow(CellRow& cells) {
  if (cells.planes() != planes_ || cells.width() != cellsAcross_) {
    cells.Resize(planes_, cellsAcross_);
  }
  if (cellRow_ >= cellsDown_) {
    cells.Fill(blank_);
    return false;
  }
  if (bilinear_) {
    BilinearCellRow(cells);
  } else {
    AreaCellRow(cells);
  }
  ++cellRow_;
  return true;
}

}  // namespace quillet
