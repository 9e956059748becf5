// The picture window, the page layout and the band row stride. Real arithmetic is used
// here, once per job; every result is a whole number of pixels, dots or bytes.
#include "processing/geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "job/job_settings.h"

namespace quillet {
namespace {

int Round(double v) {
  return static_cast<int>(std::lround(v));
}

// a x b / 100 rounded, halves away from zero (a, b >= 0).
int PercentOf(int percent, int total) {
  return (2 * percent * total + 100) / 200;
}

// 15/16-bit and 24-bit screen pixels take two and three bytes; the console window takes
// 24-bit rows for every depth.
int ScreenBytesPerPixel(const JobSettings& s, bool inConsoleWindow) {
  if (!s.isScreen || s.deviceLetter != 'U') return 1;
  if (inConsoleWindow) return 3;
  if (s.colourVariant == '2' || s.colourVariant == '3') return 2;
  if (s.colourVariant == '4') return 3;
  return 1;
}

}  // namespace

void ComputeWindow(JobSettings& s, Layout& layout) {
  const double givenWidth = s.givenWindow[2];
  const double givenHeight = s.givenWindow[3];
  const double r = (givenWidth > 0 && givenHeight > 0) ? givenWidth / givenHeight : 1.0;

  int width = std::clamp<int>(s.windowWidth, 2, 100);
  width = std::min(width, 2 * Round(50 * r));
  int height = std::clamp<int>(s.windowHeight, 2, 100);
  height = std::min(height, 2 * Round(50 / r));

  // Very small windows keep the typed proportions, in even percentages.
  if (width < height && width <= 8) {
    height = 2 * Round(width / r / 2);
  } else if (height <= 8) {
    width = 2 * Round(height * r / 2);
  }
  width = std::clamp(width, 2, 100);
  height = std::clamp(height, 2, 100);

  const int left = std::max(0, std::min(s.windowX - width / 2, 100 - width));
  const int top = std::max(0, std::min(s.windowY - height / 2, 100 - height));
  s.windowX = static_cast<int16_t>(left + width / 2);
  s.windowY = static_cast<int16_t>(top + height / 2);
  s.windowWidth = static_cast<int16_t>(width);
  s.windowHeight = static_cast<int16_t>(height);

  // At least one pixel, so that a tiny picture still has a window to scale.
  layout.windowPixelWidth =
      std::clamp(PercentOf(width, layout.imageWidth), 1, std::max(1, layout.imageWidth));
  layout.windowPixelHeight =
      std::clamp(PercentOf(height, layout.imageHeight), 1, std::max(1, layout.imageHeight));
  layout.windowLeft = std::max(
      0, std::min(PercentOf(left, layout.imageWidth), layout.imageWidth - layout.windowPixelWidth));
  layout.windowTop = std::max(0, std::min(PercentOf(top, layout.imageHeight),
                                          layout.imageHeight - layout.windowPixelHeight));
}

void ComputeLayout(JobSettings& s, Layout& layout) {
  if (layout.pixelAspect == 0) {
    layout.pixelAspect = (layout.imageWidth == 320 && layout.imageHeight == 200) ? 5.0 / 6.0 : 1.0;
  }
  const double aspect = layout.pixelAspect;
  const double ww = layout.windowPixelWidth;
  const double wh = layout.windowPixelHeight;

  // Fit the picture into the "/L" area, keeping its proportions and centring it.
  const double width = s.pictureWidth;
  const double needed = s.landscape ? width * ww * aspect / wh : width * wh / (ww * aspect);
  if (s.pictureHeight == 0) {
    s.pictureHeight = needed;
  } else if (!s.stretch) {
    if (needed > s.pictureHeight) {
      const double newWidth = width * s.pictureHeight / needed;
      s.leftMargin += (width - newWidth) / 2;
      s.pictureWidth = newWidth;
    } else if (needed < s.pictureHeight) {
      s.topMargin += (s.pictureHeight - needed) / 2;
      s.pictureHeight = needed;
    }
  }

  const int marginStep = std::max<int>(1, s.topMarginStep);
  const int columnStep = std::max<int>(1, s.columnStep);
  layout.topSkip = Round(s.topMargin * s.feedUnitsPerInch / marginStep) * marginStep;
  layout.leftMargin = (Round(s.leftMargin * s.horizontalDpi) / columnStep) * columnStep;

  const int bytesPerPixel = ScreenBytesPerPixel(s, layout.inConsoleWindow);
  if (s.isScreen) {
    layout.leftMargin =
        s.deviceLetter == 'U' ? layout.leftMargin * bytesPerPixel : layout.leftMargin / 8;
    layout.topSkip /= marginStep;
  }

  const int multiple = s.isPcxFile ? 16 : 8;
  layout.outputWidth = Round(s.pictureWidth * s.horizontalDpi) / multiple * multiple;
  layout.outputHeight = s.pictureWidth > 0 ? Round(layout.outputWidth * s.pictureHeight *
                                                   s.verticalDpi / s.horizontalDpi / s.pictureWidth)
                                           : 0;
  if (s.nativeSize && s.horizontalDpi == 9999 && s.verticalDpi == 9999) {
    // The picture keeps its own pixels.
    layout.outputWidth = s.landscape ? layout.windowPixelHeight : layout.windowPixelWidth;
    layout.outputHeight = s.landscape ? layout.windowPixelWidth : layout.windowPixelHeight;
  }

  // A band row holds the dots of one output row, with 8 dots to spare. Row-bit devices
  // pack 8 dots a byte, except those that take a value per dot: the Primera PR's heat,
  // PostScript's native levels (a byte per component) and the 256-colour and high-colour
  // screens' pixels.
  int stride = layout.outputWidth + 8;
  if (s.nativeSize) stride *= s.colourComponents;
  stride *= bytesPerPixel;
  const bool bytePerDot = s.primeraPr || s.nativeSize || (s.isScreen && s.deviceLetter == 'U');
  if (s.rowBitLayout && !bytePerDot) stride /= 8;
  layout.rowStride = (stride + 15) / 16 * 16;

  const int dither = std::max<int>(1, s.ditherSize);
  layout.cellsAcross = layout.outputWidth / dither;
  layout.cellsDown = layout.outputHeight / dither;
}

void ExchangeForLandscape(JobSettings& s, Layout& layout) {
  std::swap(layout.imageWidth, layout.imageHeight);
  std::swap(layout.windowPixelWidth, layout.windowPixelHeight);
  std::swap(layout.windowLeft, layout.windowTop);
  std::swap(s.givenWindow[0], s.givenWindow[1]);
  std::swap(s.givenWindow[2], s.givenWindow[3]);
  std::swap(s.windowWidth, s.windowHeight);
  std::swap(s.windowX, s.windowY);
}

}  // namespace quillet
