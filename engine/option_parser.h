// The option language: gathering the options of a job from the built-in defaults, the
// caller's text and any chained texts, and parsing each option into the job's settings.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

struct Job;

// Every job starts from these.
inline constexpr std::string_view kDefaultOptions = "/X/FV/D1/N1/J/K/Q/B50/C50/L8,6/A/Z/Y/I";

// Longest option, slash included.
inline constexpr size_t kMaxOptionLength = 240;

// Parses one option given without its slash, letter first. The text is normalised in
// place (letters upper-cased, commas to blanks). Returns whether the option is accepted.
[[nodiscard]] bool ParseOption(std::string& option, Job& job);

// Reads the default options, then "/G" + `callerOptions`, then the chained texts of
// "/&", option by option. Prints the banner at the end, or the banner and the complaint
// when an option is too long or incorrect (status 18), and "Input file error" when no
// picture was named.
void GatherOptions(std::string_view callerOptions, Job& job);

}  // namespace quillet
