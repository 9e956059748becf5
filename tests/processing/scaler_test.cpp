// The scalers as properties: weights that add up, constant pictures that stay constant,
// thin lines that keep their weight; and a few interpolated cells worked out by hand.
#include "processing/scaler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "job/job_settings.h"
#include "processing/geometry.h"
#include "processing/tone.h"

namespace quillet {
namespace {

// A picture held in memory, handed out row by row; counts the rows asked for.
class PictureRows : public SourceRows {
 public:
  PictureRows(int width, int height, int bytesPerPixel,
              const std::function<uint8_t(int x, int y, int byte)>& pixel)
      : width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
    data_.resize(static_cast<size_t>(width) * height * bytesPerPixel);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int b = 0; b < bytesPerPixel; ++b) {
          data_[(static_cast<size_t>(y) * width + x) * bytesPerPixel + b] = pixel(x, y, b);
        }
      }
    }
  }
  std::span<const uint8_t> NextRow() override {
    const int row = rowsRead++;
    EXPECT_LT(row, height_) << "read past the picture";
    if (row >= height_) return {};
    const size_t size = static_cast<size_t>(width_) * bytesPerPixel_;
    return std::span<const uint8_t>(data_.data() + row * size, size);
  }
  int rowsRead = 0;

 private:
  int width_, height_, bytesPerPixel_;
  std::vector<uint8_t> data_;
};

// Palette entry i is the grey i, except where a test sets it.
Palette GreyPalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
  return p;
}

struct ScaleJob {
  JobSettings settings;
  Layout layout;
  Palette palette = GreyPalette();
  ToneTables tone;
  Scaler scaler;
  CellRow cells;

  // Window (left, top, width, height) of a width x height picture onto cells.
  ScaleJob(int imageWidth, int imageHeight, int across, int down, int levelScale = 240) {
    settings.colourComponents = 1;
    settings.levelScale = int16_t(levelScale);
    settings.gamma = {1, 1, 1, 1};
    layout.imageWidth = imageWidth;
    layout.imageHeight = imageHeight;
    layout.windowPixelWidth = imageWidth;
    layout.windowPixelHeight = imageHeight;
    layout.cellsAcross = across;
    layout.cellsDown = down;
  }
  void Start(SourceRows& rows) {
    BuildToneTables(settings, tone);
    scaler.Prepare(settings, layout);
    scaler.StartPass(rows, palette, tone, 1);
  }
  std::vector<std::vector<int>> All(SourceRows& rows, int plane = 0) {
    Start(rows);
    std::vector<std::vector<int>> out;
    for (int r = 0; r < layout.cellsDown; ++r) {
      EXPECT_TRUE(scaler.NextCellRow(cells));
      out.emplace_back(cells.Plane(plane), cells.Plane(plane) + layout.cellsAcross);
    }
    return out;
  }
};

TEST(AreaWeights, EveryCellAddsUpAndEveryPixelIsUsedInOrder) {
  for (int pixels : {1, 3, 7, 100, 121, 640, 1600}) {
    for (int cells : {1, 2, 5, 50, 300, 4800}) {
      for (int total : {242, 194, 172, 256}) {
        const AreaWeights w = BuildAreaWeights(pixels, cells, total);
        ASSERT_EQ(w.cellStart.size(), static_cast<size_t>(cells) + 1);
        ASSERT_EQ(w.cellStart.back(), w.source.size());
        int expectedPixel = 0;
        for (int c = 0; c < cells; ++c) {
          int sum = 0;
          for (uint32_t e = w.cellStart[c]; e < w.cellStart[c + 1]; ++e) {
            sum += w.weight[e];
            // Pixels come in order, each continuing or following the last.
            ASSERT_TRUE(w.source[e] == expectedPixel || w.source[e] == expectedPixel + 1)
                << pixels << " to " << cells << " entry " << e;
            expectedPixel = w.source[e];
          }
          ASSERT_EQ(sum, total) << pixels << " pixels to " << cells << " cells, cell " << c;
        }
        EXPECT_EQ(expectedPixel, pixels - 1) << pixels << " to " << cells;
      }
    }
  }
}

TEST(AreaWeights, AOnePixelLineKeepsItsWeight) {
  // 242 / 121 = 2: each pixel weighs exactly 2 x cells, however it is split.
  for (int cells : {7, 50, 121, 300, 1000}) {
    const AreaWeights w = BuildAreaWeights(121, cells, 242);
    std::vector<int> perPixel(121, 0);
    for (size_t e = 0; e < w.source.size(); ++e) perPixel[w.source[e]] += w.weight[e];
    for (int p = 0; p < 121; ++p) {
      ASSERT_EQ(perPixel[p], 2 * cells) << "pixel " << p << " onto " << cells << " cells";
    }
  }
  // Down: 64 rows weigh 256 x cells / 64 = 4 x cells each.
  for (int cells : {10, 64, 200}) {
    const AreaWeights w = BuildAreaWeights(64, cells, 256);
    std::vector<int> perRow(64, 0);
    for (size_t e = 0; e < w.source.size(); ++e) perRow[w.source[e]] += w.weight[e];
    for (int r = 0; r < 64; ++r) ASSERT_EQ(perRow[r], 4 * cells) << "row " << r;
  }
}

TEST(AreaScaler, ConstantPictureGivesConstantCellsAtEveryScale) {
  struct Scale {
    int w, h, across, down;
  };
  const Scale scales[] = {{100, 80, 7, 5},     {100, 80, 300, 250}, {13, 7, 13, 7},
                          {3, 2, 1000, 3},     {640, 480, 37, 999}, {1, 1, 5, 5},
                          {333, 111, 222, 444}};
  for (const Scale& sc : scales) {
    for (int levelScale : {240, 192}) {
      for (int v : {0, 1, 100, 128, 254, 255}) {
        ScaleJob job(sc.w, sc.h, sc.across, sc.down, levelScale);
        PictureRows rows(sc.w, sc.h, 1, [&](int, int, int) { return uint8_t(v); });
        // Weights add up to levelScale + 2 across and 256 down: v x (L + 2) / 256.
        const int want = std::min(levelScale, (v * (levelScale + 2) * 2 + 256) / 512);
        const auto cells = job.All(rows);
        for (int r = 0; r < sc.down; ++r) {
          for (int c = 0; c < sc.across; ++c) {
            ASSERT_EQ(cells[r][c], want) << sc.w << "x" << sc.h << " to " << sc.across << "x"
                                         << sc.down << " value " << v << " cell " << c << "," << r;
          }
        }
        EXPECT_EQ(rows.rowsRead, sc.h);
      }
    }
  }
  // The same by hand: 100 x 242 / 256 = 94.53, 100 x 194 / 256 = 75.78, 255 is white.
  ScaleJob grey(10, 10, 3, 3);
  PictureRows hundred(10, 10, 1, [](int, int, int) { return uint8_t(100); });
  EXPECT_EQ(grey.All(hundred)[1][1], 95);
  ScaleJob fine(10, 10, 3, 3, 192);
  PictureRows hundred2(10, 10, 1, [](int, int, int) { return uint8_t(100); });
  EXPECT_EQ(fine.All(hundred2)[2][0], 76);
}

TEST(AreaScaler, ThinLinesKeepTheirWeight) {
  // Grey 128 (cells of 121) with one dark column: the row's cells lose 128 x 2 x cells /
  // 256 = cells in all, give or take the rounding of each cell the line touches.
  for (int across : {50, 121, 300}) {
    ScaleJob job(121, 4, across, 4);
    PictureRows rows(121, 4, 1, [](int x, int, int) { return uint8_t(x == 60 ? 0 : 128); });
    const auto cells = job.All(rows);
    int lost = 0, touched = 0;
    for (int c = 0; c < across; ++c) {
      lost += 121 - cells[0][c];
      touched += cells[0][c] != 121;
    }
    EXPECT_LE(std::abs(lost - across), touched) << across << " cells";
  }
  // And a dark row, straddling two cell rows: a row weighs 256 x 25 / 60 down, so each
  // column loses 128 x 242 x 106.7 / 65536 = 50.4.
  ScaleJob job(4, 60, 4, 25);
  PictureRows rows(4, 60, 1, [](int, int y, int) { return uint8_t(y == 31 ? 0 : 128); });
  const auto cells = job.All(rows);
  int lost = 0, touched = 0;
  for (int r = 0; r < 25; ++r) {
    lost += 121 - cells[r][0];
    touched += cells[r][0] != 121;
  }
  EXPECT_EQ(touched, 2);
  EXPECT_LE(std::abs(lost - 128.0 * 242 * (256.0 * 25 / 60) / 65536), touched);
}

TEST(AreaScaler, ReadsOnlyTheWindowAndBlanksBelowThePicture) {
  // Pixel value 10 x row + column; the window is the single pixel at column 2, row 1.
  for (bool negative : {false, true}) {
    ScaleJob job(8, 6, 3, 2);
    job.settings.negative = negative;
    job.layout.windowLeft = 2;
    job.layout.windowTop = 1;
    job.layout.windowPixelWidth = 1;
    job.layout.windowPixelHeight = 1;
    PictureRows rows(8, 6, 1, [](int x, int y, int) { return uint8_t(10 * y + x); });
    job.Start(rows);
    for (int r = 0; r < 2; ++r) {
      ASSERT_TRUE(job.scaler.NextCellRow(job.cells));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(job.cells.Plane(0)[c], 11);  // 12 x 242 / 256
    }
    EXPECT_EQ(rows.rowsRead, 2) << "the row above the window and the window's row";
    EXPECT_FALSE(job.scaler.NextCellRow(job.cells));
    EXPECT_EQ(job.cells.Plane(0)[0], negative ? 0 : 240);
    EXPECT_EQ(job.cells.Plane(0)[2], negative ? 0 : 240);
  }
}

TEST(AreaScaler, ColourPlanesFromThePaletteAndFromColourRows) {
  for (bool rgb : {false, true}) {
    ScaleJob job(4, 4, 2, 2);
    job.settings.colourComponents = 3;
    job.settings.rowsCarryRgb = rgb;
    job.palette[3 * 7] = 0;
    job.palette[3 * 7 + 1] = 128;
    job.palette[3 * 7 + 2] = 255;
    PictureRows rows(4, 4, rgb ? 3 : 1, [&](int, int, int b) {
      return rgb ? uint8_t(b == 0 ? 0 : b == 1 ? 128 : 255) : uint8_t(7);
    });
    job.Start(rows);
    ASSERT_TRUE(job.scaler.NextCellRow(job.cells));
    ASSERT_EQ(job.cells.planes(), 3);
    EXPECT_EQ(job.cells.Plane(0)[1], 0) << (rgb ? "rgb" : "palette");
    EXPECT_EQ(job.cells.Plane(1)[1], 121) << (rgb ? "rgb" : "palette");  // 128 x 242 / 256
    EXPECT_EQ(job.cells.Plane(2)[1], 240) << (rgb ? "rgb" : "palette");
  }
}

TEST(BilinearScaler, ChosenForEdgeSmoothingAtTwofold) {
  struct Case {
    int across, down;
    bool smoothing, want;
  };
  const Case cases[] = {
      {20, 20, true, true}, {19, 20, true, false}, {20, 19, true, false}, {40, 40, false, false}};
  for (const Case& c : cases) {
    ScaleJob job(10, 10, c.across, c.down);
    job.settings.edgeSmoothing = c.smoothing;
    job.scaler.Prepare(job.settings, job.layout);
    EXPECT_EQ(job.scaler.bilinear(), c.want) << c.across << "x" << c.down;
  }
}

TEST(BilinearScaler, ConstantPictureGivesConstantCells) {
  for (int v : {0, 100, 255}) {
    for (int levelScale : {240, 192}) {
      ScaleJob job(7, 5, 30, 11, levelScale);
      job.settings.edgeSmoothing = true;
      PictureRows rows(7, 5, 1, [&](int, int, int) { return uint8_t(v); });
      // The four weights add up to 16 x (levelScale div 16).
      const int want = (16 * (levelScale / 16) * v + 128) / 256;
      const auto cells = job.All(rows);
      ASSERT_TRUE(job.scaler.bilinear());
      for (const auto& row : cells) {
        for (int cell : row) ASSERT_EQ(cell, want) << v << " scale " << levelScale;
      }
    }
  }
}

TEST(BilinearScaler, InterpolatedCellsWorkedByHand) {
  // One column, dark above light, onto 2 x 4 cells. Down, y = (r + 0.5) x 2 / 4 + 0.5
  // gives rows 0, 1, 1, 2 (past the bottom: the last row) with fractions 0.75, 0.25,
  // 0.75, 0.25, so E = 11, 4, 11, 4 of 15. Row 0 has no row above: dark. Row 1: 4 x 255
  // x 16 / 256 = 63.75; row 2: 11 x 255 x 16 / 256 = 175.3; row 3: all light, 239.
  ScaleJob column(1, 2, 2, 4);
  column.settings.edgeSmoothing = true;
  PictureRows rows(1, 2, 1, [](int, int y, int) { return uint8_t(y == 0 ? 0 : 255); });
  const auto cells = column.All(rows);
  const int want[4] = {0, 64, 175, 239};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(cells[r][0], want[r]) << "row " << r;
    EXPECT_EQ(cells[r][1], want[r]) << "row " << r;
  }
  EXPECT_EQ(rows.rowsRead, 2);

  // Across, dark then light onto 4 cells: the counter 6, 10, 14, 18 in eighths of a
  // pixel gives columns 0, 1, 1, 2 (the last column stands in for 2) with remainders 6,
  // 2, 6, 2; thresholds round(8 (i + 0.5) / 16) = 0 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 make
  // F = 13, 5, 13, 5. Cell 1: 5 x 15 x 255 / 256 = 74.7; cell 2: 13 x 15 x 255 / 256.
  ScaleJob row(2, 1, 4, 2);
  row.settings.edgeSmoothing = true;
  PictureRows pixels(2, 1, 1, [](int x, int, int) { return uint8_t(x == 0 ? 0 : 255); });
  const auto across = row.All(pixels);
  const int wantAcross[4] = {0, 75, 194, 239};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(across[0][c], wantAcross[c]) << "cell " << c;
}

TEST(BilinearScaler, SmoothsWhereAreaAveragingSteps) {
  for (bool smoothing : {false, true}) {
    ScaleJob job(4, 2, 16, 8);
    job.settings.edgeSmoothing = smoothing;
    PictureRows rows(4, 2, 1, [](int x, int, int) { return uint8_t(x < 2 ? 0 : 255); });
    const auto cells = job.All(rows);
    int between = 0;
    for (int c = 0; c < 16; ++c) {
      if (c > 0) {
        EXPECT_GE(cells[3][c], cells[3][c - 1]);
      }
      between += cells[3][c] > 0 && cells[3][c] < 239;
    }
    if (smoothing) {
      EXPECT_GT(between, 0) << "the edge is ramped";
    } else {
      EXPECT_EQ(between, 0) << "four cells a pixel: a sharp edge";
    }
  }
}

}  // namespace
}  // namespace quillet
