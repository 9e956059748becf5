// The printers the CUPS driver offers: one model per printer name of the menu's device list
// (screens and the PCX file left out). Each model has a stable number that its PPD carries
// and the filter finds it by, the device code each of its resolutions selects, whether it
// prints colour and has a black ink beside the colours, its printable area, the paper it
// takes and its paper handling, and the IEEE 1284 device ID the printer reports.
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

// A paper size a printer may take. Fanfold sizes are continuous paper on a tractor, printed
// from the top of form down to the perforation.
struct PaperSize {
  std::string_view keyword;  // the PPD's PageSize choice
  std::string_view text;
  double width = 0;  // points
  double height = 0;
  bool fanfold = false;
};

// Bits of PrinterModel::sizes, one per entry of PaperSizes() in that order.
enum PaperSizeBit : uint32_t {
  kA5 = 1u << 0,
  kB5 = 1u << 1,
  kLetter = 1u << 2,
  kLegal = 1u << 3,
  kA4 = 1u << 4,
  kExecutive = 1u << 5,
  kEnvelope10 = 1u << 6,
  kEnvelopeDL = 1u << 7,
  kFanfoldLetter = 1u << 8,  // 8.5 x 11 in
  kFanfoldGerman = 1u << 9,  // 8.5 x 12 in
  kFanfoldWide = 1u << 10,   // 14.875 x 11 in
  kTabloid = 1u << 11,       // 11 x 17 in
  kA3 = 1u << 12,
  kA2 = 1u << 13,
  kA1 = 1u << 14,
  kA0 = 1u << 15,
  kAnsiC = 1u << 16,  // 17 x 22 in
  kAnsiD = 1u << 17,  // 22 x 34 in
  kAnsiE = 1u << 18,  // 34 x 44 in
};
inline constexpr int kPaperSizeCount = 19;

// Every paper size any model takes, in the order of the bits above.
std::span<const PaperSize, kPaperSizeCount> PaperSizes();

// Margins the printer cannot print in, points per side of a cut sheet. A printer with a
// carriage of a fixed printing width (`printWidth`, 0 for none) leaves more than `right`
// on paper wider than that. Tractor printers print fanfold paper from the top of form to
// the perforation (top and bottom 0).
struct Margins {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
  double printWidth = 0;
};

// The paper a printer takes beyond its listed sizes: width and length from minimum to
// maximum, points.
struct CustomLimits {
  double minWidth = 0;
  double maxWidth = 0;
  double minHeight = 0;
  double maxHeight = 0;
};

// Where paper can come from, bits of PrinterModel::slots (the engine's PaperSource).
enum PaperSlotBit : uint8_t {
  kUpperTray = 1u << 0,
  kLowerTray = 1u << 1,
  kManualFeed = 1u << 2,
  kEnvelopeFeeder = 1u << 3,
};

// The media a printer's media command can name (the engine's MediaKind).
enum class MediaSet : uint8_t {
  kNone,    // no media command
  kOffice,  // plain, bond, transparency
  kCoated,  // plain, bond, coated ink-jet paper, glossy, transparency
};

inline constexpr int kMaxResolutions = 6;

struct PrinterModel {
  uint16_t number = 0;        // stable: a PPD names its model by it; never reused
  std::string_view name;      // as the menu lists it; the PPD's model name
  std::string_view maker;     // the PPD's manufacturer
  std::string_view deviceId;  // IEEE 1284 device ID: "MFG:...;MDL:...;CMD:...;"
  ModelColour colour = ModelColour::kNone;
  bool blackInk = false;  // a black ink or ribbon panel next to the colours
  std::array<ModelResolution, kMaxResolutions> resolutions{};
  uint8_t resolutionCount = 1;
  uint8_t defaultResolution = 0;  // index into resolutions
  uint32_t sizes = 0;             // PaperSizeBit
  Margins margins;
  CustomLimits custom;
  uint8_t slots = 0;  // PaperSlotBit; 0: one paper path, no choice
  MediaSet media = MediaSet::kNone;
  bool duplex = false;  // a duplex unit could be fitted
  bool toner = false;   // a laser: toner rather than ink

  std::span<const ModelResolution> Resolutions() const {
    return std::span<const ModelResolution>(resolutions.data(), resolutionCount);
  }
  bool PrintsColour() const { return colour != ModelColour::kNone; }
  bool TakesSize(int index) const { return (sizes >> index & 1u) != 0; }
};

inline constexpr int kModelCount = 47;

// Every model, in the order of their numbers.
std::span<const PrinterModel, kModelCount> PrinterModels();

// The model with stable number `number`; null when no model has it.
const PrinterModel* FindModel(int number);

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
