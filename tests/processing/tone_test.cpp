// Tone and colour tables and the conversion of one colour. Expected values are worked out
// from the table formulas by hand (noted beside each case).
#include "processing/tone.h"

#include <gtest/gtest.h>

#include <array>

#include "job/job_settings.h"

namespace quillet {
namespace {

using Rgb = std::array<uint8_t, 3>;

// A colour printer job with neutral tone settings and gamma 1.
JobSettings NeutralColour() {
  // Settings not assigned here keep their JobSettings defaults, and the tests below count on those
  // being neutral too: brightness and contrast 50, no negative and no gray balance in effect.
  JobSettings s;
  s.colourComponents = 3;
  // The fourth entry belongs to black: the "black 2" case below changes gamma[3] alone.
  s.gamma = {1, 1, 1, 1};
  return s;
}

ToneTables Build(const JobSettings& s) {
  ToneTables t;
  BuildToneTables(s, t);
  return t;
}

TEST(ToneTables, BrightnessContrastValues) {
  struct Case {
    int brightness, contrast, in, want;
  };
  // Contrast scales the distance from the midpoint 127.5 by contrast / 50, and the result is
  // rounded and held to 0..255. With contrast 100, 64 gives 127.5 + 2 x (64 - 127.5) = 0.5, so 1;
  // with contrast -50, 100 gives 127.5 + 27.5 = 155. Brightness adds 2.55 for each step above 50.
  const Case cases[] = {
      {50, 50, 0, 0},      {50, 50, 128, 128},  {50, 50, 255, 255},   // identity
      {100, 50, 0, 128},                                              // 127.5 rounds up
      {100, 50, 126, 254}, {100, 50, 127, 255},                       // 253.5, 254.5
      {50, 100, 64, 1},                                               // 128 - 127.5
      {50, 100, 63, 0},    {50, 100, 128, 129}, {50, 100, 192, 255},  // -1.5, 128.5, 256.5
      {0, 50, 255, 128},   {0, 50, 127, 0},                           // 127.5, -0.5
      {50, 0, 0, 128},     {50, 0, 255, 128},                         // flat at 127.5
      {50, -50, 0, 255},   {50, -50, 100, 155}, {50, -50, 255, 0},    // inverted
  };
  for (const Case& c : cases) {
    JobSettings s = NeutralColour();
    // Only the first channel departs from 50, so the green check below notices settings leaking
    // from one channel into another. The casts are needed because braces refuse a narrowing from
    // int.
    s.brightness = {int16_t(c.brightness), 50, 50};
    s.contrast = {int16_t(c.contrast), 50, 50};
    const ToneTables t = Build(s);
    EXPECT_EQ(t.brightnessContrast[0][c.in], c.want)
        << "brightness " << c.brightness << " contrast " << c.contrast << " of " << c.in;
    EXPECT_EQ(t.brightnessContrast[1][c.in], c.in) << "green keeps its own settings";
  }
}

TEST(ToneTables, GammaCurveValues) {
  struct Case {
    int in;
    double gamma;
    // The ink form runs the same power curve on the complement and complements the result: 55
    // becomes 200, the curve at 2.0 gives 156.86, and 255 less that is 98. A gamma below 1 thus
    // lightens in both forms, raising an intensity (64 to 128) and lowering an ink (64 to 34).
    bool ink;
    int want;
  };
  const Case cases[] = {
      {64, 0.5, false, 128},   // 255 x sqrt(64 / 255) = 127.75
      {200, 0.5, false, 226},  // sqrt(200 x 255) = 225.83
      {128, 2.0, false, 64},   // 128^2 / 255 = 64.25
      {128, 3.0, false, 32},   // 128^3 / 255^2 = 32.25
      {64, 0.5, true, 34},     // 255 - 255 x sqrt(191 / 255) = 255 - 220.69
      {55, 2.0, true, 98},     // 255 - 200^2 / 255 = 255 - 156.86
      {0, 0.5, false, 0},     {255, 3.0, false, 255}, {0, 2.0, true, 0},
      {255, 0.1, true, 255},  {100, 1.0, false, 100}, {100, 1.0, true, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GammaCurve(c.in, c.gamma, c.ink), c.want)
        << c.in << " gamma " << c.gamma << (c.ink ? " ink" : " intensity");
  }
}

TEST(ToneTables, MonotonicAndKeepingTheirEnds) {
  for (int brightness : {0, 25, 50, 100, 150, 200}) {
    for (int contrast : {-200, -50, 0, 25, 50, 100, 200}) {
      JobSettings s = NeutralColour();
      s.brightness = {int16_t(brightness), 50, 50};
      s.contrast = {int16_t(contrast), 50, 50};
      const ToneTables tables = Build(s);
      const ToneTable& table = tables.brightnessContrast[0];
      for (int i = 1; i < 256; ++i) {
        // Neighbours may be equal, since clamping makes runs of 0 or 255 and contrast 0 makes the
        // whole table flat. A negative contrast inverts the table, so there the order is reversed.
        if (contrast >= 0) {
          ASSERT_GE(table[i], table[i - 1]) << brightness << "/" << contrast << " at " << i;
        } else {
          ASSERT_LE(table[i], table[i - 1]) << brightness << "/" << contrast << " at " << i;
        }
      }
    }
  }
  for (double gamma : {0.1, 0.3, 0.5, 0.9, 1.0, 1.5, 2.2, 3.0, 10.0}) {
    for (bool ink : {false, true}) {
      EXPECT_EQ(GammaCurve(0, gamma, ink), 0) << gamma;
      EXPECT_EQ(GammaCurve(255, gamma, ink), 255) << gamma;
      for (int i = 1; i < 256; ++i) {
        // ASSERT ends the test at the first break in the order, which spares a message for each
        // later step of the same curve.
        ASSERT_GE(GammaCurve(i, gamma, ink), GammaCurve(i - 1, gamma, ink))
            << "gamma " << gamma << (ink ? " ink" : "") << " at " << i;
      }
    }
  }
}

TEST(ToneTables, LuminanceAndCube) {
  const ToneTables t = Build(NeutralColour());
  // 0.30, 0.59 and 0.11 of 255: 76.5, 150.45, 28.05.
  EXPECT_EQ(t.luminance[0][255], 77);
  // The rounded entries for 255 add up to exactly 255 (77 + 150 + 28), the value the "grey white"
  // case below expects. A change in rounding here could make white come out darker or overflow a
  // byte.
  EXPECT_EQ(t.luminance[1][255], 150);
  EXPECT_EQ(t.luminance[2][255], 28);
  EXPECT_EQ(t.luminance[0][5], 2);  // 1.5
  // The three cube entries checked here are terms of the Primera PR sums further down: 175 for
  // yellow 225, 76 for 225 - 55 = 170, and 3 for 55.
  EXPECT_EQ(t.cube[225], 175);      // 225^3 / 255^2 = 175.17
  EXPECT_EQ(t.cube[170], 76);       // 75.56
  EXPECT_EQ(t.cube[55], 3);         // 2.56
}

TEST(ConvertColour, NeutralSettingsLeaveEveryColourAlone) {
  JobSettings s = NeutralColour();
  const ToneTables t = Build(s);
  Palette saved{}, converted{};
  // As 37 is odd, any 256 consecutive steps yield each byte value once; as 256 is not a multiple
  // of 3, the 768 steps bring each value once to each of the three channels.
  for (int i = 0; i < 768; ++i) saved[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
  ConvertPalette(t, 1, saved, converted);
  EXPECT_EQ(converted, saved);
}

TEST(ConvertColour, Cases) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*setup)(JobSettings&);
    int pass;
    Rgb in, want;
  };
  const Case cases[] = {
      {"grey red", [](JobSettings& s) { s.colourComponents = 1; }, 1, {255, 0, 0}, {77, 0, 0}},
      {"grey green", [](JobSettings& s) { s.colourComponents = 1; }, 1, {0, 255, 0}, {150, 0, 0}},
      {"grey white",
       [](JobSettings& s) { s.colourComponents = 1; },
       1,
       {255, 255, 255},
       {255, 0, 0}},
      {"printer gamma",
       [](JobSettings& s) {
         s.gamma = {0.5, 0.5, 0.5, 0.5};
       },
       1,
       {64, 0, 255},
       {128, 0, 255}},
      {"negative", [](JobSettings& s) { s.negative = true; }, 1, {10, 200, 30}, {245, 55, 225}},
      // Inks 245, 55, 225: black 55 through the ink-form curve 2.0 gives 98; the other
      // curves are the identity.
      {"under-colour removal, gamma 1",
       [](JobSettings& s) { s.gammaBlack = true; },
       1,
       {10, 200, 30},
       {10, 200, 30}},
      {"under-colour removal, black 2",
       [](JobSettings& s) {
         // Black 55 is taken out of inks 245, 55, 225, leaving 190, 0, 170. Its curved value 98 is
         // then added back: 288, 98, 268, held to 255, 98, 255, which is 0, 157, 0 as intensities.
         s.gammaBlack = true;
         s.gamma[3] = 2.0;
       },
       1,
       {10, 200, 30},
       {0, 157, 0}},
      // Gray balance, cyan 0.5: a grey of ink 100 loses 50 cyan with both types.
      {"balance R on grey",
       [](JobSettings& s) {
         s.grayBalanceType = 'R';
         // Balance factors count in 256ths: 128 halves the ink and 256 leaves it alone.
         s.grayBalance = {128, 256, 256};
       },
       1,
       {155, 155, 155},
       {205, 155, 155}},
      {"balance H on grey",
       [](JobSettings& s) {
         s.grayBalanceType = 'H';
         s.grayBalance = {128, 256, 256};
       },
       1,
       {155, 155, 155},
       {205, 155, 155}},
      {"balance H on pure cyan",
       [](JobSettings& s) {
         // Pure cyan has no grey part, so H must leave it untouched although the cyan factor is
         // 0.5.
         s.grayBalanceType = 'H';
         s.grayBalance = {128, 256, 256};
       },
       1,
       {0, 255, 255},
       {0, 255, 255}},
      // Inks 200, 100, 50. R: 50 grey, cyan loses 25. H: t = 192, factor 224, cyan
      // 200 x 224 / 256 = 175.
      {"balance R on a mixed colour",
       [](JobSettings& s) {
         s.grayBalanceType = 'R';
         s.grayBalance = {128, 256, 256};
       },
       1,
       {55, 155, 205},
       {80, 155, 205}},
      {"balance H on a mixed colour",
       [](JobSettings& s) {
         // Here t is 256 x (200 - 50) / 200 = 192, and the factor moves from 128 towards 256 with
         // it: 128 + 128 x 192 / 256 = 224.
         s.grayBalanceType = 'H';
         s.grayBalance = {128, 256, 256};
       },
       1,
       {55, 155, 205},
       {80, 155, 205}},
      // Inks 245, 55, 225: yellow, magenta, cyan panels.
      {"Primera pass 1",
       [](JobSettings& s) { s.separatePassFlag = true; },
       1,
       {10, 200, 30},
       {30, 0, 0}},
      {"Primera pass 2",
       [](JobSettings& s) { s.separatePassFlag = true; },
       2,
       {10, 200, 30},
       {200, 0, 0}},
      {"Primera pass 3",
       [](JobSettings& s) { s.separatePassFlag = true; },
       3,
       {10, 200, 30},
       {10, 0, 0}},
      {"Primera pass 1 negative",
       [](JobSettings& s) {
         // Negation covers all three bytes after the panel is chosen: {30, 0, 0} turns into {225,
         // 255, 255}, so the unused channels end at 255.
         s.separatePassFlag = true;
         s.negative = true;
       },
       1,
       {10, 200, 30},
       {225, 255, 255}},
      // PR, black 55: (192 x 225 + 64 x 175 - 52 x 76) / 256 = 197; (232 x 55 + 24 x 3)
      // / 256 = 50; (216 x 245 + 40 x 226) / 256 = 242.
      {"Primera PR pass 1",
       [](JobSettings& s) {
         // The sums give ink, while the result is an intensity: 255 - 197 = 58.
         s.separatePassFlag = true;
         s.primeraPr = true;
       },
       1,
       {10, 200, 30},
       {58, 0, 0}},
      {"Primera PR pass 2",
       [](JobSettings& s) {
         s.separatePassFlag = true;
         s.primeraPr = true;
       },
       2,
       {10, 200, 30},
       {205, 0, 0}},
      {"Primera PR pass 3",
       [](JobSettings& s) {
         s.separatePassFlag = true;
         s.primeraPr = true;
       },
       3,
       {10, 200, 30},
       {13, 0, 0}},
  };
  for (const Case& c : cases) {
    JobSettings s = NeutralColour();
    // Each setup runs on fresh neutral settings, so a case lists only what differs and cannot
    // affect the next one.
    c.setup(s);
    const ToneTables t = Build(s);
    const Rgb have = ConvertColour(t, c.pass, c.in[0], c.in[1], c.in[2]);
    EXPECT_EQ(have, c.want) << c.what << ": have " << int(have[0]) << "," << int(have[1]) << ","
                            << int(have[2]) << " want " << int(c.want[0]) << "," << int(c.want[1])
                            << "," << int(c.want[2]);
  }
}

TEST(ConvertColour, BalanceOfOneIsNoBalance) {
  for (char type : {'R', 'H'}) {
    JobSettings s = NeutralColour();
    s.grayBalanceType = type;
    const ToneTables t = Build(s);
    // Building the tables drops a balance whose factors are all one, leaving a blank type. The
    // factors are not set here, so this relies on their JobSettings defaults.
    EXPECT_EQ(t.grayBalanceType, ' ') << type;
    EXPECT_EQ(ConvertColour(t, 1, 55, 155, 205), (Rgb{55, 155, 205})) << type;
  }
}

TEST(ConvertPalette, EveryPassStartsFromThePaletteAsRead) {
  JobSettings s = NeutralColour();
  s.separatePassFlag = true;
  const ToneTables t = Build(s);
  Palette saved{};
  saved[3] = 10;
  saved[4] = 200;
  saved[5] = 30;
  Palette palette{};
  ConvertPalette(t, 1, saved, palette);
  EXPECT_EQ(palette[3], 30);
  // The output array still holds {30, 0, 0} from pass 1. Converting that instead of the saved
  // colour would give 0 here, not 200.
  ConvertPalette(t, 2, saved, palette);
  EXPECT_EQ(palette[3], 200) << "pass 2 takes the magenta ink of the colour as read";
  EXPECT_EQ(palette[4], 0);
}

TEST(ConvertRgbPixels, FillsThePlanesLikeThePalette) {
  JobSettings s = NeutralColour();
  // Negative makes every expected byte differ from its source, so a plain copy into the planes
  // could not pass.
  s.negative = true;
  const ToneTables t = Build(s);
  const uint8_t rgb[6] = {10, 200, 30, 0, 0, 255};
  uint8_t a[2], b[2], c[2];
  uint8_t* planes[3] = {a, b, c};
  // The count is in pixels, not bytes: six interleaved bytes become two entries in each plane.
  ConvertRgbPixels(t, 1, rgb, 2, planes);
  EXPECT_EQ(a[0], 245);
  EXPECT_EQ(b[0], 55);
  EXPECT_EQ(c[0], 225);
  EXPECT_EQ(a[1], 255);
  EXPECT_EQ(c[1], 0);
}

}  // namespace
}  // namespace quillet
