// Halftoning: every cell of a cell row is reduced to one of a few levels by error
// diffusion (kinds F, P, R, S) or plain rounding (X), optionally after a blur, and
// written into the band buffer as a dither pattern of ditherSize x ditherSize dots, or
// as a level or pixel value per dot for the targets that take values. Four-ink devices
// get their black plane afterwards, dot by dot.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "job/band.h"
#include "processing/scaler.h"

namespace quillet {

struct Job;
struct JobSettings;
struct Layout;

// An error split: shares 0 to 4 of a remainder (kind S uses all five).
struct ErrorRecord {
  std::array<int8_t, 5> share{};
};

// Blur shares of a cell value: what stays in the centre and what each ring cell gets.
struct BlurShares {
  int16_t centre = 0;
  uint8_t ring1 = 0;  // level 1: the four side cells; level 2: the eight cells around
  uint8_t ring2 = 0;  // level 1: the four corners; level 2: the twelve cells beyond
};

inline constexpr int kMinSum = -240;  // sums of cell value and errors the level table covers
inline constexpr int kMaxSum = 480;
inline constexpr int kMaxError = 240;

// What one lookup of a sum gives the diffusion: the level to store and the remainder's
// shares.
struct SumEntry {
  uint8_t level = 0;
  std::array<int8_t, 5> share{};
};

// The same for the Floyd-Steinberg shaped kernels without noise, sixteen bytes: the
// share ahead (the carry to the next cell) as a byte offset between entries, the level,
// and the shares below-behind, below and below-ahead, each plus kShareBias, in the 16-bit
// lanes 0, 1 and 2 of one word, so that one add moves all three into the row below.
struct WideSumEntry {
  int32_t aheadOffset = 0;  // share ahead x sizeof(WideSumEntry)
  uint8_t level = 0;
  uint8_t unused[3] = {};
  uint64_t belowShares = 0;
};
static_assert(sizeof(WideSumEntry) == 16);

inline constexpr int kShareBias = 128;
// Error cells of kinds F and R hold three biased shares: the sum plus this.
inline constexpr int kErrorBias = 3 * kShareBias;

// With shares of one byte, a sum of a cell (0 to 255), three shares from the row above
// and the carry stays within these bounds; the wide table covers them all, so that the
// sum needs no clamp (entries outside kMinSum..kMaxSum repeat the nearest end).
inline constexpr int kWideMinSum = -4 * 128;
inline constexpr int kWideMaxSum = 255 + 4 * 128;

// The tables of one job, built once.
struct HalftoneTables {
  int levelCount = 1;
  int levelScale = 240;
  int step = 240;  // levelScale div levelCount
  char kind = 'R';
  // For every sum v from kMinSum to kMaxSum: the stored level (times 3 for PostScript's
  // native levels) and the remainder's error record.
  std::array<uint8_t, kMaxSum - kMinSum + 1> level{};
  std::array<int16_t, kMaxSum - kMinSum + 1> remainder{};
  std::array<ErrorRecord, 2 * kMaxError + 1> records{};  // for e from -240 to 240
  std::array<BlurShares, 256> blur{};                    // for cell values 0 to 255
  std::array<uint8_t, 256> noise{};                      // 1: perturb the split of this value
  // Dither patterns, already reversed for negative: size 2 (bits 5, 4 first row; 1, 0
  // second), size 4 (nibbles from the top are rows 0 to 3), size 8 (byte r is row r).
  std::array<uint8_t, 5> pattern2{};
  std::array<uint16_t, 17> pattern4{};
  std::array<std::array<uint8_t, 8>, 65> pattern8{};
  uint8_t noDotLevel = 1;  // size 1: the level that prints no dot
};

// The 8 x 8 patterns for levels 0 (all dots) to 64 (none), built from the 17-step seed.
std::array<std::array<uint8_t, 8>, 65> BuildPattern8();

// Builds the job's tables from its settings (levelCount, levelScale, ditherSize,
// diffusionKind, blurLevel, negative, primeraPr, nativeSize, colourComponents). A split
// whose rest goes negative writes "Error diffusion table error: " and the remainder, a
// negative blur centre "Blur table error: " and the value; neither stops the job.
void BuildHalftoneTables(Job& job, HalftoneTables& tables);

class Halftoner {
 public:
  // Job setup, once the levels and the layout are known: builds the tables and sizes the
  // error rows, the blur window and the level rows.
  void Prepare(Job& job, const Layout& layout);

  // Every pass starts at the page's top: error rows cleared, left-to-right scan, the
  // blur window empty, the first cell row to be diffused four times.
  void StartPass();

  // Fills the band's bandHeight dot rows of every ink plane, cell row by cell row, from
  // the scaler's cell rows; stops early when the job status is set. Rows below the
  // picture print white.
  void HalftoneBand(Job& job, CellSource& cells, Band& band);

  const HalftoneTables& tables() const { return tables_; }

  // Pages that are already at the printer's dots: a cell row the source reports blank
  // (all white) prints no dots and stops the error there, without the diffusion's
  // arithmetic. Off for pictures, whose blank rows past the picture are diffused.
  void SkipBlankRows(bool skip) { skipBlankRows_ = skip; }

  // Clears the error rows: nothing diffused so far reaches the rows after.
  void ForgetErrors();

 private:
  enum class Target {
    kPatterns,
    kPrimeraPr,
    kNativeLevels,
    kScreenIndexed,
    kScreen15,
    kScreen16,
    kScreen24,
    kConsoleWindow24  // 24-bit rows for the windowed edition's console window
  };

  const CellRow& NextCells(CellSource& source);
  void BlurInto(int row);
  void DiffuseRow();
  void WriteCellRow(Band& band, int row);
  void WritePatternsRowBit(Band& band, int row, int plane, const uint8_t* levels);
  void WritePatternsColumnByte(Band& band, int row, int plane, const uint8_t* levels);
  void WriteValues(Band& band, int row);

  void ClearCellRow(Band& band, int row);

  HalftoneTables tables_;
  bool skipBlankRows_ = false;
  bool errorsClear_ = true;  // the error rows hold no error (skipped blank rows)
  std::array<SumEntry, kMaxSum - kMinSum + 1> sums_{};
  std::array<WideSumEntry, kWideMaxSum - kWideMinSum + 1> wideSums_{};
  Target target_ = Target::kPatterns;
  int ditherSize_ = 1;
  bool rowBitLayout_ = true;
  bool negative_ = false;
  int bandHeight_ = 8;
  int cellsAcross_ = 0;
  int cellsDown_ = 0;
  int outputWidth_ = 0;
  int rowStride_ = 16;
  int planes_ = 1;      // intensity planes
  int components_ = 1;  // values per dot for PostScript's native levels
  int blurLevel_ = 0;
  std::array<std::array<uint8_t, 65>, 8> rowPattern_{};  // [pattern row][level]: its dots

  // The pass.
  int cellRow_ = 0;    // cell rows diffused in this pass
  int direction_ = 1;  // +1 left to right
  CellRow cells_;      // the scaler's row
  CellRow blurred_;
  std::vector<CellRow> blurRing_;  // the last 2 x blurLevel + 1 picture rows
  int rowsReceived_ = 0;
  int rowsBlurred_ = 0;
  const CellRow* current_ = nullptr;

  // Per intensity plane: three error rows (with a border of four either side) and the
  // levels of the cell row.
  int errorStride_ = 0;
  std::vector<int16_t> errors_;
  std::array<std::array<int, 3>, 3> errorRow_{};  // [plane][0 this, 1 next, 2 after]
  std::vector<uint8_t> levels_;
};

// The black plane of a four-ink band: where cyan, magenta and yellow all print, printers
// print black instead of the three inks; screens and PCX pictures keep the three and set
// the intensity plane (cleared when they use three planes).
void GenerateBlack(const JobSettings& settings, const Layout& layout, Band& band);

}  // namespace quillet
