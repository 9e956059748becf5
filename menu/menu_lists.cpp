// One list routine for every list of the menu, the picture file list and the picker.
#include "menu/menu_lists.h"

#include <algorithm>
#include <cstring>

#include "job/text_utils.h"
#include "menu/field_editor.h"
#include "menu/memory_blocks.h"
#include "menu/screen.h"
#include "platform/dos_files.h"

namespace quillet::menu {
namespace {

// The help line each list shows while it is edited.
int HelpLineOf(char group) {
  switch (group) {
    case 'x':
      return 2;
    case 'y':
    case 'a':
    case 'b':
    case 'q':
      return 4;
    case 'p':
      return 5;
    case 'F':
      return 6;
    default:
      return 1;
  }
}

// The field of a display line: the columns (0-based) of its "<" and ">"; none when
// either is missing.
struct Field {
  int open = -1;
  int close = -1;
  bool Present() const { return open >= 0 && close > open; }
  int Width() const { return close - open - 1; }
};

Field FindField(std::string_view display) {
  Field field;
  const size_t open = display.find('<');
  if (open == std::string_view::npos) return field;
  const size_t close = display.find('>', open);
  if (close == std::string_view::npos) return field;
  field.open = static_cast<int>(open);
  field.close = static_cast<int>(close);
  return field;
}

// The engine option that reads a line's value as its argument: the window records give
// "/L" its page size; of the other groups, the items whose value the option string carries
// unchanged after their letter. 0 for the rest.
char EngineOptionOf(char group, const std::string& option) {
  if (group == 'w') return 'L';
  if ((group != 'a' && group != 'b' && group != 'q') || option.size() < 3) return 0;
  return std::string_view("ABCJKNYZ").find(option[2]) != std::string_view::npos ? option[2] : 0;
}

// The next line after `current` (going round to the first) whose text starts with `c` in
// either case; the picker's names start after their mark. `current` when there is none.
int NextLineStartingWith(const ListRecords& list, bool picker, char c, int current, int first,
                         int last) {
  const auto lower = [](char x) {
    return x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x;
  };
  const int count = last - first + 1;
  for (int step = 1; step <= count; ++step) {
    const int record = first + (current - first + step) % count;
    std::string_view text = list.Display(record).substr(picker ? 1 : 0);
    const size_t start = text.find_first_not_of(' ');
    if (start != std::string_view::npos && lower(text[start]) == lower(c)) return record;
  }
  return current;
}

std::string ValueOf(const std::string& option) {
  return option.size() > 4 ? option.substr(4) : std::string();
}

}  // namespace

std::string ListRecords::Option(int index) const {
  const uint8_t* option = Record(index) + width;
  const int length = std::min<int>(option[0], size - 1);
  return std::string(reinterpret_cast<const char*>(option + 1), static_cast<size_t>(length));
}

void ListRecords::SetOption(int index, std::string_view text) const {
  uint8_t* option = Record(index) + width;
  const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
  option[0] = static_cast<uint8_t>(length);
  std::memcpy(option + 1, text.data(), length);
}

MenuLists::MenuLists(MenuScreen& screen, ConfigurationBlock& block, ProgramMemory& memory,
                     platform::DosFiles& files)
    : screen_(screen), block_(block), memory_(memory), files_(files) {}

ListRecords MenuLists::FileList() const {
  if (fileListSegment_ == 0) return {};
  return {memory_.Address(fileListSegment_), kFileListWidth, kFileListOptionSize};
}

std::string MenuLists::FileListValue(int entry) const {
  const ListRecords list = FileList();
  if (list.bytes == nullptr || entry < 1 || entry >= kFileListEntries - 1) return {};
  return ValueOf(list.Option(entry));
}

bool MenuLists::ResetFileList(int first) {
  if (first == 0 && fileListSegment_ == 0) {
    fileListSegment_ = memory_.MemoryBlocks('n', kFileListBytes);
  }
  const ListRecords list = FileList();
  if (list.bytes == nullptr) return false;
  first = std::clamp(first, 0, kFileListEntries - 1);
  for (int entry = first; entry < kFileListEntries; ++entry) {
    // "NN: <g", blanks, ">" in column 54 and two blanks: a 48-character field of type g.
    std::string display(kFileListWidth, ' ');
    display.replace(0, 6, "  : <g");
    display[53] = '>';
    display[0] = entry >= 10 ? static_cast<char>('0' + entry / 10) : ' ';
    display[1] = static_cast<char>('0' + entry % 10);
    std::memcpy(list.Record(entry), display.data(), display.size());
    list.SetOption(entry, entry == kFileListEntries - 1 ? "  " : " p  ");
  }
  if (first <= 1) {
    std::string display(kFileListWidth, ' ');
    display.replace(0, 15, "clear file list");
    std::memcpy(list.Record(0), display.data(), display.size());
    list.SetOption(0, " p  ");
    int next = 1;
    for (int item = kFirstFileMaskItem; item < kFirstFileMaskItem + kFileMaskItemCount; ++item) {
      const std::string mask = ValueOf(OptionText(block_, item));
      if (!mask.empty()) list.SetOption(next++, " p  " + mask);
    }
    std::string entry1 = list.Option(1);
    entry1[0] = '/';
    list.SetOption(1, entry1);
  }
  return true;
}

int MenuLists::PickFiles(std::string_view mask, std::vector<uint8_t>& pickList, bool linuxMask) {
  std::vector<std::array<char, kPickRecord>> entries;
  if (!IsPhantomDrive(mask)) {
    platform::FindState state;
    platform::FoundFile found;
    bool more = files_.FindFirst(
        mask, platform::attributes::kReadOnly | platform::attributes::kDirectory, state, found);
    while (more && static_cast<int>(entries.size()) < kMaxPickedNames) {
      std::string name = found.name;
      UpperCaseText(name, -static_cast<int>(name.size()));
      if (!name.empty() && name[0] != '.') {
        std::array<char, kPickRecord> entry;
        entry.fill(' ');
        // Directories carry a mark that sorts them first and open as a mask of their own.
        const bool directory = (found.attributes & platform::attributes::kDirectory) != 0;
        if (directory) name += linuxMask ? "/*" : "\\*.*";
        entry[0] = directory ? glyph::kDirectoryMark : ' ';
        name.resize(std::min<size_t>(name.size(), kPickWidth - 1));
        std::memcpy(entry.data() + 1, name.data(), name.size());
        entry[kPickWidth] = 2;
        entry[kPickWidth + 1] = ' ';
        entry[kPickWidth + 2] = 'x';
        entries.push_back(entry);
      }
      more = files_.FindNext(state, found);
    }
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::memcmp(a.data(), b.data(), kPickWidth) < 0;
  });
  const int count = static_cast<int>(entries.size());
  pickList.assign(static_cast<size_t>(count + 1) * kPickRecord, ' ');
  for (int i = 0; i < count; ++i) {
    entries[static_cast<size_t>(i)][0] = ' ';
    std::memcpy(pickList.data() + static_cast<size_t>(i) * kPickRecord,
                entries[static_cast<size_t>(i)].data(), kPickRecord);
  }
  const ListRecords list{pickList.data(), kPickWidth, kPickOptionSize};
  list.SetOption(count, "  ");
  if (count > 0) list.SetOption(0, "/x");
  return count;
}

void MenuLists::DrawList(const ListRecords& list, int column, int top, int first, int last) {
  const int lastVisible = std::min(last, top + kListRows - 1);
  int row = kListTop;
  for (int record = top; record <= lastVisible; ++record, ++row) {
    screen_.FillLine(screen_.colours.bottomText);
    std::string display(list.Display(record));
    if (record == top && top != first) display.back() = glyph::kArrowUp;
    if (record == lastVisible && lastVisible != last) display.back() = glyph::kArrowDown;
    const Field field = FindField(display);
    if (field.Present()) {
      std::fill(display.begin() + field.open, display.begin() + field.close + 1, ' ');
    }
    for (size_t i = 0; i < display.size() && column - 1 + static_cast<int>(i) < kColumns; ++i) {
      screen_.lineBuffer[column - 1 + i].character = static_cast<uint8_t>(display[i]);
    }
    screen_.WriteLineBuffer(row, column);
    if (field.Present()) {
      const std::string_view shape = list.Display(record).substr(
          static_cast<size_t>(field.open + 1), static_cast<size_t>(field.Width()));
      EditField(screen_, ValueOf(list.Option(record)), row, column + field.open + 1, shape, 0,
                field.Width(), column + list.width);
    }
  }
  screen_.FillLine(screen_.colours.bottomText);
  for (; row <= kListBottom; ++row) screen_.WriteLineBuffer(row, column);
}

void MenuLists::EditGroup(char group, int mode) {
  if (group == 'w') {
    ListRecords list{reinterpret_cast<uint8_t*>(block_.wideItems), 54, 29};
    EditList(group, mode, 1, list);
    return;
  }
  ListRecords list{reinterpret_cast<uint8_t*>(block_.items), 40, 29};
  EditList(group, mode, 1, list);
}

void MenuLists::EditFileList(int mode) {
  const ListRecords list = FileList();
  if (list.bytes != nullptr) EditList('p', mode, 1, list);
}

void MenuLists::EditList(char group, int mode, int column, const ListRecords& list) {
  const bool picker = list.width == kPickWidth;
  const int lastColumn = std::min(kColumns, column + list.width - 1);

  // The records of the group, and the one carrying "/" (which is taken off until the
  // list is left).
  int first = -1;
  int last = -1;
  int current = -1;
  for (int record = 0;; ++record) {
    const std::string option = list.Option(record);
    if (option.size() < 2 || option[1] == ' ') break;
    if (option[1] != group) continue;
    if (first < 0) first = record;
    last = record;
    if (option[0] == '/') {
      current = record;
      list.SetOption(record, " " + option.substr(1));
    }
  }
  if (first < 0) return;
  if (current < 0) current = first;
  const int escLine = current;

  // Esc undoes every field edited on the way: the group's option texts as they were.
  std::vector<std::string> saved;
  if (mode == 1 && !picker) {
    for (int record = first; record <= last; ++record) saved.push_back(list.Option(record));
  }
  screen_.SetClickWindow(1, column, kRows, lastColumn);
  if (mode == 1) screen_.ShowHelpLine(HelpLineOf(group));

  const bool longList = last - first + 1 > kListRows;
  const int maxTop = std::max(first, last - (kListRows - 1));
  int top = longList ? std::clamp(current - 7, first, maxTop) : first;
  const bool empty = list.Display(first).size() > 1 && list.Display(first)[1] == ' ';

  for (;;) {
    if (longList) {
      if (current > top + kListRows - 1) top = current - (kListRows - 1);
      if (current < top) top = current;
      top = std::clamp(top, first, maxTop);
    }
    DrawList(list, column, top, first, last);
    const int row = kListTop + (current - top);
    const Field field = FindField(list.Display(current));

    auto colourLine = [&](uint8_t attribute) {
      if (empty) return;
      const int start = column;
      const int end = lastColumn;
      for (int c = start; c <= end; ++c) {
        const int offset = c - column;
        if (field.Present() && offset >= field.open && offset <= field.close) continue;
        screen_.SetAttributes(row, c, 1, attribute);
      }
    };
    colourLine(mode == 1 ? screen_.colours.cursor : screen_.colours.bottomHighlight);
    if (mode == 1) screen_.SetCursor(row, column);
    if (mode == 0) break;

    uint16_t keyCode = 0;
    if (field.Present()) {
      const std::string option = list.Option(current);
      const std::string_view shape = list.Display(current).substr(
          static_cast<size_t>(field.open + 1), static_cast<size_t>(field.Width()));
      const int visibleLast = kListTop + std::min(last, top + kListRows - 1) - top;
      screen_.SetClickWindow(kListTop, column, visibleLast, lastColumn);
      const std::string value =
          EditField(screen_, ValueOf(option), row, column + field.open + 1, shape, 1, field.Width(),
                    column + list.width, EngineOptionOf(group, option));
      screen_.SetClickWindow(1, column, kRows, lastColumn);
      list.SetOption(current, option.substr(0, 4) + value);
      keyCode = screen_.LastKey();
      if (IsLeftClick(keyCode) && ClickRow(keyCode) == row) keyCode = key::kEnter;
      if (group == 'p' && keyCode == key::kEnter && IsMaskName(value)) {
        // After the picker the list stays open, on the first picked name; a mask that
        // matches nothing opens no picker, and its Enter leaves the list.
        if (Pick(list, current, top, last, value)) continue;
      }
    } else {
      keyCode = screen_.ReadKey(read_key::kTranslated);
      if (IsLeftClick(keyCode) && ClickRow(keyCode) == row) keyCode = key::kEnter;
    }

    if (group == 'p' && keyCode == key::kEnter && current == 0) {
      ResetFileList(1);
      keyCode = key::kDown;
    }
    colourLine(screen_.colours.bottomText);

    bool leave = false;
    switch (keyCode) {
      case key::kSpace:
        if (column >= 41) {
          uint8_t& mark = list.Record(current)[0];
          mark = mark == ' ' ? static_cast<uint8_t>(glyph::kFailureMark) : ' ';
        }
        break;
      case key::kEsc:
        current = escLine;
        for (int record = first; record <= last && !saved.empty(); ++record) {
          list.SetOption(record, saved[static_cast<size_t>(record - first)]);
        }
        leave = true;
        break;
      case key::kEnter: {
        bool marked = false;
        for (int record = first; record <= last; ++record) {
          marked = marked || list.Record(record)[0] != ' ';
        }
        if (!marked) list.Record(current)[0] = static_cast<uint8_t>(glyph::kFailureMark);
        leave = true;
        break;
      }
      case key::kUp:
        current = std::max(first, current - 1);
        break;
      case key::kDown:
        current = std::min(last, current + 1);
        break;
      case key::kPgUp:
      case key::kPgDn: {
        // A page on: the view and the current line move together.
        const int page = keyCode == key::kPgDn ? kListRows : -kListRows;
        current = std::clamp(current + page, first, last);
        if (longList) {
          top = std::clamp(top + page, first, maxTop);
          current = std::clamp(current, top, top + kListRows - 1);
        }
        break;
      }
      case key::kHome:
        current = first;
        break;
      case key::kEnd:
        current = last;
        break;
      case key::kF1:
        screen_.ShowHelp();
        break;
      default:
        if (keyCode > key::kSpace && keyCode < 0x80) {
          current =
              NextLineStartingWith(list, picker, static_cast<char>(keyCode), current, first, last);
        }
        if (IsClick(keyCode)) {
          const int clicked = top + (ClickRow(keyCode) - kListTop);
          const int clickColumn = ClickColumn(keyCode);
          const bool inside = ClickRow(keyCode) >= kListTop && ClickRow(keyCode) <= kListBottom &&
                              clicked >= first && clicked <= last && clickColumn >= column &&
                              clickColumn <= lastColumn;
          if (inside && IsLeftClick(keyCode)) current = clicked;
          if (inside && IsRightClick(keyCode) && picker) {
            current = clicked;
            uint8_t& mark = list.Record(current)[0];
            mark = mark == ' ' ? static_cast<uint8_t>(glyph::kFailureMark) : ' ';
          }
        }
        break;
    }
    if (leave) break;
  }

  std::string option = list.Option(current);
  option[0] = '/';
  list.SetOption(current, option);
  screen_.SetClickWindow(1, 1, kRows, kColumns);
  // The list stays on screen as it now is in effect: Esc's values, the chosen line marked.
  if (mode == 1 && !picker) EditList(group, 0, column, list);
}

bool MenuLists::Pick(const ListRecords& list, int& current, int top, int last,
                     std::string_view mask) {
  // A Linux mask is searched under the file layer's alias; the names picked are stored
  // after its directory as the user wrote it.
  const bool linuxMask = IsLinuxName(mask);
  const std::string searched = linuxMask ? files_.AliasOfLinuxPath(mask, true) : std::string(mask);
  std::vector<uint8_t> pickList;
  const int names = searched.empty() ? 0 : PickFiles(searched, pickList, linuxMask);
  if (names > 0) {
    // The file list's line stays in view, no longer highlighted, beside the picker.
    screen_.SetAttributes(kListTop + (current - top), 1, kFileListWidth,
                          screen_.colours.bottomText);
    const ListRecords picks{pickList.data(), kPickWidth, kPickOptionSize};
    EditList('x', 1, kPickerColumn, picks);
    if (screen_.LastKey() == key::kEnter) {
      std::string directory(mask);
      if (linuxMask) {
        directory.erase(directory.rfind('/') + 1);
      } else {
        KeepPath(directory);
      }
      int next = current;
      bool firstStored = true;
      for (int i = 0; i < names; ++i) {
        if (picks.Record(i)[0] != static_cast<uint8_t>(glyph::kFailureMark)) continue;
        std::string name(picks.Display(i).substr(1));
        TrimText(name, 't');
        // The next entry after the current one that holds nothing.
        do {
          ++next;
        } while (next <= last && !ValueOf(list.Option(next)).empty());
        if (next > last) break;
        list.SetOption(next, " p  " + directory + name);
        if (firstStored) {
          current = next;
          firstStored = false;
        }
      }
    }
  } else {
    screen_.FillLine(screen_.colours.bottomText);
    for (int row = kListTop; row <= kListBottom; ++row) screen_.WriteLineBuffer(row, kPickerColumn);
  }
  screen_.ShowHelpLine(HelpLineOf('p'));
  return names > 0;
}

}  // namespace quillet::menu
