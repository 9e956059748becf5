// What the CUPS driver reads off a printer model of the model table: the device code of a
// resolution, the maker's name in the PPD, and the printable area of a sheet.
#pragma once

#include <string>
#include <string_view>

#include "devices/printer_models.h"

namespace quillet::driver {

// The driver's models are the rows of the model table.
using quillet::CustomLimits;
using quillet::FindModel;
using quillet::kModelCount;
using quillet::Margins;
using quillet::MediaSet;
using quillet::ModelColour;
using quillet::ModelResolution;
using quillet::PaperSize;
using quillet::PaperSizes;
using quillet::PrinterModel;
using quillet::PrinterModels;

// The device code for `model` at x by y dots per inch, in colour or not: the code of the
// resolution with those dots, plus the colour-off variant "~" for a colour model printing
// grey. Empty when the model has no such resolution.
std::string DeviceCode(const PrinterModel& model, int x, int y, bool colour);

// The maker as the PPD names it.
std::string Manufacturer(const PrinterModel& model);

// The printable area of `size` on `model`: left, bottom, right and top edge in points from
// the sheet's bottom left corner, as a PPD's ImageableArea gives it.
struct ImageableBox {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};
ImageableBox ImageableArea(const PrinterModel& model, const PaperSize& size);

// The printable area of a page of `width` by `height` points whose PPD size is `sizeName`
// (as a raster header's cupsPageSizeName gives it, may be empty): the model's listed size
// of that name, else its listed size of those dimensions (within a point), else a custom
// size with the cut-sheet margins (HWMargins).
ImageableBox PageArea(const PrinterModel& model, std::string_view sizeName, double width,
                      double height);

}  // namespace quillet::driver
