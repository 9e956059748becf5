// The scalers: source rows of the picture window become rows of output cells (one cell
// is one dither pattern), by area averaging or, for edge smoothing at twofold and larger
// enlargements, by bilinear interpolation. One cell row per call; rows past the picture
// are blank.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "processing/tone.h"

namespace quillet {

struct JobSettings;
struct Layout;

// Where source rows come from: the picture reader or the image store, adapted by the
// job. Rows are asked for in order from the picture's top row, one call per row.
class SourceRows {
 public:
  virtual ~SourceRows() = default;
  // The next row: one palette index per pixel, or red, green, blue bytes per pixel when
  // the rows carry colours. The view stays valid until the next call.
  virtual std::span<const uint8_t> NextRow() = 0;
};

// Up to three planes of cell intensities, 0 dark to levelScale, each with four cells of
// border on either side (the blur and the diffusion reach past the row's ends).
class CellRow {
 public:
  static constexpr int kBorder = 4;

  void Resize(int planes, int width);
  int planes() const { return planes_; }
  int width() const { return width_; }
  uint8_t* Plane(int p) { return cells_.data() + p * stride_ + kBorder; }
  const uint8_t* Plane(int p) const { return cells_.data() + p * stride_ + kBorder; }
  void Fill(uint8_t value);

 private:
  std::vector<uint8_t> cells_;
  int planes_ = 0;
  int width_ = 0;
  int stride_ = 0;
};

// Area weights of one direction: for each cell, the source pixels (or rows) that fall
// into it and their weights. A pixel straddling a cell border is split in proportion to
// its overlap; the weights of every cell add up to exactly `cellTotal`.
struct AreaWeights {
  std::vector<int32_t> source;      // per entry: pixel (row) index from the window's start
  std::vector<uint16_t> weight;     // per entry
  std::vector<uint32_t> cellStart;  // cells + 1 entries: cell j owns [cellStart[j], [j + 1])
};

// `pixels` source pixels onto `cells` cells (both >= 1), cell weights adding up to
// `cellTotal` (at most 65535).
AreaWeights BuildAreaWeights(int pixels, int cells, int cellTotal);

// Where the halftoning gets its cell rows: the scaler, one row per call. False for the
// blank rows past the picture.
class CellSource {
 public:
  virtual ~CellSource() = default;
  virtual bool NextCellRow(CellRow& cells) = 0;
};

class Scaler : public CellSource {
 public:
  // Job setup, once the layout is final (after the landscape exchange and after any
  // change of the window): chooses the method, builds the weight lists and sizes the row
  // buffers. Reads rowsCarryRgb, colourComponents, separatePassFlag, edgeSmoothing,
  // levelScale and negative.
  void Prepare(const JobSettings& settings, const Layout& layout);

  // Every pass starts again at the picture's top, reading `source` from its first row.
  // `palette` is the pass's converted palette; `tables` and `currentPass` convert rows
  // that carry colours. All three must stay alive for the pass.
  void StartPass(SourceRows& source, const Palette& palette, const ToneTables& tables,
                 int currentPass);

  // Fills `cells` (sized by the scaler) with the next cell row. Returns false for the
  // blank rows past the picture (levelScale, or 0 for negative).
  bool NextCellRow(CellRow& cells) override;

  bool bilinear() const { return bilinear_; }
  int planes() const { return planes_; }
  const AreaWeights& horizontalWeights() const { return across_; }
  const AreaWeights& verticalWeights() const { return down_; }

 private:
  void ConvertRow(std::span<const uint8_t> row, int firstColumn, int count, int slot);
  void ReadRow(int slot);
  void LoadAreaRow();
  void BuildFixedWeights();
  template <int kEntries>
  void SumFixed(const uint8_t* in, uint16_t* sums) const;
  void AreaCellRow(CellRow& cells);
  void BilinearCellRow(CellRow& cells);

  // Settings of the job.
  bool bilinear_ = false;
  bool rgb_ = false;
  int planes_ = 1;
  int levelScale_ = 240;
  uint8_t blank_ = 240;
  int imageWidth_ = 0, imageHeight_ = 0;
  int windowLeft_ = 0, windowTop_ = 0, windowWidth_ = 0, windowHeight_ = 0;
  int cellsAcross_ = 0, cellsDown_ = 0;

  // The pass.
  SourceRows* source_ = nullptr;
  const Palette* palette_ = nullptr;
  const ToneTables* tables_ = nullptr;
  int currentPass_ = 1;
  int cellRow_ = 0;   // cell rows produced
  int rowsRead_ = 0;  // source rows read from the picture's top

  // Converted source rows: planes_ intensity rows per slot, the window's columns (with
  // one column either side for the bilinear method).
  int convertFirst_ = 0;  // first picture column converted
  int convertCount_ = 0;
  std::vector<uint8_t> intensity_;  // [slot][plane][column]

  // Area averaging.
  AreaWeights across_, down_;
  int loadedRow_ = -1;              // window row whose sums are in rowSums_
  std::vector<uint16_t> rowSums_;   // [plane][cell]: weighted sums of the loaded row
  std::vector<uint32_t> cellSums_;  // [plane][cell]: the cell row being gathered
  // The across weights again with the same number of entries in every cell, when no cell
  // has more than kMaxFixedEntries: a cell's pixels follow one another, so each cell
  // keeps its first pixel and its weights, padded with zero weights ([cell][entry]). The
  // converted rows have kMaxFixedEntries bytes to spare at their end for the padding.
  static constexpr int kMaxFixedEntries = 4;
  int fixedEntries_ = 0;  // 0: cells differ too much, the lists above are used
  std::vector<int32_t> fixedFirst_;
  std::vector<uint16_t> fixedWeight_;

  // Bilinear interpolation: per cell its two columns (from convertFirst_) and fraction.
  std::vector<int32_t> previousColumn_, currentColumn_;
  std::vector<uint8_t> fraction_;
  int currentRow_ = -1;  // picture row in slot 1 (slot 0 holds the row above)
  std::vector<uint16_t> blend_;
};

}  // namespace quillet
