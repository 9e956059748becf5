// The driver's model table, the PPD files written from it and the settings a job's options
// and its queue's defaults make: stable model numbers, device codes the engine takes at
// every offered resolution, printable areas inside the paper, and every option's value
// taken, clamped or replaced with one warning.
#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_table.h"
#include "driver/ppd_options.h"
#include "driver/ppd_writer.h"
#include "driver/printer_models.h"
#include "job/job.h"
#include "platform/scripted.h"
#include "tests/support/temp_dir.h"

namespace quillet::driver {
namespace {

const PrinterModel& Named(std::string_view name) {
  for (const PrinterModel& model : PrinterModels()) {
    if (model.name == name) return model;
  }
  ADD_FAILURE() << "no model " << name;
  return PrinterModels()[0];
}

// A queue made with a model's number must print as that model for good: these numbers
// were given once and are never changed or reused.
TEST(PrinterModelNumbers, StayWithTheirModels) {
  const struct {
    int number;
    const char* name;
    const char* ppd;
  } kKnown[] = {
      {0, "Canon BJ IBM", "quillet-canon-bj-ibm.ppd"},
      {8, "Epson 24", "quillet-epson-24.ppd"},
      {12, "Fargo Primera PR", "quillet-fargo-primera-pr.ppd"},
      {15, "HP DeskJet 500C", "quillet-hp-deskjet-500c.ppd"},
      {16, "HP DeskJet 550C", "quillet-hp-deskjet-550c.ppd"},
      {20, "HP LaserJet 4", "quillet-hp-laserjet-4.ppd"},
      {25, "HP-RTL b/w", "quillet-hp-rtl-b-w.ppd"},
      {30, "IBM LaserPrinter PPDS", "quillet-ibm-laserprinter-ppds.ppd"},
      {42, "PostScript", "quillet-postscript.ppd"},
      {46, "Toshiba 24", "quillet-toshiba-24.ppd"},
  };
  for (const auto& known : kKnown) {
    const PrinterModel* model = FindModel(known.number);
    ASSERT_NE(model, nullptr) << known.number;
    EXPECT_EQ(model->name, known.name);
    EXPECT_EQ(PpdFileName(*model), known.ppd);
    const std::optional<int> written = QuilletModelNumber(WritePpd(*model));
    EXPECT_EQ(written, known.number) << known.name;
  }
  EXPECT_EQ(FindModel(-1), nullptr);
  EXPECT_EQ(FindModel(kModelCount), nullptr);
  EXPECT_EQ(FindModel(9999), nullptr);
}

// The filter knows its own PPDs by their model line and refuses any other.
TEST(PrinterModelNumbers, APpdThatIsNotOursNamesNoModel) {
  const struct {
    const char* text;
    const char* model;  // null: not ours
  } kCases[] = {
      {"*PPD-Adobe: \"4.3\"\n*ModelName: \"Pass-through\"\n*cupsModelNumber: 0\n", nullptr},
      {"*PPD-Adobe: \"4.3\"\n*QuilletModel: 20\n", "HP LaserJet 4"},
      {"*PPD-Adobe: \"4.3\"\r\n*QuilletModel: 16\r\n*cupsModelNumber: 3\r\n", "HP DeskJet 550C"},
      {"*PPD-Adobe: \"4.3\"\n*QuilletModel: 4711\n", nullptr},
      {"*PPD-Adobe: \"4.3\"\n*QuilletModel: x20\n", nullptr},
      {"*PPD-Adobe: \"4.3\"\n*QuilletModel:\n", nullptr},
      {"*PPD-Adobe: \"4.3\"\n*% *QuilletModel: 20\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : kCases) {
    const PrinterModel* model = ModelOfPpd(c.text);
    if (c.model == nullptr) {
      EXPECT_EQ(model, nullptr) << c.text;
    } else {
      ASSERT_NE(model, nullptr) << c.text;
      EXPECT_EQ(model->name, c.model);
    }
  }
}

// Every resolution a model offers is printed by a device code the engine's "/F" accepts,
// at exactly those dots, in grey and (for colour models) in colour.
TEST(PrinterModelCodes, EveryResolutionSelectsARowAtItsDots) {
  for (const PrinterModel& model : PrinterModels()) {
    for (const ModelResolution& r : model.Resolutions()) {
      for (bool colour : {false, true}) {
        const std::string code = DeviceCode(model, r.x, r.y, colour);
        SCOPED_TRACE(std::string(model.name) + " " + code);
        ASSERT_FALSE(code.empty());
        platform::ScriptedPlatform machine;
        Job job{machine.Services()};
        ASSERT_TRUE(SelectDevice(code, job));
        EXPECT_EQ(job.settings.horizontalDpi, r.x);
        EXPECT_EQ(job.settings.verticalDpi, r.y);
        EXPECT_EQ(job.settings.colourComponents, colour && model.PrintsColour() ? 3 : 1);
      }
    }
    EXPECT_EQ(DeviceCode(model, 123, 123, false), "") << model.name;
  }
}

// The Epson 24 prints at 180 and at 360 dots per inch (its four-pass row); the LaserJet 4
// at 150, 300 and 600.
TEST(PrinterModelCodes, ModelsOfferTheirRowsResolutions) {
  EXPECT_EQ(DeviceCode(Named("Epson 24"), 180, 180, true), "T");
  EXPECT_EQ(DeviceCode(Named("Epson 24"), 360, 360, false), "T*~");
  EXPECT_EQ(DeviceCode(Named("HP LaserJet 4"), 150, 150, false), "I-");
  EXPECT_EQ(DeviceCode(Named("HP LaserJet 4"), 600, 600, false), "I+");
  EXPECT_EQ(DeviceCode(Named("HP DeskJet 550C"), 300, 300, true), "A!");
  EXPECT_EQ(DeviceCode(Named("HP DeskJet 550C"), 300, 300, false), "A!~");
  EXPECT_TRUE(Named("HP DeskJet 550C").blackInk);
  EXPECT_FALSE(Named("HP DeskJet 500C").blackInk);
}

// The lines of a PPD text by main keyword and option: "*ImageableArea A4/A4: "..."" gives
// lines["ImageableArea"]["A4"] = the quoted value.
using PpdLines = std::map<std::string, std::map<std::string, std::string>>;

PpdLines ReadLines(const std::string& ppd) {
  PpdLines lines;
  std::istringstream in(ppd);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string head = line.substr(1, colon - 1);
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    const size_t space = head.find(' ');
    std::string keyword = head.substr(0, space);
    std::string option;
    if (space != std::string::npos) {
      option = head.substr(space + 1);
      option = option.substr(0, option.find('/'));
    }
    lines[keyword][option] = value;
  }
  return lines;
}

// The numbers among the words of `text` ("1 points 216 612" gives 1, 216, 612).
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end == word.c_str() + word.size()) numbers.push_back(value);
  }
  return numbers;
}

// Every PPD's sizes: each has its paper dimension and an imageable area inside it, at least
// 2 inches each way, and lies within the custom size limits the PPD states; the custom
// limits and hardware margins are sane; the defaults are choices of their options.
TEST(PpdFiles, SizesAreasAndLimitsAreSane) {
  for (const PrinterModel& model : PrinterModels()) {
    SCOPED_TRACE(model.name);
    const PpdLines lines = ReadLines(WritePpd(model));
    const auto& sizes = lines.at("PageSize");
    const std::vector<double> maxWidth = Numbers(lines.at("MaxMediaWidth").at(""));
    const std::vector<double> maxHeight = Numbers(lines.at("MaxMediaHeight").at(""));
    const std::vector<double> width = Numbers(lines.at("ParamCustomPageSize").at("Width"));
    const std::vector<double> height = Numbers(lines.at("ParamCustomPageSize").at("Height"));
    ASSERT_EQ(width.size(), 3u);  // order, then minimum and maximum ("1 points 216 612")
    ASSERT_EQ(height.size(), 3u);
    EXPECT_LE(width[1], width[2]);
    EXPECT_LE(height[1], height[2]);
    EXPECT_EQ(maxWidth, std::vector<double>{width[2]});
    EXPECT_EQ(maxHeight, std::vector<double>{height[2]});
    const std::vector<double> hw = Numbers(lines.at("HWMargins").at(""));
    ASSERT_EQ(hw.size(), 4u);
    for (double margin : hw) {
      EXPECT_GE(margin, 0);
      EXPECT_LT(margin, 72);
    }
    EXPECT_GE(sizes.size(), 2u);
    EXPECT_TRUE(sizes.contains(lines.at("DefaultPageSize").at("")));
    EXPECT_TRUE(lines.at("Resolution").contains(lines.at("DefaultResolution").at("")));
    for (const auto& [size, code] : sizes) {
      SCOPED_TRACE(size);
      EXPECT_TRUE(lines.at("PageRegion").contains(size));
      const std::vector<double> paper = Numbers(lines.at("PaperDimension").at(size));
      const std::vector<double> area = Numbers(lines.at("ImageableArea").at(size));
      ASSERT_EQ(paper.size(), 2u);
      ASSERT_EQ(area.size(), 4u);
      EXPECT_NE(code.find("[" + lines.at("PaperDimension").at(size) + "]"), std::string::npos);
      EXPECT_GE(area[0], 0);
      EXPECT_GE(area[1], 0);
      EXPECT_LE(area[2], paper[0]);
      EXPECT_LE(area[3], paper[1]);
      EXPECT_GE(area[2] - area[0], 144);
      EXPECT_GE(area[3] - area[1], 144);
      EXPECT_GE(paper[0], width[1]);
      EXPECT_LE(paper[0], width[2]);
      EXPECT_GE(paper[1], height[1]);
      EXPECT_LE(paper[1], height[2]);
    }
  }
}

// The printable areas of the printers' own manuals: HP's lasers 0.25 in at the sides and
// 0.2 in at the top and bottom; the colour DeskJets 0.04 in at the top and 0.67 in at the
// bottom; fanfold on a tractor from the top of form to the perforation, 8 in wide, 13.6 in
// on a wide carriage.
TEST(PpdFiles, ImageableAreasAreThePrintersOwn) {
  const struct {
    const char* model;
    const char* size;
    const char* area;
    const char* paper;
  } kCases[] = {
      {"HP LaserJet 4", "Letter", "18 14.4 594 777.6", "612 792"},
      {"HP LaserJet 4", "A4", "18 14.4 577 827.6", "595 842"},
      {"HP LaserJet 4", "Env10", "18 14.4 279 669.6", "297 684"},
      {"HP DeskJet 550C", "Letter", "18 48.24 594 789.12", "612 792"},
      {"Epson 24", "Letter.Fanfold", "18 0 594 792", "612 792"},
      {"Epson 24", "11x14.875Rotated", "18 0 997.2 792", "1071 792"},
      {"Epson 24", "FanFoldGerman", "18 0 594 864", "612 864"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.size);
    const PpdLines lines = ReadLines(WritePpd(Named(c.model)));
    ASSERT_TRUE(lines.at("ImageableArea").contains(c.size));
    EXPECT_EQ(lines.at("ImageableArea").at(c.size), c.area);
    EXPECT_EQ(lines.at("PaperDimension").at(c.size), c.paper);
  }
}

// Tractor printers print each page from the top of form: their PPDs say where to set the
// paper; sheet printers place the page themselves and say nothing of it.
TEST(PpdFiles, TractorPrintersStateTheTopOfForm) {
  const struct {
    const char* model;
    bool tractor;
  } kCases[] = {
      {"Epson 24", true},         {"IBM 9", true},
      {"NEC 24", true},           {"HP LaserJet 4", false},
      {"HP DeskJet 550C", false}, {"Canon LBP CaPSL", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model);
    const std::string ppd = WritePpd(Named(c.model));
    EXPECT_EQ(ppd.find("\n*% Each page starts at the top of form: set the paper's perforation at "
                       "the tear bar's top-of-form mark before printing.\n") != std::string::npos,
              c.tractor);
  }
}

// A page's printable area found from its size name or, without one, its dimensions: the
// same paper is printed to the perforation as fanfold and short of the bottom as a cut
// sheet; a custom size has the cut-sheet margins.
TEST(PpdFiles, APagesAreaComesFromItsSizeNameOrDimensions) {
  const struct {
    const char* model;
    const char* name;
    double width;
    double height;
    ImageableBox want;
  } kCases[] = {
      {"Epson 24", "Letter.Fanfold", 612, 792, {18, 0, 594, 792}},
      {"Epson 24", "Letter", 612, 792, {18, 36, 594, 792}},
      {"Epson 24", "", 612, 864, {18, 0, 594, 864}},
      {"Epson 24", "Custom.576x432", 576, 432, {18, 36, 558, 432}},
      {"HP LaserJet 4", "", 595.3, 841.9, {18, 14.4, 577, 827.6}},
      {"HP LaserJet 4", "A4", 595, 842, {18, 14.4, 577, 827.6}},
      {"HP LaserJet 4", "Letter.Fanfold", 612, 792, {18, 14.4, 594, 777.6}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.name);
    const ImageableBox box = PageArea(Named(c.model), c.name, c.width, c.height);
    EXPECT_NEAR(box.left, c.want.left, 0.01);
    EXPECT_NEAR(box.bottom, c.want.bottom, 0.01);
    EXPECT_NEAR(box.right, c.want.right, 0.01);
    EXPECT_NEAR(box.top, c.want.top, 0.01);
  }
}

// The PPD names the printer for `lpinfo --device-id`, its quality choices set the lowest
// and highest resolution, and two-sided printing waits for an installed duplex unit.
TEST(PpdFiles, DeviceIdQualityAndDuplex) {
  for (const PrinterModel& model : PrinterModels()) {
    SCOPED_TRACE(model.name);
    const PpdLines lines = ReadLines(WritePpd(model));
    const std::string id = lines.at("1284DeviceID").at("");
    EXPECT_EQ(id.find("MFG:"), 0u);
    EXPECT_NE(id.find(";MDL:"), std::string::npos);
    EXPECT_NE(id.find(";CMD:"), std::string::npos);
    EXPECT_EQ(id.back(), ';');
    const auto& quality = lines.at("cupsPrintQuality");
    EXPECT_EQ(quality.size(), 3u);
    std::set<std::string> resolutionCodes;
    for (const auto& [name, code] : lines.at("Resolution")) resolutionCodes.insert(code);
    for (const char* choice : {"Draft", "High"}) {
      const std::string code = quality.at(choice);
      if (model.resolutionCount > 1) {
        EXPECT_TRUE(resolutionCodes.contains(code)) << choice << " " << code;
      } else {
        EXPECT_EQ(code, "") << choice;
      }
    }
    EXPECT_EQ(lines.contains("Duplex"), model.duplex);
    EXPECT_EQ(lines.contains("OptionDuplexer"), model.duplex);
  }
  const PpdLines laserJet = ReadLines(WritePpd(Named("HP LaserJet 4")));
  EXPECT_EQ(laserJet.at("cupsPrintQuality").at("Draft"), "<</HWResolution[150 150]>>setpagedevice");
  EXPECT_EQ(laserJet.at("cupsPrintQuality").at("High"), "<</HWResolution[600 600]>>setpagedevice");
  EXPECT_EQ(laserJet.at("DefaultOptionDuplexer").at(""), "False");
}

// What CUPS's PPD lister (the one behind `lpinfo -m --device-id` and the printer set-up
// dialogs) proposes from the PPD folder for a printer reporting `deviceId`: the Quillet
// PPD names of its answer.
std::vector<std::string> ProposedPpds(const std::string& modelFolder, const std::string& deviceId) {
  const std::string command = "env CUPS_DATADIR=" + modelFolder +
                              "/data CUPS_CACHEDIR=" + modelFolder +
                              " CUPS_SERVERROOT=" + modelFolder +
                              " /usr/lib/cups/daemon/cups-driverd list 1 0 \"ppd-device-id='" +
                              deviceId + "'\" 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    pclose(pipe);
  }
  // A "Content-Type" line, a blank line, then the IPP answer.
  struct Answer {
    std::string_view data;
    size_t at = 0;
  } answer{output};
  const size_t body = output.find("\n\n");
  if (body == std::string::npos) return {};
  answer.at = body + 2;
  ipp_t* ipp = ippNew();
  const auto read = [](void* context, ipp_uchar_t* buffer, size_t bytes) -> ssize_t {
    auto* a = static_cast<Answer*>(context);
    const size_t count = std::min(bytes, a->data.size() - a->at);
    std::copy_n(a->data.data() + a->at, count, buffer);
    a->at += count;
    return static_cast<ssize_t>(count);
  };
  std::vector<std::string> names;
  if (ippReadIO(&answer, read, 1, nullptr, ipp) == IPP_STATE_DATA) {
    for (ipp_attribute_t* name = ippFindAttribute(ipp, "ppd-name", IPP_TAG_ZERO); name != nullptr;
         name = ippFindNextAttribute(ipp, "ppd-name", IPP_TAG_ZERO)) {
      const std::string text = ippGetString(name, 0, nullptr);
      if (text.find("quillet-") != std::string::npos) names.push_back(text);
    }
  }
  ippDelete(ipp);
  return names;
}

// A connected printer that reports its IEEE 1284 ID is offered its own PPD, and only that.
TEST(PpdFiles, CupsProposesThePpdOfAConnectedPrinter) {
  if (access("/usr/lib/cups/daemon/cups-driverd", X_OK) != 0) {
    GTEST_SKIP() << "CUPS's cups-driverd is not installed";
  }
  const std::string folder = testing_support::MakeTempDir("driverd");
  std::filesystem::create_directories(folder + "/data");
  std::filesystem::create_directory_symlink(QUILLET_PPD_DIR, folder + "/data/model");
  const struct {
    const char* deviceId;
    std::vector<std::string> want;
  } kCases[] = {
      {"MFG:Hewlett-Packard;MDL:HP LaserJet 4;CMD:PJL,PCL;", {"quillet-hp-laserjet-4.ppd"}},
      {"MFG:HEWLETT-PACKARD;MDL:DESKJET 550C;CMD:PCL;CLS:PRINTER;",
       {"quillet-hp-deskjet-550c.ppd"}},
      {"MFG:EPSON;MDL:Stylus 800;CMD:ESCPL2;", {"quillet-epson-stylus.ppd"}},
      {"MFG:IBM;MDL:4019 LaserPrinter;CMD:PPDS,PCL;", {"quillet-ibm-laserprinter-ppds.ppd"}},
      {"MFG:Acme;MDL:Rocket 9000;CMD:PCL;", {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ProposedPpds(folder, c.deviceId), c.want) << c.deviceId;
  }
  testing_support::RemoveTempDir(folder);
}

// The options: keywords and choice names that queues made earlier hold keep working, and
// the labels are plain words (a colon inside a label is written as <3A>, or it would end
// the label).
TEST(PpdFiles, EngineOptionsKeepTheirKeywordsAndChoices) {
  const PpdLines lines = ReadLines(WritePpd(Named("HP DeskJet 550C")));
  const std::map<std::string, std::set<std::string>> kEarlier = {
      {"QuilletDither", {"1", "2", "4", "8"}},
      {"QuilletDiffusion", {"R", "P", "F", "S", "X"}},
      {"QuilletBlur", {"None", "Light", "Heavy"}},
      {"QuilletEdgeSmoothing", {"False", "True"}},
      {"QuilletBrightness", {"0", "25", "40", "50", "60", "75", "100", "150", "200"}},
      {"QuilletContrast", {"-100", "0", "25", "40", "50", "60", "75", "100", "150", "200"}},
      {"QuilletGamma", {"Device", "0.5", "0.7", "1.0", "1.4", "1.8", "2.2", "3.0"}},
      {"QuilletGrayBalance", {"Off", "0.9", "0.8", "0.7", "0.6"}},
      {"QuilletBalanceType", {"R", "H"}},
  };
  for (const auto& [keyword, choices] : kEarlier) {
    ASSERT_TRUE(lines.contains(keyword)) << keyword;
    for (const std::string& choice : choices) {
      EXPECT_TRUE(lines.at(keyword).contains(choice)) << keyword << "=" << choice;
    }
  }
  const std::string ppd = WritePpd(Named("HP DeskJet 550C"));
  EXPECT_NE(ppd.find("*QuilletDiffusion F/Error diffusion<3A> Floyd-Steinberg: \"\""),
            std::string::npos);
  EXPECT_NE(ppd.find("*QuilletDither 4/Pattern<3A> 4 x 4 dots: \"\""), std::string::npos);
  for (const char* keyword : {"InputSlot", "MediaType", "QuilletInkSaving"}) {
    EXPECT_TRUE(lines.contains(keyword)) << keyword;
  }
  EXPECT_TRUE(lines.at("MediaType").contains("Glossy"));
}

// Options given as "Keyword=value" texts.
using Values = std::map<std::string, std::string>;

OptionLookup Lookup(const Values& values) {
  return [values](std::string_view keyword) -> std::optional<std::string> {
    const auto found = values.find(std::string(keyword));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// One setting of DocumentSettings as text, by name.
std::string Setting(const ChosenSettings& chosen, std::string_view name) {
  const DocumentSettings& s = chosen.settings;
  char text[64];
  if (name == "device") return s.deviceCode + (s.colour ? " colour" : " grey");
  if (name == "brightness") return std::to_string(s.brightness);
  if (name == "contrast") return std::to_string(s.contrast);
  if (name == "gamma") {
    std::snprintf(text, sizeof text, "%g", s.gamma);
    return text;
  }
  if (name == "balance") return std::string(1, s.grayBalanceType) + std::to_string(s.grayBalance);
  if (name == "halftone") {
    return std::to_string(s.ditherSize) + s.diffusionKind + std::to_string(s.blurLevel) +
           (chosen.edgeSmoothing ? "C" : "");
  }
  if (name == "saving") return s.inkSaving ? "on" : "off";
  if (name == "source") return std::to_string(static_cast<int>(s.source));
  if (name == "media") return std::to_string(static_cast<int>(s.media));
  if (name == "duplex") return std::to_string(static_cast<int>(s.duplex));
  return "?";
}

struct OptionCase {
  const char* model;
  Values job;
  Values queue;
  const char* setting;
  const char* want;
  const char* warning;  // "" for none
};

// PaperSource: 0 printer's, 1 upper, 2 lower, 3 manual, 4 envelope. MediaKind: 0 printer's,
// 1 plain, 2 bond, 3 coated, 4 glossy, 5 transparency. Duplex: 0 off, 1 long, 2 short.
const OptionCase kOptionCases[] = {
    // Nothing given: the engine's own defaults.
    {"HP LaserJet 4", {}, {}, "brightness", "50", ""},
    {"HP LaserJet 4", {}, {}, "halftone", "1R0", ""},
    {"HP LaserJet 4", {}, {}, "gamma", "0", ""},
    {"HP LaserJet 4", {}, {}, "balance", " 256", ""},
    // Any number in range from the command line, not only the listed choices.
    {"HP LaserJet 4",
     {{"QuilletBrightness", "73"}},
     {{"QuilletBrightness", "60"}},
     "brightness",
     "73",
     ""},
    {"HP LaserJet 4", {}, {{"QuilletBrightness", "60"}}, "brightness", "60", ""},
    {"HP LaserJet 4",
     {{"QuilletBrightness", "300"}},
     {{"QuilletBrightness", "60"}},
     "brightness",
     "200",
     "WARNING: QuilletBrightness=300 is out of range (0 to 200); printing with 200"},
    {"HP LaserJet 4",
     {{"QuilletBrightness", "-5"}},
     {},
     "brightness",
     "0",
     "WARNING: QuilletBrightness=-5 is out of range (0 to 200); printing with 0"},
    {"HP LaserJet 4",
     {{"QuilletBrightness", "bright"}},
     {{"QuilletBrightness", "60"}},
     "brightness",
     "60",
     "WARNING: QuilletBrightness=bright is not a number (0 to 200); printing with 60"},
    {"HP LaserJet 4", {{"QuilletContrast", "-100"}}, {}, "contrast", "-100", ""},
    {"HP LaserJet 4",
     {{"QuilletContrast", "-250"}},
     {},
     "contrast",
     "-200",
     "WARNING: QuilletContrast=-250 is out of range (-200 to 200); printing with -200"},
    {"HP LaserJet 4", {{"QuilletGamma", "2.2"}}, {}, "gamma", "2.2", ""},
    {"HP LaserJet 4", {{"QuilletGamma", "1.25"}}, {{"QuilletGamma", "1.8"}}, "gamma", "1.25", ""},
    {"HP LaserJet 4", {{"QuilletGamma", "Device"}}, {{"QuilletGamma", "1.8"}}, "gamma", "0", ""},
    {"HP LaserJet 4",
     {{"QuilletGamma", "20"}},
     {},
     "gamma",
     "10",
     "WARNING: QuilletGamma=20 is out of range (0.1 to 10); printing with 10"},
    // A bad value in the queue's own defaults falls back to the engine's.
    {"HP LaserJet 4",
     {},
     {{"QuilletGamma", "dark"}},
     "gamma",
     "0",
     "WARNING: QuilletGamma=dark is not a number (0.1 to 10); printing with Device"},
    {"HP DeskJet 550C",
     {{"QuilletGrayBalance", "0.5"}, {"QuilletBalanceType", "H"}},
     {},
     "balance",
     "H128",
     ""},
    {"HP DeskJet 550C",
     {{"QuilletGrayBalance", "Off"}},
     {{"QuilletGrayBalance", "0.8"}},
     "balance",
     " 256",
     ""},
    {"HP DeskJet 550C", {}, {{"QuilletGrayBalance", "0.8"}}, "balance", "R205", ""},
    // Choices: an unknown one is replaced by the queue's default, not the engine's.
    {"HP LaserJet 4",
     {{"QuilletDither", "3"}},
     {{"QuilletDither", "4"}},
     "halftone",
     "4R0",
     "WARNING: QuilletDither=3 is not one of 1, 2, 4, 8; printing with 4"},
    {"HP LaserJet 4", {{"QuilletDiffusion", "f"}}, {}, "halftone", "1F0", ""},
    {"HP LaserJet 4",
     {},
     {{"QuilletDiffusion", "S"}, {"QuilletBlur", "Heavy"}},
     "halftone",
     "1S2",
     ""},
    {"HP LaserJet 4",
     {{"QuilletBlur", "Light"}, {"QuilletEdgeSmoothing", "True"}},
     {},
     "halftone",
     "1R1C",
     ""},
    {"HP LaserJet 4",
     {{"QuilletBlur", "Soft"}},
     {},
     "halftone",
     "1R0",
     "WARNING: QuilletBlur=Soft is not one of None, Light, Heavy; printing with None"},
    // Quality: draft rounds, best diffuses with Stucki, unless the job names its halftoning.
    {"HP LaserJet 4",
     {{"cupsPrintQuality", "Draft"}},
     {{"QuilletDiffusion", "F"}},
     "halftone",
     "1X0",
     ""},
    {"HP LaserJet 4", {{"cupsPrintQuality", "High"}}, {}, "halftone", "1S0", ""},
    {"HP LaserJet 4", {}, {{"cupsPrintQuality", "High"}}, "halftone", "1S0", ""},
    {"HP LaserJet 4",
     {{"cupsPrintQuality", "Draft"}, {"QuilletDiffusion", "F"}},
     {},
     "halftone",
     "1F0",
     ""},
    {"HP LaserJet 4",
     {{"cupsPrintQuality", "Normal"}},
     {{"QuilletDither", "8"}},
     "halftone",
     "8R0",
     ""},
    {"HP LaserJet 4", {{"print-quality", "3"}}, {}, "halftone", "1X0", ""},
    {"HP LaserJet 4",
     {{"cupsPrintQuality", "Fine"}},
     {},
     "halftone",
     "1R0",
     "WARNING: cupsPrintQuality=Fine is not one of Draft, Normal, High; printing with Normal"},
    // Toner and ink saving.
    {"HP LaserJet 4", {{"QuilletInkSaving", "True"}}, {}, "saving", "on", ""},
    {"HP LaserJet 4", {}, {{"QuilletInkSaving", "True"}}, "saving", "on", ""},
    {"HP LaserJet 4",
     {{"QuilletInkSaving", "maybe"}},
     {},
     "saving",
     "off",
     "WARNING: QuilletInkSaving=maybe is not True or False; printing with False"},
    // Paper source and media, where the printer has them.
    {"HP LaserJet 4", {{"InputSlot", "Manual"}}, {}, "source", "3", ""},
    {"HP LaserJet 4", {}, {{"InputSlot", "Lower"}}, "source", "2", ""},
    {"HP DeskJet",
     {{"InputSlot", "Lower"}},
     {},
     "source",
     "0",
     "WARNING: InputSlot=Lower is not one of Auto, Upper, Manual; printing with Auto"},
    {"HP DeskJet 550C", {{"MediaType", "Glossy"}}, {}, "media", "4", ""},
    {"HP LaserJet 4", {{"MediaType", "Transparency"}}, {}, "media", "5", ""},
    {"HP LaserJet 4",
     {{"MediaType", "Glossy"}},
     {{"MediaType", "Bond"}},
     "media",
     "2",
     "WARNING: MediaType=Glossy is not one of Auto, Plain, Bond, Transparency; printing with "
     "Bond"},
    // Two-sided printing only with an installed duplex unit.
    {"HP LaserJet 4",
     {{"Duplex", "DuplexNoTumble"}},
     {{"OptionDuplexer", "True"}},
     "duplex",
     "1",
     ""},
    {"HP LaserJet 4",
     {{"sides", "two-sided-short-edge"}},
     {{"OptionDuplexer", "True"}},
     "duplex",
     "2",
     ""},
    {"HP LaserJet 4",
     {{"Duplex", "DuplexNoTumble"}},
     {{"OptionDuplexer", "False"}},
     "duplex",
     "0",
     "WARNING: Duplex=DuplexNoTumble: the printer has no duplex unit installed; printing "
     "one-sided"},
    // The job cannot say a unit is installed.
    {"HP LaserJet 4",
     {{"Duplex", "DuplexTumble"}, {"OptionDuplexer", "True"}},
     {},
     "duplex",
     "0",
     "WARNING: Duplex=DuplexTumble: the printer has no duplex unit installed; printing "
     "one-sided"},
    {"HP DeskJet",
     {{"Duplex", "DuplexTumble"}},
     {},
     "duplex",
     "0",
     "WARNING: the HP DeskJet prints on one side only; printing one-sided"},
    {"HP DeskJet", {{"Duplex", "None"}}, {}, "duplex", "0", ""},
};

TEST(ChooseSettings, OptionsComeFromTheJobThenTheQueueThenTheEngine) {
  for (const OptionCase& c : kOptionCases) {
    std::string given;
    for (const auto& [key, value] : c.job) given += " job " + key + "=" + value;
    for (const auto& [key, value] : c.queue) given += " queue " + key + "=" + value;
    SCOPED_TRACE(std::string(c.model) + given + ": " + c.setting);
    const ChosenSettings chosen =
        ChooseSettings(Named(c.model), 300, 300, false, Lookup(c.job), Lookup(c.queue));
    EXPECT_EQ(Setting(chosen, c.setting), c.want);
    if (std::string_view(c.warning).empty()) {
      EXPECT_TRUE(chosen.warnings.empty()) << chosen.warnings.front();
    } else {
      ASSERT_EQ(chosen.warnings.size(), 1u);
      EXPECT_EQ(chosen.warnings.front(), c.warning);
    }
  }
}

// The device code of the page's resolution and colour; none for a resolution the model
// does not print at.
TEST(ChooseSettings, DeviceCodeFollowsThePage) {
  const struct {
    const char* model;
    int x;
    int y;
    bool colour;
    const char* want;
  } kCases[] = {
      {"HP LaserJet 4", 600, 600, false, "I+ grey"},
      {"HP LaserJet 4", 600, 600, true, "I+ grey"},
      {"HP DeskJet 550C", 300, 300, true, "A! colour"},
      {"HP DeskJet 550C", 150, 150, false, "A-!~ grey"},
      {"Epson 24", 360, 360, false, "T*~ grey"},
      {"Epson 9", 120, 72, true, "N colour"},
      {"Epson 24", 240, 240, false, " grey"},
      {"HP-RTL color", 75, 75, true, "0 75 colour"},
  };
  for (const auto& c : kCases) {
    const ChosenSettings chosen =
        ChooseSettings(Named(c.model), c.x, c.y, c.colour, Lookup({}), Lookup({}));
    EXPECT_EQ(Setting(chosen, "device"), c.want) << c.model << " " << c.x << "x" << c.y;
  }
}

}  // namespace
}  // namespace quillet::driver
