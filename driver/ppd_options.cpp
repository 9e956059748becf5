// The PPD options of the engine's settings, the engine option text they make, and the
// typed settings of a job.
#include "driver/ppd_options.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillet::driver {
namespace {

// Turns the option values of a print job and its queue into the engine's settings, and builds the
// engine's option text from PPD choices. The tables below give the permitted names, and several
// functions depend on their order or on the first letter of a name. ChooseSettings passes one
// OptionSource through the Choose functions; it looks up each value, has a Reader parse it and
// collects a warning when the value can't be used as given. EngineOptionText takes a separate path
// that accepts exact table names alone. The functions at the end find a printer model from the
// text of its PPD file.
constexpr std::array<OptionChoice, 4> kDitherChoices = {{
    {"1", "None: one dot a pixel"},
    {"2", "Pattern: 2 x 2 dots"},
    {"4", "Pattern: 4 x 4 dots"},
    {"8", "Pattern: 8 x 8 dots"},
}};
// The first letter of each name goes into diffusionKind as it stands, and ChooseHalftoning also
// sets 'X' and 'S' directly, so renaming a choice changes what the engine receives.
constexpr std::array<OptionChoice, 5> kDiffusionChoices = {{
    {"R", "Error diffusion: even"},
    {"P", "Error diffusion: with noise against patterns"},
    {"F", "Error diffusion: Floyd-Steinberg"},
    {"S", "Error diffusion: Stucki (finest)"},
    {"X", "None: plain rounding"},
}};
// The position in this table becomes blurLevel (None 0, Light 1, Heavy 2), so the order matters.
constexpr std::array<OptionChoice, 3> kBlurChoices = {{
    {"None", "None"},
    {"Light", "Light"},
    {"Heavy", "Heavy"},
}};
constexpr std::array<OptionChoice, 2> kSmoothingChoices = {{
    {"False", "Off"},
    {"True", "On"},
}};
constexpr std::array<OptionChoice, 9> kBrightnessChoices = {{
    {"0", "0 (darkest)"},
    {"25", "25"},
    {"40", "40"},
    {"50", "50 (normal)"},
    {"60", "60"},
    {"75", "75"},
    {"100", "100"},
    {"150", "150"},
    {"200", "200 (lightest)"},
}};
// These are the values a PPD offers. ChooseTone also takes numbers between them and beyond them,
// down to -200 for contrast, while EngineOptionText replaces an unlisted value with the default.
constexpr std::array<OptionChoice, 10> kContrastChoices = {{
    {"-100", "-100 (reversed)"},
    {"0", "0 (flat grey)"},
    {"25", "25"},
    {"40", "40"},
    {"50", "50 (normal)"},
    {"60", "60"},
    {"75", "75"},
    {"100", "100"},
    {"150", "150"},
    {"200", "200 (strongest)"},
}};
constexpr std::array<OptionChoice, 8> kGammaChoices = {{
    {"Device", "The printer's own"},
    {"0.5", "0.5 (lighter midtones)"},
    {"0.7", "0.7"},
    {"1.0", "1.0 (no correction)"},
    {"1.4", "1.4"},
    {"1.8", "1.8"},
    {"2.2", "2.2"},
    {"3.0", "3.0 (darker midtones)"},
}};
constexpr std::array<OptionChoice, 5> kGrayBalanceChoices = {{
    {"Off", "Off"},
    {"0.9", "0.9"},
    {"0.8", "0.8"},
    {"0.7", "0.7"},
    {"0.6", "0.6"},
}};
constexpr std::array<OptionChoice, 2> kGrayBalanceTypeChoices = {{
    {"R", "Less ink in every grey part"},
    {"H", "Less ink in greys, pure colours kept"},
}};

// Each default must be the exact name of one of its choices, because TakeChoice searches for it
// without a bound. FindOption hands out pointers into this table.
constexpr std::array<PpdOption, 9> kOptions = {{
    {"QuilletDither", "Dither Pattern", "1", kDitherChoices},
    {"QuilletDiffusion", "Error Diffusion", "R", kDiffusionChoices},
    {"QuilletBlur", "Blur", "None", kBlurChoices},
    {"QuilletEdgeSmoothing", "Edge Smoothing", "False", kSmoothingChoices},
    {"QuilletBrightness", "Brightness", "50", kBrightnessChoices},
    {"QuilletContrast", "Contrast", "50", kContrastChoices},
    {"QuilletGamma", "Gamma Correction", "Device", kGammaChoices},
    {"QuilletGrayBalance", "Gray Balance (cyan, magenta, yellow)", "Off", kGrayBalanceChoices},
    {"QuilletBalanceType", "Gray Balance Type", "R", kGrayBalanceTypeChoices},
}};

// ChooseQuality casts the index to Quality, so the order here must follow that enumeration; index
// 1, Normal, is the built-in default.
constexpr std::array<OptionChoice, 3> kQualityChoices = {{
    {"Draft", "Draft"},
    {"Normal", "Normal"},
    {"High", "Best"},
}};

// A slot bit of 0 marks the choice offered to every model that has slots. It stays first because
// ChoosePaper falls back to index 0.
constexpr std::array<SlotChoice, 5> kSlots = {{
    {{"Auto", "The printer's choice"}, PaperSource::kPrinterDefault, 0},
    {{"Upper", "Upper tray"}, PaperSource::kUpperTray, kUpperTray},
    {{"Lower", "Lower tray"}, PaperSource::kLowerTray, kLowerTray},
    {{"Manual", "Manual feed"}, PaperSource::kManualFeed, kManualFeed},
    {{"Envelope", "Envelope feeder"}, PaperSource::kEnvelopeFeeder, kEnvelopeFeeder},
}};

constexpr std::array<MediaChoice, 6> kMedia = {{
    {{"Auto", "The printer's setting"}, MediaKind::kPrinterDefault, false},
    {{"Plain", "Plain paper"}, MediaKind::kPlain, false},
    {{"Bond", "Bond paper"}, MediaKind::kBond, false},
    {{"Coated", "Coated ink-jet paper"}, MediaKind::kSpecial, true},
    {{"Glossy", "Glossy paper"}, MediaKind::kGlossy, true},
    {{"Transparency", "Transparency film"}, MediaKind::kTransparency, false},
}};

// The chosen value of `keyword`, or its default when the answer is no valid choice.
std::string Chosen(const std::function<std::string(std::string_view)>& chosen,
                   std::string_view keyword) {
  // The keyword has to be one of kOptions, since the pointer is used without a null test. Names
  // are compared exactly here, unlike in OneOf, which ignores case.
  const PpdOption* option = FindOption(keyword);
  const std::string answer = chosen(keyword);
  for (const OptionChoice& choice : option->choices) {
    if (choice.name == answer) return answer;
  }
  return std::string(option->defaultChoice);
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts to unsigned char are needed because tolower is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A whole number or decimal fraction, nothing else ("73", "-100", "2.2").
std::optional<double> ReadNumber(const std::string& text) {
  // strtod would skip leading white space by itself, so it is refused beforehand.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "50%" stops at the percent sign and is refused, as are "inf",
  // "nan" and numbers too large for a double.
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string ShowNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// What a value read from a job or a queue gives: the value to print with (nullopt when it
// is not usable at all) and, when it was not taken as it is, why ("is out of range (0 to
// 200)").
template <typename T>
struct Reading {
  // Both members together tell three cases apart. For brightness, "80" gives a value and no
  // problem, "250" gives 200 with a problem, and "abc" gives a problem without a value, so the
  // fallback is used.
  std::optional<T> value;
  std::string problem;
};

template <typename T>
using Reader = std::function<Reading<T>(const std::string& text)>;

// Takes an option from the job, else the queue's default, else `builtIn`; a value that is
// not usable as it is gives one warning.
class OptionSource {
 public:
  OptionSource(const OptionLookup& job, const OptionLookup& queue, std::vector<std::string>& out)
      : job_(job), queue_(queue), warnings_(out) {}

  // The queue's value is read first and becomes the fallback for the job's. With a queue gamma of
  // 1.8 and a job gamma of "abc", the result is 1.8 and one warning. An unusable queue default is
  // reported even when the job brings a good value.
  template <typename T>
  T Take(std::string_view keyword, const Reader<T>& read, T builtIn,
         const std::function<std::string(const T&)>& show) {
    T fallback = builtIn;
    if (const std::optional<std::string> given = queue_(keyword)) {
      fallback = Read(keyword, *given, read, builtIn, show);
    }
    if (const std::optional<std::string> given = job_(keyword)) {
      return Read(keyword, *given, read, fallback, show);
    }
    return fallback;
  }

  // As Take, from the queue's defaults alone.
  template <typename T>
  T QueueTake(std::string_view keyword, const Reader<T>& read, T builtIn,
              const std::function<std::string(const T&)>& show) {
    const std::optional<std::string> given = queue_(keyword);
    return given ? Read(keyword, *given, read, builtIn, show) : builtIn;
  }

  bool JobGives(std::string_view keyword) const { return job_(keyword).has_value(); }
  std::optional<std::string> JobValue(std::string_view keyword) const { return job_(keyword); }
  void Warn(std::string text) { warnings_.push_back("WARNING: " + std::move(text)); }

 private:
  template <typename T>
  T Read(std::string_view keyword, const std::string& given, const Reader<T>& read, T fallback,
         const std::function<std::string(const T&)>& show) {
    const Reading<T> reading = read(given);
    const T value = reading.value.value_or(fallback);
    if (!reading.problem.empty()) {
      // A brightness of 250 gives "WARNING: QuilletBrightness=250 is out of range (0 to 200);
      // printing with 200".
      Warn(std::string(keyword) + "=" + given + " " + reading.problem + "; printing with " +
           show(value));
    }
    return value;
  }

  // The lookups and the warning list are held by reference, so they must outlive this object.
  // ChooseSettings meets this by using the source within its own call.
  const OptionLookup& job_;
  const OptionLookup& queue_;
  std::vector<std::string>& warnings_;
};

// A number from `low` to `high`, clamped into the range; `extra` is a word that also
// stands for a number ("Device" for gamma 0).
Reader<double> NumberIn(double low, double high, std::string_view extra = {},
                        double extraValue = 0) {
  // The reader copies the view `extra` but not its characters, so the word has to outlive the
  // reader; the callers here pass literals.
  return [=](const std::string& text) {
    Reading<double> reading;
    const std::string range = "(" + ShowNumber(low) + " to " + ShowNumber(high) + ")";
    if (!extra.empty() && SameWord(text, extra)) {
      reading.value = extraValue;
      return reading;
    }
    const std::optional<double> number = ReadNumber(text);
    if (!number) {
      reading.problem = "is not a number " + range;
      return reading;
    }
    // The number behind the extra word is accepted even outside the range. Gamma 0 means "Device"
    // although the range starts at 0.1; without this test it would be clamped to 0.1 with a
    // warning.
    if (!extra.empty() && *number == extraValue) {
      reading.value = extraValue;
      return reading;
    }
    reading.value = std::clamp(*number, low, high);
    if (*reading.value != *number) reading.problem = "is out of range " + range;
    return reading;
  };
}

// One of `choices`, by name (in any case); gives its index.
Reader<size_t> OneOf(std::span<const OptionChoice> choices) {
  // The reader keeps a span and not a copy, so the choices must stay alive and unmoved while it is
  // in use.
  return [choices](const std::string& text) {
    Reading<size_t> reading;
    std::string names;
    for (size_t i = 0; i < choices.size(); ++i) {
      if (SameWord(text, choices[i].name)) {
        reading.value = i;
        return reading;
      }
      names += (i == 0 ? "" : ", ") + std::string(choices[i].name);
    }
    reading.problem = "is not one of " + names;
    return reading;
  };
}

Reader<bool> TrueOrFalse() {
  return [](const std::string& text) {
    Reading<bool> reading;
    for (std::string_view yes : {"True", "Yes", "On", "1"}) {
      if (SameWord(text, yes)) reading.value = true;
    }
    for (std::string_view no : {"False", "No", "Off", "0"}) {
      if (SameWord(text, no)) reading.value = false;
    }
    // Still empty here means that the text matched neither list.
    if (!reading.value) reading.problem = "is not True or False";
    return reading;
  };
}

std::string ShowWhole(const double& value) {
  return ShowNumber(value);
}

std::string ShowBool(const bool& value) {
  return value ? "True" : "False";
}

// A choice of one of the engine's options, by keyword: its index in the option's choices.
size_t TakeChoice(OptionSource& source, std::string_view keyword) {
  const PpdOption& option = *FindOption(keyword);
  size_t builtIn = 0;
  while (option.choices[builtIn].name != option.defaultChoice) ++builtIn;
  return source.Take<size_t>(
      keyword, OneOf(option.choices), builtIn,
      [&option](const size_t& index) { return std::string(option.choices[index].name); });
}

int16_t Whole(double value) {
  // Halves round away from zero. The values passed in are already limited to -200 to 200, so they
  // fit in 16 bits.
  return static_cast<int16_t>(std::lround(value));
}

void ChooseTone(OptionSource& source, DocumentSettings& s) {
  s.brightness = Whole(source.Take<double>("QuilletBrightness", NumberIn(0, 200), 50, ShowWhole));
  s.contrast = Whole(source.Take<double>("QuilletContrast", NumberIn(-200, 200), 50, ShowWhole));
  s.gamma = source.Take<double>(
      "QuilletGamma", NumberIn(0.1, 10, "Device", 0), 0,
      [](const double& value) { return value == 0 ? std::string("Device") : ShowNumber(value); });
  // Gray balance: the same amount for cyan, magenta and yellow; 1 is none.
  const double balance = source.Take<double>(
      "QuilletGrayBalance", NumberIn(0, 1, "Off", 1), 1,
      [](const double& value) { return value == 1 ? std::string("Off") : ShowNumber(value); });
  // The type is read even when the balance is off, so an unusable type still gives its warning.
  const size_t type = TakeChoice(source, "QuilletBalanceType");
  // The balance is stored in 256ths: 0.9 becomes 230 and 1 becomes 256. The test for "none" below
  // uses the rounded number, so 0.999, which also rounds to 256, gets the blank type.
  s.grayBalance = static_cast<int16_t>(std::lround(balance * 256));
  s.grayBalanceType = s.grayBalance >= 256 ? ' ' : kGrayBalanceTypeChoices[type].name[0];
}

// Halftoning: the queue's or the job's choices; a draft or best quality picks its own
// unless the job names the halftoning itself.
void ChooseHalftoning(OptionSource& source, Quality quality, ChosenSettings& chosen) {
  DocumentSettings& s = chosen.settings;
  const size_t dither = TakeChoice(source, "QuilletDither");
  const size_t diffusion = TakeChoice(source, "QuilletDiffusion");
  s.ditherSize = static_cast<int16_t>(kDitherChoices[dither].name[0] - '0');
  s.diffusionKind = kDiffusionChoices[diffusion].name[0];
  // The quality replaces both halftoning values or neither: a job that names just one of them
  // keeps its own choice and takes the other from the queue or the built-in default. Queue
  // defaults alone do not hold the quality back, so a draft job on a queue with 8 x 8 dots prints
  // with size 1 and 'X'.
  if (quality != Quality::kNormal && !source.JobGives("QuilletDither") &&
      !source.JobGives("QuilletDiffusion")) {
    s.ditherSize = 1;
    s.diffusionKind = quality == Quality::kDraft ? 'X' : 'S';
  }
  s.blurLevel = static_cast<int16_t>(TakeChoice(source, "QuilletBlur"));
  chosen.edgeSmoothing = TakeChoice(source, "QuilletEdgeSmoothing") == 1;
}

Quality ChooseQuality(OptionSource& source) {
  // IPP's print-quality (3 draft, 4 normal, 5 high) when the job has no PPD choice.
  if (!source.JobGives(kQualityKeyword)) {
    // Any other print-quality value falls through without a warning to the queue's default, then
    // to Normal.
    if (const std::optional<std::string> ipp = source.JobValue("print-quality")) {
      if (*ipp == "3") return Quality::kDraft;
      if (*ipp == "5") return Quality::kBest;
      if (*ipp == "4") return Quality::kNormal;
    }
  }
  const size_t index =
      source.Take<size_t>(kQualityKeyword, OneOf(kQualityChoices), 1,
                          [](const size_t& i) { return std::string(kQualityChoices[i].name); });
  return static_cast<Quality>(index);
}

void ChoosePaper(OptionSource& source, const PrinterModel& model, DocumentSettings& s) {
  const std::vector<SlotChoice> slots = ModelSlots(model);
  if (!slots.empty()) {
    // The names run parallel to `slots`, so one index serves both. The vector has to live until
    // Take returns, because the reader and the warning text both refer to it.
    std::vector<OptionChoice> names;
    for (const SlotChoice& slot : slots) names.push_back(slot.choice);
    const size_t index =
        source.Take<size_t>(kSlotKeyword, OneOf(names), 0,
                            [&names](const size_t& i) { return std::string(names[i].name); });
    s.source = slots[index].source;
  }
  const std::vector<MediaChoice> media = ModelMedia(model);
  // A model without media choices leaves the setting at its initial value and ignores what the job
  // asks for.
  if (!media.empty()) {
    std::vector<OptionChoice> names;
    for (const MediaChoice& kind : media) names.push_back(kind.choice);
    const size_t index =
        source.Take<size_t>(kMediaKeyword, OneOf(names), 0,
                            [&names](const size_t& i) { return std::string(names[i].name); });
    s.media = media[index].kind;
  }
}

void ChooseDuplex(OptionSource& source, const PrinterModel& model, DocumentSettings& s) {
  // IPP's sides when the job has no PPD choice.
  std::optional<size_t> fromSides;
  if (!source.JobGives(kDuplexKeyword)) {
    // An unknown value of sides leaves fromSides empty, so the queue's default decides. The
    // numbers are positions in kDuplexChoices: one-sided, long edge, short edge.
    if (const std::optional<std::string> sides = source.JobValue("sides")) {
      if (*sides == "one-sided") fromSides = 0;
      if (*sides == "two-sided-long-edge") fromSides = 1;
      if (*sides == "two-sided-short-edge") fromSides = 2;
    }
  }
  if (!model.duplex) {
    // Just the job's wishes are looked at here. A queue default for two-sided printing is passed
    // over silently on a model that can't do it.
    const std::optional<std::string> asked = source.JobValue(kDuplexKeyword);
    if ((asked && !SameWord(*asked, "None")) || fromSides.value_or(0) != 0) {
      source.Warn("the " + std::string(model.name) +
                  " prints on one side only; printing one-sided");
    }
    return;
  }
  // This tests whether sides was given, not its value: "one-sided" gives index 0 and overrides a
  // queue that prints on both sides by default.
  const size_t index = fromSides ? *fromSides
                                 : source.Take<size_t>(kDuplexKeyword, OneOf(kDuplexChoices), 0,
                                                       [](const size_t& i) {
                                                         return std::string(kDuplexChoices[i].name);
                                                       });
  // One-sided jobs leave before the duplexer is looked up, so they can't cause a warning about a
  // missing unit.
  if (index == 0) return;
  // Whether the unit is installed is the queue's setting, never the job's.
  const bool installed = source.QueueTake<bool>(kDuplexerKeyword, TrueOrFalse(), false, ShowBool);
  if (!installed) {
    source.Warn(std::string(kDuplexKeyword) + "=" + std::string(kDuplexChoices[index].name) +
                ": the printer has no duplex unit installed; printing one-sided");
    return;
  }
  s.duplex = index == 1 ? DuplexMode::kLongEdge : DuplexMode::kShortEdge;
}

}  // namespace

std::span<const PpdOption> EngineOptions() {
  return kOptions;
}

// Keywords are compared exactly, case included, and an unknown one gives null. The pointer stays
// valid for the whole run because the table is static.
const PpdOption* FindOption(std::string_view keyword) {
  for (const PpdOption& option : kOptions) {
    if (option.keyword == keyword) return &option;
  }
  return nullptr;
}

// Builds the text from listed choices alone, with the default in place of any other answer. When
// every option has its default the result is "/QRN1/B50/C50/Z/Y".
std::string EngineOptionText(const std::function<std::string(std::string_view keyword)>& chosen) {
  // /Q takes the diffusion letter, the blur letter (N, B, D), the pattern size and "C".
  const std::string blur = Chosen(chosen, "QuilletBlur");
  std::string text = "/Q" + Chosen(chosen, "QuilletDiffusion") +
                     (blur == "Heavy"   ? "D"
                      : blur == "Light" ? "B"
                                        : "N") +
                     Chosen(chosen, "QuilletDither");
  if (Chosen(chosen, "QuilletEdgeSmoothing") == "True") text += "C";
  text += "/B" + Chosen(chosen, "QuilletBrightness");
  text += "/C" + Chosen(chosen, "QuilletContrast");
  const std::string gamma = Chosen(chosen, "QuilletGamma");
  text += gamma == "Device" ? "/Z" : "/Z" + gamma;
  const std::string balance = Chosen(chosen, "QuilletGrayBalance");
  // /Y is written even when the balance is off, then with nothing after it. A balance of 0.9 with
  // type H gives "/YH0.9,0.9,0.9", the same amount for each of the three inks.
  text += "/Y";
  if (balance != "Off") {
    text += Chosen(chosen, "QuilletBalanceType") + balance + "," + balance + "," + balance;
  }
  return text;
}

std::span<const OptionChoice> QualityChoices() {
  return kQualityChoices;
}

std::vector<SlotChoice> ModelSlots(const PrinterModel& model) {
  std::vector<SlotChoice> slots;
  // A model without slot bits gets an empty list, without even "Auto", which ChoosePaper takes as
  // a sign to leave the paper source alone.
  if (model.slots == 0) return slots;
  for (const SlotChoice& slot : kSlots) {
    if (slot.slotBit == 0 || (model.slots & slot.slotBit) != 0) slots.push_back(slot);
  }
  return slots;
}

std::vector<MediaChoice> ModelMedia(const PrinterModel& model) {
  std::vector<MediaChoice> media;
  if (model.media == MediaSet::kNone) return media;
  for (const MediaChoice& kind : kMedia) {
    // Coated and glossy paper are left out unless the model's media set is kCoated; the other
    // kinds go to every model that has media choices.
    if (!kind.coatedOnly || model.media == MediaSet::kCoated) media.push_back(kind);
  }
  return media;
}

ChosenSettings ChooseSettings(const PrinterModel& model, int xDpi, int yDpi, bool colour,
                              const OptionLookup& jobOption, const OptionLookup& queueDefault) {
  ChosenSettings chosen;
  DocumentSettings& s = chosen.settings;
  // An empty device code does not end the function: the other settings are still filled in and
  // warnings still collected, so the caller has to test the code.
  s.deviceCode = DeviceCode(model, xDpi, yDpi, colour);
  s.colour = colour && model.PrintsColour();
  OptionSource source(jobOption, queueDefault, chosen.warnings);
  // Quality comes first because ChooseHalftoning needs it to decide whether to replace the dither
  // and diffusion values.
  const Quality quality = ChooseQuality(source);
  ChooseHalftoning(source, quality, chosen);
  ChooseTone(source, s);
  s.inkSaving = source.Take<bool>(kInkSavingKeyword, TrueOrFalse(), false, ShowBool);
  ChoosePaper(source, model, s);
  ChooseDuplex(source, model, s);
  return chosen;
}

std::optional<int> QuilletModelNumber(std::string_view ppdText) {
  constexpr std::string_view kKey = "*QuilletModel:";
  size_t at = 0;
  while (at < ppdText.size()) {
    size_t end = ppdText.find('\n', at);
    // The last line may lack a line feed. `at` then moves past the end of the text, which ends the
    // loop.
    if (end == std::string_view::npos) end = ppdText.size();
    std::string_view line = ppdText.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // The first line with the key settles the result, even when its number is unusable; later
    // lines are not tried. Five digits at most keep the number at 99999 or below, so the sum can't
    // overflow an int.
    if (line.empty() || line.size() > 5) return std::nullopt;
    int number = 0;
    for (char c : line) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    return number;
  }
  return std::nullopt;
}

const PrinterModel* ModelOfPpd(std::string_view ppdText) {
  const std::optional<int> number = QuilletModelNumber(ppdText);
  return number ? FindModel(*number) : nullptr;
}

}  // namespace quillet::driver
