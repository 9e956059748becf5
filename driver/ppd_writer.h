// The PPD file of a printer model: its name as the menu lists it, the resolutions and
// colour modes of its device row, the page sizes with the printable area, the raster
// format the filter takes and the engine's options.
#pragma once

#include <string>

#include "driver/printer_models.h"

namespace quillet::driver {

// The whole PPD text for model number `number` (its index in PrinterModels()).
std::string WritePpd(int number);

// The PPD's file name: "quillet-" and the model name in lower case, every run of other
// characters than letters and digits one "-", then ".ppd" ("quillet-hp-laserjet-4.ppd").
std::string PpdFileName(const PrinterModel& model);

// The raster colour spaces the PPDs ask for: grey levels (0 black, 255 white) and RGB.
inline constexpr int kGreyColourSpace = 0;  // CUPS_CSPACE_W
inline constexpr int kRgbColourSpace = 1;   // CUPS_CSPACE_RGB

// Printable area of every page size, in points: what the printers of the time could reach.
inline constexpr int kSideMargin = 18;
inline constexpr int kTopMargin = 18;
inline constexpr int kBottomMargin = 36;

}  // namespace quillet::driver
