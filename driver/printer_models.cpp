// The device codes, makers and printable areas of the printer models.
#include "driver/printer_models.h"

#include <algorithm>
#include <cmath>

namespace quillet::driver {

std::string DeviceCode(const PrinterModel& model, int x, int y, bool colour) {
  for (const ModelResolution& resolution : model.Resolutions()) {
    if (resolution.x != x || resolution.y != y) continue;
    std::string code(resolution.code);
    // A model that prints no colour gets its plain code whatever `colour` says, so only colour
    // models ever carry the suffix.
    if (model.PrintsColour() && !colour) code += "~";
    return code;
  }
  return {};
}

std::string Manufacturer(const PrinterModel& model) {
  return std::string(model.maker);
}

ImageableBox ImageableArea(const PrinterModel& model, const PaperSize& size) {
  const Margins& m = model.margins;
  double right = m.right;
  // A print width narrower than the sheet widens the right margin: 792 points wide, left 18 and
  // print width 576 give 198, so the right edge lands at 594. On narrow sheets the model's own
  // margin wins.
  if (m.printWidth > 0) right = std::max(right, size.width - m.left - m.printWidth);
  // Tractor printers print fanfold from the top of form to the perforation.
  const bool tractor = size.fanfold;
  ImageableBox box;
  box.left = m.left;
  box.right = size.width - right;
  box.bottom = tractor ? 0 : m.bottom;
  box.top = size.height - (tractor ? 0 : m.top);
  return box;
}

ImageableBox PageArea(const PrinterModel& model, std::string_view sizeName, double width,
                      double height) {
  const PaperSize* byDimensions = nullptr;
  for (size_t i = 0; i < PaperSizes().size(); ++i) {
    if (!model.TakesSize(static_cast<int>(i))) continue;
    const PaperSize& size = PaperSizes()[i];
    if (!sizeName.empty() && size.keyword == sizeName) return ImageableArea(model, size);
    // Only the first size that fits is kept, and the loop goes on because a later size matching by
    // name still takes precedence.
    if (byDimensions == nullptr && std::abs(size.width - width) <= 1 &&
        std::abs(size.height - height) <= 1) {
      byDimensions = &size;
    }
  }
  if (byDimensions != nullptr) return ImageableArea(model, *byDimensions);
  // Listed sizes the model does not take were skipped above, so they end here too.
  return ImageableArea(model, PaperSize{"", "", width, height});
}

}  // namespace quillet::driver
