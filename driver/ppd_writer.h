// The PPD file of a printer model: its name as the menu lists it, its stable number, the
// IEEE 1284 device ID, the paper sizes it takes with their printable areas and custom
// sizes, the resolutions and colour modes of its device rows, print quality, ink saving,
// paper source, media and two-sided printing where the printer has them, the raster format
// the filter takes and the engine's halftoning and tone options.
#pragma once

#include <string>

#include "driver/printer_models.h"

namespace quillet::driver {

// The whole PPD text for `model`.
std::string WritePpd(const PrinterModel& model);

// The PPD's file name: "quillet-" and the model name in lower case, every run of other
// characters than letters and digits one "-", then ".ppd" ("quillet-hp-laserjet-4.ppd").
std::string PpdFileName(const PrinterModel& model);

// The raster colour spaces the PPDs ask for: grey levels (0 black, 255 white) and RGB.
inline constexpr int kGreyColourSpace = 0;  // CUPS_CSPACE_W
inline constexpr int kRgbColourSpace = 1;   // CUPS_CSPACE_RGB

// Margins, in points, that the filter places a page with while it does not read the
// model's own printable area (ImageableArea in printer_models.h).
inline constexpr int kSideMargin = 18;
inline constexpr int kTopMargin = 18;
inline constexpr int kBottomMargin = 36;

}  // namespace quillet::driver
