// Tone and colour tables and the conversion of one colour. Real arithmetic only builds
// the tables; a colour is converted with lookups and small integer sums.
#include "processing/tone.h"

#include <algorithm>
#include <cmath>

#include "job/job_settings.h"

namespace quillet {
namespace {

// n / d rounded to the nearest integer, halves away from zero (d > 0).
int RoundDiv(int n, int d) {
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

uint8_t Clamp255(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

uint8_t IntensityCurve(int i, double gamma) {
  if (i <= 0) return 0;
  if (i >= 255 || gamma == 1.0) return static_cast<uint8_t>(i);
  const double v = std::exp(gamma * std::log(double(i)) + (1.0 - gamma) * std::log(255.0));
  return Clamp255(static_cast<int>(std::lround(v)));
}

// Removes part of the grey component of the inks: the gray balance of printers whose
// three inks do not mix to a neutral grey.
void ApplyGrayBalance(const ToneTables& t, int& c, int& m, int& y) {
  const int g = std::min({c, m, y});
  int* inks[3] = {&c, &m, &y};
  if (t.grayBalanceType == 'R') {
    for (int i = 0; i < 3; ++i) {
      const int b = t.grayBalance[i];
      if (b < 256) *inks[i] -= ((256 - b) * g + 128) / 256;
    }
    return;
  }
  // H: the factor runs from the balance value for greys to 1 for saturated colours.
  const int x = std::max({c, m, y});
  const int t8 = x == g ? 0 : ((x - g) * 256 + 128) / x;
  for (int i = 0; i < 3; ++i) {
    const int b = t.grayBalance[i];
    const int factor = b + ((256 - b) * t8 + 128) / 256;
    *inks[i] = (*inks[i] * factor + 128) / 256;
  }
}

}  // namespace

uint8_t GammaCurve(int i, double gamma, bool inkForm) {
  if (!inkForm) return IntensityCurve(i, gamma);
  if (i <= 0) return 0;
  if (i >= 255) return 255;
  return static_cast<uint8_t>(255 - IntensityCurve(255 - i, gamma));
}

void BuildToneTables(const JobSettings& s, ToneTables& t) {
  for (int i = 0; i < 256; ++i) t.cube[i] = IntensityCurve(i, 3.0);

  // Brightness and contrast: i x contrast / 50 + (brightness - contrast) x 2.55, kept in
  // hundredths so that halves round exactly (127.5 becomes 128).
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      const int hundredths = 2 * i * s.contrast[c] + (s.brightness[c] - s.contrast[c]) * 255;
      t.brightnessContrast[c][i] = Clamp255(RoundDiv(hundredths, 100));
    }
  }

  static constexpr int kLuminance[3] = {30, 59, 11};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      t.luminance[c][i] = static_cast<uint8_t>(RoundDiv(kLuminance[c] * i, 100));
    }
  }

  t.underColourRemoval = s.gammaBlack;
  for (int c = 0; c < 4; ++c) {
    // Without a black gamma the black table is never read; keep it the identity.
    const double gamma = (c == 3 && !s.gammaBlack) ? 1.0 : s.gamma[c];
    for (int i = 0; i < 256; ++i) {
      t.gamma[c][i] = gamma > 0 ? GammaCurve(i, gamma, s.gammaBlack) : static_cast<uint8_t>(i);
    }
  }

  t.grey = s.colourComponents == 1 && !s.separatePassFlag;
  t.separatePasses = s.separatePassFlag;
  t.primeraPr = s.primeraPr;
  t.negative = s.negative;
  t.grayBalance = {s.grayBalance[0], s.grayBalance[1], s.grayBalance[2]};
  const bool allNeutral =
      s.grayBalance[0] == 256 && s.grayBalance[1] == 256 && s.grayBalance[2] == 256;
  t.grayBalanceType = allNeutral ? ' ' : s.grayBalanceType;
}

std::array<uint8_t, 3> ConvertColour(const ToneTables& t, int currentPass, uint8_t red,
                                     uint8_t green, uint8_t blue) {
  int a = t.brightnessContrast[0][red];
  int b = t.brightnessContrast[1][green];
  int c = t.brightnessContrast[2][blue];
  if (t.grey) {
    a = (t.luminance[0][a] + t.luminance[1][b] + t.luminance[2][c]) & 0xFF;
    b = 0;
    c = 0;
  }

  int out1, out2, out3;
  if (!t.underColourRemoval) {
    out1 = t.gamma[0][a];
    out2 = t.gamma[1][b];
    out3 = t.gamma[2][c];
  } else {
    // Under-colour removal: the common part of the inks goes through the black curve.
    const int ci = 255 - a, mi = 255 - b, yi = 255 - c;
    const int k = std::min({ci, mi, yi});
    const int black = t.gamma[3][k];
    out1 = 255 - std::min(255, black + t.gamma[0][ci - k]);
    out2 = 255 - std::min(255, black + t.gamma[1][mi - k]);
    out3 = 255 - std::min(255, black + t.gamma[2][yi - k]);
  }

  if (t.grayBalanceType != ' ') {
    int ci = 255 - out1, mi = 255 - out2, yi = 255 - out3;
    ApplyGrayBalance(t, ci, mi, yi);
    out1 = 255 - ci;
    out2 = 255 - mi;
    out3 = 255 - yi;
  }

  if (t.separatePasses) {
    int ink;
    if (t.primeraPr) {
      // The PR's dye sublimation inks: each pass's ink from its own mix of the ink and
      // the cube curve, less of the cube where black would be.
      const int ci = 255 - out1, mi = 255 - out2, yi = 255 - out3;
      const int k = std::min({ci, mi, yi});
      if (currentPass == 1) {
        ink = (192 * yi + 64 * t.cube[yi] - 52 * t.cube[yi - k]) / 256;
      } else if (currentPass == 2) {
        ink = (232 * mi + 24 * t.cube[mi] - 44 * t.cube[mi - k]) / 256;
      } else {
        ink = (216 * ci + 40 * t.cube[ci]) / 256;
      }
      ink &= 0xFF;
    } else {
      ink = currentPass == 1 ? 255 - out3 : currentPass == 2 ? 255 - out2 : 255 - out1;
    }
    out1 = (255 - ink) & 0xFF;
    out2 = 0;
    out3 = 0;
  }

  if (t.negative) {
    out1 = 255 - out1;
    out2 = 255 - out2;
    out3 = 255 - out3;
  }
  return {static_cast<uint8_t>(out1), static_cast<uint8_t>(out2), static_cast<uint8_t>(out3)};
}

void ConvertPalette(const ToneTables& t, int currentPass, const Palette& saved, Palette& palette) {
  for (int i = 0; i < 256; ++i) {
    const auto out =
        ConvertColour(t, currentPass, saved[3 * i], saved[3 * i + 1], saved[3 * i + 2]);
    palette[3 * i] = out[0];
    palette[3 * i + 1] = out[1];
    palette[3 * i + 2] = out[2];
  }
}

void ConvertRgbPixels(const ToneTables& t, int currentPass, const uint8_t* rgb, int count,
                      std::span<uint8_t* const> planes) {
  const size_t planeCount = planes.size();
  for (int x = 0; x < count; ++x, rgb += 3) {
    const auto out = ConvertColour(t, currentPass, rgb[0], rgb[1], rgb[2]);
    for (size_t p = 0; p < planeCount; ++p) planes[p][x] = out[p];
  }
}

}  // namespace quillet
