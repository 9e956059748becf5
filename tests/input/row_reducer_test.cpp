// The area-averaging row reducer: hand-worked averages with whole and fractional box
// weights, grey and colour, across and down; the rows it completes; a constant picture
// stays constant at every size; and the reduced size with its rounding.
#include "input/row_reducer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds `rows` (each sourceWidth x channels bytes) and collects the reduced rows in the
// order they complete, with their numbers.
struct Reduced {
  std::vector<uint32_t> indexes;
  std::vector<Bytes> rows;
  std::vector<bool> completes;  // per source row
};

Reduced Reduce(uint32_t sourceWidth, uint32_t width, uint32_t height, int channels,
               const std::vector<Bytes>& rows) {
  RowReducer reducer;
  reducer.Start(sourceWidth, static_cast<uint32_t>(rows.size()), width, height, channels);
  Reduced out;
  for (const Bytes& row : rows) {
    const bool done = reducer.AddRow(row);
    out.completes.push_back(done);
    if (done) {
      out.indexes.push_back(reducer.RowIndex());
      out.rows.emplace_back(reducer.Row().begin(), reducer.Row().end());
    }
  }
  return out;
}

TEST(RowReducer, AveragesAcross) {
  struct Case {
    std::string what;
    uint32_t sourceWidth;
    uint32_t width;
    int channels;
    Bytes row;
    Bytes want;
  };
  const Case cases[] = {
      // Pairs: (10+20)/2, (30+40)/2, (50+60)/2.
      {"6 to 3 grey", 6, 3, 1, {10, 20, 30, 40, 50, 60}, {15, 35, 55}},
      // Each reduced pixel covers 2.5 source pixels: (10 + 20 + 30/2) / 2.5 = 18 and
      // (30/2 + 40 + 50) / 2.5 = 42.
      {"5 to 2 grey", 5, 2, 1, {10, 20, 30, 40, 50}, {18, 42}},
      // 127.5 rounds up; the second pair is (10+30)/2, (20+40)/2, (30+50)/2.
      {"4 to 2 colour",
       4,
       2,
       3,
       {255, 0, 0, 0, 0, 255, 10, 20, 30, 30, 40, 50},
       {128, 0, 128, 20, 30, 40}},
      // 1.5 source pixels each: (3 x 1 + 9 x 0.5) / 1.5 = 5 and (9 x 0.5 + 200) / 1.5 =
      // 136.33; in colour channel by channel.
      {"3 to 2 colour", 3, 2, 3, {3, 0, 90, 9, 30, 90, 200, 60, 90}, {5, 10, 90, 136, 50, 90}},
      // A third: 1/3 rounds down, 2/3 up.
      {"3 to 1, a third", 3, 1, 1, {0, 0, 1}, {0}},
      {"3 to 1, two thirds", 3, 1, 1, {0, 1, 1}, {1}},
      {"same size", 3, 3, 1, {7, 8, 9}, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    const Reduced out = Reduce(c.sourceWidth, c.width, 1, c.channels, {c.row});
    ASSERT_EQ(out.rows.size(), 1u) << c.what;
    EXPECT_EQ(out.indexes[0], 0u) << c.what;
    EXPECT_EQ(out.rows[0], c.want) << c.what;
  }
}

TEST(RowReducer, AveragesDownAndAcross) {
  // 3 x 3 to 2 x 2: each reduced pixel covers 1.5 x 1.5 source pixels, so it takes its
  // corner pixel whole, the two edge neighbours by half and the centre by a quarter,
  // over 2.25. Top left: (0 + 30/2 + 90/2 + 120/4) / 2.25 = 40.
  const std::vector<Bytes> rows = {{0, 30, 60}, {90, 120, 150}, {180, 210, 240}};
  const Reduced out = Reduce(3, 2, 2, 1, rows);
  EXPECT_EQ(out.completes, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(out.indexes, (std::vector<uint32_t>{0, 1}));
  ASSERT_EQ(out.rows.size(), 2u);
  EXPECT_EQ(out.rows[0], (Bytes{40, 80}));
  EXPECT_EQ(out.rows[1], (Bytes{160, 200}));

  // 5 rows to 2: 2.5 rows each, the middle row shared; the first reduced row is complete
  // with the third source row, the second with the fifth.
  const Reduced tall = Reduce(1, 1, 2, 1, {{10}, {20}, {30}, {40}, {50}});
  EXPECT_EQ(tall.completes, (std::vector<bool>{false, false, true, false, true}));
  EXPECT_EQ(tall.indexes, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(tall.rows, (std::vector<Bytes>{{18}, {42}}));

  // A row past the last one is ignored.
  RowReducer reducer;
  reducer.Start(2, 1, 1, 1, 1);
  EXPECT_TRUE(reducer.AddRow(Bytes{4, 6}));
  EXPECT_EQ(reducer.Row()[0], 5);
  EXPECT_FALSE(reducer.AddRow(Bytes{100, 100}));
  EXPECT_EQ(reducer.Row()[0], 5);
}

TEST(RowReducer, ConstantPictureStaysConstantAtEverySize) {
  // The weights of every reduced pixel must add up to its whole area, whatever the
  // factor; every source row adds to some reduced row and each reduced row completes once.
  for (const uint32_t source : {7u, 13u, 64u}) {
    for (uint32_t size = 1; size <= source; ++size) {
      const std::vector<Bytes> rows(source, Bytes(size_t{source} * 3, 201));
      const Reduced out = Reduce(source, size, size, 3, rows);
      ASSERT_EQ(out.rows.size(), size) << source << " to " << size;
      for (uint32_t r = 0; r < size; ++r) {
        EXPECT_EQ(out.indexes[r], r);
        EXPECT_EQ(out.rows[r], Bytes(size_t{size} * 3, 201)) << source << " to " << size;
      }
    }
  }
}

TEST(RowReducer, StartingAgainForgetsThePreviousPicture) {
  RowReducer reducer;
  reducer.Start(2, 2, 1, 1, 1);
  EXPECT_FALSE(reducer.AddRow(Bytes{250, 250}));  // half a picture of 250s
  reducer.Start(4, 1, 2, 1, 1);
  ASSERT_TRUE(reducer.AddRow(Bytes{0, 2, 4, 6}));
  EXPECT_EQ(reducer.RowIndex(), 0u);
  EXPECT_EQ(Bytes(reducer.Row().begin(), reducer.Row().end()), (Bytes{1, 5}));
}

TEST(FitWithin, KeepsTheAspectAndRounds) {
  struct Case {
    uint32_t width, height, maxWidth, maxHeight;
    uint32_t wantWidth, wantHeight;
  };
  const Case cases[] = {
      {4000, 3000, 3072, 65535, 3072, 2304},  // 3000 x 3072 / 4000 = 2304 exactly
      {3072, 100, 3072, 65535, 3072, 100},    // fits: unchanged
      {100, 5000, 3072, 65535, 100, 5000},    // no limit on the height upright
      {4097, 2, 4096, 65535, 4096, 2},        // 1.9995 rounds to 2
      {65535, 1, 3072, 65535, 3072, 1},       // 0.047 is still one row
      {3000, 4000, 3072, 3071, 2303, 3071},   // height furthest over: 2303.25
      {2000, 4000, 3072, 3071, 1536, 3071},   // 1535.5: halves round up
      {8000, 4000, 3072, 3071, 3072, 1536},   // width furthest over
      {6144, 6142, 3072, 3071, 3072, 3071},   // both equally far over
      {1, 65535, 4096, 4096, 1, 4096},        // 0.0625 is still one column
  };
  for (const Case& c : cases) {
    const ReducedSize size = FitWithin(c.width, c.height, c.maxWidth, c.maxHeight);
    EXPECT_EQ(size.width, c.wantWidth) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.wantHeight) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace quillet
