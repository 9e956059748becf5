// The model table of the CUPS driver: the menu's printer names, each with its stable number,
// resolutions and device codes, printable area, paper and paper handling.
#include "driver/printer_models.h"

#include <algorithm>
#include <cmath>

namespace quillet::driver {
namespace {

constexpr double Inch(double inches) {
  return inches * 72;
}
constexpr double Mm(double millimetres) {
  return millimetres * 72 / 25.4;
}

// clang-format off
constexpr std::array<PaperSize, kPaperSizeCount> kPaperSizes = {{
    {"A5",            "A5",                          420,  595},
    {"B5",            "B5 (JIS)",                    516,  729},
    {"Letter",        "US Letter",                   612,  792},
    {"Legal",         "US Legal",                    612, 1008},
    {"A4",            "A4",                          595,  842},
    {"Executive",     "Executive",                   522,  756},
    {"Env10",         "Envelope #10",                297,  684},
    {"EnvDL",         "Envelope DL",                 312,  624},
    {"Letter.Fanfold", "Fanfold 8.5 x 11 in",        612,  792, true},
    {"FanFoldGerman", "Fanfold 8.5 x 12 in",         612,  864, true},
    {"11x14.875Rotated", "Fanfold 14.875 x 11 in",     1071,  792, true},
    {"Tabloid",       "Tabloid 11 x 17 in",          792, 1224},
    {"A3",            "A3",                          842, 1191},
    {"A2",            "A2",                         1191, 1684},
    {"A1",            "A1",                         1684, 2384},
    {"A0",            "A0",                         2384, 3370},
    {"AnsiC",         "ANSI C 17 x 22 in",          1224, 1584},
    {"AnsiD",         "ANSI D 22 x 34 in",          1584, 2448},
    {"AnsiE",         "ANSI E 34 x 44 in",          2448, 3168},
}};
// clang-format on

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

constexpr PrinterModel Model(uint16_t number, Identity identity, ModelColour colour, bool blackInk,
                             Resolutions dpi, Paper paper) {
  PrinterModel model;
  model.number = number;
  model.name = identity.name;
  model.maker = identity.maker;
  model.deviceId = identity.deviceId;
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

// The numbers are the models' positions in the first driver's table, so that queues made
// then keep printing as themselves. A new model takes the next free number; a number is
// never given to another model. The 1284 IDs are those the makers' printers (or the
// printers they emulate) report; printers from before IEEE 1284 report none, and their IDs
// here match queues and print servers that name them so.
// clang-format off
constexpr std::array<PrinterModel, kModelCount> kModels = {
    Model(0, {"Canon BJ IBM", "Canon", "MFG:Canon;MDL:BJ-10e;CMD:IBM Proprinter X24E;"},
          kMono, kNoBlack, Dpi({{180, 180, "7-"}, {360, 360, "7"}}, 1), kColumnInkJet),
    Model(1, {"Canon BJ BJ130", "Canon", "MFG:Canon;MDL:BJ-130e;CMD:BJ;"},
          kMono, kNoBlack, Dpi({{180, 180, "J-"}, {360, 360, "J"}}, 1), kColumnInkJet),
    Model(2, {"Canon BJ Epson", "Canon", "MFG:Canon;MDL:BJC-600;CMD:ESC/P;"},
          kColour, kBlack, Dpi({{180, 180, "B-"}, {360, 360, "B"}}, 1), kColumnInkJet),
    Model(3, {"Canon BJ native", "Canon", "MFG:Canon;MDL:BJC-600;CMD:BJ;"},
          kColour, kBlack, Dpi({{180, 180, "&-"}, {360, 360, "&"}}, 1), kColumnInkJet),
    Model(4, {"Canon BJ CaPSL", "Canon", "MFG:Canon;MDL:BJC-820;CMD:CaPSL;"},
          kColour, kBlack, Dpi({{180, 180, "@-"}, {360, 360, "@"}}, 1), kColumnInkJet),
    Model(5, {"Canon LBP CaPSL", "Canon", "MFG:Canon;MDL:LBP-8 III;CMD:CaPSL;"},
          kMono, kNoBlack, Dpi({{150, 150, "D-"}, {300, 300, "D"}, {600, 600, "D+"}}, 1),
          kCapslLaser),
    Model(6, {"Epson 9", "Epson", "MFG:EPSON;MDL:FX-850;CMD:ESC/P;"},
          kGrey, kBlack, Dpi({{120, 72, "N"}}), kWideTractorPaper),
    Model(7, {"Epson 9 alt", "Epson", "MFG:EPSON;MDL:FX-1050;CMD:ESC/P;"},
          kGrey, kBlack, Dpi({{120, 72, "W"}}), kWideTractorPaper),
    Model(8, {"Epson 24", "Epson", "MFG:EPSON;MDL:LQ-850;CMD:ESC/P;"},
          kGrey, kBlack, Dpi({{180, 180, "T"}, {360, 360, "T*"}}), kWideTractorPaper),
    Model(9, {"Epson 24 four pass", "Epson", "MFG:EPSON;MDL:LQ-1050;CMD:ESC/P;"},
          kGrey, kBlack, Dpi({{180, 180, "T"}, {360, 360, "T*"}}, 1), kWideTractorPaper),
    Model(10, {"Epson Stylus", "Epson", "MFG:EPSON;MDL:Stylus 800;CMD:ESCPL2;"},
          kMono, kNoBlack, Dpi({{180, 180, "B-~"}, {360, 360, "B~"}}, 1), kColumnInkJet),
    Model(11, {"Fargo Primera", "Fargo", "MFG:Fargo;MDL:Primera;CMD:Primera;"},
          kColour, kBlack, Dpi({{203, 203, "8"}}), kPrimera),
    Model(12, {"Fargo Primera PR", "Fargo", "MFG:Fargo;MDL:Primera Pro;CMD:Primera;"},
          kColour, kNoBlack, Dpi({{203, 203, "8+"}}), kPrimera),
    Model(13, {"Fujitsu 24", "Fujitsu", "MFG:Fujitsu;MDL:DL1100;CMD:ESC/P;"},
          kGrey, kBlack, Dpi({{180, 180, "F"}}), kWideTractorPaper),
    Model(14, {"HP DeskJet", "HP", "MFG:HEWLETT-PACKARD;MDL:DESKJET 500;CMD:PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}}, 1), kMonoDeskJet),
    Model(15, {"HP DeskJet 500C", "HP", "MFG:HEWLETT-PACKARD;MDL:DESKJET 500C;CMD:PCL;"},
          kColour, kNoBlack, Dpi({{150, 150, "A-!"}, {300, 300, "A!"}}, 1), kColourInkJetPcl),
    Model(16, {"HP DeskJet 550C", "HP", "MFG:HEWLETT-PACKARD;MDL:DESKJET 550C;CMD:PCL;"},
          kColour, kBlack, Dpi({{150, 150, "A-!"}, {300, 300, "A!"}}, 1), kColourInkJetPcl),
    Model(17, {"HP LaserJet", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet;CMD:PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "L-"}, {300, 300, "L"}}, 1), kLaserJet),
    Model(18, {"HP LaserJet 2", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet Series II;CMD:PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "L-!"}, {300, 300, "L!"}}, 1), kLaserJetDuplex),
    Model(19, {"HP LaserJet 3", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet III;CMD:PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}}, 1), kLaserJetDuplex),
    Model(20, {"HP LaserJet 4", "HP", "MFG:Hewlett-Packard;MDL:HP LaserJet 4;CMD:PJL,PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}, {600, 600, "I+"}}, 2),
          kLaserJet4),
    Model(21, {"HP PaintJet", "HP", "MFG:HP;MDL:PaintJet;CMD:PCL;"},
          kColour, kBlack, Dpi({{180, 180, "P"}}), kNarrowTractor),
    Model(22, {"HP PaintJet XL", "HP", "MFG:HP;MDL:PaintJet XL;CMD:PCL;"},
          kColour, kBlack, Dpi({{180, 180, "P!"}}), kLargeColour),
    Model(23, {"HP PaintJet XL300", "HP", "MFG:HP;MDL:PaintJet XL300;CMD:PCL,HPGL2;"},
          kColour, kBlack, Dpi({{150, 150, "A-!"}, {300, 300, "A!"}}, 1), kLargePcl),
    Model(24, {"HP QuietJet", "HP", "MFG:HP;MDL:QuietJet;CMD:PCL;"},
          kMono, kNoBlack, Dpi({{192, 192, "Q"}}), kNarrowTractor),
    Model(25, {"HP-RTL b/w", "HP", "MFG:HP;MDL:DesignJet;CMD:HPGL2,RTL;"},
          kMono, kNoBlack,
          Dpi({{75, 75, "0~75"}, {100, 100, "0~100"}, {150, 150, "0~150"}, {200, 200, "0~200"},
               {300, 300, "0~300"}, {600, 600, "0~600"}}, 4),
          kRollPaper),
    Model(26, {"HP-RTL color", "HP", "MFG:HP;MDL:DesignJet 650C;CMD:HPGL2,RTL;"},
          kColour, kBlack,
          Dpi({{75, 75, "0 75"}, {100, 100, "0 100"}, {150, 150, "0 150"}, {200, 200, "0 200"},
               {300, 300, "0 300"}, {600, 600, "0 600"}}, 4),
          kRollPaper),
    Model(27, {"IBM 4079 ASCII", "IBM", "MFG:IBM;MDL:4079 Color Jetprinter PS;CMD:BJ;"},
          kColour, kBlack, Dpi({{180, 180, "&-"}, {360, 360, "&"}}, 1), kColumnInkJet),
    Model(28, {"IBM ExecJet 4072", "IBM", "MFG:IBM;MDL:ExecJet 4072;CMD:IBM Proprinter X24E;"},
          kMono, kNoBlack, Dpi({{180, 180, "7-"}, {360, 360, "7"}}, 1), kColumnInkJet),
    Model(29, {"IBM ExecJet II 4076", "IBM", "MFG:IBM;MDL:ExecJet II 4076;CMD:PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "I-"}, {300, 300, "I"}}, 1), kMonoDeskJet),
    Model(30, {"IBM LaserPrinter PPDS", "IBM", "MFG:IBM;MDL:4019 LaserPrinter;CMD:PPDS,PCL;"},
          kMono, kNoBlack, Dpi({{150, 150, "4-"}, {300, 300, "4"}, {600, 600, "4+"}}, 1),
          kPpdsLaser),
    Model(31, {"IBM 9", "IBM", "MFG:IBM;MDL:Proprinter II;CMD:IBM Proprinter;"},
          kGrey, kBlack, Dpi({{120, 72, "1"}}), kWideTractorPaper),
    Model(32, {"IBM Quietwriter 2", "IBM", "MFG:IBM;MDL:Quietwriter II;CMD:IBM Quietwriter;"},
          kMono, kNoBlack, Dpi({{240, 240, "2"}}), kNarrowTractor),
    Model(33, {"IBM Quietwriter 3", "IBM", "MFG:IBM;MDL:Quietwriter III;CMD:IBM Quietwriter;"},
          kMono, kNoBlack, Dpi({{240, 240, "3"}}), kNarrowTractor),
    Model(34, {"IBM X24", "IBM", "MFG:IBM;MDL:Proprinter X24;CMD:IBM Proprinter X24;"},
          kMono, kNoBlack, Dpi({{180, 182, "6"}}), kNarrowTractor),
    Model(35, {"IBM 24 alt 1", "IBM", "MFG:IBM;MDL:Proprinter X24E;CMD:IBM Proprinter X24E;"},
          kGrey, kBlack, Dpi({{180, 180, "5"}}), kWideTractorPaper),
    Model(36, {"IBM 24 alt 2", "IBM", "MFG:IBM;MDL:Proprinter XL24E;CMD:IBM Proprinter X24E;"},
          kGrey, kBlack, Dpi({{180, 180, "X"}}), kWideTractorPaper),
    Model(37, {"JRL J bubblejet", "JRL", "MFG:JRL;MDL:J bubblejet;CMD:ESC/P;"},
          kMono, kNoBlack, Dpi({{180, 180, "#-"}, {360, 360, "#"}}, 1), kColumnInkJet),
    Model(38, {"Kodak Color 4", "Kodak", "MFG:Kodak;MDL:Diconix Color 4;CMD:PCL;"},
          kColour, kNoBlack, Dpi({{192, 192, "K"}}), kColourSheets),
    Model(39, {"MT MT92C", "Mannesmann Tally", "MFG:Mannesmann Tally;MDL:MT92C;CMD:PCL;"},
          kColour, kNoBlack, Dpi({{150, 150, "A-"}, {300, 300, "A"}}, 1), kColourInkJetPcl),
    Model(40, {"NEC 24", "NEC", "MFG:NEC;MDL:Pinwriter P6;CMD:ESC/P;"},
          kGrey, kBlack, Dpi({{180, 180, "9"}, {360, 360, "9*"}}), kWideTractorPaper),
    Model(41, {"PDP Protracer IBM", "PDP", "MFG:PDP;MDL:Protracer;CMD:IBM Proprinter X24E;"},
          kMono, kNoBlack, Dpi({{360, 360, "G"}}), kColumnInkJet),
    Model(42, {"PostScript", "Generic", "MFG:Generic;MDL:PostScript Printer;CMD:POSTSCRIPT;"},
          kGrey, kNoBlack, Dpi({{150, 150, "S 150"}, {300, 300, "S 300"}, {600, 600, "S 600"}}, 1),
          kPostScriptPaper),
    Model(43, {"Star SJ-144", "Star", "MFG:Star;MDL:SJ-144;CMD:Star;"},
          kColour, kNoBlack, Dpi({{360, 360, ":"}}), kColourSheets),
    Model(44, {"Star SJ-144 2 pass", "Star", "MFG:Star;MDL:SJ-144;CMD:Star;"},
          kColour, kNoBlack, Dpi({{360, 360, ":+"}}), kColourSheets),
    Model(45, {"Tektronix ColorQuick", "Tektronix", "MFG:Tektronix;MDL:ColorQuick;CMD:Tektronix;"},
          kColour, kBlack, Dpi({{216, 216, "R"}}), kColourSheets),
    Model(46, {"Toshiba 24", "Toshiba", "MFG:Toshiba;MDL:P351;CMD:Toshiba;"},
          kGrey, kBlack, Dpi({{180, 180, "O"}}), kWideTractorPaper),
};
// clang-format on

constexpr bool NumbersAreUnique() {
  for (size_t i = 0; i < kModels.size(); ++i) {
    for (size_t j = i + 1; j < kModels.size(); ++j) {
      if (kModels[i].number == kModels[j].number) return false;
    }
  }
  return true;
}
static_assert(NumbersAreUnique(), "a model number names one model only, for good");

constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < kModels.size(); ++i) {
    for (size_t j = i + 1; j < kModels.size(); ++j) {
      if (kModels[i].name == kModels[j].name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUnique(), "a PPD is named after one model only");

constexpr bool DefaultsAreResolutions() {
  for (const PrinterModel& model : kModels) {
    if (model.resolutionCount == 0 || model.defaultResolution >= model.resolutionCount) {
      return false;
    }
  }
  return true;
}
static_assert(DefaultsAreResolutions(), "every model has resolutions and a default among them");

}  // namespace

std::span<const PaperSize, kPaperSizeCount> PaperSizes() {
  return kPaperSizes;
}

std::span<const PrinterModel, kModelCount> PrinterModels() {
  return kModels;
}

const PrinterModel* FindModel(int number) {
  for (const PrinterModel& model : kModels) {
    if (model.number == number) return &model;
  }
  return nullptr;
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
  return std::string(model.maker);
}

ImageableBox ImageableArea(const PrinterModel& model, const PaperSize& size) {
  const Margins& m = model.margins;
  double right = m.right;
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
  for (size_t i = 0; i < kPaperSizes.size(); ++i) {
    if (!model.TakesSize(static_cast<int>(i))) continue;
    const PaperSize& size = kPaperSizes[i];
    if (!sizeName.empty() && size.keyword == sizeName) return ImageableArea(model, size);
    if (byDimensions == nullptr && std::abs(size.width - width) <= 1 &&
        std::abs(size.height - height) <= 1) {
      byDimensions = &size;
    }
  }
  if (byDimensions != nullptr) return ImageableArea(model, *byDimensions);
  return ImageableArea(model, PaperSize{"", "", width, height});
}

}  // namespace quillet::driver
