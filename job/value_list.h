// The small typed-number language shared by the options and the menu's fields: a list of
// blank- or comma-separated numbers read by a shape such as "i0 100" (type, then an
// optional range), and the flag and choice letters of an option's argument.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillet {

// Returned by ParseValueList when a value is malformed or out of range.
inline constexpr int kBadValueList = 100;

// How a screen colour's modifier is read: the console edition's attribute colours 0..15,
// or the windowed edition's colour numbers ("-" dims, "+" brightens, "*" as on the console).
enum class ColourNumbers { kConsole, kWindowed };

// Reads the numbers of `text` by `shape` into `slots` (the fourth and later values all go
// to slots[3]). Types: "r" real, "i" 16-bit integer, "b" byte (decimal or "$" hex),
// "c" screen colour (letter KBGCRMYW with "-", "+" or "*"). Returns the count read, or
// kBadValueList; values before a bad one are already stored. The text is rewritten:
// empty fields go and each separator that ended a value becomes a comma.
int ParseValueList(std::string& text, std::span<double, 4> slots, std::string_view shape,
                   ColourNumbers colours = ColourNumbers::kConsole);

// Finds the first `letter` in `text`, blanks it and returns true; false when absent.
bool TakeFlag(std::string& text, char letter);

// `choices`: the default first, then the accepted letters (at most 8 looked at). The
// choices are looked for from the last back to the second; the first found is blanked
// and returned. None found: the default is returned and the text is unchanged.
char TakeChoice(std::string& text, std::string_view choices);

}  // namespace quillet
