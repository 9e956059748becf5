// The model table of the CUPS driver: the menu's printer names, each with its resolutions
// and device codes.
#include "driver/printer_models.h"

namespace quillet::driver {
namespace {

constexpr PrinterModel Model(std::string_view name, ModelColour colour, ModelResolution first,
                             ModelResolution second = {}, ModelResolution third = {},
                             uint8_t defaultResolution = 0) {
  PrinterModel model;
  model.name = name;
  model.colour = colour;
  model.resolutions = {first, second, third};
  model.resolutionCount = static_cast<uint8_t>(third.x != 0 ? 3 : second.x != 0 ? 2 : 1);
  model.defaultResolution = defaultResolution;
  return model;
}

constexpr ModelColour kMono = ModelColour::kNone;
constexpr ModelColour kGrey = ModelColour::kGreyFirst;
constexpr ModelColour kColour = ModelColour::kColourFirst;

// Two resolutions of one model default to the higher one, as the menu lists it second.
// clang-format off
constexpr std::array<PrinterModel, kModelCount> kModels = {
    Model("Canon BJ IBM",         kMono,   {180, 180, "7-"}, {360, 360, "7"}, {}, 1),
    Model("Canon BJ BJ130",       kMono,   {180, 180, "J-"}, {360, 360, "J"}, {}, 1),
    Model("Canon BJ Epson",       kColour, {180, 180, "B-"}, {360, 360, "B"}, {}, 1),
    Model("Canon BJ native",      kColour, {180, 180, "&-"}, {360, 360, "&"}, {}, 1),
    Model("Canon BJ CaPSL",       kColour, {180, 180, "@-"}, {360, 360, "@"}, {}, 1),
    Model("Canon LBP CaPSL",      kMono,   {150, 150, "D-"}, {300, 300, "D"}, {600, 600, "D+"}, 1),
    Model("Epson 9",              kGrey,   {120, 72, "N"}),
    Model("Epson 9 alt",          kGrey,   {120, 72, "W"}),
    Model("Epson 24",             kGrey,   {180, 180, "T"}),
    Model("Epson 24 four pass",   kGrey,   {360, 360, "T*"}),
    Model("Epson Stylus",         kMono,   {180, 180, "B-~"}, {360, 360, "B~"}, {}, 1),
    Model("Fargo Primera",        kColour, {203, 203, "8"}),
    Model("Fargo Primera PR",     kColour, {203, 203, "8+"}),
    Model("Fujitsu 24",           kGrey,   {180, 180, "F"}),
    Model("HP DeskJet",           kMono,   {150, 150, "I-"}, {300, 300, "I"}, {}, 1),
    Model("HP DeskJet 500C",      kColour, {150, 150, "A-!"}, {300, 300, "A!"}, {}, 1),
    Model("HP DeskJet 550C",      kColour, {150, 150, "A-!"}, {300, 300, "A!"}, {}, 1),
    Model("HP LaserJet",          kMono,   {150, 150, "L-"}, {300, 300, "L"}, {}, 1),
    Model("HP LaserJet 2",        kMono,   {300, 300, "L!"}),
    Model("HP LaserJet 3",        kMono,   {300, 300, "I"}),
    Model("HP LaserJet 4",        kMono,   {600, 600, "I+"}),
    Model("HP PaintJet",          kColour, {180, 180, "P"}),
    Model("HP PaintJet XL",       kColour, {180, 180, "P!"}),
    Model("HP PaintJet XL300",    kColour, {300, 300, "A!"}),
    Model("HP QuietJet",          kMono,   {192, 192, "Q"}),
    Model("HP-RTL b/w",           kMono,   {150, 150, "0~150"}, {300, 300, "0~300"}, {600, 600, "0~600"}, 1),
    Model("HP-RTL color",         kColour, {150, 150, "0 150"}, {300, 300, "0 300"}, {600, 600, "0 600"}, 1),
    Model("IBM 4079 ASCII",       kColour, {180, 180, "&-"}, {360, 360, "&"}, {}, 1),
    Model("IBM ExecJet 4072",     kMono,   {180, 180, "7-"}, {360, 360, "7"}, {}, 1),
    Model("IBM ExecJet II 4076",  kMono,   {150, 150, "I-"}, {300, 300, "I"}, {}, 1),
    Model("IBM LaserPrinter PPDS", kMono,  {150, 150, "4-"}, {300, 300, "4"}, {600, 600, "4+"}, 1),
    Model("IBM 9",                kGrey,   {120, 72, "1"}),
    Model("IBM Quietwriter 2",    kMono,   {240, 240, "2"}),
    Model("IBM Quietwriter 3",    kMono,   {240, 240, "3"}),
    Model("IBM X24",              kMono,   {180, 182, "6"}),
    Model("IBM 24 alt 1",         kGrey,   {180, 180, "5"}),
    Model("IBM 24 alt 2",         kGrey,   {180, 180, "X"}),
    Model("JRL J bubblejet",      kMono,   {180, 180, "#-"}, {360, 360, "#"}, {}, 1),
    Model("Kodak Color 4",        kColour, {192, 192, "K"}),
    Model("MT MT92C",             kColour, {150, 150, "A-"}, {300, 300, "A"}, {}, 1),
    Model("NEC 24",               kGrey,   {180, 180, "9"}),
    Model("PDP Protracer IBM",    kMono,   {360, 360, "G"}),
    Model("PostScript",           kGrey,   {300, 300, "S 300"}),
    Model("Star SJ-144",          kColour, {360, 360, ":"}),
    Model("Star SJ-144 2 pass",   kColour, {360, 360, ":+"}),
    Model("Tektronix ColorQuick", kColour, {216, 216, "R"}),
    Model("Toshiba 24",           kGrey,   {180, 180, "O"}),
};
// clang-format on

constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < kModels.size(); ++i) {
    for (size_t j = i + 1; j < kModels.size(); ++j) {
      if (kModels[i].name == kModels[j].name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUnique(), "a PPD is named after one model only");

}  // namespace

std::span<const PrinterModel, kModelCount> PrinterModels() {
  return kModels;
}

std::string DeviceCode(const PrinterModel& model, int x, int y, bool colour) {
  for (const ModelResolution& resolution : model.Resolutions()) {
    if (resolution.x != x || resolution.y != y) continue;
    std::string code(resolution.code);
    if (model.PrintsColour() && !colour) code += "~";
    return code;
  }
  return {};
}

std::string Manufacturer(const PrinterModel& model) {
  if (model.name == "PostScript") return "Generic";
  const std::string_view name = model.name;
  const size_t end = name.find_first_of(" -");
  return std::string(name.substr(0, end));
}

}  // namespace quillet::driver
