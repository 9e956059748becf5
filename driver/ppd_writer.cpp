// Writes the PPD files of the printer models.
#include "driver/ppd_writer.h"

#include <array>
#include <cctype>
#include <string_view>

#include "driver/ppd_options.h"

namespace quillet::driver {
namespace {

struct PageSize {
  std::string_view name;
  std::string_view text;
  int width = 0;  // points
  int height = 0;
};

constexpr std::array<PageSize, 4> kPageSizes = {{
    {"Letter", "US Letter", 612, 792},
    {"Legal", "US Legal", 612, 1008},
    {"A4", "A4", 595, 842},
    {"Executive", "Executive", 522, 756},
}};

std::string Number(int value) {
  return std::to_string(value);
}

// "300dpi", or "120x72dpi" when the two directions differ.
std::string ResolutionName(const ModelResolution& r) {
  return r.x == r.y ? Number(r.x) + "dpi" : Number(r.x) + "x" + Number(r.y) + "dpi";
}

void OpenUi(std::string& ppd, std::string_view keyword, std::string_view text, int order,
            std::string_view defaultChoice) {
  ppd += "*OpenUI *" + std::string(keyword) + "/" + std::string(text) + ": PickOne\n";
  ppd += "*OrderDependency: " + Number(order) + " AnySetup *" + std::string(keyword) + "\n";
  ppd += "*Default" + std::string(keyword) + ": " + std::string(defaultChoice) + "\n";
}

void CloseUi(std::string& ppd, std::string_view keyword) {
  ppd += "*CloseUI: *" + std::string(keyword) + "\n";
}

void PageSizes(std::string& ppd) {
  for (std::string_view keyword : {"PageSize", "PageRegion"}) {
    OpenUi(ppd, keyword, "Media Size", 10, "Letter");
    for (const PageSize& size : kPageSizes) {
      ppd += "*" + std::string(keyword) + " " + std::string(size.name) + "/" +
             std::string(size.text) + ": \"<</PageSize[" + Number(size.width) + " " +
             Number(size.height) + "]/ImagingBBox null>>setpagedevice\"\n";
    }
    CloseUi(ppd, keyword);
  }
  ppd += "*DefaultImageableArea: Letter\n";
  for (const PageSize& size : kPageSizes) {
    ppd += "*ImageableArea " + std::string(size.name) + "/" + std::string(size.text) + ": \"" +
           Number(kSideMargin) + " " + Number(kBottomMargin) + " " +
           Number(size.width - kSideMargin) + " " + Number(size.height - kTopMargin) + "\"\n";
  }
  ppd += "*DefaultPaperDimension: Letter\n";
  for (const PageSize& size : kPageSizes) {
    ppd += "*PaperDimension " + std::string(size.name) + "/" + std::string(size.text) + ": \"" +
           Number(size.width) + " " + Number(size.height) + "\"\n";
  }
}

void Resolutions(std::string& ppd, const PrinterModel& model) {
  const auto resolutions = model.Resolutions();
  OpenUi(ppd, "Resolution", "Resolution", 20, ResolutionName(resolutions[model.defaultResolution]));
  for (const ModelResolution& r : resolutions) {
    const std::string dots =
        r.x == r.y ? Number(r.x) + " DPI" : Number(r.x) + " x " + Number(r.y) + " DPI";
    ppd += "*Resolution " + ResolutionName(r) + "/" + dots + ": \"<</HWResolution[" + Number(r.x) +
           " " + Number(r.y) + "]>>setpagedevice\"\n";
  }
  CloseUi(ppd, "Resolution");
}

// 8 bits a sample, chunky: grey levels, and RGB for a colour printer.
void ColourModels(std::string& ppd, const PrinterModel& model) {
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

void EngineChoices(std::string& ppd) {
  ppd += "*OpenGroup: Quillet/Halftoning and Tone\n";
  for (const PpdOption& option : EngineOptions()) {
    OpenUi(ppd, option.keyword, option.text, 30, option.defaultChoice);
    for (const OptionChoice& choice : option.choices) {
      ppd += "*" + std::string(option.keyword) + " " + std::string(choice.name) + "/" +
             std::string(choice.text) + ": \"\"\n";
    }
    CloseUi(ppd, option.keyword);
  }
  ppd += "*CloseGroup: Quillet\n";
}

}  // namespace

std::string PpdFileName(const PrinterModel& model) {
  std::string name = "quillet-";
  bool gap = false;
  for (char c : model.name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      if (gap && name.back() != '-') name += '-';
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return name + ".ppd";
}

std::string WritePpd(int number) {
  const PrinterModel& model = PrinterModels()[static_cast<size_t>(number)];
  const std::string name(model.name);
  const std::string digits = number < 10 ? "0" + Number(number) : Number(number);
  std::string ppd =
      "*PPD-Adobe: \"4.3\"\n"
      "*% The " +
      name +
      " through Quillet's halftoning and band encoders.\n"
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
      Number(number) +
      "\n"
      "*cupsManualCopies: True\n"
      "*cupsFilter: \"application/vnd.cups-raster 100 rastertoquillet\"\n";
  PageSizes(ppd);
  Resolutions(ppd, model);
  ColourModels(ppd, model);
  EngineChoices(ppd);
  return ppd;
}

}  // namespace quillet::driver
