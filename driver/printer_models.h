// The printers the CUPS driver offers: one model per printer name of the menu's device list
// (screens and the PCX file left out), with the device code each of its resolutions selects
// and whether it prints colour.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillet::driver {

// One resolution of a model and the "/F" device code that prints at it.
struct ModelResolution {
  uint16_t x = 0;  // dots per inch across
  uint16_t y = 0;  // and down
  std::string_view code;
};

enum class ModelColour : uint8_t {
  kNone,       // one ink only
  kGreyFirst,  // prints colour on request, grey unless asked ("clr" off in the menu)
  kColourFirst,
};

struct PrinterModel {
  std::string_view name;  // as the menu lists it
  ModelColour colour = ModelColour::kNone;
  std::array<ModelResolution, 3> resolutions{};
  uint8_t resolutionCount = 1;
  uint8_t defaultResolution = 0;  // index into resolutions

  std::span<const ModelResolution> Resolutions() const {
    return std::span<const ModelResolution>(resolutions.data(), resolutionCount);
  }
  bool PrintsColour() const { return colour != ModelColour::kNone; }
};

inline constexpr int kModelCount = 47;

// Every model; a PPD's model number is its index here.
std::span<const PrinterModel, kModelCount> PrinterModels();

// The device code for `model` at x by y dots per inch, in colour or not: the code of the
// resolution with those dots, plus the colour-off variant "~" for a colour model printing
// grey. Empty when the model has no such resolution.
std::string DeviceCode(const PrinterModel& model, int x, int y, bool colour);

// The maker as a PPD names it: the first word of the name ("HP" for "HP-RTL"), "Generic"
// for PostScript.
std::string Manufacturer(const PrinterModel& model);

}  // namespace quillet::driver
