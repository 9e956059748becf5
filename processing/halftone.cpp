// Level table, error records, blur shares and dither patterns; error diffusion of cell
// rows and their expansion into the band buffer; the black plane of four-ink devices.
#include "processing/halftone.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "job/job.h"
#include "job/job_settings.h"
#include "job/job_status.h"
#include "processing/geometry.h"

namespace quillet {
namespace {

// n / d rounded, halves away from zero (d > 0).
int RoundDiv(int n, int d) {
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

// Sizes 2 and 4, levels 0 (all dots) up to 4 and 16 (no dots).
constexpr std::array<uint8_t, 5> kPattern2 = {0x33, 0x23, 0x21, 0x20, 0x00};
constexpr std::array<uint16_t, 17> kPattern4 = {0xFFFF, 0xEFFF, 0xEFF7, 0xCFF7, 0xCFF3, 0xCEF3,
                                                0xCE73, 0xCC73, 0xCC33, 0xCC23, 0x4C23, 0x4C03,
                                                0x0C03, 0x0C01, 0x0401, 0x0400, 0x0000};

// 4 x 4 seeds of the 8 x 8 patterns, from no dot to all 16 (low nibble, bit 3 leftmost).
constexpr uint8_t kSeed[17][4] = {
    {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x02, 0x00}, {0x00, 0x00, 0x06, 0x00},
    {0x00, 0x04, 0x06, 0x00}, {0x00, 0x06, 0x06, 0x00}, {0x00, 0x07, 0x06, 0x00},
    {0x00, 0x07, 0x07, 0x00}, {0x00, 0x07, 0x07, 0x02}, {0x00, 0x07, 0x07, 0x06},
    {0x04, 0x07, 0x07, 0x06}, {0x06, 0x07, 0x07, 0x06}, {0x06, 0x07, 0x0F, 0x06},
    {0x06, 0x0F, 0x0F, 0x06}, {0x06, 0x0F, 0x0F, 0x07}, {0x0E, 0x0F, 0x0F, 0x07},
    {0x0E, 0x0F, 0x0F, 0x0F}, {0x0F, 0x0F, 0x0F, 0x0F}};

// Primera PR levels: thresholds between levels 0..15 and the value each level stands for.
constexpr int kPrGreyThresholds[15] = {5,   17,  34,  48,  61,  77,  95, 112,
                                       128, 145, 161, 179, 196, 214, 232};
constexpr int kPrGreyValues[16] = {0,   10,  24,  43,  53,  68,  86,  104,
                                   119, 136, 153, 168, 189, 203, 225, 240};
constexpr int kPrColourThresholds[15] = {6,   15,  22,  39,  57,  74,  91, 106,
                                         123, 138, 153, 172, 191, 212, 231};
constexpr int kPrColourValues[16] = {0,   12,  17,  27,  50,  63,  84,  98,
                                     114, 132, 144, 162, 181, 201, 222, 240};

// Splits the remainder e (0..240) by the kind's kernel. False when a rest went negative.
bool SplitError(char kind, int e, ErrorRecord& record) {
  int share[5] = {0, 0, 0, 0, 0};
  bool restsOk = true;
  auto take = [&](int& rest, int part) {
    rest -= part;
    if (rest < 0) restsOk = false;
  };
  int rest = e;
  switch (kind) {
    case 'F':  // 7, 5, 3, 1 sixteenths
      share[0] = RoundDiv(7 * e, 16);
      take(rest, share[0]);
      share[1] = RoundDiv(5 * rest, 9);
      take(rest, share[1]);
      share[2] = RoundDiv(3 * rest, 4);
      take(rest, share[2]);
      share[3] = rest;
      break;
    case 'P':
    case 'R':  // 6, 6, 3, 1 sixteenths; the larger of the first two goes ahead
      share[0] = RoundDiv(6 * e, 16);
      take(rest, share[0]);
      share[1] = RoundDiv(6 * rest, 10);
      take(rest, share[1]);
      share[2] = RoundDiv(3 * rest, 4);
      take(rest, share[2]);
      share[3] = rest;
      if (share[0] < share[1]) std::swap(share[0], share[1]);
      break;
    case 'S': {  // 8, 4, 2, 1 forty-seconds over two, four, four and two cells
      int a = RoundDiv(8 * e, 42);
      if (2 * a > e) --a;
      share[0] = a;
      take(rest, 2 * a);
      int b = RoundDiv(4 * rest, 26);
      if (4 * b > rest) --b;
      share[1] = b;
      take(rest, 4 * b);
      int c = RoundDiv(2 * rest, 10);
      if (4 * c > rest) --c;
      share[2] = c;
      take(rest, 4 * c);
      share[3] = RoundDiv(rest, 2);
      share[4] = rest - share[3];
      if (share[4] < 0) restsOk = false;
      break;
    }
    default:
      break;
  }
  for (int i = 0; i < 5; ++i) record.share[i] = static_cast<int8_t>(share[i]);
  return restsOk;
}

// Kind P's noise: a number in [-bound, bound] from a 16-bit congruential generator.
inline int Random(uint32_t& seed, int bound) {
  seed = (seed * 19577u + 1u) & 0xFFFFu;
  return static_cast<int>((seed * 2u * static_cast<uint32_t>(bound) + 32768u) >> 16) - bound;
}

// Kind P: the Floyd-Steinberg shaped kernel (ahead, below, below-behind, below-ahead)
// with the shares of mid-tone cells perturbed.
void DiffuseP(const SumEntry* sums, const uint8_t* noise, const uint8_t* cells, uint8_t* out,
              int16_t* err0, int16_t* err1, int n, int d, uint32_t seed) {
  int x = d > 0 ? 0 : n - 1;
  err1[x - d] = 0;
  err1[x] = 0;
  int carry = 0;
  for (int i = 0; i < n; ++i, x += d) {
    const int cell = cells[x];
    const int v = std::clamp(cell + err0[x] + carry, kMinSum, kMaxSum);
    const SumEntry& entry = sums[v - kMinSum];
    out[x] = entry.level;
    int s0 = entry.share[0], s1 = entry.share[1], s2 = entry.share[2], s3 = entry.share[3];
    if (noise[cell]) {
      const int t = Random(seed, std::abs(s1) / 2);
      s0 -= t;
      s1 += t;
      const int u = Random(seed, std::abs(s3) / 2);
      s2 -= u;
      s3 += u;
    }
    carry = s0;
    err1[x] = static_cast<int16_t>(err1[x] + s1);
    err1[x - d] = static_cast<int16_t>(err1[x - d] + s2);
    err1[x + d] = static_cast<int16_t>(s3);  // first touch of this cell
  }
}

// Kinds F and R. The carry is the only chain from cell to cell: the sum indexes the wide
// table directly (no clamp) and the entry's own offset takes the carry to the next, while
// the shares for the row below travel in the 16-bit lanes of one word: after the shift,
// lane 0 holds what cell x - 1 below has had so far, lane 1 what cell x has had; the
// entry adds the shares below-behind, below and below-ahead, and lane 0 is complete. The
// error cells keep the bias of their three shares; the table's centre takes it back off.
template <int kStep>
void DiffuseFr(const WideSumEntry* centre, const uint8_t* cells, uint8_t* out, const int16_t* err0,
               int16_t* err1, int n) {
  ptrdiff_t x = kStep > 0 ? 0 : n - 1;
  ptrdiff_t carry = 0;  // bytes
  // Cells x - 1 and x below start empty: two and one shares' bias short of complete.
  uint64_t below = uint64_t{2 * kShareBias} << 16 | uint64_t{kShareBias} << 32;
  for (int i = 0; i < n; ++i, x += kStep) {
    // The carry offsets an entry address worked out beforehand: one add on the chain.
    const char* at = reinterpret_cast<const char*>(centre + (cells[x] + err0[x]));
    asm("" : "+r"(at));  // keeps the compiler from folding the carry in before the add
    const WideSumEntry& entry = *reinterpret_cast<const WideSumEntry*>(at + carry);
    carry = entry.aheadOffset;
    out[x] = entry.level;
    below = (below >> 16) + entry.belowShares;
    err1[x - kStep] = static_cast<int16_t>(below & 0xFFFF);
  }
  // The last cell below lacks one share (nothing behind it), the one past it two.
  err1[x - kStep] = static_cast<int16_t>(((below >> 16) & 0xFFFF) + kShareBias);
  err1[x] = static_cast<int16_t>(((below >> 32) & 0xFFFF) + 2 * kShareBias);
}

// One dot per cell: eight levels at a time, a dot wherever the level is not the no-dot
// level. Levels are below 128, so adding 7Fh to each byte of the difference carries into
// its top bit exactly when it is not zero; the multiplication then gathers those bits
// into one byte, the first cell's highest (the partial products never overlap).
void WriteDotBits(uint8_t* out, const uint8_t* levels, int bytes, uint8_t noDotLevel) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  const uint64_t noDot = kOnes * noDotLevel;
  for (int i = 0; i < bytes; ++i, levels += 8) {
    uint64_t word;
    std::memcpy(&word, levels, 8);
    const uint64_t dots = (((word ^ noDot) + 0x7F * kOnes) & 0x80 * kOnes) >> 7;
    out[i] = static_cast<uint8_t>((dots * 0x8040201008040201u) >> 56);
  }
}

// Stucki's kernel over this row, the next and the one after.
void DiffuseS(const SumEntry* sums, const uint8_t* cells, uint8_t* out, int16_t* err0,
              int16_t* err1, int16_t* err2, int n, int d) {
  int x = d > 0 ? 0 : n - 1;
  err2[x - 2 * d] = err2[x - d] = err2[x] = err2[x + d] = 0;
  int carry = 0;
  auto add = [](int16_t& cell, int share) { cell = static_cast<int16_t>(cell + share); };
  for (int i = 0; i < n; ++i, x += d) {
    const int v = std::clamp(cells[x] + err0[x] + carry, kMinSum, kMaxSum);
    const SumEntry& entry = sums[v - kMinSum];
    out[x] = entry.level;
    const int s0 = entry.share[0], s1 = entry.share[1], s2 = entry.share[2];
    const int s3 = entry.share[3], s4 = entry.share[4];
    carry = s0;
    add(err1[x], s0);
    add(err0[x + 2 * d], s1);
    add(err1[x - d], s1);
    add(err1[x + d], s1);
    add(err2[x], s1);
    add(err1[x - 2 * d], s2);
    add(err1[x + 2 * d], s2);
    add(err2[x - d], s2);
    add(err2[x + d], s2);
    add(err2[x - 2 * d], s3);
    err2[x + 2 * d] = static_cast<int16_t>(s4);  // first touch of this cell
  }
}

}  // namespace

std::array<std::array<uint8_t, 8>, 65> BuildPattern8() {
  // Levels 64 down to 32 grow a cluster in each 4 x 4 quarter (top-left first); levels
  // 32 down to 0 fill the holes left by the complementary clusters.
  std::array<std::array<uint8_t, 8>, 65> table{};
  for (int b = 0; b <= 32; ++b) {
    const int h = b / 2;
    const int h2 = (b + 1) / 2;
    for (int i = 0; i < 4; ++i) {
      table[64 - b][i] = static_cast<uint8_t>(kSeed[h][i] << 4);
      table[64 - b][4 + i] = kSeed[h2][i];
    }
    for (int i = 0; i < 4; ++i) {
      table[32 - b][i] = static_cast<uint8_t>(~kSeed[16 - h][i]);
      table[32 - b][4 + i] = static_cast<uint8_t>(~(kSeed[16 - h2][i] << 4));
    }
  }
  return table;
}

void BuildHalftoneTables(Job& job, HalftoneTables& t) {
  const JobSettings& s = job.settings;
  t.levelCount = std::max<int>(1, s.levelCount);
  t.levelScale = s.levelScale;
  t.step = std::max(1, t.levelScale / t.levelCount);
  t.kind = s.diffusionKind;

  t.records = {};
  if (t.kind != 'X') {
    for (int e = 0; e <= kMaxError; ++e) {
      ErrorRecord record;
      if (!SplitError(t.kind, e, record)) {
        WriteConsole(job, "Error diffusion table error: ");
        WriteNumber(job, e);
        WriteNewLine(job);
      }
      t.records[kMaxError + e] = record;
      for (int i = 0; i < 5; ++i) {
        t.records[kMaxError - e].share[i] = static_cast<int8_t>(-record.share[i]);
      }
    }
  }

  // Levels of every sum and what is left over.
  const bool primera = s.primeraPr;
  const bool greyCurve = s.colourComponents == 1;
  const int* thresholds = greyCurve ? kPrGreyThresholds : kPrColourThresholds;
  const int* values = greyCurve ? kPrGreyValues : kPrColourValues;
  const int storedFactor = s.nativeSize ? 3 : 1;
  for (int v = kMinSum; v <= kMaxSum; ++v) {
    int level, remainder;
    if (primera) {
      level = 0;
      while (level < 15 && v > thresholds[level]) ++level;
      remainder = v - values[level];
    } else {
      level = v < 0               ? 0
              : v <= t.levelScale ? std::min(RoundDiv(v, t.step), t.levelCount)
                                  : t.levelCount;
      remainder = v - level * t.step;
    }
    t.level[v - kMinSum] = static_cast<uint8_t>(level * storedFactor);
    t.remainder[v - kMinSum] = static_cast<int16_t>(remainder);
  }

  // Blur shares: 1 2 1 / 2 4 2 / 1 2 1 sixteenths, or the 5 x 5 kernel in 32nds.
  for (int v = 0; v < 256; ++v) {
    BlurShares& b = t.blur[v];
    if (s.blurLevel == 2) {
      b.ring1 = static_cast<uint8_t>(v / 16);
      b.ring2 = static_cast<uint8_t>(v / 32);
      b.centre = static_cast<int16_t>(v - 8 * b.ring1 - 12 * b.ring2);
    } else {
      b.ring1 = static_cast<uint8_t>(v / 8);
      b.ring2 = static_cast<uint8_t>(v / 16);
      b.centre = static_cast<int16_t>(v - 4 * b.ring1 - 4 * b.ring2);
    }
    if (s.blurLevel != 0 && v <= t.levelScale && b.centre < 0) {
      WriteConsole(job, "Blur table error: ");
      WriteNumber(job, v);
      WriteNewLine(job);
    }
  }

  t.noise = {};
  if (t.kind == 'P') {
    for (int v = 1; v <= 239; ++v) t.noise[v] = 1;
  }

  t.pattern2 = kPattern2;
  t.pattern4 = kPattern4;
  t.pattern8 = BuildPattern8();
  t.noDotLevel = s.negative ? 0 : 1;
  if (s.negative) {
    // Complemented intensities meet reversed patterns: the same dots print.
    std::reverse(t.pattern2.begin(), t.pattern2.end());
    std::reverse(t.pattern4.begin(), t.pattern4.end());
    std::reverse(t.pattern8.begin(), t.pattern8.end());
  }
}

void Halftoner::Prepare(Job& job, const Layout& layout) {
  const JobSettings& s = job.settings;
  BuildHalftoneTables(job, tables_);
  // The level and the error record of a sum in one lookup.
  for (int i = 0; i <= kMaxSum - kMinSum; ++i) {
    sums_[i].level = tables_.level[i];
    const int e = std::clamp<int>(tables_.remainder[i], -kMaxError, kMaxError);
    sums_[i].share = tables_.records[kMaxError + e].share;
  }
  for (int v = kWideMinSum; v <= kWideMaxSum; ++v) {
    const SumEntry& from = sums_[std::clamp(v, kMinSum, kMaxSum) - kMinSum];
    WideSumEntry& to = wideSums_[v - kWideMinSum];
    to.aheadOffset = from.share[0] * static_cast<int32_t>(sizeof(WideSumEntry));
    to.level = from.level;
    auto lane = [](int share, int k) { return uint64_t(share + kShareBias) << (16 * k); };
    to.belowShares = lane(from.share[2], 0) | lane(from.share[1], 1) | lane(from.share[3], 2);
  }
  ditherSize_ = std::clamp<int>(s.ditherSize, 1, 8);
  rowBitLayout_ = s.rowBitLayout;
  negative_ = s.negative;
  bandHeight_ = std::max<int>(s.bandHeight, ditherSize_);
  cellsAcross_ = std::max(0, layout.cellsAcross);
  cellsDown_ = std::max(0, layout.cellsDown);
  outputWidth_ = layout.outputWidth;
  rowStride_ = layout.rowStride;
  planes_ = (s.colourComponents == 3 && !s.separatePassFlag) ? 3 : 1;
  components_ = s.nativeSize ? s.colourComponents : 1;
  blurLevel_ = std::clamp<int>(s.blurLevel, 0, 2);

  if (s.primeraPr) {
    target_ = Target::kPrimeraPr;
  } else if (s.nativeSize) {
    target_ = Target::kNativeLevels;
  } else if (s.isScreen && s.deviceLetter == 'U' && layout.inConsoleWindow) {
    target_ = Target::kConsoleWindow24;
  } else if (s.isScreen && s.deviceLetter == 'U') {
    target_ = s.colourVariant == '2'   ? Target::kScreen15
              : s.colourVariant == '3' ? Target::kScreen16
              : s.colourVariant == '4' ? Target::kScreen24
                                       : Target::kScreenIndexed;
  } else {
    target_ = Target::kPatterns;
  }

  // The dots of each pattern row by level, right-aligned in ditherSize bits.
  rowPattern_ = {};
  for (int level = 0; level <= 64; ++level) {
    switch (ditherSize_) {
      case 1:
        rowPattern_[0][level] = level != tables_.noDotLevel ? 1 : 0;
        break;
      case 2:
        if (level <= 4) {
          rowPattern_[0][level] = (tables_.pattern2[level] >> 4) & 3;
          rowPattern_[1][level] = tables_.pattern2[level] & 3;
        }
        break;
      case 4:
        for (int k = 0; k < 4 && level <= 16; ++k) {
          rowPattern_[k][level] = (tables_.pattern4[level] >> (12 - 4 * k)) & 0xF;
        }
        break;
      default:
        for (int k = 0; k < 8; ++k) rowPattern_[k][level] = tables_.pattern8[level][k];
        break;
    }
  }

  errorStride_ = cellsAcross_ + 2 * CellRow::kBorder;
  errors_.assign(static_cast<size_t>(planes_) * 3 * errorStride_, 0);
  levels_.assign(static_cast<size_t>(planes_) * std::max(1, cellsAcross_), 0);
  blurred_.Resize(planes_, cellsAcross_);
  blurRing_.assign(blurLevel_ == 0 ? 0 : 2 * blurLevel_ + 1, CellRow{});
  for (CellRow& row : blurRing_) row.Resize(planes_, cellsAcross_);
  StartPass();
}

void Halftoner::StartPass() {
  // Kinds F and R keep their error cells biased (see DiffuseFr).
  const char kind = tables_.kind;
  const bool biased = kind != 'S' && kind != 'P' && kind != 'X';
  std::fill(errors_.begin(), errors_.end(), biased ? kErrorBias : 0);
  errorsClear_ = true;
  for (int p = 0; p < 3; ++p) errorRow_[p] = {3 * p, 3 * p + 1, 3 * p + 2};
  cellRow_ = 0;
  direction_ = 1;
  rowsReceived_ = 0;
  rowsBlurred_ = 0;
}

const CellRow& Halftoner::NextCells(CellSource& source) {
  if (blurLevel_ == 0 || rowsBlurred_ >= cellsDown_) {
    source.NextCellRow(cells_);
    return cells_;
  }
  // The blur delays its output by blurLevel rows; the last rows of the picture are
  // flushed with the bottom row standing in for the rows below, as the top row stands in
  // for the rows above.
  const int ringSize = static_cast<int>(blurRing_.size());
  const int needed = std::min(rowsBlurred_ + blurLevel_, cellsDown_ - 1);
  while (rowsReceived_ <= needed) {
    CellRow& row = blurRing_[rowsReceived_ % ringSize];
    source.NextCellRow(row);
    if (row.width() > 0) {
      for (int p = 0; p < row.planes(); ++p) {
        uint8_t* cells = row.Plane(p);
        for (int i = 1; i <= blurLevel_; ++i) {
          cells[-i] = cells[0];
          cells[row.width() - 1 + i] = cells[row.width() - 1];
        }
      }
    }
    ++rowsReceived_;
  }
  BlurInto(rowsBlurred_++);
  return blurred_;
}

// Every cell gives its shares to the cells of the blur window around it; gathered here
// from the neighbours' values.
void Halftoner::BlurInto(int row) {
  const int ringSize = static_cast<int>(blurRing_.size());
  const BlurShares* shares = tables_.blur.data();
  for (int p = 0; p < planes_; ++p) {
    const uint8_t* r[5];
    for (int dy = -blurLevel_; dy <= blurLevel_; ++dy) {
      const int source = std::clamp(row + dy, 0, cellsDown_ - 1);
      r[dy + 2] = blurRing_[source % ringSize].Plane(p);
    }
    uint8_t* out = blurred_.Plane(p);
    const uint8_t* up = r[1];
    const uint8_t* mid = r[2];
    const uint8_t* down = r[3];
    if (blurLevel_ == 1) {
      for (int x = 0; x < cellsAcross_; ++x) {
        const int v = shares[mid[x]].centre + shares[mid[x - 1]].ring1 + shares[mid[x + 1]].ring1 +
                      shares[up[x]].ring1 + shares[down[x]].ring1 + shares[up[x - 1]].ring2 +
                      shares[up[x + 1]].ring2 + shares[down[x - 1]].ring2 +
                      shares[down[x + 1]].ring2;
        out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    } else {
      const uint8_t* up2 = r[0];
      const uint8_t* down2 = r[4];
      for (int x = 0; x < cellsAcross_; ++x) {
        int v = shares[mid[x]].centre;
        v += shares[up[x - 1]].ring1 + shares[up[x]].ring1 + shares[up[x + 1]].ring1 +
             shares[mid[x - 1]].ring1 + shares[mid[x + 1]].ring1 + shares[down[x - 1]].ring1 +
             shares[down[x]].ring1 + shares[down[x + 1]].ring1;
        v += shares[up2[x - 1]].ring2 + shares[up2[x]].ring2 + shares[up2[x + 1]].ring2 +
             shares[down2[x - 1]].ring2 + shares[down2[x]].ring2 + shares[down2[x + 1]].ring2 +
             shares[up[x - 2]].ring2 + shares[mid[x - 2]].ring2 + shares[down[x - 2]].ring2 +
             shares[up[x + 2]].ring2 + shares[mid[x + 2]].ring2 + shares[down[x + 2]].ring2;
        out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
}

// One diffusion of the current cell row in the current direction, every plane; the
// error rows then move up by one.
void Halftoner::DiffuseRow() {
  const SumEntry* sums = sums_.data();
  const int n = cellsAcross_;
  for (int p = 0; p < planes_; ++p) {
    const uint8_t* cells = current_->Plane(p);
    uint8_t* out = levels_.data() + static_cast<size_t>(p) * n;
    if (tables_.kind == 'X') {
      for (int x = 0; x < n; ++x) out[x] = sums[cells[x] - kMinSum].level;
      continue;
    }
    auto row = [&](int which) {
      return errors_.data() + static_cast<size_t>(errorRow_[p][which]) * errorStride_ +
             CellRow::kBorder;
    };
    const uint32_t seed = static_cast<uint32_t>(4 * cellRow_ + direction_ + 1000) & 0xFFFFu;
    switch (tables_.kind) {
      case 'S':
        DiffuseS(sums, cells, out, row(0), row(1), row(2), n, direction_);
        std::rotate(errorRow_[p].begin(), errorRow_[p].begin() + 1, errorRow_[p].end());
        break;
      case 'P':
        DiffuseP(sums, tables_.noise.data(), cells, out, row(0), row(1), n, direction_, seed);
        std::swap(errorRow_[p][0], errorRow_[p][1]);
        break;
      default: {
        const WideSumEntry* centre = wideSums_.data() - kWideMinSum - kErrorBias;
        if (direction_ > 0) {
          DiffuseFr<1>(centre, cells, out, row(0), row(1), n);
        } else {
          DiffuseFr<-1>(centre, cells, out, row(0), row(1), n);
        }
        std::swap(errorRow_[p][0], errorRow_[p][1]);
        break;
      }
    }
  }
}

void Halftoner::ForgetErrors() {
  if (errorsClear_) return;
  const char kind = tables_.kind;
  const bool biased = kind != 'S' && kind != 'P' && kind != 'X';
  std::fill(errors_.begin(), errors_.end(), biased ? kErrorBias : 0);
  errorsClear_ = true;
}

void Halftoner::ClearCellRow(Band& band, int row) {
  for (int p = 0; p < planes_; ++p) {
    static constexpr ink::Plane kInkPlane[3] = {ink::kCyan, ink::kMagenta, ink::kYellow};
    const int plane = planes_ == 3 ? kInkPlane[p] : ink::kGrey;
    for (int k = 0; k < ditherSize_ && row + k < bandHeight_; ++k) {
      uint8_t* out = band.DotRow(plane, row + k);
      if (rowBitLayout_) {
        std::memset(out, 0, static_cast<size_t>(rowStride_));
      } else {
        // Column bytes: eight dot rows share a byte; only this row's bit goes.
        const int position = (row + k) % 8;
        if (position == 0) {
          std::memset(out, 0, static_cast<size_t>(rowStride_));
        } else {
          const uint8_t keep = static_cast<uint8_t>(~(0x80 >> position));
          for (int c = 0; c < rowStride_; ++c) out[c] &= keep;
        }
      }
    }
  }
}

void Halftoner::HalftoneBand(Job& job, CellSource& source, Band& band) {
  for (int row = 0; row < bandHeight_ && job.jobStatus == 0; row += ditherSize_) {
    if (skipBlankRows_ && blurLevel_ == 0) {
      if (!source.NextCellRow(cells_)) {
        ClearCellRow(band, row);
        ForgetErrors();
        continue;
      }
      current_ = &cells_;
      errorsClear_ = false;
    } else {
      current_ = &NextCells(source);
    }
    // The first row of a pass is diffused four times over, so that the error rows are
    // filled before any dot is printed; only the last result is kept.
    const int repeats = (cellRow_ == 0 && tables_.kind != 'X') ? 4 : 1;
    for (int i = 0; i < repeats; ++i) {
      DiffuseRow();
      direction_ = -direction_;
    }
    ++cellRow_;
    WriteCellRow(band, row);
  }
}

void Halftoner::WriteCellRow(Band& band, int row) {
  if (target_ != Target::kPatterns) {
    WriteValues(band, row);
    return;
  }
  // Colour: magenta from the second intensities, cyan from the first, yellow from the
  // third.
  static constexpr ink::Plane kInkPlane[3] = {ink::kCyan, ink::kMagenta, ink::kYellow};
  for (int p = 0; p < planes_; ++p) {
    const int plane = planes_ == 3 ? kInkPlane[p] : ink::kGrey;
    const uint8_t* levels = levels_.data() + static_cast<size_t>(p) * cellsAcross_;
    if (rowBitLayout_) {
      WritePatternsRowBit(band, row, plane, levels);
    } else {
      WritePatternsColumnByte(band, row, plane, levels);
    }
  }
}

// Pattern row k of every cell becomes ditherSize bits of band row row + k; 8, 4, 2 or 1
// cells share a byte, the first cell in the high bits.
void Halftoner::WritePatternsRowBit(Band& band, int row, int plane, const uint8_t* levels) {
  const int s = ditherSize_;
  const int n = cellsAcross_;
  const int perByte = 8 / s;
  const int fullBytes = n / perByte;
  const int bytes = (n * s + 7) / 8;
  for (int k = 0; k < s && row + k < bandHeight_; ++k) {
    uint8_t* out = band.DotRow(plane, row + k);
    const uint8_t* pattern = rowPattern_[k].data();
    const uint8_t* l = levels;
    switch (s) {
      case 8:
        for (int c = 0; c < n; ++c) out[c] = pattern[levels[c]];
        break;
      case 4:
        for (int i = 0; i < fullBytes; ++i, l += 2) {
          out[i] = static_cast<uint8_t>(pattern[l[0]] << 4 | pattern[l[1]]);
        }
        break;
      case 2:
        for (int i = 0; i < fullBytes; ++i, l += 4) {
          out[i] = static_cast<uint8_t>(pattern[l[0]] << 6 | pattern[l[1]] << 4 |
                                        pattern[l[2]] << 2 | pattern[l[3]]);
        }
        break;
      default:
        if constexpr (std::endian::native == std::endian::little) {
          WriteDotBits(out, l, fullBytes, tables_.noDotLevel);
          break;
        }
        for (int i = 0; i < fullBytes; ++i, l += 8) {
          out[i] = static_cast<uint8_t>(
              pattern[l[0]] << 7 | pattern[l[1]] << 6 | pattern[l[2]] << 5 | pattern[l[3]] << 4 |
              pattern[l[4]] << 3 | pattern[l[5]] << 2 | pattern[l[6]] << 1 | pattern[l[7]]);
        }
        break;
    }
    if (s < 8 && fullBytes < bytes) {
      // A last byte with fewer cells.
      int value = 0;
      for (int c = fullBytes * perByte; c < (fullBytes + 1) * perByte; ++c) {
        value = value << s | (c < n ? pattern[levels[c]] : 0);
      }
      out[fullBytes] = static_cast<uint8_t>(value);
    }
    std::memset(out + bytes, 0, static_cast<size_t>(std::max(0, rowStride_ - bytes)));
  }
}

// The pattern transposed: pattern row k becomes dot column k of the cell, its leftmost
// dot in the cell's highest bit; cell rows fill each column byte from the top.
void Halftoner::WritePatternsColumnByte(Band& band, int row, int plane, const uint8_t* levels) {
  const int s = ditherSize_;
  uint8_t* out = band.DotRow(plane, row);
  const int position = row % 8;
  const int shift = 8 - s - position;
  if (position == 0) std::memset(out, 0, static_cast<size_t>(rowStride_));
  for (int k = 0; k < s; ++k) {
    const uint8_t* pattern = rowPattern_[k].data();
    uint8_t* column = out + k;
    for (int c = 0; c < cellsAcross_; ++c, column += s) {
      *column = static_cast<uint8_t>(*column | pattern[levels[c]] << shift);
    }
  }
}

// Targets that take a value per dot (ditherSize 1): the Primera PR's heat, PostScript's
// native levels, the 256-colour palette indexes and high-colour pixels.
void Halftoner::WriteValues(Band& band, int row) {
  uint8_t* out = band.DotRow(ink::kGrey, row);
  const int n = cellsAcross_;
  const uint8_t* first = levels_.data();
  const uint8_t* second = planes_ == 3 ? first + n : first;
  const uint8_t* third = planes_ == 3 ? first + 2 * n : first;
  const int top = tables_.levelCount;
  int used = 0;
  switch (target_) {
    case Target::kPrimeraPr:
      for (int x = 0; x < n; ++x) out[x] = static_cast<uint8_t>(15 - first[x]);
      used = n;
      break;
    case Target::kNativeLevels:
      if (components_ == 3 && planes_ == 3) {
        for (int x = 0; x < n; ++x) {
          out[3 * x] = first[x];
          out[3 * x + 1] = second[x];
          out[3 * x + 2] = third[x];
        }
        used = 3 * n;
      } else {
        std::memcpy(out, first, static_cast<size_t>(n));
        used = n;
      }
      break;
    case Target::kScreenIndexed: {
      // Palettes: greys from register 16, a 6 x 6 x 6 cube from register 16; reversed
      // for negative.
      auto level = [&](uint8_t l) { return negative_ ? top - l : l; };
      if (planes_ == 1) {
        for (int x = 0; x < n; ++x) out[x] = static_cast<uint8_t>(16 + level(first[x]));
      } else {
        for (int x = 0; x < n; ++x) {
          out[x] = static_cast<uint8_t>(16 + 36 * level(first[x]) + 6 * level(second[x]) +
                                        level(third[x]));
        }
      }
      used = n;
      break;
    }
    case Target::kScreen15:
    case Target::kScreen16:
      for (int x = 0; x < n; ++x) {
        // 5 bits of red, green (6 bits on 64K screens, level times 2) and blue.
        const int pixel = target_ == Target::kScreen15
                              ? first[x] << 10 | second[x] << 5 | third[x]
                              : first[x] << 11 | (2 * second[x]) << 5 | third[x];
        out[2 * x] = static_cast<uint8_t>(pixel);
        out[2 * x + 1] = static_cast<uint8_t>(pixel >> 8);
      }
      used = 2 * n;
      break;
    case Target::kScreen24:
      for (int x = 0; x < n; ++x) {
        out[3 * x] = third[x];
        out[3 * x + 1] = second[x];
        out[3 * x + 2] = first[x];
      }
      used = 3 * n;
      break;
    case Target::kConsoleWindow24: {
      // Blue, green and red bytes; a grey level three times. The levels (0 to 30) are
      // scaled by the level step to components 0 to 240.
      const int scale = tables_.step;
      for (int x = 0; x < n; ++x) {
        out[3 * x] = static_cast<uint8_t>(third[x] * scale);
        out[3 * x + 1] = static_cast<uint8_t>(second[x] * scale);
        out[3 * x + 2] = static_cast<uint8_t>(first[x] * scale);
      }
      used = 3 * n;
      break;
    }
    case Target::kPatterns:
      break;
  }
  std::memset(out + used, 0, static_cast<size_t>(std::max(0, rowStride_ - used)));
}

void GenerateBlack(const JobSettings& s, const Layout& layout, Band& band) {
  if (s.planeCount != 4) return;
  const bool printer = !s.isScreen && !s.isPcxFile;
  const int rowStep = s.rowBitLayout ? 1 : 8;
  const int stride = layout.rowStride;
  for (int row = 0; row < s.bandHeight; row += rowStep) {
    uint8_t* magenta = band.DotRow(ink::kMagenta, row);
    uint8_t* cyan = band.DotRow(ink::kCyan, row);
    uint8_t* yellow = band.DotRow(ink::kYellow, row);
    uint8_t* black = band.DotRow(ink::kBlack, row);
    if (printer) {
      for (int i = 0; i < stride; ++i) {
        const uint8_t k = magenta[i] & cyan[i] & yellow[i];
        black[i] = k;
        magenta[i] = static_cast<uint8_t>(magenta[i] & ~k);
        cyan[i] = static_cast<uint8_t>(cyan[i] & ~k);
        yellow[i] = static_cast<uint8_t>(yellow[i] & ~k);
      }
    } else if (s.screenPlanes == 3) {
      std::memset(black, 0, static_cast<size_t>(stride));
    } else {
      for (int i = 0; i < stride; ++i) black[i] = magenta[i] & cyan[i] & yellow[i];
    }
  }
}

}  // namespace quillet
