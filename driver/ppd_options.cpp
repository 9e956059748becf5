// The PPD options of the engine's settings and the engine option text they make.
#include "driver/ppd_options.h"

#include <array>
#include <string>

namespace quillet::driver {
namespace {

constexpr std::array<OptionChoice, 4> kDitherChoices = {{
    {"1", "1 x 1 (error diffusion)"},
    {"2", "2 x 2 pattern"},
    {"4", "4 x 4 pattern"},
    {"8", "8 x 8 pattern"},
}};
constexpr std::array<OptionChoice, 5> kDiffusionChoices = {{
    {"R", "R, 6-6-3-1 with noise"},
    {"P", "P, 6-6-3-1"},
    {"F", "F, Floyd-Steinberg 7-5-3-1"},
    {"S", "S, Stucki"},
    {"X", "X, none (plain rounding)"},
}};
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
    {"0", "0"},
    {"25", "25"},
    {"40", "40"},
    {"50", "50 (normal)"},
    {"60", "60"},
    {"75", "75"},
    {"100", "100"},
    {"150", "150"},
    {"200", "200"},
}};
constexpr std::array<OptionChoice, 10> kContrastChoices = {{
    {"-100", "-100 (reversed)"},
    {"0", "0 (flat)"},
    {"25", "25"},
    {"40", "40"},
    {"50", "50 (normal)"},
    {"60", "60"},
    {"75", "75"},
    {"100", "100"},
    {"150", "150"},
    {"200", "200"},
}};
constexpr std::array<OptionChoice, 8> kGammaChoices = {{
    {"Device", "The printer's own"},
    {"0.5", "0.5"},
    {"0.7", "0.7"},
    {"1.0", "1.0 (none)"},
    {"1.4", "1.4"},
    {"1.8", "1.8"},
    {"2.2", "2.2"},
    {"3.0", "3.0"},
}};
constexpr std::array<OptionChoice, 5> kGrayBalanceChoices = {{
    {"Off", "Off"},
    {"0.9", "0.9"},
    {"0.8", "0.8"},
    {"0.7", "0.7"},
    {"0.6", "0.6"},
}};
constexpr std::array<OptionChoice, 2> kGrayBalanceTypeChoices = {{
    {"R", "R"},
    {"H", "H"},
}};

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

// The chosen value of `keyword`, or its default when the answer is no valid choice.
std::string Chosen(const std::function<std::string(std::string_view)>& chosen,
                   std::string_view keyword) {
  const PpdOption* option = FindOption(keyword);
  const std::string answer = chosen(keyword);
  for (const OptionChoice& choice : option->choices) {
    if (choice.name == answer) return answer;
  }
  return std::string(option->defaultChoice);
}

}  // namespace

std::span<const PpdOption> EngineOptions() {
  return kOptions;
}

const PpdOption* FindOption(std::string_view keyword) {
  for (const PpdOption& option : kOptions) {
    if (option.keyword == keyword) return &option;
  }
  return nullptr;
}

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
  text += "/Y";
  if (balance != "Off") {
    text += Chosen(chosen, "QuilletBalanceType") + balance + "," + balance + "," + balance;
  }
  return text;
}

}  // namespace quillet::driver
