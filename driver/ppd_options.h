// The engine's settings a print queue offers as PPD options: halftoning (pattern size,
// error diffusion kind, blur, edge smoothing), brightness, contrast, gamma and gray
// balance, each with the engine's own default as the PPD default, and the option text the
// chosen values make for the engine.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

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

// Every engine option a PPD offers, in the order the PPD lists them.
std::span<const PpdOption> EngineOptions();

// The option given by `keyword`, null for none.
const PpdOption* FindOption(std::string_view keyword);

// The engine options ("/Q...", "/B...", "/C...", "/Z...", "/Y...") for the choices that
// `chosen` gives for each keyword; a keyword it has no valid choice for (an empty or
// unknown answer) takes the option's default.
std::string EngineOptionText(const std::function<std::string(std::string_view keyword)>& chosen);

}  // namespace quillet::driver
