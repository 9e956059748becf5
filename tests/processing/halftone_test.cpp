// Halftoning: levels and patterns read back from the band in both layouts, the error
// records, the diffusion's density, negative printing, the value targets, the blur and
// the black plane.
#include "processing/halftone.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"
#include "processing/geometry.h"

namespace quillet {
namespace {

// A band with bytes of its own, every byte first set to 0x5A so that a row the
// halftoning fails to write shows.
class VectorBand {
 public:
  VectorBand(bool rowBit, int stride, int height)
      : band_(BandLayout{static_cast<uint32_t>(stride), rowBit, static_cast<uint16_t>(height), 0,
                         ink::kMaxPlanes}) {
    for (int plane = 1; plane <= ink::kMaxPlanes; ++plane) {
      for (uint8_t* row : band_.ByteRows(plane)) std::memset(row, 0x5A, size_t(stride));
    }
  }
  operator Band&() { return band_; }
  uint8_t* RowAddress(int row, int plane) { return band_.DotRow(plane, row); }
  // Reads one dot back through the dot rows.
  int Dot(int plane, int x, int y) {
    const uint8_t* row = RowAddress(y, plane);
    return band_.rowBitLayout() ? (row[x / 8] >> (7 - x % 8)) & 1 : (row[x] >> (7 - y % 8)) & 1;
  }
  // The bytes of one plane, its byte rows in turn.
  std::vector<uint8_t> Plane(int plane) const {
    std::vector<uint8_t> bytes;
    for (const uint8_t* row : band_.ByteRows(plane)) {
      bytes.insert(bytes.end(), row, row + band_.rowStride());
    }
    return bytes;
  }

 private:
  Band band_;
};

// Cell rows made to order; blank (levelScale, or 0 for negative) below `rows`.
class FixedCells : public CellSource {
 public:
  FixedCells(int planes, int width, int rows, int blank,
             std::function<int(int plane, int x, int y)> value)
      : planes_(planes), width_(width), rows_(rows), blank_(blank), value_(std::move(value)) {}
  bool NextCellRow(CellRow& cells) override {
    if (cells.planes() != planes_ || cells.width() != width_) cells.Resize(planes_, width_);
    const int y = row_++;
    if (y >= rows_) {
      cells.Fill(static_cast<uint8_t>(blank_));
      return false;
    }
    for (int p = 0; p < planes_; ++p) {
      for (int x = 0; x < width_; ++x) cells.Plane(p)[x] = static_cast<uint8_t>(value_(p, x, y));
    }
    return true;
  }

 private:
  int planes_, width_, rows_, blank_, row_ = 0;
  std::function<int(int, int, int)> value_;
};

class HalftoneTest : public ::testing::Test {
 protected:
  // A grey pattern printer (a laser, or column bytes) with levels for the dither size.
  void Printer(int ditherSize, char kind, int across, int down, bool rowBit = true) {
    JobSettings& s = job.settings;
    s.isScreen = false;
    s.colourComponents = 1;
    s.planeCount = 1;
    s.ditherSize = int16_t(ditherSize);
    s.levelCount = int16_t(ditherSize * ditherSize);
    s.levelScale = int16_t(ditherSize == 8 ? 192 : 240);
    s.diffusionKind = kind;
    s.rowBitLayout = rowBit;
    const int height = down * ditherSize;
    s.bandHeight = uint16_t(rowBit ? height : (height + 7) / 8 * 8);
    Size(across * ditherSize, across, down,
         rowBit ? (across * ditherSize + 8) / 8 : across * ditherSize + 8);
  }
  // A target that takes one value per dot: `bytes` per dot.
  void ValueTarget(int across, int down, int bytes) {
    JobSettings& s = job.settings;
    s.ditherSize = 1;
    s.diffusionKind = 'X';
    s.rowBitLayout = true;
    s.bandHeight = uint16_t(down);
    Size(across, across, down, (across + 8) * bytes);
  }
  void Size(int outputWidth, int across, int down, int stride) {
    layout.outputWidth = outputWidth;
    layout.cellsAcross = across;
    layout.cellsDown = down;
    layout.rowStride = (stride + 15) / 16 * 16;
  }
  VectorBand Run(CellSource& cells) {
    VectorBand band(job.settings.rowBitLayout, layout.rowStride, job.settings.bandHeight);
    halftoner.Prepare(job, layout);
    halftoner.HalftoneBand(job, cells, band);
    return band;
  }
  int Blank() const { return job.settings.negative ? 0 : job.settings.levelScale; }

  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  Layout layout;
  Halftoner halftoner;
};

TEST_F(HalftoneTest, LevelsBecomePatternsInBothLayouts) {
  struct Case {
    int size;
    int value;
    std::vector<std::string> dots;  // pattern rows, X = dot
  };
  const Case cases[] = {
      {1, 119, {"X"}},
      {1, 120, {"."}},  // half of 240 rounds up to the level without a dot
      {1, 0, {"X"}},
      {2, 29, {"XX", "XX"}},                              // level 0: 0x33
      {2, 30, {"X.", "XX"}},                              // level 1: 0x23
      {2, 90, {"X.", ".X"}},                              // level 2: 0x21
      {2, 240, {"..", ".."}},                             // level 4
      {4, 7, {"XXXX", "XXXX", "XXXX", "XXXX"}},           // 0.47 of a step: level 0
      {4, 8, {"XXX.", "XXXX", "XXXX", "XXXX"}},           // level 1: 0xEFFF
      {4, 100, {"XX..", "XX..", ".XXX", "..XX"}},         // level 7: 0xCC73
      {8, 191, std::vector<std::string>(8, "........")},  // level 64
      {8, 0, std::vector<std::string>(8, "XXXXXXXX")},
      {8,
       190,
       {"........", "........", "........", "........", "........", "........", "......X.",
        "........"}},  // level 63: one dot
  };
  for (bool rowBit : {true, false}) {
    for (const Case& c : cases) {
      // Two byte rows of cells, so that every bit position of a column byte is used; the
      // cells alternate with white ones, so that a cell in the wrong place shows.
      const int down = 16 / c.size;
      const int white = c.size == 8 ? 192 : 240;
      Printer(c.size, 'X', 5, down, rowBit);
      FixedCells cells(1, 5, down, Blank(),
                       [&](int, int x, int y) { return (x + y) % 2 == 0 ? c.value : white; });
      VectorBand band = Run(cells);
      for (int cy = 0; cy < down; ++cy) {
        for (int cx = 0; cx < 5; ++cx) {
          const bool patterned = (cx + cy) % 2 == 0;
          for (int k = 0; k < c.size; ++k) {
            for (int i = 0; i < c.size; ++i) {
              // Row-bit: pattern row k is dot row k. Column bytes: pattern row k is dot
              // column k, its leftmost dot on top.
              const int x = cx * c.size + (rowBit ? i : k);
              const int y = cy * c.size + (rowBit ? k : i);
              const int want = patterned && c.dots[k][i] == 'X' ? 1 : 0;
              ASSERT_EQ(band.Dot(1, x, y), want)
                  << (rowBit ? "row bits" : "column bytes") << " size " << c.size << " value "
                  << c.value << " cell " << cx << "," << cy << " pattern row " << k << " dot " << i;
            }
          }
        }
      }
    }
  }
}

TEST(Pattern8, BuiltFromTheSeeds) {
  const auto table = BuildPattern8();
  for (int level = 0; level <= 64; ++level) {
    int dots = 0;
    for (uint8_t row : table[level]) dots += std::popcount(row);
    EXPECT_EQ(dots, 64 - level) << "level " << level;
  }
  using Rows = std::array<uint8_t, 8>;
  // Level 63 (b = 1): seed 0 above, seed 1 below. Level 32: seed 16 shifted, then seed 16.
  // Level 31 (b = 1): NOT seed 16, then NOT (seed 15 shifted). Level 1 (b = 31): NOT seed
  // 1, then NOT (seed 0 shifted).
  EXPECT_EQ(table[63], (Rows{0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
  EXPECT_EQ(table[32], (Rows{0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}));
  EXPECT_EQ(table[31], (Rows{0xF0, 0xF0, 0xF0, 0xF0, 0x1F, 0x0F, 0x0F, 0x0F}));
  EXPECT_EQ(table[1], (Rows{0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(table[0], (Rows{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(HalftoneTest, ErrorRecords) {
  struct Case {
    char kind;
    int e;
    std::array<int, 5> want;
  };
  const Case cases[] = {
      {'F', 240, {105, 75, 45, 15, 0}},  // 7/16, then 5/9, 3/4 of the rests
      {'F', 1, {0, 1, 0, 0, 0}},         // 0.44 rounds to 0; 5/9 of 1 to 1
      {'F', -240, {-105, -75, -45, -15, 0}},
      {'R', 240, {90, 90, 45, 15, 0}},
      {'R', 7, {3, 2, 2, 0, 0}},  // 2.625, then 2.4 of 4, then 1.5 of 2
      {'P', 1, {1, 0, 0, 0, 0}},  // 0.375 and 0.6: the larger goes ahead
      {'S', 240, {46, 23, 11, 6, 6}},
      {'S', 5, {1, 0, 0, 2, 1}},  // 0.95; 2 x 1 <= 5; then 0.46, 0.6 of 3, 1.5
  };
  for (const Case& c : cases) {
    job.settings.diffusionKind = c.kind;
    HalftoneTables t;
    BuildHalftoneTables(job, t);
    const ErrorRecord& r = t.records[kMaxError + c.e];
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(r.share[i], c.want[i]) << c.kind << " e " << c.e << " share " << i;
    }
  }
  // Every split hands on exactly the remainder, and no table reports a fault.
  for (char kind : {'F', 'P', 'R', 'S', 'X'}) {
    for (int blur : {0, 1, 2}) {
      job.settings.diffusionKind = kind;
      job.settings.blurLevel = int16_t(blur);
      HalftoneTables t;
      BuildHalftoneTables(job, t);
      if (kind == 'X') continue;
      for (int e = -kMaxError; e <= kMaxError; ++e) {
        const auto& s = t.records[kMaxError + e].share;
        const int total =
            kind == 'S' ? 2 * s[0] + 4 * s[1] + 4 * s[2] + s[3] + s[4] : s[0] + s[1] + s[2] + s[3];
        ASSERT_EQ(total, e) << kind << " e " << e;
      }
    }
  }
  EXPECT_EQ(machine.output.text, "");
}

TEST_F(HalftoneTest, LevelTable) {
  struct Case {
    int ditherSize;
    bool native;
    int v, level, remainder;
  };
  const Case cases[] = {
      {2, false, -10, 0, -10}, {2, false, 29, 0, 29},   {2, false, 30, 1, -30},
      {2, false, 250, 4, 10},  {8, false, 191, 64, -1}, {8, false, 480, 64, 288},
      {1, true, 100, 150, 0},  {1, true, 171, 255, 1},  // native levels, stored x 3
  };
  for (const Case& c : cases) {
    JobSettings& s = job.settings;
    s.ditherSize = int16_t(c.ditherSize);
    s.nativeSize = c.native;
    s.levelCount = int16_t(c.native ? 85 : c.ditherSize * c.ditherSize);
    s.levelScale = int16_t(c.native ? 170 : c.ditherSize == 8 ? 192 : 240);
    HalftoneTables t;
    BuildHalftoneTables(job, t);
    EXPECT_EQ(t.level[c.v - kMinSum], c.level) << c.ditherSize << " v " << c.v;
    EXPECT_EQ(t.remainder[c.v - kMinSum], c.remainder) << c.ditherSize << " v " << c.v;
  }
}

// The share of dots, and how often two neighbours across are alike.
struct Texture {
  double density = 0;
  double alike = 0;
};

Texture Measure(VectorBand& band, int width, int height) {
  int dots = 0, alike = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      dots += band.Dot(1, x, y);
      if (x > 0) alike += band.Dot(1, x, y) == band.Dot(1, x - 1, y);
    }
  }
  return {double(dots) / (width * height), double(alike) / ((width - 1) * height)};
}

TEST_F(HalftoneTest, DiffusionOfAUniformHalfGrey) {
  Texture texture[2];
  int i = 0;
  for (char kind : {'F', 'P'}) {
    Printer(1, kind, 256, 256);
    FixedCells cells(1, 256, 256, Blank(), [](int, int, int) { return 120; });
    VectorBand band = Run(cells);
    texture[i] = Measure(band, 256, 256);
    EXPECT_NEAR(texture[i].density, 0.5, 0.005) << kind;
    ++i;
  }
  // The noise breaks up the regular pattern: more neighbours alike.
  EXPECT_GT(texture[1].alike, texture[0].alike + 0.01)
      << "F " << texture[0].alike << ", P " << texture[1].alike;
}

TEST_F(HalftoneTest, FirstRowOfAPassIsDiffusedFourTimes) {
  // One cell across, value 100, kind F: only the share below (5/9 of the rest after 7/16)
  // moves on. Rounds of the first row: 100 (dot, +31), 131 (-34), 66 (dot, +21), 121 (no
  // dot, -37) - the last is printed. Then 63 (dot, +19), 119 (dot, +37), 137 (no dot).
  Printer(1, 'F', 1, 4);
  FixedCells cells(1, 1, 4, Blank(), [](int, int, int) { return 100; });
  VectorBand band = Run(cells);
  const int want[4] = {0, 1, 1, 0};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(band.Dot(1, 0, y), want[y]) << "row " << y;
}

TEST_F(HalftoneTest, KindPNoiseFollowsItsSeed) {
  // One cell across, value 100, kind P; only share 1 (below) moves on, after the noise
  // moved t from share 0 to share 1. First row, seeds 1001, 999, 1001, 999:
  //   100: shares 38 37, seed 1314, t = -17: +20 | 120: -45 -45, seed 27696, t = -3: -48
  //   52: 20 19, t = -9: +10 | 110 (dot, printed): 41 41, t = -3: +38
  // Row 1, seed 1005: 138 (no dot): -38 -38, seed 14086, t = -11: -49. Row 2: 51 (dot).
  Printer(1, 'P', 1, 3);
  FixedCells cells(1, 1, 3, Blank(), [](int, int, int) { return 100; });
  VectorBand band = Run(cells);
  const int want[3] = {1, 0, 1};
  for (int y = 0; y < 3; ++y) EXPECT_EQ(band.Dot(1, 0, y), want[y]) << "row " << y;
}

TEST_F(HalftoneTest, NegativePrintsTheSameDots) {
  struct Case {
    int size;
    char kind;
  };
  const Case cases[] = {{1, 'X'}, {2, 'X'}, {4, 'X'}, {8, 'X'}, {4, 'F'},
                        {4, 'R'}, {4, 'S'}, {8, 'F'}, {8, 'R'}, {8, 'S'}};
  for (const Case& c : cases) {
    for (bool rowBit : {true, false}) {
      std::vector<uint8_t> dots[2];
      for (bool negative : {false, true}) {
        Printer(c.size, c.kind, 40, 24 / c.size, rowBit);
        job.settings.negative = negative;
        const int scale = job.settings.levelScale;
        const int step = scale / job.settings.levelCount;
        FixedCells cells(1, 40, 24 / c.size, Blank(), [&](int, int x, int y) {
          int v = (x * 37 + y * 91) % (scale + 1);
          if (step % 2 == 0 && v % step == step / 2) ++v;  // no ties: halves round up
          return negative ? scale - v : v;
        });
        dots[negative] = Run(cells).Plane(1);
      }
      EXPECT_EQ(dots[0], dots[1]) << "size " << c.size << " kind " << c.kind
                                  << (rowBit ? " row bits" : " column bytes");
    }
  }
}

TEST_F(HalftoneTest, ValueTargets) {
  struct Case {
    const char* what;
    void (*setup)(JobSettings&);
    int bytesPerDot;
    std::array<int, 3> cell;  // first, second, third intensity
    std::vector<int> want;    // the dot's bytes
  };
  const Case cases[] = {
      // Primera PR: 15 - level; grey thresholds 5 17 34 48 61 77 95 112 (8 below 120).
      {"PR grey 120", [](JobSettings& s) { s.primeraPr = true; }, 1, {120, 0, 0}, {7}},
      {"PR grey 5", [](JobSettings& s) { s.primeraPr = true; }, 1, {5, 0, 0}, {15}},
      {"PR grey 6", [](JobSettings& s) { s.primeraPr = true; }, 1, {6, 0, 0}, {14}},
      {"PR grey 240", [](JobSettings& s) { s.primeraPr = true; }, 1, {240, 0, 0}, {0}},
      {"PR colour 125",
       [](JobSettings& s) {
         s.primeraPr = true;
         s.colourComponents = 3;
         s.separatePassFlag = true;
       },
       1,
       {125, 0, 0},
       {6}},
      // PostScript: 85 levels of 2, stored times 3, components side by side.
      {"native grey",
       [](JobSettings& s) {
         s.nativeSize = true;
         s.levelCount = 85;
         s.levelScale = 170;
       },
       1,
       {100, 0, 0},
       {150}},
      {"native colour",
       [](JobSettings& s) {
         s.nativeSize = true;
         s.levelCount = 85;
         s.levelScale = 170;
         s.colourComponents = 3;
       },
       3,
       {100, 170, 1},
       {150, 255, 3}},
      // 256 colours: greys from register 16 (levels of 8), a 6 x 6 x 6 cube (levels of 48).
      {"grey index",
       [](JobSettings& s) {
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = '~';
         s.levelCount = 30;
       },
       1,
       {100, 0, 0},
       {29}},
      {"grey index negative",
       [](JobSettings& s) {
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = '~';
         s.levelCount = 30;
         s.negative = true;
       },
       1,
       {100, 0, 0},
       {33}},
      {"colour cube index",
       [](JobSettings& s) {
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = ' ';
         s.colourComponents = 3;
         s.levelCount = 5;
       },
       1,
       {240, 0, 100},
       {198}},
      // High colour: 30 levels of 8 as 5-bit fields (green doubled in 6 bits); 24-bit:
      // 240 levels of 1, blue first.
      {"32K colours",
       [](JobSettings& s) {
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = '2';
         s.colourComponents = 3;
         s.levelCount = 30;
       },
       2,
       {240, 100, 0},
       {0xA0, 0x79}},
      {"64K colours",
       [](JobSettings& s) {
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = '3';
         s.colourComponents = 3;
         s.levelCount = 30;
       },
       2,
       {240, 100, 0},
       {0x40, 0xF3}},
      {"16M colours",
       [](JobSettings& s) {
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = '4';
         s.colourComponents = 3;
         s.levelCount = 240;
       },
       3,
       {240, 0, 100},
       {100, 0, 240}},
  };
  for (const Case& c : cases) {
    job.settings = JobSettings{};
    job.settings.levelCount = 15;
    job.settings.levelScale = 240;
    c.setup(job.settings);
    ValueTarget(4, 2, c.bytesPerDot);
    const int planes = job.settings.colourComponents == 3 && !job.settings.separatePassFlag ? 3 : 1;
    FixedCells cells(planes, 4, 2, Blank(), [&](int p, int, int) { return c.cell[p]; });
    VectorBand band = Run(cells);
    const uint8_t* row = band.RowAddress(1, 1);
    for (size_t b = 0; b < c.want.size(); ++b) {
      EXPECT_EQ(row[2 * c.bytesPerDot + b], c.want[b]) << c.what << " byte " << b;
    }
  }
}

TEST_F(HalftoneTest, BlurSpreadsADarkCell) {
  struct Case {
    int level;
    int x, y;                              // the dark cell
    std::vector<std::array<int, 3>> want;  // x, y, value
  };
  const Case cases[] = {
      // 1 2 1 / 2 4 2 / 1 2 1: a white cell keeps 60 and gives 30 to sides, 15 to corners.
      {1, 5, 5, {{5, 5, 180}, {6, 5, 210}, {5, 4, 210}, {4, 6, 225}, {7, 5, 240}, {5, 7, 240}}},
      // Edges repeat the first cell and row; the last row is repeated below.
      {1, 0, 0, {{0, 0, 105}, {1, 0, 195}, {0, 1, 195}, {1, 1, 225}}},
      {1, 5, 11, {{5, 11, 150}, {5, 10, 210}, {4, 11, 195}}},
      // The 5 x 5 kernel: white keeps 36, gives 15 to the eight around, 7 to twelve more.
      {2, 5, 5, {{5, 5, 204}, {6, 6, 225}, {5, 4, 225}, {7, 5, 233}, {6, 3, 233}, {7, 7, 240}}},
  };
  for (const Case& c : cases) {
    job.settings = JobSettings{};
    job.settings.isScreen = true;
    job.settings.deviceLetter = 'U';
    job.settings.colourVariant = '4';
    job.settings.colourComponents = 3;
    job.settings.levelCount = 240;
    job.settings.levelScale = 240;
    job.settings.blurLevel = int16_t(c.level);
    ValueTarget(12, 12, 3);
    FixedCells cells(3, 12, 12, Blank(),
                     [&](int, int x, int y) { return x == c.x && y == c.y ? 0 : 240; });
    VectorBand band = Run(cells);
    for (const auto& [x, y, value] : c.want) {
      EXPECT_EQ(band.RowAddress(y, 1)[3 * x], value)
          << "blur " << c.level << " dark at " << c.x << "," << c.y << ": cell " << x << "," << y;
    }
  }
}

TEST_F(HalftoneTest, EveryPassStartsAfresh) {
  Printer(4, 'S', 30, 10);
  job.settings.blurLevel = 1;
  auto value = [](int, int x, int y) { return (x * 13 + y * 29) % 241; };
  FixedCells first(1, 30, 10, Blank(), value);
  VectorBand once = Run(first);
  halftoner.StartPass();
  FixedCells second(1, 30, 10, Blank(), value);
  VectorBand again(true, layout.rowStride, job.settings.bandHeight);
  halftoner.HalftoneBand(job, second, again);
  EXPECT_EQ(once.Plane(1), again.Plane(1));
}

TEST_F(HalftoneTest, RowsBelowThePictureAreWhiteAndAStatusStopsTheBand) {
  Printer(1, 'F', 16, 3);
  job.settings.bandHeight = 8;
  FixedCells cells(1, 16, 3, Blank(), [](int, int, int) { return 0; });
  VectorBand band = Run(cells);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(band.Dot(1, x, y), y < 3 ? 1 : 0) << x << "," << y;
  }

  job.jobStatus = 1;
  FixedCells more(1, 16, 3, Blank(), [](int, int, int) { return 0; });
  VectorBand untouched(true, layout.rowStride, 8);
  halftoner.HalftoneBand(job, more, untouched);
  EXPECT_EQ(untouched.Plane(1), std::vector<uint8_t>(untouched.Plane(1).size(), 0x5A));
}

TEST_F(HalftoneTest, BlackWhereAllThreeInksPrint) {
  // Cells: black, cyan, magenta, yellow, blue (cyan and magenta), then white. The first
  // intensity feeds cyan (plane 2), the second magenta (1), the third yellow (3).
  const std::array<int, 3> colours[8] = {{0, 0, 0},       {0, 240, 240},  {240, 0, 240},
                                         {240, 240, 0},   {0, 0, 240},    {240, 240, 240},
                                         {240, 240, 240}, {240, 240, 240}};
  struct Case {
    const char* what;
    bool screen;
    int screenPlanes;
    std::array<std::string, 4> want;  // planes 1 to 4 over the 8 cells
  };
  const Case cases[] = {
      {"printer", false, 4, {"..X.X...", ".X..X...", "...X....", "X......."}},
      {"screen", true, 4, {"X.X.X...", "XX..X...", "X..X....", "X......."}},
      {"screen with three planes", true, 3, {"X.X.X...", "XX..X...", "X..X....", "........"}},
  };
  for (bool rowBit : {true, false}) {
    for (const Case& c : cases) {
      Printer(1, 'X', 8, 8, rowBit);
      job.settings.colourComponents = 3;
      job.settings.planeCount = 4;
      job.settings.isScreen = c.screen;
      job.settings.screenPlanes = int16_t(c.screenPlanes);
      FixedCells cells(3, 8, 8, Blank(), [&](int p, int x, int) { return colours[x][p]; });
      VectorBand band = Run(cells);
      GenerateBlack(job.settings, layout, band);
      for (int plane = 1; plane <= 4; ++plane) {
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(band.Dot(plane, x, y), c.want[plane - 1][x] == 'X' ? 1 : 0)
                << c.what << (rowBit ? " row bits" : " column bytes") << " plane " << plane
                << " dot " << x << "," << y;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillet
