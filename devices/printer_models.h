// The printer models, one row per printer, from which both the menu's output-format list and
// the CUPS driver's models are made. A row holds the lines the menu lists for the printer
// (display and option text), the stable number its PPD carries and the filter finds it by,
// the device code each of its resolutions selects, whether it prints colour and has a black
// ink beside the colours, its printable area, the paper it takes and its paper handling, and
// the IEEE 1284 device ID the printer reports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace quillet {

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

// One line of the menu's output-format list: its display text (trailing blanks left off)
// and its option text, exact, with its blanks; bytes above 7Fh are variant codes.
struct MenuLine {
  std::string_view display;
  std::string_view option;
};

// A printer has a line per resolution the menu offers it at.
inline constexpr int kMaxMenuLines = 3;

struct PrinterModel {
  uint16_t number = 0;        // stable: a PPD names its model by it; never reused
  std::string_view name;      // as the menu lists it; the PPD's model name
  std::string_view maker;     // the PPD's manufacturer
  std::string_view deviceId;  // IEEE 1284 device ID: "MFG:...;MDL:...;CMD:...;"
  std::array<MenuLine, kMaxMenuLines> menuLines{};
  uint8_t menuLineCount = 0;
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

  constexpr std::span<const MenuLine> MenuLines() const {
    return std::span<const MenuLine>(menuLines.data(), menuLineCount);
  }
  constexpr std::span<const ModelResolution> Resolutions() const {
    return std::span<const ModelResolution>(resolutions.data(), resolutionCount);
  }
  constexpr bool PrintsColour() const { return colour != ModelColour::kNone; }
  constexpr bool TakesSize(int index) const { return (sizes >> index & 1u) != 0; }
};

inline constexpr int kModelCount = 47;

// The pieces the rows are written with.
namespace printer_rows {

constexpr double Inch(double inches) {
  return inches * 72;
}
constexpr double Mm(double millimetres) {
  return millimetres * 72 / 25.4;
}

// The paper of each kind of printer.
constexpr uint32_t kOfficeSheets =
    kA5 | kB5 | kLetter | kLegal | kA4 | kExecutive | kEnvelope10 | kEnvelopeDL;
constexpr uint32_t kTractor = kFanfoldLetter | kFanfoldGerman | kLetter | kA4;
constexpr uint32_t kWideTractor = kTractor | kFanfoldWide;
constexpr uint32_t kLargeSheets = kLetter | kLegal | kA4 | kExecutive | kTabloid | kA3;
constexpr uint32_t kRoll =
    kLetter | kLegal | kA4 | kTabloid | kA3 | kA2 | kA1 | kA0 | kAnsiC | kAnsiD | kAnsiE;
constexpr uint32_t kSmallSheets = kLetter | kLegal | kA4;

// Printable areas, from the makers' manuals as far as they are known:
// - HP's PCL lasers (LaserJet to LaserJet 4): the logical page starts 0.25 in from the sheet's
//   sides; nothing prints within about 0.2 in of the top and bottom edges.
// - HP DeskJets (and the ExecJet II, a DeskJet inside): 0.25 in sides, 0.04 in top, 0.5 in
//   bottom; the colour DeskJets need 0.67 in at the bottom.
// - IBM's 4019 LaserPrinter: as the PCL lasers. Canon's LBP lasers: 5 mm on every edge.
// - Sheet-fed ink-jets printing like the 24-pin printers (Canon BJ, Epson Stylus, ExecJet
//   4072): 3 mm at the sides and top, 14 mm at the bottom, 8 in of printing width.
// - Tractor printers (nine- and 24-pin, Quietwriter, QuietJet, PaintJet): 8 in of printing
//   width on narrow carriages, 13.6 in on wide ones, centred 0.25 in from the left; fanfold
//   prints from the top of form to the perforation, a cut sheet loses about 0.5 in at the
//   bottom where it leaves the rollers.
// - Large-format HP-RTL printers: the 5 mm hard-clip border of the DesignJet rolls.
// - Thermal-transfer and other colour sheet printers: about 0.25 in sides, 0.5 in top and
//   bottom.
constexpr Margins kPclLaser{Inch(0.25), Inch(0.25), Inch(0.2), Inch(0.2)};
constexpr Margins kDeskJet{Inch(0.25), Inch(0.25), Inch(0.04), Inch(0.5)};
constexpr Margins kColourDeskJet{Inch(0.25), Inch(0.25), Inch(0.04), Inch(0.67)};
constexpr Margins kCanonLaser{Mm(5), Mm(5), Mm(5), Mm(5)};
constexpr Margins kSheetInkJet{Mm(3), Mm(3), Mm(3), Mm(14), Inch(8)};
constexpr Margins kNarrowCarriage{Inch(0.25), Inch(0.25), 0, Inch(0.5), Inch(8)};
constexpr Margins kWideCarriage{Inch(0.25), Inch(0.25), 0, Inch(0.5), Inch(13.6)};
constexpr Margins kRollBorder{Mm(5), Mm(5), Mm(5), Mm(5)};
constexpr Margins kColourSheet{Inch(0.25), Inch(0.25), Inch(0.5), Inch(0.5)};
constexpr Margins kPostScript{Inch(0.25), Inch(0.25), Inch(0.25), Inch(0.25)};

// Paper beyond the listed sizes: office sheets 3 x 5 in to Legal; tractors take fanfold 3 in
// to 10 in wide (16 in on wide carriages) up to 22 in long; the rolls are 36 in wide.
constexpr CustomLimits kOfficeLimits{Inch(3), Inch(8.5), Inch(5), Inch(14)};
constexpr CustomLimits kNarrowTractorLimits{Inch(3), Inch(10), Inch(3), Inch(22)};
constexpr CustomLimits kWideTractorLimits{Inch(3), Inch(16), Inch(3), Inch(22)};
constexpr CustomLimits kLargeSheetLimits{Inch(3), 842, Inch(5), Inch(17)};
constexpr CustomLimits kRollLimits{Inch(3), Inch(36), Inch(3), Inch(600)};
constexpr CustomLimits kPrimeraLimits{595, 612, 792, 842};  // between A4 and Letter

constexpr ModelColour kMono = ModelColour::kNone;
constexpr ModelColour kGrey = ModelColour::kGreyFirst;
constexpr ModelColour kColour = ModelColour::kColourFirst;

struct Resolutions {
  std::array<ModelResolution, kMaxResolutions> list{};
  uint8_t defaultIndex = 0;
};

// The resolutions a model offers and which one its queues start with.
constexpr Resolutions Dpi(std::initializer_list<ModelResolution> list, uint8_t defaultIndex = 0) {
  Resolutions r;
  std::copy(list.begin(), list.end(), r.list.begin());
  r.defaultIndex = defaultIndex;
  return r;
}

struct Paper {
  uint32_t sizes = 0;
  Margins margins;
  CustomLimits custom;
  uint8_t slots = 0;
  MediaSet media = MediaSet::kNone;
  bool duplex = false;
  bool toner = false;
};

constexpr Paper kLaserJet{kOfficeSheets,   kPclLaser, kOfficeLimits, kUpperTray | kManualFeed,
                          MediaSet::kNone, false,     true};
constexpr Paper kLaserJetDuplex{
    kOfficeSheets,   kPclLaser, kOfficeLimits, kUpperTray | kLowerTray | kManualFeed,
    MediaSet::kNone, true,      true};
constexpr Paper kLaserJet4{kOfficeSheets,
                           kPclLaser,
                           kOfficeLimits,
                           kUpperTray | kLowerTray | kManualFeed | kEnvelopeFeeder,
                           MediaSet::kOffice,
                           true,
                           true};
constexpr Paper kPpdsLaser{kOfficeSheets,
                           kPclLaser,
                           kOfficeLimits,
                           kUpperTray | kLowerTray | kManualFeed | kEnvelopeFeeder,
                           MediaSet::kNone,
                           false,
                           true};
constexpr Paper kCapslLaser{
    kOfficeSheets,   kCanonLaser, kOfficeLimits, kUpperTray | kLowerTray | kManualFeed,
    MediaSet::kNone, false,       true};
constexpr Paper kMonoDeskJet{kOfficeSheets, kDeskJet, kOfficeLimits, kUpperTray | kManualFeed,
                             MediaSet::kOffice};
constexpr Paper kColourInkJetPcl{kOfficeSheets, kColourDeskJet, kOfficeLimits,
                                 kUpperTray | kManualFeed, MediaSet::kCoated};
constexpr Paper kColumnInkJet{kOfficeSheets, kSheetInkJet, kOfficeLimits};
constexpr Paper kNarrowTractor{kTractor, kNarrowCarriage, kNarrowTractorLimits};
constexpr Paper kWideTractorPaper{kWideTractor, kWideCarriage, kWideTractorLimits};
constexpr Paper kLargeColour{kLargeSheets, kColourSheet, kLargeSheetLimits};
constexpr Paper kLargePcl{kLargeSheets, kColourSheet, kLargeSheetLimits, 0, MediaSet::kCoated};
constexpr Paper kRollPaper{kRoll, kRollBorder, kRollLimits};
constexpr Paper kPrimera{kLetter | kA4, kColourSheet, kPrimeraLimits};
constexpr Paper kColourSheets{kSmallSheets, kColourSheet, kOfficeLimits};
constexpr Paper kPostScriptPaper{kOfficeSheets,   kPostScript, kOfficeLimits, 0,
                                 MediaSet::kNone, false,       true};

struct Identity {
  std::string_view name;
  std::string_view maker;
  std::string_view deviceId;
};

constexpr PrinterModel Model(uint16_t number, Identity identity,
                             std::initializer_list<MenuLine> menuLines, ModelColour colour,
                             bool blackInk, Resolutions dpi, Paper paper) {
  PrinterModel model;
  model.number = number;
  model.name = identity.name;
  model.maker = identity.maker;
  model.deviceId = identity.deviceId;
  std::copy(menuLines.begin(), menuLines.end(), model.menuLines.begin());
  model.menuLineCount = static_cast<uint8_t>(menuLines.size());
  model.colour = colour;
  model.blackInk = blackInk;
  model.resolutions = dpi.list;
  model.resolutionCount = 0;
  while (model.resolutionCount < kMaxResolutions && dpi.list[model.resolutionCount].x != 0) {
    ++model.resolutionCount;
  }
  model.defaultResolution = dpi.defaultIndex;
  model.sizes = paper.sizes;
  model.margins = paper.margins;
  model.custom = paper.custom;
  model.slots = paper.slots;
  model.media = paper.media;
  model.duplex = paper.duplex;
  model.toner = paper.toner;
  return model;
}

constexpr bool kBlack = true;  // black ink or ribbon panel beside the colours
constexpr bool kNoBlack = false;

// The rows in the menu's order; screens and the PCX file are no printers and have no row. The
// menu lines are records of every saved configuration: their bytes and order stay as they are.
// The numbers are the models' positions in the first driver's table, so that queues made
// then keep printing as themselves. A new model takes the next free number; a number is
// never given to another model. The 1284 IDs are those the makers' printers (or the
// printers they emulate) report; printers from before IEEE 1284 report none, and their IDs
// here match queues and print servers that name them so.
// clang-format off
constexpr std::array<PrinterModel, kModelCount> Rows() {
  return {
    Model(0, {"Canon BJ IBM", "Canon", "MFG:Canon;MDL:BJ-10e;CMD:IBM Proprinter X24E;"},
          {{"Canon BJ IBM                   180x180", " F7- "},
           {"Canon BJ IBM                   360x360", " F7  "}},
          kMono, kNoBlack, Dpi({{180, 180, "7-"}, {360, 360, "7"}}, 1), kColumnInkJet),
    Model(1, {"Canon BJ BJ130", "Canon", "MFG:Canon;MDL:BJ-130e;CMD:BJ;"},
          {{"Canon BJ BJ130                 180x180", " FJ- "},
           {"Canon BJ BJ130                 360x360", " FJ  "}},
          kMono, kNoBlack, Dpi({{180, 180, "J-"}, {360, 360, "J"}}, 1), kColumnInkJet),
    Model(2, {"Canon BJ Epson", "Canon", "MFG:Canon;MDL:BJC-600;CMD:ESC/P;"},
          {{"Canon BJ Epson       clr: <y>  180x180", " FB-Y"},
           {"Canon BJ Epson       clr: <y>  360x360", " FB Y"}},
          kColour, kBlack, Dpi({{180, 180, "B-"}, {360, 360, "B"}}, 1), kColumnInkJet),
    Model(3, {"Canon BJ native", "Canon", "MFG:Canon;MDL:BJC-600;CMD:BJ;"},
          {{"Canon BJ native      clr: <y>  180x180", " F&-Y"},
           {"Canon BJ native      clr: <y>  360x360", " F& Y"}},
          kColour, kBlack, Dpi({{180, 180, "&-"}, {360, 360, "&"}}, 1), kColumnInkJet),
    Model(4, {"Canon BJ CaPSL", "Canon", "MFG:Canon;MDL:BJC-820;CMD:CaPSL;"},
          {{"Canon BJ CaPSL       clr: <y>  180x180", " F@-Y"},
           {"Canon BJ CaPSL       clr: <y>  360x360", " F@ Y"}},
          kColour, kBlack, Dpi({{180, 180, "@-"}, {360, 360, "@"}}, 1), kColumnInkJet),
    Model(5, {"Canon LBP CaPSL", "Canon", "MFG:Canon;MDL:LBP-8 III;CMD:CaPSL;"},
          {{"Canon LBP CaPSL                150x150", " FD- "},
           {"Canon LBP CaPSL                300x300", " FD  "},
           {"Canon LBP CaPSL                600x600", " FD\xF1 "}},
          kMono, kNoBlack, Dpi({{150, 150, "D-"}, {300, 300, "D"}, {600, 600, "D+"}}, 1),
          kCapslLaser),
    Model(6, {"Epson 9", "Epson", "MFG:EPSON;MDL:FX-850;CMD:ESC/P;"},
          {{"Epson 9              clr: <y>  120x72", " FN N"}},
          kGrey, kBlack, Dpi({{120, 72, "N"}}), kWideTractorPaper),
    Model(7, {"Epson 9 alt", "Epson", "MFG:EPSON;MDL:FX-1050;CMD:ESC/P;"},
          {{"Epson 9 alt          clr: <y>  120x72", " FW N"}},
          kGrey, kBlack, Dpi({{120, 72, "W"}}), kWideTractorPaper),
    Model(8, {"Epson 24", "Epson", "MFG:EPSON;MDL:LQ-850;CMD:ESC/P;"},
          {{"Epson 24             clr: <y>  180x180", " FT N"}},
          kGrey, kBlack, Dpi({{180, 180, "T"}, {360, 360, "T*"}}), kWideTractorPaper),
    Model(9, {"Epson 24 four pass", "Epson", "MFG:EPSON;MDL:LQ-1050;CMD:ESC/P;"},
          {{"Epson 24 four pass   clr: <y>  360x360", " FT*N"}},
          kGrey, kBlack, Dpi({{180, 180, "T"}, {360, 360, "T*"}}, 1), kWideTractorPaper),
    Model(10, {"Epson Stylus", "Epson", "MFG:EPSON;MDL:Stylus 800;CMD:ESCPL2;"},
          {{"Epson Stylus                   180x180", " FB\xAE"},
           {"Epson Stylus                   360x360", " FB~"}},
          kMono, kNoBlack, Dpi({{180, 180, "B-~"}, {360, 360, "B~"}}, 1), kColumnInkJet),
    Model(11, {"Fargo Primera", "Fargo", "MFG:Fargo;MDL:Primera;CMD:Primera;"},
          {{"Fargo Primera        clr: <y>  203x203", " F8 Y"}},
          kColour, kBlack, Dpi({{203, 203, "8"}}), kPrimera),
    Model(12, {"Fargo Primera PR", "Fargo", "MFG:Fargo;MDL:Primera Pro;CMD:Primera;"},
          {{"Fargo Primera PR     clr: <y>  203x203", " F8+Y"}},
          kColour, kNoBlack, Dpi({{203, 203, "8+"}}), kPrimera),
    Model(13, {"Fujitsu 24", "Fujitsu", "MFG:Fujitsu;MDL:DL1100;CMD:ESC/P;"},
          {{"Fujitsu 24           clr: <y>  180x180", " FF N"}},
          kGrey, kBlack, Dpi({{180, 180, "F"}}), kWideTractorPaper),
    Model(14, {"HP DeskJet", "HP", "MFG:HEWLETT-PACKARD;MDL:DESKJET 500;CMD:PCL;"},
          {{"HP DeskJet                     150x150", " FI- "},
           {"HP DeskJet                     300x300", " FI  "}},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}}, 1), kMonoDeskJet),
    Model(15, {"HP DeskJet 500C", "HP", "MFG:HEWLETT-PACKARD;MDL:DESKJET 500C;CMD:PCL;"},
          {{"HP DeskJet 500C      clr: <y>  150x150", " FA\xF3Y"},
           {"HP DeskJet 500C      clr: <y>  300x300", " FA!Y"}},
          kColour, kNoBlack, Dpi({{150, 150, "A-!"}, {300, 300, "A!"}}, 1), kColourInkJetPcl),
    Model(16, {"HP DeskJet 550C", "HP", "MFG:HEWLETT-PACKARD;MDL:DESKJET 550C;CMD:PCL;"},
          {{"HP DeskJet 550C      clr: <y>  150x150", " FY\xF3Y"},
           {"HP DeskJet 550C      clr: <y>  300x300", " FY!Y"}},
          kColour, kBlack, Dpi({{150, 150, "A-!"}, {300, 300, "A!"}}, 1), kColourInkJetPcl),
    Model(17, {"HP LaserJet", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet;CMD:PCL;"},
          {{"HP LaserJet                    150x150", " FL- "},
           {"HP LaserJet                    300x300", " FL  "}},
          kMono, kNoBlack, Dpi({{150, 150, "L-"}, {300, 300, "L"}}, 1), kLaserJet),
    Model(18, {"HP LaserJet 2", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet Series II;CMD:PCL;"},
          {{"HP LaserJet 2                  300x300", " FL! "}},
          kMono, kNoBlack, Dpi({{150, 150, "L-!"}, {300, 300, "L!"}}, 1), kLaserJetDuplex),
    Model(19, {"HP LaserJet 3", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet III;CMD:PCL;"},
          {{"HP LaserJet 3                  300x300", " FI  "}},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}}, 1), kLaserJetDuplex),
    Model(20, {"HP LaserJet 4", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet 4;CMD:PJL,PCL;"},
          {{"HP LaserJet 4                  600x600", " FI+ "}},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}, {600, 600, "I+"}}, 2),
          kLaserJet4),
    Model(21, {"HP PaintJet", "HP", "MFG:HP;MDL:PaintJet;CMD:PCL;"},
          {{"HP PaintJet          clr: <y>  180x180", " FP Y"}},
          kColour, kBlack, Dpi({{180, 180, "P"}}), kNarrowTractor),
    Model(22, {"HP PaintJet XL", "HP", "MFG:HP;MDL:PaintJet XL;CMD:PCL;"},
          {{"HP PaintJet XL       clr: <y>  180x180", " FP!Y"}},
          kColour, kBlack, Dpi({{180, 180, "P!"}}), kLargeColour),
    Model(23, {"HP PaintJet XL300", "HP", "MFG:HP;MDL:PaintJet XL300;CMD:PCL,HPGL2;"},
          {{"HP PaintJet XL300    clr: <y>  300x300", " FA!Y"}},
          kColour, kBlack, Dpi({{150, 150, "A-!"}, {300, 300, "A!"}}, 1), kLargePcl),
    Model(24, {"HP QuietJet", "HP", "MFG:HP;MDL:QuietJet;CMD:PCL;"},
          {{"HP QuietJet                    192x192", " FQ  "}},
          kMono, kNoBlack, Dpi({{192, 192, "Q"}}), kNarrowTractor),
    Model(25, {"HP-RTL b/w", "HP", "MFG:HP;MDL:DesignJet;CMD:HPGL2,RTL;"},
          {{"HP-RTL b/w             dpi: <i75,600 >", " F0~300"}},
          kMono, kNoBlack,
          Dpi({{75, 75, "0~75"}, {100, 100, "0~100"}, {150, 150, "0~150"}, {200, 200, "0~200"},
               {300, 300, "0~300"}, {600, 600, "0~600"}}, 4),
          kRollPaper),
    Model(26, {"HP-RTL color", "HP", "MFG:HP;MDL:DesignJet 650C;CMD:HPGL2,RTL;"},
          {{"HP-RTL color           dpi: <i75,600 >", " F0 300"}},
          kColour, kBlack,
          Dpi({{75, 75, "0 75"}, {100, 100, "0 100"}, {150, 150, "0 150"}, {200, 200, "0 200"},
               {300, 300, "0 300"}, {600, 600, "0 600"}}, 4),
          kRollPaper),
    Model(27, {"IBM 4079 ASCII", "IBM", "MFG:IBM;MDL:4079 Color Jetprinter PS;CMD:BJ;"},
          {{"IBM 4079 ASCII       clr: <y>  180x180", " F&-Y"},
           {"IBM 4079 ASCII       clr: <y>  360x360", " F& Y"}},
          kColour, kBlack, Dpi({{180, 180, "&-"}, {360, 360, "&"}}, 1), kColumnInkJet),
    Model(28, {"IBM ExecJet 4072", "IBM", "MFG:IBM;MDL:ExecJet 4072;CMD:IBM Proprinter X24E;"},
          {{"IBM ExecJet 4072               180x180", " F7- "},
           {"IBM ExecJet 4072               360x360", " F7  "}},
          kMono, kNoBlack, Dpi({{180, 180, "7-"}, {360, 360, "7"}}, 1), kColumnInkJet),
    Model(29, {"IBM ExecJet II 4076", "IBM", "MFG:IBM;MDL:ExecJet II 4076;CMD:PCL;"},
          {{"IBM ExecJet II 4076            150x150", " FI- "},
           {"IBM ExecJet II 4076            300x300", " FI  "}},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}}, 1), kMonoDeskJet),
    Model(30, {"IBM LaserPrinter PPDS", "IBM", "MFG:IBM;MDL:4019 LaserPrinter;CMD:PPDS,PCL;"},
          {{"IBM LaserPrinter PPDS          150x150", " F4- "},
           {"IBM LaserPrinter PPDS          300x300", " F4  "},
           {"IBM LaserPrinter PPDS          600x600", " F4\xF1 "}},
          kMono, kNoBlack, Dpi({{150, 150, "4-"}, {300, 300, "4"}, {600, 600, "4+"}}, 1),
          kPpdsLaser),
    Model(31, {"IBM 9", "IBM", "MFG:IBM;MDL:Proprinter II;CMD:IBM Proprinter;"},
          {{"IBM 9                clr: <y>  120x72", " F1 N"}},
          kGrey, kBlack, Dpi({{120, 72, "1"}}), kWideTractorPaper),
    Model(32, {"IBM Quietwriter 2", "IBM", "MFG:IBM;MDL:Quietwriter II;CMD:IBM Quietwriter;"},
          {{"IBM Quietwriter 2              240x240", " F2  "}},
          kMono, kNoBlack, Dpi({{240, 240, "2"}}), kNarrowTractor),
    Model(33, {"IBM Quietwriter 3", "IBM", "MFG:IBM;MDL:Quietwriter III;CMD:IBM Quietwriter;"},
          {{"IBM Quietwriter 3              240x240", " F3  "}},
          kMono, kNoBlack, Dpi({{240, 240, "3"}}), kNarrowTractor),
    Model(34, {"IBM X24", "IBM", "MFG:IBM;MDL:Proprinter X24;CMD:IBM Proprinter X24;"},
          {{"IBM X24                        180x182", " F6  "}},
          kMono, kNoBlack, Dpi({{180, 182, "6"}}), kNarrowTractor),
    Model(35, {"IBM 24 alt 1", "IBM", "MFG:IBM;MDL:Proprinter X24E;CMD:IBM Proprinter X24E;"},
          {{"IBM 24 alt 1         clr: <y>  180x180", " F5 N"}},
          kGrey, kBlack, Dpi({{180, 180, "5"}}), kWideTractorPaper),
    Model(36, {"IBM 24 alt 2", "IBM", "MFG:IBM;MDL:Proprinter XL24E;CMD:IBM Proprinter X24E;"},
          {{"IBM 24 alt 2         clr: <y>  180x180", " FX N"}},
          kGrey, kBlack, Dpi({{180, 180, "X"}}), kWideTractorPaper),
    Model(37, {"JRL J bubblejet", "JRL", "MFG:JRL;MDL:J bubblejet;CMD:ESC/P;"},
          {{"JRL J bubblejet                180x180", " F#- "},
           {"JRL J bubblejet                360x360", " F#  "}},
          kMono, kNoBlack, Dpi({{180, 180, "#-"}, {360, 360, "#"}}, 1), kColumnInkJet),
    Model(38, {"Kodak Color 4", "Kodak", "MFG:Kodak;MDL:Diconix Color 4;CMD:PCL;"},
          {{"Kodak Color 4        clr: <y>  192x192", " FK Y"}},
          kColour, kNoBlack, Dpi({{192, 192, "K"}}), kColourSheets),
    Model(39, {"MT MT92C", "Mannesmann Tally", "MFG:Mannesmann Tally;MDL:MT92C;CMD:PCL;"},
          {{"MT MT92C             clr: <y>  150x150", " FA-Y"},
           {"MT MT92C             clr: <y>  300x300", " FA Y"}},
          kColour, kNoBlack, Dpi({{150, 150, "A-"}, {300, 300, "A"}}, 1), kColourInkJetPcl),
    Model(40, {"NEC 24", "NEC", "MFG:NEC;MDL:Pinwriter P6;CMD:ESC/P;"},
          {{"NEC 24               clr: <y>  180x180", " F9 N"}},
          kGrey, kBlack, Dpi({{180, 180, "9"}, {360, 360, "9*"}}), kWideTractorPaper),
    Model(41, {"PDP Protracer IBM", "PDP", "MFG:PDP;MDL:Protracer;CMD:IBM Proprinter X24E;"},
          {{"PDP Protracer IBM              360x360", " FG  "}},
          kMono, kNoBlack, Dpi({{360, 360, "G"}}), kColumnInkJet),
    Model(42, {"PostScript", "Generic", "MFG:Generic;MDL:PostScript Printer;CMD:POSTSCRIPT;"},
          {{"PostScript           clr: <y>", " FS N"}},
          kGrey, kNoBlack, Dpi({{150, 150, "S 150"}, {300, 300, "S 300"}, {600, 600, "S 600"}}, 1),
          kPostScriptPaper),
    Model(43, {"Star SJ-144", "Star", "MFG:Star;MDL:SJ-144;CMD:Star;"},
          {{"Star SJ-144          clr: <y>  360x360", " F: Y"}},
          kColour, kNoBlack, Dpi({{360, 360, ":"}}), kColourSheets),
    Model(44, {"Star SJ-144 2 pass", "Star", "MFG:Star;MDL:SJ-144;CMD:Star;"},
          {{"Star SJ-144 2 pass   clr: <y>  360x360", " F: Y"}},
          kColour, kNoBlack, Dpi({{360, 360, ":+"}}), kColourSheets),
    Model(45, {"Tektronix ColorQuick", "Tektronix", "MFG:Tektronix;MDL:ColorQuick;CMD:Tektronix;"},
          {{"Tektronix ColorQuick clr: <y>  216x216", " FR Y"}},
          kColour, kBlack, Dpi({{216, 216, "R"}}), kColourSheets),
    Model(46, {"Toshiba 24", "Toshiba", "MFG:Toshiba;MDL:P351;CMD:Toshiba;"},
          {{"Toshiba 24           clr: <y>  180x180", " FO N"}},
          kGrey, kBlack, Dpi({{180, 180, "O"}}), kWideTractorPaper),
  };
}
// clang-format on

}  // namespace printer_rows

inline constexpr std::array<PrinterModel, kModelCount> kPrinterModels = printer_rows::Rows();

namespace printer_rows {

constexpr bool NumbersAreUnique() {
  for (size_t i = 0; i < kPrinterModels.size(); ++i) {
    for (size_t j = i + 1; j < kPrinterModels.size(); ++j) {
      if (kPrinterModels[i].number == kPrinterModels[j].number) return false;
    }
  }
  return true;
}
static_assert(NumbersAreUnique(), "a model number names one model only, for good");

constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < kPrinterModels.size(); ++i) {
    for (size_t j = i + 1; j < kPrinterModels.size(); ++j) {
      if (kPrinterModels[i].name == kPrinterModels[j].name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUnique(), "a PPD is named after one model only");

constexpr bool DefaultsAreResolutions() {
  for (const PrinterModel& model : kPrinterModels) {
    if (model.resolutionCount == 0 || model.defaultResolution >= model.resolutionCount) {
      return false;
    }
  }
  return true;
}
static_assert(DefaultsAreResolutions(), "every model has resolutions and a default among them");

// Each line the menu lists for a printer is an output-format line that starts with the
// printer's name.
constexpr bool MenuLinesBelongToTheirModels() {
  for (const PrinterModel& model : kPrinterModels) {
    if (model.menuLineCount == 0) return false;
    for (const MenuLine& line : model.MenuLines()) {
      if (!line.display.starts_with(model.name)) return false;
      if (line.display.size() <= model.name.size() || line.display[model.name.size()] != ' ') {
        return false;
      }
      if (!line.option.starts_with(" F")) return false;
    }
  }
  return true;
}
static_assert(MenuLinesBelongToTheirModels(),
              "a printer's menu lines are output-format lines under its name");

}  // namespace printer_rows

// Every model, in the menu's order.
inline std::span<const PrinterModel, kModelCount> PrinterModels() {
  return kPrinterModels;
}

// The model with stable number `number`; null when no model has it.
const PrinterModel* FindModel(int number);

}  // namespace quillet
