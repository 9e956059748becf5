// Tone and colour correction: the 256-entry tables built once per job (brightness and
// contrast, luminance, gamma, the fixed cube curve) and the conversion of one colour into
// the three output intensities the scaler reads (0 dark, 255 light).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quillet {

struct JobSettings;

using ToneTable = std::array<uint8_t, 256>;
using Palette = std::array<uint8_t, 768>;  // red, green, blue per entry

// The job's tone tables and the settings the conversion of a colour depends on.
struct ToneTables {
  ToneTable cube;                               // intensity curve with exponent 3
  std::array<ToneTable, 3> brightnessContrast;  // red, green, blue
  std::array<ToneTable, 3> luminance;           // 0.30, 0.59 and 0.11 of the value
  std::array<ToneTable, 4> gamma;               // red, green, blue, black
  bool grey = true;                             // one component, not separate passes
  bool underColourRemoval = false;              // a black gamma was given
  bool separatePasses = false;                  // Primera printers: one ink per pass
  bool primeraPr = false;
  bool negative = false;
  char grayBalanceType = ' ';                        // 'R', 'H' or blank (off)
  std::array<int, 3> grayBalance = {256, 256, 256};  // cyan, magenta, yellow, x 256
};

// curve(0) = 0, curve(255) = 255, identity for gamma 1. Intensity form:
// round(255 (i / 255)^gamma); ink form: 255 - round(255 ((255 - i) / 255)^gamma).
// `i` 0..255, `gamma` > 0.
uint8_t GammaCurve(int i, double gamma, bool inkForm);

// Builds every table from the settings (after FinishSettings, so the gamma values hold
// the device defaults). The gray balance is off when all three values are 256.
void BuildToneTables(const JobSettings& settings, ToneTables& tables);

// One colour through brightness and contrast, grey conversion, gamma (with under-colour
// removal when a black gamma was given), gray balance, the Primera pass's ink selection
// and negative. `currentPass` counts from 1. Returns out1, out2, out3 (0 dark).
std::array<uint8_t, 3> ConvertColour(const ToneTables& tables, int currentPass, uint8_t red,
                                     uint8_t green, uint8_t blue);

// Converts every entry of the palette as read into `palette`; done at job setup and again
// before each further pass, since the Primera's ink depends on the pass.
void ConvertPalette(const ToneTables& tables, int currentPass, const Palette& saved,
                    Palette& palette);

// Converts `count` pixels of red, green, blue bytes into up to three intensity planes
// (grey jobs fill only the first). Used for rows that carry colours instead of indexes.
void ConvertRgbPixels(const ToneTables& tables, int currentPass, const uint8_t* rgb, int count,
                      std::span<uint8_t* const> planes);

}  // namespace quillet
