// The engine's settings a print queue offers as PPD options: halftoning (pattern size,
// error diffusion kind, blur, edge smoothing), brightness, contrast, gamma and gray
// balance, print quality, ink saving, paper source, media and two-sided printing; and the
// typed settings a job's options and its queue's defaults make for the engine.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/printer_models.h"
#include "engine/document_job.h"

namespace quillet::driver {

struct OptionChoice {
  std::string_view name;  // the PPD choice keyword, as "lp -o Keyword=name" gives it
  std::string_view text;  // what a print dialog shows
};

struct PpdOption {
  std::string_view keyword;
  std::string_view text;
  std::string_view defaultChoice;  // the engine's default
  std::span<const OptionChoice> choices;
};

// Every engine option a PPD offers in its halftoning and tone group, in the order the PPD
// lists them.
std::span<const PpdOption> EngineOptions();

// The option given by `keyword`, null for none.
const PpdOption* FindOption(std::string_view keyword);

// The engine options ("/Q...", "/B...", "/C...", "/Z...", "/Y...") for the choices that
// `chosen` gives for each keyword; a keyword it has no valid choice for (an empty or
// unknown answer) takes the option's default.
std::string EngineOptionText(const std::function<std::string(std::string_view keyword)>& chosen);

// The options of the printer's own features. Their choices are those below; a model offers
// the ones its printer has (ModelSlots, ModelMedia).
inline constexpr std::string_view kQualityKeyword = "cupsPrintQuality";
inline constexpr std::string_view kInkSavingKeyword = "QuilletInkSaving";
inline constexpr std::string_view kSlotKeyword = "InputSlot";
inline constexpr std::string_view kMediaKeyword = "MediaType";
inline constexpr std::string_view kDuplexKeyword = "Duplex";
inline constexpr std::string_view kDuplexerKeyword = "OptionDuplexer";  // installed or not

// Print quality: Draft is the model's lowest resolution with plain rounding, Normal the
// resolution and halftoning the queue is set to, High (shown as "Best") the highest
// resolution with the Stucki error diffusion.
enum class Quality : uint8_t { kDraft, kNormal, kBest };
std::span<const OptionChoice> QualityChoices();

struct SlotChoice {
  OptionChoice choice;
  PaperSource source;
  uint8_t slotBit;  // PaperSlotBit; 0 for the printer's own choice
};
struct MediaChoice {
  OptionChoice choice;
  MediaKind kind;
  bool coatedOnly;  // only printers that take coated ink-jet paper
};

// The paper sources and media `model` offers (empty when it has no choice).
std::vector<SlotChoice> ModelSlots(const PrinterModel& model);
std::vector<MediaChoice> ModelMedia(const PrinterModel& model);

// Two-sided printing choices, in the PPD's standard names.
inline constexpr std::array<OptionChoice, 3> kDuplexChoices = {{
    {"None", "Off (one-sided)"},
    {"DuplexNoTumble", "Long-edge binding"},
    {"DuplexTumble", "Short-edge binding"},
}};

// What a job prints with: the engine's settings and the lines the filter writes for
// values it could not take ("WARNING: ..."), one per option.
struct ChosenSettings {
  DocumentSettings settings;
  bool edgeSmoothing = false;  // "C" of the engine's "/Q": not part of DocumentSettings yet
  std::vector<std::string> warnings;
};

// An option's value as the job gives it ("lp -o Keyword=value"), or as the queue's PPD
// defaults it (its "*DefaultKeyword:" line); nullopt when not given.
using OptionLookup = std::function<std::optional<std::string>(std::string_view keyword)>;

// The settings for one job on `model` at xDpi by yDpi, in colour or not. Each option comes
// from the job, else the queue's default, else the built-in default. A job's number out of
// range is clamped, a value that is no choice is replaced by the queue's default (or the
// built-in one when that is no choice either), each with one warning naming the option.
// The device code is empty when the model prints at no such resolution.
ChosenSettings ChooseSettings(const PrinterModel& model, int xDpi, int yDpi, bool colour,
                              const OptionLookup& jobOption, const OptionLookup& queueDefault);

// The stable model number a PPD names on its "*QuilletModel:" line; nullopt for a PPD that
// is not Quillet's (no such line, or no number on it).
std::optional<int> QuilletModelNumber(std::string_view ppdText);

// The model of a Quillet PPD; null for another maker's PPD or a number no model has.
const PrinterModel* ModelOfPpd(std::string_view ppdText);

}  // namespace quillet::driver
