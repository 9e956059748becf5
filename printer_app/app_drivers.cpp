// The models as PAPPL drivers.
#include "printer_app/app_drivers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>

#include "driver/ppd_options.h"
#include "driver/ppd_writer.h"

namespace quillet::printer_app {
namespace {

using driver::PaperSize;
using driver::PrinterModel;

// Strings PAPPL keeps pointers to: made once, kept for the program's life.
const char* Keep(std::string text) {
  // A deque never moves its elements when it grows at the end, so the returned pointers stay
  // valid, even for short strings stored inside the std::string object itself. Nothing is ever
  // removed, and each call adds an entry even for a text kept before, so this suits only texts
  // made a limited number of times.
  static std::deque<std::string> kept;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return kept.emplace_back(std::move(text)).c_str();
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char matters: std::tolower has undefined behaviour for a negative char,
  // which a byte above 7Fh can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "QuilletEdgeSmoothing" -> "quillet-edge-smoothing".
std::string IppName(std::string_view keyword) {
  std::string name;
  for (size_t i = 0; i < keyword.size(); ++i) {
    const char c = keyword[i];
    // Every capital starts a new word, so a run of capitals is split letter by letter ("AbCD"
    // gives "ab-c-d"). The test of i keeps a leading capital from producing a leading hyphen.
    if (std::isupper(static_cast<unsigned char>(c)) != 0 && i > 0) name += '-';
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// Paper sources and media types: the PPD's choice names and IPP's names for them.
struct NamePair {
  std::string_view ppd;
  std::string_view ipp;
};
// Both tables are read in both directions: IppOf when a model is described to PAPPL, PpdOf when a
// job's choice comes back. Names must therefore be unique in each column, or the first match hides
// the later one.
constexpr NamePair kSources[] = {
    {"Auto", "auto"},     {"Upper", "tray-1"},      {"Lower", "tray-2"},
    {"Manual", "manual"}, {"Envelope", "envelope"},
};
constexpr NamePair kMediaTypes[] = {
    {"Auto", "auto"},
    {"Plain", "stationery"},
    {"Bond", "bond"},
    {"Coated", "stationery-coated"},
    {"Glossy", "photographic-glossy"},
    {"Transparency", "transparency"},
};

// Gives an empty view for a name the table lacks, so a new tray or media choice in the model table
// needs a row here as well.
std::string_view IppOf(std::span<const NamePair> pairs, std::string_view ppd) {
  for (const NamePair& pair : pairs) {
    if (pair.ppd == ppd) return pair.ipp;
  }
  return {};
}

// An unknown name is passed through unchanged instead of being dropped. The result may then point
// into the caller's own text, so it must be copied before that text goes away.
std::string_view PpdOf(std::span<const NamePair> pairs, std::string_view ipp) {
  for (const NamePair& pair : pairs) {
    if (pair.ipp == ipp) return pair.ppd;
  }
  return ipp;
}

constexpr std::string_view kInkSavingName = "quillet-ink-saving";
constexpr std::string_view kDuplexUnitName = "quillet-duplex-unit";

// A point is 1/72 inch and an inch is 2540 hundredths of a millimetre: 612 points give 21590.
int Hundredths(double points) {
  return static_cast<int>(std::lround(points * 2540 / 72));
}

// Up to the inside of the printable area: margins rounded outwards.
int MarginHundredths(double points) {
  // The 0.01 absorbs floating-point noise, so that a margin falling on a whole number is not
  // pushed up by one: 18 points give exactly 635, while 12 points (423.33) become 424.
  return static_cast<int>(std::ceil(points * 2540 / 72 - 0.01));
}

// The PWG name of a paper size: the standard name of its dimensions, else a custom name
// ("custom_fanfold-wide_14.875x11in").
std::string PwgName(const PaperSize& size) {
  const int width = Hundredths(size.width);
  const int length = Hundredths(size.height);
  // A standard name is accepted only when both dimensions lie within 1 mm of the paper's. Names
  // starting with "custom_" are refused here because the code below builds one that carries the
  // paper's keyword.
  if (pwg_media_t* pwg = pwgMediaForSize(width, length);
      pwg != nullptr && pwg->pwg != nullptr && std::strncmp(pwg->pwg, "custom_", 7) != 0 &&
      std::abs(pwg->width - width) < 100 && std::abs(pwg->length - length) < 100) {
    return pwg->pwg;
  }
  std::string name;
  // Characters other than letters and digits become "-", which keeps "_" free as the separator
  // between the parts of a PWG name. With a null unit, CUPS chooses inches or millimetres itself.
  for (char c : Lower(size.keyword)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  char keyword[128];
  pwgFormatSizeName(keyword, sizeof keyword, "custom", name.c_str(), width, length, nullptr);
  return keyword;
}

// Device ID keys: "MFG" or "MANUFACTURER", "MDL" or "MODEL", "CMD" or "COMMAND SET".
struct DeviceId {
  std::string maker;
  std::string model;
  std::string commands;
};

// Values are trimmed of spaces and lower-cased, so that callers can compare them with ==.
// "MFG:Acme; ;MDL: X1 ;" gives maker "acme" and model "x1"; a field without a colon is skipped, a
// missing key leaves its member empty, and a repeated key keeps the last value.
DeviceId ParseDeviceId(std::string_view id) {
  DeviceId parsed;
  size_t at = 0;
  while (at < id.size()) {
    size_t end = id.find(';', at);
    if (end == std::string_view::npos) end = id.size();
    const std::string_view pair = id.substr(at, end - at);
    at = end + 1;
    const size_t colon = pair.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key = Lower(pair.substr(0, colon));
    std::string_view value = pair.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (key == "mfg" || key == "manufacturer") parsed.maker = Lower(value);
    if (key == "mdl" || key == "model") parsed.model = Lower(value);
    if (key == "cmd" || key == "command set") parsed.commands = Lower(value);
  }
  return parsed;
}

// True when the two comma lists of command sets share one.
bool ShareCommandSet(std::string_view a, std::string_view b) {
  size_t at = 0;
  // With <= the search may start at the very end of the text, where substr still gives a valid
  // empty item. The next start is then one past the size and ends the loop.
  while (at <= a.size()) {
    size_t end = a.find(',', at);
    if (end == std::string_view::npos) end = a.size();
    const std::string_view one = a.substr(at, end - at);
    at = end + 1;
    // Empty items do not count, otherwise "x," and "y," would be taken to share a command set.
    if (one.empty()) continue;
    size_t from = 0;
    while (from <= b.size()) {
      size_t stop = b.find(',', from);
      if (stop == std::string_view::npos) stop = b.size();
      // Whole items are compared, so "ab" does not match "abc". Case is not folded here;
      // ParseDeviceId has already done that.
      if (b.substr(from, stop - from) == one) return true;
      from = stop + 1;
    }
  }
  return false;
}

}  // namespace

std::string DriverName(const PrinterModel& model) {
  std::string name = driver::PpdFileName(model);
  constexpr std::string_view kPrefix = "quillet-";
  constexpr std::string_view kSuffix = ".ppd";
  if (name.starts_with(kPrefix)) name.erase(0, kPrefix.size());
  if (name.ends_with(kSuffix)) name.erase(name.size() - kSuffix.size());
  return name;
}

const PrinterModel* ModelOfDriver(std::string_view name) {
  for (const PrinterModel& model : driver::PrinterModels()) {
    // The name is derived afresh for each model by the same function that fills DriverList, so a
    // name taken from that list finds its model again.
    if (DriverName(model) == name) return &model;
  }
  return nullptr;
}

const PrinterModel* ModelOfDeviceId(std::string_view deviceId) {
  const DeviceId printer = ParseDeviceId(deviceId);
  // Without this test, an ID lacking a maker or model could equal a table entry that lacks it too.
  if (printer.maker.empty() || printer.model.empty()) return nullptr;
  const PrinterModel* found = nullptr;
  for (const PrinterModel& model : driver::PrinterModels()) {
    const DeviceId known = ParseDeviceId(model.deviceId);
    if (known.maker != printer.maker || known.model != printer.model) continue;
    // A shared command set settles the search at once. Otherwise the first model with equal maker
    // and model is remembered and returned after the loop, so a printer that reports no command
    // set is still recognised.
    if (ShareCommandSet(known.commands, printer.commands)) return &model;
    if (found == nullptr) found = &model;
  }
  return found;
}

std::vector<pappl_pr_driver_t>& DriverList() {
  // The list is built on the first call and shared by every caller. Its entries hold bare
  // pointers, hence Keep for each string.
  static std::vector<pappl_pr_driver_t> drivers = [] {
    std::vector<pappl_pr_driver_t> list;
    for (const PrinterModel& model : driver::PrinterModels()) {
      pappl_pr_driver_t entry{};
      entry.name = Keep(DriverName(model));
      entry.description = Keep(std::string(model.name));
      entry.device_id = Keep(std::string(model.deviceId));
      list.push_back(entry);
    }
    return list;
  }();
  return drivers;
}

// DescribeModel, JobValues and DefaultValues all walk this list, which keeps their attribute names
// in step. The order matters too: DescribeModel cuts the list at PAPPL's limit, so the last
// entries would be the first to go.
std::vector<VendorOption> VendorOptions(const PrinterModel& model) {
  std::vector<VendorOption> options;
  for (const driver::PpdOption& option : driver::EngineOptions()) {
    options.push_back({std::string(option.keyword), IppName(option.keyword), false});
  }
  options.push_back({std::string(driver::kInkSavingKeyword), std::string(kInkSavingName), true});
  if (model.duplex) {
    options.push_back({std::string(driver::kDuplexerKeyword), std::string(kDuplexUnitName), true});
  }
  return options;
}

const std::string& VendorStrings() {
  static const std::string strings = [] {
    std::string text;
    auto line = [&text](std::string_view key, std::string_view value) {
      text += "\"" + std::string(key) + "\" = \"" + std::string(value) + "\";\n";
    };
    for (const driver::PpdOption& option : driver::EngineOptions()) {
      const std::string name = IppName(option.keyword);
      line(name, option.text);
      for (const driver::OptionChoice& choice : option.choices) {
        // The part after the dot is the lower-cased choice name, the same spelling DescribeModel
        // gives as the keyword value; a change to one must be made to the other.
        line(name + "." + Lower(choice.name), choice.text);
      }
    }
    line(kInkSavingName, "Ink or toner saving (solid areas print every other dot)");
    line(kDuplexUnitName, "Duplex unit installed");
    return text;
  }();
  return strings;
}

void DescribeModel(const PrinterModel& model, pappl_pr_driver_data_t& data, ipp_t*& attributes) {
  std::snprintf(data.make_and_model, sizeof data.make_and_model, "%s",
                std::string(model.name).c_str());
  data.format = "application/vnd.quillet-printer";
  data.kind = PAPPL_KIND_DOCUMENT;
  data.ppm = 1;
  data.ppm_color = model.PrintsColour() ? 1 : 0;
  data.orient_default = IPP_ORIENT_NONE;
  data.quality_default = IPP_QUALITY_NORMAL;
  data.content_default = PAPPL_CONTENT_AUTO;
  data.scaling_default = PAPPL_SCALING_AUTO;

  // Resolutions, lowest first (PAPPL's draft, normal and high qualities pick the first, the
  // middle and the last); a model with more than PAPPL takes keeps its lowest, its default
  // and its highest.
  std::vector<driver::ModelResolution> resolutions(model.Resolutions().begin(),
                                                   model.Resolutions().end());
  // This is a copy taken before sorting, because defaultResolution is an index into the model's
  // own order. After the sort the same index may hold another resolution.
  const driver::ModelResolution chosen = resolutions[model.defaultResolution];
  // Resolutions are ranked by dots per square inch, so 600 x 300 (180000) falls between 300 x 300
  // (90000) and 600 x 600 (360000). Equal products keep the model's order, as the sort is stable.
  const auto dots = [](const driver::ModelResolution& r) { return int{r.x} * r.y; };
  std::stable_sort(resolutions.begin(), resolutions.end(),
                   [&](const auto& a, const auto& b) { return dots(a) < dots(b); });
  while (resolutions.size() > PAPPL_MAX_RESOLUTION) {
    // Drop the one after the lowest that is not the default.
    for (size_t i = 1; i + 1 < resolutions.size(); ++i) {
      if (resolutions[i].code != chosen.code) {
        resolutions.erase(resolutions.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  data.num_resolution = static_cast<int>(resolutions.size());
  for (size_t i = 0; i < resolutions.size(); ++i) {
    data.x_resolution[i] = resolutions[i].x;
    data.y_resolution[i] = resolutions[i].y;
  }
  data.x_default = chosen.x;
  data.y_default = chosen.y;

  // Colour: grey levels always, RGB on colour printers.
  data.raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data.color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
  data.color_default = PAPPL_COLOR_MODE_MONOCHROME;
  if (model.PrintsColour()) {
    data.raster_types =
        static_cast<pappl_raster_type_t>(data.raster_types | PAPPL_PWG_RASTER_TYPE_SRGB_8);
    data.color_supported =
        static_cast<pappl_color_mode_t>(data.color_supported | PAPPL_COLOR_MODE_COLOR);
    // Other colour models still offer colour, but start in monochrome unless the job asks for it.
    if (model.colour == driver::ModelColour::kColourFirst) {
      data.color_default = PAPPL_COLOR_MODE_AUTO;
    }
  }

  // Two-sided printing where a duplex unit can be fitted.
  data.sides_supported = PAPPL_SIDES_ONE_SIDED;
  data.sides_default = PAPPL_SIDES_ONE_SIDED;
  data.duplex = PAPPL_DUPLEX_NONE;
  if (model.duplex) {
    data.sides_supported = static_cast<pappl_sides_t>(
        PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
    data.duplex = PAPPL_DUPLEX_NORMAL;
  }

  // Paper sizes. PAPPL has one set of margins for every size: the widest the model leaves
  // on any of its sizes, so that a client draws nothing the printer cannot print.
  double sideMargin = 0;
  double endMargin = 0;
  std::vector<std::string> sizes;
  std::string defaultSize;
  for (size_t i = 0; i < driver::PaperSizes().size(); ++i) {
    // The model knows sizes by their index in PaperSizes(), which is why the loop counts instead
    // of ranging over the sizes.
    if (!model.TakesSize(static_cast<int>(i))) continue;
    const PaperSize& size = driver::PaperSizes()[i];
    const driver::ImageableBox box = driver::ImageableArea(model, size);
    // The box is in points from the sheet's lower left corner, so the right and top margins are
    // differences: a 612-point sheet with box.right at 594 leaves 18 points. The larger of each
    // opposite pair wins, since PAPPL keeps one value for left and right and one for bottom and
    // top.
    sideMargin = std::max({sideMargin, box.left, size.width - box.right});
    endMargin = std::max({endMargin, box.bottom, size.height - box.top});
    const std::string name = PwgName(size);
    // Two paper sizes can come out under one PWG name. It is listed once, though the margins of
    // both have been counted.
    if (std::find(sizes.begin(), sizes.end(), name) == sizes.end()) sizes.push_back(name);
    // Letter wins wherever it stands in the list, A4 only while no default has been found. A model
    // taking neither falls back to its first size below.
    if (size.keyword == "Letter" || (defaultSize.empty() && size.keyword == "A4")) {
      defaultSize = name;
    }
  }
  if (defaultSize.empty() && !sizes.empty()) defaultSize = sizes.front();
  const driver::CustomLimits& limits = model.custom;
  // The smallest and largest custom sizes are of use only as a pair, so they are added together
  // or, when fewer than two places are left, not at all.
  if (limits.maxWidth > 0 && limits.maxHeight > 0 && sizes.size() + 2 <= PAPPL_MAX_MEDIA) {
    char name[128];
    pwgFormatSizeName(name, sizeof name, "custom", "min", Hundredths(limits.minWidth),
                      Hundredths(limits.minHeight), nullptr);
    sizes.emplace_back(name);
    pwgFormatSizeName(name, sizeof name, "custom", "max", Hundredths(limits.maxWidth),
                      Hundredths(limits.maxHeight), nullptr);
    sizes.emplace_back(name);
  }
  data.num_media = static_cast<int>(std::min<size_t>(sizes.size(), PAPPL_MAX_MEDIA));
  // The driver data stores pointers while `sizes` ends with this function, so the names go through
  // Keep.
  for (int i = 0; i < data.num_media; ++i) data.media[i] = Keep(sizes[static_cast<size_t>(i)]);
  data.left_right = MarginHundredths(sideMargin);
  data.bottom_top = MarginHundredths(endMargin);

  // Paper sources and media types where the printer has them.
  const std::vector<driver::SlotChoice> slots = driver::ModelSlots(model);
  // PAPPL offers "auto" (the printer's choice) beside the trays itself; a printer with one
  // paper path has its "main" tray.
  if (slots.empty()) {
    data.num_source = 1;
    data.source[0] = "main";
  } else {
    // Entry 0 of the slots is left out and the rest move down by one: four slots give three
    // sources, the first from slots[1]. The subtraction cannot wrap, as an empty list took the
    // other branch.
    data.num_source = static_cast<int>(std::min<size_t>(slots.size() - 1, PAPPL_MAX_SOURCE));
    for (int i = 0; i < data.num_source; ++i) {
      data.source[i] =
          Keep(std::string(IppOf(kSources, slots[static_cast<size_t>(i) + 1].choice.name)));
    }
  }
  const std::vector<driver::MediaChoice> media = driver::ModelMedia(model);
  if (media.empty()) {
    data.num_type = 1;
    data.type[0] = "auto";
  } else {
    // Unlike the sources, media types keep their first entry, and type[0] is the type reported as
    // loaded in every tray below.
    data.num_type = static_cast<int>(std::min<size_t>(media.size(), PAPPL_MAX_TYPE));
    for (int i = 0; i < data.num_type; ++i) {
      data.type[i] =
          Keep(std::string(IppOf(kMediaTypes, media[static_cast<size_t>(i)].choice.name)));
    }
  }
  // CUPS turns the name back into dimensions. If it cannot, the pointer is null and the ready
  // media keep a width and length of zero.
  pwg_media_t* pwg = pwgMediaForPWG(defaultSize.c_str());
  for (int i = 0; i < data.num_source; ++i) {
    pappl_media_col_t& ready = data.media_ready[i];
    ready = pappl_media_col_t{};
    std::snprintf(ready.size_name, sizeof ready.size_name, "%s", defaultSize.c_str());
    if (pwg != nullptr) {
      ready.size_width = pwg->width;
      ready.size_length = pwg->length;
    }
    ready.left_margin = ready.right_margin = data.left_right;
    ready.top_margin = ready.bottom_margin = data.bottom_top;
    std::snprintf(ready.source, sizeof ready.source, "%s", data.source[i]);
    std::snprintf(ready.type, sizeof ready.type, "%s", data.type[0]);
  }
  // The default copies the first source's size, type and margins. Where there are trays only the
  // source is changed to "auto"; a printer with one paper path stays on "main".
  data.media_default = data.media_ready[0];
  if (!slots.empty()) {
    std::snprintf(data.media_default.source, sizeof data.media_default.source, "auto");
  }

  // The engine's settings as vendor options, with the PPDs' defaults.
  if (attributes == nullptr) attributes = ippNew();
  const std::vector<VendorOption> vendor = VendorOptions(model);
  data.num_vendor = static_cast<int>(std::min<size_t>(vendor.size(), PAPPL_MAX_VENDOR));
  for (int i = 0; i < data.num_vendor; ++i) {
    const VendorOption& option = vendor[static_cast<size_t>(i)];
    data.vendor[i] = Keep(option.ippName);
    const std::string supported = option.ippName + "-supported";
    const std::string byDefault = option.ippName + "-default";
    if (option.boolean) {
      ippAddBoolean(attributes, IPP_TAG_PRINTER, supported.c_str(), 1);
      ippAddBoolean(attributes, IPP_TAG_PRINTER, byDefault.c_str(), 0);
      continue;
    }
    // The pointer is used without a test because non-boolean options come straight from
    // EngineOptions(). An option added to VendorOptions from elsewhere must be boolean or be known
    // to FindOption.
    const driver::PpdOption& ppd = *driver::FindOption(option.keyword);
    std::vector<std::string> names;
    for (const driver::OptionChoice& choice : ppd.choices) names.push_back(Lower(choice.name));
    // Pointers are collected only after `names` is complete, as its growth would move the strings
    // they point to. The IPP calls copy the values, so both vectors may end with this pass.
    std::vector<const char*> values;
    for (const std::string& name : names) values.push_back(name.c_str());
    ippAddStrings(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(),
                  static_cast<int>(values.size()), nullptr, values.data());
    // The default is lower-cased like the choices, so it is spelled as in the supported list.
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, byDefault.c_str(), nullptr,
                 Lower(ppd.defaultChoice).c_str());
  }
}

OptionValues JobValues(const PrinterModel& model, const pappl_pr_options_t& options) {
  OptionValues values;
  for (const VendorOption& option : VendorOptions(model)) {
    // An option the job did not set gives null and leaves no entry in the map, which keeps "not
    // given" apart from any value.
    if (const char* value =
            cupsGetOption(option.ippName.c_str(), options.num_vendor, options.vendor)) {
      values[option.keyword] = value;
    }
  }
  values.erase(std::string(driver::kDuplexerKeyword));  // the printer's setting, not a job's
  // The quality is passed as its IPP number in text form: normal is "4".
  values["print-quality"] = std::to_string(static_cast<int>(options.print_quality));
  values["sides"] = options.sides == PAPPL_SIDES_TWO_SIDED_LONG_EDGE    ? "two-sided-long-edge"
                    : options.sides == PAPPL_SIDES_TWO_SIDED_SHORT_EDGE ? "two-sided-short-edge"
                                                                        : "one-sided";
  // A model without slots gets no slot entry, even though PAPPL was told of a "main" source for
  // it. For the others the IPP name is turned back, "tray-1" into "Upper".
  if (!driver::ModelSlots(model).empty() && options.media.source[0] != '\0') {
    values[std::string(driver::kSlotKeyword)] = PpdOf(kSources, options.media.source);
  }
  if (!driver::ModelMedia(model).empty() && options.media.type[0] != '\0') {
    values[std::string(driver::kMediaKeyword)] = PpdOf(kMediaTypes, options.media.type);
  }
  return values;
}

OptionValues DefaultValues(const PrinterModel& model, ipp_t* driverAttributes) {
  OptionValues values;
  if (driverAttributes == nullptr) return values;
  for (const VendorOption& option : VendorOptions(model)) {
    const std::string name = option.ippName + "-default";
    // IPP_TAG_ZERO matches a value of any type, so one lookup serves both keyword and boolean
    // options.
    if (ipp_attribute_t* attribute =
            ippFindAttribute(driverAttributes, name.c_str(), IPP_TAG_ZERO)) {
      char value[256];
      // Booleans come out as "true" or "false" and keywords as their text. The duplex unit's
      // setting stays in this result, whereas JobValues removes it.
      ippAttributeString(attribute, value, sizeof value);
      values[option.keyword] = value;
    }
  }
  return values;
}

}  // namespace quillet::printer_app
