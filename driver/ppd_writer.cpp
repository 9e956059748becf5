// Writes the PPD files of the printer models.
#include "driver/ppd_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "driver/ppd_options.h"

namespace quillet::driver {
namespace {

// Builds the text of a PPD for one printer model by appending lines to a single string. WritePpd
// writes the header, then hands the string to one section writer after another, each adding the
// lines for what the model's data says the printer can do. An option is framed by OpenUi, then its
// Choice lines, then CloseUi, with the same keyword throughout. Some choices carry PostScript that
// changes the page device; the others carry empty code and take effect only through their names.
// Nothing is saved to disk here: the caller gets the text, and a matching file name from
// PpdFileName.
std::string Number(int value) {
  return std::to_string(value);
}

// Points with at most two decimals, no trailing zeros ("14.4", "18", "8.5").
std::string Points(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100);
  // "%.2f" always leaves a decimal point, so stripping zeros stops there at the latest: "100.00"
  // becomes "100." and then "100", never "1".
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// "300dpi", or "120x72dpi" when the two directions differ.
std::string ResolutionName(const ModelResolution& r) {
  // The result serves both as the choice keyword and as the option's default, so it holds no space
  // or slash, which would end a keyword in a PPD line.
  return r.x == r.y ? Number(r.x) + "dpi" : Number(r.x) + "x" + Number(r.y) + "dpi";
}

std::string ResolutionText(const ModelResolution& r) {
  return r.x == r.y ? Number(r.x) + " DPI" : Number(r.x) + " x " + Number(r.y) + " DPI";
}

// Shared by the Resolution and print quality options, so both set the same page device key and the
// one run later wins.
std::string SetResolution(const ModelResolution& r) {
  return "<</HWResolution[" + Number(r.x) + " " + Number(r.y) + "]>>setpagedevice";
}

// Starts an option and names its default, which must be the name of one of the Choice lines that
// follow. Pass "Boolean" as the kind only for options whose choices are named True and False.
void OpenUi(std::string& ppd, std::string_view keyword, std::string_view text, int order,
            std::string_view defaultChoice, std::string_view kind = "PickOne") {
  ppd += "*OpenUI *" + std::string(keyword) + "/" + std::string(text) + ": " + std::string(kind) +
         "\n";
  // The number decides when the option's code runs, lower first: Resolution at 20 comes before
  // print quality at 25.
  ppd += "*OrderDependency: " + Number(order) + " AnySetup *" + std::string(keyword) + "\n";
  ppd += "*Default" + std::string(keyword) + ": " + std::string(defaultChoice) + "\n";
}

// A translation string ends at its colon: a colon inside it is written in hexadecimal.
std::string Translation(std::string_view text) {
  std::string out;
  // "Draft: 300 DPI" comes out as "Draft<3A> 300 DPI".
  for (char c : text) out += c == ':' ? std::string("<3A>") : std::string(1, c);
  return out;
}

// Only the text is escaped. The name and the code go in as they are, so the code must hold no
// double quote, which would end the quoted value early.
void Choice(std::string& ppd, std::string_view keyword, const OptionChoice& choice,
            std::string_view code = {}) {
  ppd += "*" + std::string(keyword) + " " + std::string(choice.name) + "/" +
         Translation(choice.text) + ": \"" + std::string(code) + "\"\n";
}

void CloseUi(std::string& ppd, std::string_view keyword) {
  ppd += "*CloseUI: *" + std::string(keyword) + "\n";
}

void PageSizes(std::string& ppd, const PrinterModel& model) {
  std::vector<const PaperSize*> sizes;
  for (size_t i = 0; i < PaperSizes().size(); ++i) {
    // The position in the paper table is the number TakesSize knows a size by, so the table's
    // order matters beyond this list.
    if (model.TakesSize(static_cast<int>(i))) sizes.push_back(&PaperSizes()[i]);
  }
  // PageSize and PageRegion get the same sizes and the same code. Letter is the fixed default, so
  // a model is expected to take the size with that keyword.
  for (std::string_view keyword : {"PageSize", "PageRegion"}) {
    OpenUi(ppd, keyword, keyword == "PageSize" ? "Media Size" : "Page Region", 10, "Letter");
    for (const PaperSize* size : sizes) {
      Choice(ppd, keyword, {size->keyword, size->text},
             "<</PageSize[" + Points(size->width) + " " + Points(size->height) +
                 "]/ImagingBBox null>>setpagedevice");
    }
    CloseUi(ppd, keyword);
  }
  ppd += "*DefaultImageableArea: Letter\n";
  for (const PaperSize* size : sizes) {
    const ImageableBox box = ImageableArea(model, *size);
    // The order is left, bottom, right, top, in points from the sheet's lower left corner.
    ppd += "*ImageableArea " + std::string(size->keyword) + "/" + std::string(size->text) + ": \"" +
           Points(box.left) + " " + Points(box.bottom) + " " + Points(box.right) + " " +
           Points(box.top) + "\"\n";
  }
  ppd += "*DefaultPaperDimension: Letter\n";
  for (const PaperSize* size : sizes) {
    ppd += "*PaperDimension " + std::string(size->keyword) + "/" + std::string(size->text) +
           ": \"" + Points(size->width) + " " + Points(size->height) + "\"\n";
  }

  // Custom sizes within the printer's limits; the margins are those of a cut sheet.
  const CustomLimits& limits = model.custom;
  const Margins& m = model.margins;
  ppd += "*VariablePaperSize: True\n";
  ppd += "*MaxMediaWidth: \"" + Points(limits.maxWidth) + "\"\n";
  ppd += "*MaxMediaHeight: \"" + Points(limits.maxHeight) + "\"\n";
  ppd += "*HWMargins: " + Points(m.left) + " " + Points(m.bottom) + " " + Points(m.right) + " " +
         Points(m.top) + "\n";
  // The five parameters below are pushed in their numbered order. The three pops drop orientation
  // and both offsets, leaving width and height; "5 -2 roll" then lifts these two from beneath the
  // dictionary mark, /PageSize and the array mark, so they land inside the array.
  ppd +=
      "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>"
      "setpagedevice\"\n";
  ppd += "*ParamCustomPageSize Width: 1 points " + Points(limits.minWidth) + " " +
         Points(limits.maxWidth) + "\n";
  ppd += "*ParamCustomPageSize Height: 2 points " + Points(limits.minHeight) + " " +
         Points(limits.maxHeight) + "\n";
  // Both offsets and the orientation are limited to 0, yet must stay declared: the code above pops
  // exactly three values before it reaches the height.
  ppd += "*ParamCustomPageSize WidthOffset: 3 points 0 0\n";
  ppd += "*ParamCustomPageSize HeightOffset: 4 points 0 0\n";
  ppd += "*ParamCustomPageSize Orientation: 5 int 0 0\n";
}

void Resolutions(std::string& ppd, const PrinterModel& model) {
  const auto resolutions = model.Resolutions();
  // The model's defaultResolution is an index into this list and is used unchecked, so it must be
  // below the list's size.
  OpenUi(ppd, "Resolution", "Resolution", 20, ResolutionName(resolutions[model.defaultResolution]));
  for (const ModelResolution& r : resolutions) {
    ppd += "*Resolution " + ResolutionName(r) + "/" + ResolutionText(r) + ": \"" +
           SetResolution(r) + "\"\n";
  }
  CloseUi(ppd, "Resolution");
}

// Draft and Best set the lowest and the highest resolution (after the Resolution option, so
// they win); the filter picks their halftoning. Normal keeps the Resolution choice.
void PrintQuality(std::string& ppd, const PrinterModel& model) {
  const auto resolutions = model.Resolutions();
  // Resolutions are ranked by dots per square inch, not by one direction: 240x72 (17280) beats
  // 120x72 (8640). On a tie the first in the list is taken, for lowest and highest alike. The list
  // must not be empty, as both results are dereferenced.
  const auto dots = [](const ModelResolution& r) { return int{r.x} * r.y; };
  const ModelResolution& lowest = *std::min_element(
      resolutions.begin(), resolutions.end(),
      [&](const ModelResolution& a, const ModelResolution& b) { return dots(a) < dots(b); });
  const ModelResolution& highest = *std::max_element(
      resolutions.begin(), resolutions.end(),
      [&](const ModelResolution& a, const ModelResolution& b) { return dots(a) < dots(b); });
  // With a single resolution there is nothing to switch to, so Draft and Best get empty code.
  const bool several = resolutions.size() > 1;
  OpenUi(ppd, kQualityKeyword, "Print Quality", 25, "Normal");
  const auto choices = QualityChoices();
  // OptionChoice only views its text, so these strings are named variables that live until Choice
  // has copied them into the PPD.
  const std::string draft = "Draft: " + ResolutionText(lowest) + ", no diffusion, fastest";
  const std::string best = "Best: " + ResolutionText(highest) + ", Stucki diffusion";
  // The indexes rely on QualityChoices listing Draft, Normal and Best in that order. Only the
  // names are taken from it; the texts are made here to show the model's own resolutions.
  Choice(ppd, kQualityKeyword, {choices[0].name, draft}, several ? SetResolution(lowest) : "");
  Choice(ppd, kQualityKeyword, {choices[1].name, "Normal: resolution and halftoning as set"});
  Choice(ppd, kQualityKeyword, {choices[2].name, best}, several ? SetResolution(highest) : "");
  CloseUi(ppd, kQualityKeyword);
}

// 8 bits a sample, chunky: grey levels, and RGB for a colour printer.
void ColourModels(std::string& ppd, const PrinterModel& model) {
  // A printer that can print colour but is not colour-first starts in Gray and still offers RGB
  // below.
  const bool colourFirst = model.colour == ModelColour::kColourFirst;
  OpenUi(ppd, "ColorModel", "Color Mode", 10, colourFirst ? "RGB" : "Gray");
  ppd += "*ColorModel Gray/Grayscale: \"<</cupsColorOrder 0/cupsColorSpace " +
         Number(kGreyColourSpace) + "/cupsBitsPerColor 8>>setpagedevice\"\n";
  if (model.PrintsColour()) {
    ppd += "*ColorModel RGB/Color: \"<</cupsColorOrder 0/cupsColorSpace " +
           Number(kRgbColourSpace) + "/cupsBitsPerColor 8>>setpagedevice\"\n";
  }
  CloseUi(ppd, "ColorModel");
}

void PaperHandling(std::string& ppd, const PrinterModel& model) {
  const std::vector<SlotChoice> slots = ModelSlots(model);
  // A model with no choice of source gets no option at all. Otherwise the first entry is the
  // default, so the order ModelSlots returns matters; media work the same way.
  if (!slots.empty()) {
    OpenUi(ppd, kSlotKeyword, "Paper Source", 15, slots.front().choice.name);
    for (const SlotChoice& slot : slots) Choice(ppd, kSlotKeyword, slot.choice);
    CloseUi(ppd, kSlotKeyword);
  }
  const std::vector<MediaChoice> media = ModelMedia(model);
  if (!media.empty()) {
    OpenUi(ppd, kMediaKeyword, "Media Type", 15, media.front().choice.name);
    for (const MediaChoice& kind : media) Choice(ppd, kMediaKeyword, kind.choice);
    CloseUi(ppd, kMediaKeyword);
  }
  if (model.duplex) {
    OpenUi(ppd, kDuplexKeyword, "2-Sided Printing", 40, "None");
    // The indexes follow kDuplexChoices: one-sided, long edge, short edge. Tumble true turns the
    // back side over for short-edge binding.
    Choice(ppd, kDuplexKeyword, kDuplexChoices[0], "<</Duplex false>>setpagedevice");
    Choice(ppd, kDuplexKeyword, kDuplexChoices[1], "<</Duplex true/Tumble false>>setpagedevice");
    Choice(ppd, kDuplexKeyword, kDuplexChoices[2], "<</Duplex true/Tumble true>>setpagedevice");
    CloseUi(ppd, kDuplexKeyword);
  }
  const std::string ink = model.toner ? "Toner Saving" : "Ink Saving";
  OpenUi(ppd, kInkSavingKeyword, ink, 30, "False", "Boolean");
  Choice(ppd, kInkSavingKeyword, {"False", "Off"});
  Choice(ppd, kInkSavingKeyword, {"True", "On: solid areas print every other dot"});
  CloseUi(ppd, kInkSavingKeyword);
}

// A duplex unit was an option: two-sided printing only with the unit installed.
void InstallableOptions(std::string& ppd, const PrinterModel& model) {
  if (!model.duplex) return;
  // The unit counts as not installed until the queue's administrator says otherwise.
  ppd += "*OpenGroup: InstallableOptions/Installable Options\n";
  OpenUi(ppd, kDuplexerKeyword, "Duplex Unit", 10, "False", "Boolean");
  Choice(ppd, kDuplexerKeyword, {"False", "Not installed"});
  Choice(ppd, kDuplexerKeyword, {"True", "Installed"});
  CloseUi(ppd, kDuplexerKeyword);
  ppd += "*CloseGroup: InstallableOptions\n";
  // Each conflict is written in both directions, so it is found whichever option is changed last.
  // The one-sided choice "None" has no constraint and stays usable without the unit.
  for (std::string_view sides : {"DuplexNoTumble", "DuplexTumble"}) {
    ppd += "*UIConstraints: *" + std::string(kDuplexerKeyword) + " False *" +
           std::string(kDuplexKeyword) + " " + std::string(sides) + "\n";
    ppd += "*UIConstraints: *" + std::string(kDuplexKeyword) + " " + std::string(sides) + " *" +
           std::string(kDuplexerKeyword) + " False\n";
  }
}

void EngineChoices(std::string& ppd) {
  ppd += "*OpenGroup: Quillet/Halftoning and Tone\n";
  // These choices carry no PostScript, so a new engine option needs only an entry in EngineOptions
  // to appear here.
  for (const PpdOption& option : EngineOptions()) {
    OpenUi(ppd, option.keyword, option.text, 30, option.defaultChoice);
    for (const OptionChoice& choice : option.choices) Choice(ppd, option.keyword, choice);
    CloseUi(ppd, option.keyword);
  }
  ppd += "*CloseGroup: Quillet\n";
}

// A tractor printer: it takes fanfold paper.
bool TakesFanfold(const PrinterModel& model) {
  for (int index = 0; index < kPaperSizeCount; ++index) {
    // One fanfold size among those the model takes is enough, even if it takes cut sheets too.
    if (model.TakesSize(index) && PaperSizes()[static_cast<size_t>(index)].fanfold) return true;
  }
  return false;
}

}  // namespace

std::string PpdFileName(const PrinterModel& model) {
  std::string name = "quillet-";
  bool gap = false;
  for (char c : model.name) {
    // The cast keeps a character above 127 from reaching isalnum as a negative value, which is
    // undefined.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      // A run of other characters becomes one dash, written only when a letter or digit follows,
      // so none trails; the prefix's own dash keeps a leading run from doubling it. "AB-300+ (II)"
      // gives "quillet-ab-300-ii.ppd".
      if (gap && name.back() != '-') name += '-';
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return name + ".ppd";
}

std::string WritePpd(const PrinterModel& model) {
  const std::string name(model.name);
  // Written unpadded on the "*QuilletModel:" line, from which QuilletModelNumber gets it back to
  // find the model again.
  const std::string number = Number(model.number);
  // Padded for the short PC file name only: model 7 gives "QLT07.PPD", model 42 "QLT42.PPD".
  const std::string digits = model.number < 10 ? "0" + number : number;
  std::string ppd =
      "*PPD-Adobe: \"4.3\"\n"
      "*% The " +
      name + " through Quillet's halftoning and band encoders.\n" +
      (TakesFanfold(model) ? "*% Each page starts at the top of form: set the paper's perforation "
                             "at the tear bar's top-of-form mark before printing.\n"
                           : "") +
      "*FormatVersion: \"4.3\"\n"
      "*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n"
      "*PCFileName: \"QLT" +
      digits +
      ".PPD\"\n"
      "*Manufacturer: \"" +
      Manufacturer(model) +
      "\"\n"
      "*Product: \"(" +
      name +
      ")\"\n"
      "*ModelName: \"" +
      name +
      "\"\n"
      "*ShortNickName: \"" +
      name +
      "\"\n"
      "*NickName: \"" +
      name +
      ", Quillet\"\n"
      "*1284DeviceID: \"" +
      std::string(model.deviceId) +
      "\"\n"
      "*PSVersion: \"(3010.000) 0\"\n"
      "*LanguageLevel: \"3\"\n"
      "*ColorDevice: " +
      (model.PrintsColour() ? "True" : "False") +
      "\n"
      "*DefaultColorSpace: " +
      (model.PrintsColour() ? "RGB" : "Gray") +
      "\n"
      "*FileSystem: False\n"
      "*Throughput: \"1\"\n"
      "*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n"
      "*cupsVersion: 2.4\n"
      "*cupsModelNumber: " +
      number +
      "\n"
      "*QuilletModel: " +
      number +
      "\n"
      "*cupsManualCopies: True\n"
      "*cupsFilter: \"application/vnd.cups-raster 100 rastertoquillet\"\n";
  // These calls set the order of the sections in the file. Which option's code runs last depends
  // on the OrderDependency numbers instead.
  InstallableOptions(ppd, model);
  PageSizes(ppd, model);
  Resolutions(ppd, model);
  PrintQuality(ppd, model);
  ColourModels(ppd, model);
  PaperHandling(ppd, model);
  EngineChoices(ppd);
  return ppd;
}

}  // namespace quillet::driver
