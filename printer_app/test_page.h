// The test page the web interface's "Print Test Page" prints: a one-page PDF of the
// printer's paper with the model's name, its resolutions, a grey wedge, fine lines and,
// for a colour model, colour patches, framed just inside the printable area. It goes to
// the printer through the same PDF path as a submitted document.
#pragma once

#include <string>

#include "driver/printer_models.h"

namespace quillet::printer_app {

// The page's sheet and the margins the printer cannot print on, in points.
struct TestSheet {
  double width = 612;
  double height = 792;
  double sideMargin = 18;
  double endMargin = 18;
};

// The steps of the grey wedge, white to black.
constexpr int kWedgeSteps = 11;

// The PDF file's bytes; the same model and sheet always give the same bytes.
std::string TestPagePdf(const driver::PrinterModel& model, const TestSheet& sheet);

}  // namespace quillet::printer_app
