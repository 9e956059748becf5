// The field editor and the value tests of the menu's fields.
#include "menu/field_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/option_parser.h"
#include "job/job.h"
#include "job/text_utils.h"
#include "job/value_list.h"
#include "menu/screen.h"
#include "platform/dos_files.h"

namespace quillet::menu {
namespace {

// Field types read as a value list: the list kind, whether the argument text is the
// range, the accepted counts (bit n set: n values are fine) and the message text before
// completion.
constexpr uint32_t kAnyCount = 0xFFFFFFFF;

struct ListType {
  char type;
  char kind;
  bool ranged;
  uint32_t counts;
  std::string_view text;
};

constexpr std::array<ListType, 16> kListTypes = {{
    {'b', 'i', true, 0b11, "blank or 1 integer "},
    {'c', 'c', false, 0b101, "blank or 2 colors"},
    {'e', 'b', true, kAnyCount, "bytes $00 to $FF"},
    {'f', 'r', true, 0b11111, "0 to 4 numbers "},
    {'i', 'i', true, 0b10, "1 integers "},
    {'j', 'i', true, 0b100, "2 integers "},
    {'k', 'i', true, 0b1000, "3 integers "},
    {'m', 'i', true, 0b11, "1 to 1 integers "},
    {'n', 'i', true, 0b111, "1 to 2 integers "},
    {'o', 'i', true, 0b1111, "1 to 3 integers "},
    {'q', 'i', true, 0b11000, "3 or 4 integers "},
    {'r', 'r', true, 0b10, "1 numbers "},
    {'s', 'r', true, 0b100, "2 numbers "},
    {'t', 'r', true, 0b1000, "3 numbers "},
    {'u', 'r', true, 0b10000, "4 numbers "},
    {'v', 'r', true, 0b1110, "1 to 3 numbers "},
}};

// Field types answered with one letter: how many letters follow the type letter ("YN" is
// fixed for y).
struct ChoiceType {
  char type;
  int letters;
};
constexpr std::array<ChoiceType, 4> kChoiceTypes = {{{'p', 5}, {'w', 3}, {'x', 4}, {'z', 2}}};

bool CountAccepted(uint32_t counts, int count) {
  if (count == kBadValueList) return false;
  if (counts == kAnyCount) return true;
  return count >= 0 && count < 32 && ((counts >> count) & 1) != 0;
}

// "F, P, R, S, or X"; two letters read "H or R".
std::string JoinLetters(std::string_view letters) {
  if (letters.size() == 2) return std::string{letters[0]} + " or " + letters[1];
  std::string text;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) text += i + 1 == letters.size() ? ", or " : ", ";
    text += letters[i];
  }
  return text;
}

// The message from a type's text: the texts for exactly one integer or number lose their
// plural "s", "must be " goes in front, and a text ending in a blank is followed by the
// range with its first comma read as " to ".
std::string CompleteMessage(std::string_view text, std::string_view arguments) {
  std::string message = "must be ";
  message.append(text);
  const size_t start = message.size() - text.size();
  if (!text.empty() && text[0] == '1' && (text.size() < 3 || text[2] != 't')) {
    size_t s = message.find('s', start);
    if (s != std::string::npos) message.erase(s, 1);
  }
  if (message.back() == ' ') {
    std::string range(arguments);
    size_t comma = range.find(',');
    if (comma != std::string::npos) range.replace(comma, 1, " to ");
    message += range;
  }
  return message;
}

// The text of a failed test before completion, or "" when the value passes.
// A file field's value written as a Linux path: accepted when the file layer can reach
// its directory ("/" ends a directory that stands for all of its files in a mask field).
// A missing directory gives the whole message, "no directory " and the directory, which
// fits beside the field where "must be ..." and a path would not.
std::string TestLinuxName(std::string& value, char type, platform::DosFiles& files,
                          bool& complete) {
  const bool maskField = type != 'h' && type != 'l';
  const std::string_view text = type == 'h'   ? "file/device name"
                                : type == 'l' ? "file name or blank"
                                              : "file/mask name";
  std::string name = value;
  if (maskField && name.back() == '/') name += '*';
  const bool mask = name.find_first_of("*?") != std::string::npos;
  if (mask && !maskField) return std::string(text);
  if (!files.AliasOfLinuxPath(name, mask).empty()) {
    value = name;
    return "";
  }
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return std::string(text);
  complete = true;
  return "no directory " + name.substr(0, slash + 1);
}

std::string TestValue(std::string& value, char type, std::string_view& arguments,
                      platform::DosFiles* files, bool& complete) {
  for (const ListType& list : kListTypes) {
    if (list.type != type) continue;
    std::string shape(1, list.kind);
    if (list.ranged) shape.append(arguments);
    std::array<double, 4> slots{};
    int count = ParseValueList(value, slots, shape);
    return CountAccepted(list.counts, count) ? "" : std::string(list.text);
  }
  for (const ChoiceType& choice : kChoiceTypes) {
    if (choice.type != type) continue;
    std::string_view letters = arguments.substr(0, choice.letters);
    if (type == 'z') arguments = {};
    return CheckChoice(value, letters) ? "" : JoinLetters(letters);
  }
  if (files != nullptr && type != 'a' && type != 'y' && IsLinuxName(value)) {
    return TestLinuxName(value, type, *files, complete);
  }
  switch (type) {
    case 'a':
      return "";
    case 'y':
      return CheckChoice(value, "YN") ? "" : "Y or N";
    case 'h': {
      int kind = CheckFileName(value);
      return kind == kPlainFileName || kind == kLoneDeviceName ? "" : "file/device name";
    }
    case 'l':
      return value.empty() || CheckFileName(value) == kPlainFileName ? "" : "file name or blank";
    default:
      break;
  }
  // Type g and every letter not listed: a file name or mask, or blank. A value that
  // starts with byte 1Ah holds one plain file name after it; a drive or a directory alone
  // stands for all of its files.
  if (value.empty()) return "";
  if (value[0] == '\x1A') {
    return CheckFileName(std::string_view(value).substr(1)) == kPlainFileName ? "" : "file name";
  }
  if (value.back() == ':' || value.back() == '\\') value += "*.*";
  int kind = CheckFileName(value);
  return kind == kPlainFileName || kind == kFileMask ? "" : "file/mask name";
}

// A numeric value as the engine reads it in its option: "" when the engine takes it, else
// the text of the field's type. The option reader needs no more of a job than its settings.
std::string EngineRefusal(const std::string& value, char type, char engineOption) {
  for (const ListType& list : kListTypes) {
    if (list.type != type) continue;
    std::string option = engineOption + value;
    Job scratch{platform::Platform{}};
    return ParseOption(option, scratch) ? "" : std::string(list.text);
  }
  return "";
}

bool IsNameCharacter(unsigned char c) {
  return c == '!' || (c >= 0x23 && c <= 0x29) || c == '-' || (c >= '0' && c <= '9') ||
         (c >= 0x40 && c <= 0x5A) || (c >= 0x5E && c <= 0x7B) || c == 0x7D || c == 0x7E;
}

// The field on its row: value characters in the bottom-text attribute.
void DrawValue(MenuScreen& screen, const std::string& text, int row, int column) {
  screen.WriteText(row, column, text);
  screen.SetAttributes(row, column, static_cast<int>(text.size()), screen.colours.bottomText);
}

// Text at the message column, cut at the right edge of the row.
void ShowAtMessageColumn(MenuScreen& screen, std::string_view text, int row, int column) {
  text = text.substr(0, static_cast<size_t>(std::max(kColumns - column + 1, 0)));
  screen.WriteText(row, column, text);
  screen.SetAttributes(row, column, static_cast<int>(text.size()), screen.colours.bottomText);
}

}  // namespace

int CheckFileName(std::string_view name) {
  std::string text(name);
  UpperCaseText(text, static_cast<int>(text.size()));
  if (text.empty()) return kBadFileName;

  // A drive, then a leading "\", ".\" or "..\": such a name is never a lone device.
  size_t position = 0;
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':') position = 2;
  const size_t directoryStart = position;
  if (text.compare(position, 1, "\\") == 0) {
    position += 1;
  } else if (text.compare(position, 2, ".\\") == 0) {
    position += 2;
  } else if (text.compare(position, 3, "..\\") == 0) {
    position += 3;
  }

  // Part by part; a virtual "\" stands after the last character.
  bool wildcards = false;
  bool device = false;
  size_t partStart = position;
  size_t nameLength = 0;       // characters of the part before its dot
  size_t extensionLength = 0;  // characters after it
  bool dotSeen = false;
  bool afterAsterisk = false;
  bool partWildcards = false;
  for (size_t i = position; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\\';
    if (c == '.') {
      if (dotSeen || nameLength < 1 || nameLength > 8) return kBadFileName;
      dotSeen = true;
      afterAsterisk = false;
      continue;
    }
    if (c == '\\') {
      if (nameLength < 1 || nameLength > 8 || extensionLength > 3) return kBadFileName;
      const bool last = i >= text.size();
      if (IsDeviceName(std::string_view(text).substr(partStart, nameLength))) {
        if (partStart != 0 || !last || dotSeen) return kBadFileName;
        device = true;
      }
      if (!last) {
        if (partWildcards) return kBadFileName;
        if (i + 1 - directoryStart >= 64) return kBadFileName;
      }
      wildcards = wildcards || partWildcards;
      partStart = i + 1;
      nameLength = extensionLength = 0;
      dotSeen = afterAsterisk = partWildcards = false;
      continue;
    }
    const bool wildcard = c == '*' || c == '?';
    if (!wildcard && !IsNameCharacter(static_cast<unsigned char>(c))) return kBadFileName;
    if (afterAsterisk) return kBadFileName;
    if (wildcard) partWildcards = true;
    if (c == '*') afterAsterisk = true;
    ++(dotSeen ? extensionLength : nameLength);
  }
  if (device) return kLoneDeviceName;
  return wildcards ? kFileMask : kPlainFileName;
}

bool CheckChoice(std::string& value, std::string_view letters) {
  if (value.size() != 1) return false;
  std::string upper = value;
  UpperCaseText(upper, 1);
  std::string allowed(letters.substr(0, 8));
  UpperCaseText(allowed, static_cast<int>(allowed.size()));
  if (allowed.find(upper[0]) == std::string::npos) return false;
  value = upper;
  return true;
}

bool IsLinuxName(std::string_view name) {
  if (name.empty() || name[0] == '\x1A' || name.find('\\') != std::string_view::npos) return false;
  return platform::LooksLikeLinuxPath(name) || name.front() == '~' ||
         CheckFileName(name) == kBadFileName;
}

bool IsMaskName(std::string_view name) {
  if (IsLinuxName(name)) return name.find_first_of("*?") != std::string_view::npos;
  return CheckFileName(name) == kFileMask;
}

std::string CheckFieldValue(std::string& value, std::string_view fieldSpec,
                            platform::DosFiles* files, char engineOption) {
  TrimText(value, 'b');
  const char type = fieldSpec.empty() ? 'g' : fieldSpec[0];
  std::string argumentText(fieldSpec.empty() ? std::string_view{} : fieldSpec.substr(1));
  TrimText(argumentText, 'b');
  std::string_view arguments = argumentText;
  bool complete = false;
  std::string text = TestValue(value, type, arguments, files, complete);
  if (text.empty() && engineOption != 0) text = EngineRefusal(value, type, engineOption);
  if (text.empty() || complete) return text;
  return CompleteMessage(text, arguments);
}

std::string EditField(MenuScreen& screen, std::string_view value, int row, int column,
                      std::string_view fieldSpec, int mode, int width, int messageColumn,
                      char engineOption) {
  width = std::max(width, 1);
  const std::string entry(value);
  std::string text(value.substr(0, static_cast<size_t>(width)));
  text.resize(static_cast<size_t>(width), ' ');

  // The field with a blank on either side.
  DrawValue(screen, " " + text + " ", row, column - 1);
  if (mode == 0) return entry;

  const auto at = [&](int p) -> char& { return text[static_cast<size_t>(p - 1)]; };
  int p = 1;
  bool insert = false;
  bool messageShown = false;
  // Until a key edits in place, the first character typed replaces the whole value.
  bool replaceOnType = true;
  for (;;) {
    screen.SetCursor(row, column + p - 1);
    screen.SetAttributes(row, column + p - 1, 1, screen.colours.cursor);
    const uint16_t key = screen.ReadKey(read_key::kTranslated);
    screen.SetAttributes(row, column + p - 1, 1, screen.colours.bottomText);
    if (messageShown) {
      ShowAtMessageColumn(
          screen, std::string(static_cast<size_t>(std::max(kColumns - messageColumn + 1, 0)), ' '),
          row, messageColumn);
      messageShown = false;
    }

    bool finish = false;
    if (key >= 0x20 && key <= 0x7F) {
      const char c = static_cast<char>(key);
      if (replaceOnType) {
        std::fill(text.begin(), text.end(), ' ');
        DrawValue(screen, text, row, column);
        p = 1;
        replaceOnType = false;
      }
      if (insert && p < width) {
        text.insert(static_cast<size_t>(p - 1), 1, c);
        text.resize(static_cast<size_t>(width));
        DrawValue(screen, text, row, column);
      } else {
        at(p) = c;
        DrawValue(screen, std::string(1, c), row, column + p - 1);
      }
      if (p < width) ++p;
    } else {
      const bool editsInPlace = key == key::kIns || key == key::kBackspace || key == key::kDel ||
                                key == key::kCtrlEnd || key == key::kLeft || key == key::kRight ||
                                key == key::kHome || key == key::kEnd;
      if (editsInPlace) replaceOnType = false;
      switch (key) {
        case key::kIns:
          insert = !insert;
          ShowAtMessageColumn(screen, insert ? "ins" : "   ", row, messageColumn);
          break;
        case key::kBackspace:
        case key::kDel:
          if (key == key::kBackspace) {
            if (p == 1) break;
            --p;
          }
          text.erase(static_cast<size_t>(p - 1), 1);
          text.push_back(' ');
          DrawValue(screen, text, row, column);
          break;
        case key::kCtrlEnd:
          std::fill(text.begin() + (p - 1), text.end(), ' ');
          DrawValue(screen, text, row, column);
          break;
        case key::kLeft:
          if (p > 1) --p;
          break;
        case key::kRight:
          if (p < width) ++p;
          break;
        case key::kHome: {
          size_t first = text.find_first_not_of(' ');
          p = first == std::string::npos ? 1 : static_cast<int>(first) + 1;
          break;
        }
        case key::kEnd: {
          size_t last = text.find_last_not_of(' ');
          p = last == std::string::npos ? 1 : std::min(static_cast<int>(last) + 2, width);
          break;
        }
        case key::kF1:
          screen.ShowHelp();
          break;
        case key::kEnter:
        case key::kUp:
        case key::kDown:
        case key::kPgUp:
        case key::kPgDn:
          finish = true;
          break;
        case key::kEsc:
          text = entry;
          finish = true;
          break;
        default:
          finish = IsLeftClick(key);
          break;
      }
    }
    if (!finish) continue;

    if (insert) {
      ShowAtMessageColumn(screen, "   ", row, messageColumn);
      insert = false;
    }
    std::string message = CheckFieldValue(text, fieldSpec, screen.files, engineOption);
    // The entry value leaves as it came, even should it fail the test today.
    if (key == key::kEsc && !message.empty()) text = entry;
    std::string shown = text.substr(0, static_cast<size_t>(width));
    shown.resize(static_cast<size_t>(width), ' ');
    DrawValue(screen, shown, row, column);
    if (message.empty() || key == key::kEsc) return text;

    ShowAtMessageColumn(screen, message, row, messageColumn);
    messageShown = true;
    text = shown;
    p = 1;
    replaceOnType = true;
  }
}

}  // namespace quillet::menu
