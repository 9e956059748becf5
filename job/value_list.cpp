// Value lists, flags and choices of option arguments.
#include "job/value_list.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace quillet {
namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == ',';
}

// A decimal number: an optional leading minus, digits with at most one point, at least
// one digit. Exponents, plus signs, "inf" and "nan" are not numbers here.
bool ReadDecimal(std::string_view field, bool allowFraction, double& value) {
  // The scan starts behind a leading minus, so a minus anywhere later fails the character test,
  // and a lone "-" fails for want of digits.
  size_t start = (!field.empty() && field[0] == '-') ? 1 : 0;
  int digits = 0;
  int points = 0;
  for (size_t i = start; i < field.size(); ++i) {
    char c = field[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && allowFraction) {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  if (allowFraction) {
    // The conversion must use up the whole field; a number too large for a double comes back as an
    // error and is refused.
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
  }
  int64_t whole = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), whole);
  if (error != std::errc() || end != field.data() + field.size()) return false;
  if (whole < INT32_MIN || whole > INT32_MAX) return false;  // a 32-bit conversion
  value = static_cast<double>(whole);
  return true;
}

bool ReadHex(std::string_view digits, double& value) {
  if (digits.empty()) return false;
  uint32_t number = 0;
  // The unsigned conversion takes no sign and no "0x", and reports an error for values above 32
  // bits. The narrower byte limit is left to ReadField.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  value = number;
  return true;
}

// Screen colour: the letter gives 0..7 and the modifier may stand on either side. On the
// console "+" adds 8, "*" adds 8 except for black (which becomes 7), "-" leaves the colour
// as it is. The windowed edition's numbers: "-" adds 16, "+" 24, "*" 8, and black stays 0
// with "-", becomes 23 with "+" and 7 with "*".
bool ReadColour(std::string_view field, ColourNumbers numbers, double& value) {
  static constexpr std::string_view kLetters = "KkBbGgCcRrMmYyWw";
  if (field.empty() || field.size() > 2) return false;
  size_t letterAt = kLetters.find(field[0]) != std::string_view::npos ? 0 : 1;
  size_t colour = kLetters.find(field[letterAt]);
  if (colour == std::string_view::npos) return false;
  // Each colour occupies two neighbouring places in the letter list, capital first, so halving the
  // place gives its number: "c" is at 7 and yields 3, "W" is at 14 and yields 7.
  const int n = static_cast<int>(colour / 2);
  const bool windowed = numbers == ColourNumbers::kWindowed;
  int result = n;
  if (field.size() == 2) {
    // The modifier is whichever character is not the letter, so "+R" and "R+" agree: red is 4,
    // giving 12 on the console and 28 in the windowed numbering. Two letters, as in "RG", end in
    // the default case and are refused.
    switch (field[1 - letterAt]) {
      case '-':
        if (windowed && n != 0) result = n + 16;
        break;
      case '+':
        result = !windowed ? n + 8 : n == 0 ? 23 : n + 24;
        break;
      case '*':
        result = n == 0 ? 7 : n + 8;
        break;
      default:
        return false;
    }
  }
  value = result;
  return true;
}

bool ReadField(std::string_view field, char type, bool plusAllowed, ColourNumbers colours,
               double& value) {
  if (field == ".") return false;
  // Bytes are exempt because "$" introduces their hex form and E is a hex digit, as in "$E0".
  if (type != 'b' && field.find_first_of("$Ee") != std::string_view::npos) return false;
  if (!plusAllowed && field.find('+') != std::string_view::npos) return false;
  switch (type) {
    case 'r':
      return ReadDecimal(field, true, value);
    case 'i':
      return ReadDecimal(field, false, value) && value >= -32768 && value <= 32767;
    case 'b':
      if (!field.empty() && field[0] == '$') {
        if (!ReadHex(field.substr(1), value)) return false;
      } else if (!ReadDecimal(field, false, value)) {
        return false;
      }
      // The limit applies to both notations: "$FF" passes as 255, while "$100" and "-1" are
      // refused.
      return value >= 0 && value <= 255;
    case 'c':
      return ReadColour(field, colours, value);
    default:
      return false;
  }
}

}  // namespace

int ParseValueList(std::string& text, std::span<double, 4> slots, std::string_view shape,
                   ColourNumbers colours) {
  shape = shape.substr(0, 20);
  if (shape.empty()) return kBadValueList;
  const char type = shape[0];
  // The comparison is with the whole shape, so a colour shape that carries a range takes no "+" in
  // its values.
  const bool plusAllowed = shape == "c";

  bool ranged = shape.size() > 1;
  double minimum = 0;
  double maximum = 0;
  if (ranged) {
    std::string range(shape.substr(1));
    double bounds[4] = {0, 0, 0, 0};
    // The range is read by this same function with just the type letter as shape, which ends the
    // recursion after one level. For "i0 100" the inner call reads "0 100" as two integers, giving
    // the limits 0 and 100.
    int count = ParseValueList(range, bounds, shape.substr(0, 1));
    if (count < 1 || count == kBadValueList) return kBadValueList;
    minimum = bounds[0];
    // The last bound given is the maximum. A single bound serves as both limits, so one value
    // alone is accepted; with four or more, the last one stands in the fourth slot.
    maximum = bounds[count >= 4 ? 3 : count - 1];
  }

  // The new text is built aside and assigned after the last field, so a bad value leaves the
  // caller's text as it was even though earlier slots have changed.
  std::string rewritten;
  int count = 0;
  size_t position = 0;
  while (position < text.size()) {
    if (IsSeparator(text[position])) {
      ++position;
      continue;
    }
    size_t end = position;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view field(text.data() + position, end - position);

    double value = 0;
    if (!ReadField(field, type, plusAllowed, colours, value)) return kBadValueList;
    if (ranged && (value < minimum || value > maximum)) return kBadValueList;
    slots[count < 4 ? count : 3] = value;
    ++count;

    rewritten.append(field);
    // A comma is written for a separator that directly follows a value, and further separators are
    // skipped: "1  2, " becomes "1,2,", with the comma at the end kept.
    if (end < text.size()) rewritten.push_back(',');
    position = end + 1;
  }
  text = rewritten;
  return count;
}

bool TakeFlag(std::string& text, char letter) {
  size_t at = text.find(letter);
  if (at == std::string::npos) return false;
  // The letter is blanked, not erased, so its neighbours stay apart: taking N from "10N20" leaves
  // "10 20", which ParseValueList reads as two values.
  text[at] = ' ';
  return true;
}

char TakeChoice(std::string& text, std::string_view choices) {
  choices = choices.substr(0, 8);
  if (choices.empty()) return ' ';
  // The default at index 0 is not searched for, so it stays in the text if it was typed. With
  // choices "1248" and the text "1 8", the 8 is taken and the 1 remains. A single choice skips the
  // loop.
  for (size_t i = choices.size() - 1; i >= 1; --i) {
    if (TakeFlag(text, choices[i])) return choices[i];
  }
  return choices[0];
}

}  // namespace quillet
