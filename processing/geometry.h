// Which part of the picture is printed and how large: the picture window in source
// pixels, the output raster in dots and cells, the margins in device units and the band
// buffer's row stride.
#pragma once

#include <cstdint>

namespace quillet {

struct JobSettings;

// Everything the geometry works out for a job. The scaler, the halftoning, the band
// buffer and the encoders read it.
struct Layout {
  // Picture size in source pixels (exchanged by ExchangeForLandscape).
  int imageWidth = 0;
  int imageHeight = 0;
  double pixelAspect = 0;  // width / height of a source pixel; 0 = not known
  // The screen is drawn into the windowed edition's console window, where letter U takes
  // 24-bit pixels whatever its depth (set with the picture's size, before ComputeLayout).
  bool inConsoleWindow = false;

  // The window, in source pixels.
  int windowLeft = 0;
  int windowTop = 0;
  int windowPixelWidth = 0;
  int windowPixelHeight = 0;

  // The output raster.
  int outputWidth = 0;   // dots, a multiple of 8 (16 for PCX)
  int outputHeight = 0;  // dots
  int cellsAcross = 0;   // outputWidth div ditherSize
  int cellsDown = 0;     // outputHeight div ditherSize
  int topSkip = 0;       // feed units; for screens lines (groups of topMarginStep lines)
  int leftMargin = 0;    // dots; for screens the byte offset in a video line
  int rowStride = 0;     // bytes per band buffer row, a multiple of 16
};

// Turns the window in percent (settings windowX, windowY, windowWidth, windowHeight, with
// the proportions of givenWindow) into source pixels for layout.imageWidth x imageHeight.
// Clamps the percentages, keeps very small windows in their typed proportions, moves the
// window inside the picture and stores the clamped values back into the settings.
void ComputeWindow(JobSettings& settings, Layout& layout);

// Fits the window into the "/L" area (keeping proportions unless stretched, centring by
// growing the margins), then works out the output size in dots and cells, the top skip,
// the left margin and the band row stride. Call after ComputeWindow.
void ComputeLayout(JobSettings& settings, Layout& layout);

// Landscape printing turns the picture by 90 degrees: every width and height quantity of
// the picture and the window is exchanged (the row store then delivers columns as rows).
void ExchangeForLandscape(JobSettings& settings, Layout& layout);

}  // namespace quillet
