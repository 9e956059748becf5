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

// A list while EditList has it open: its group's records, the current line, the first line
// in view, and what Esc gives back.
struct MenuLists::OpenList {
  OpenList(const ListRecords& records, char groupLetter, int listMode, int firstColumn)
      : list(records),
        group(groupLetter),
        mode(listMode),
        column(firstColumn),
        lastColumn(std::min(kColumns, firstColumn + records.width - 1)),
        picker(records.width == kPickWidth) {}

  const ListRecords& list;
  char group;
  int mode;
  int column;
  int lastColumn;
  bool picker;  // the file picker: marks, not fields
  int first = -1;
  int last = -1;
  int current = -1;
  int escLine = -1;  // where Esc leaves the "/"
  int top = 0;
  int maxTop = 0;
  bool longList = false;           // more lines than the list area
  bool blank = false;              // a list of blank lines: no line is coloured
  std::vector<std::string> saved;  // the option texts as they were when the list opened

  int Row() const { return kListTop + (current - top); }
};

namespace {

// The group's records, and the one carrying "/" as the current line (the "/" is taken off
// until the list is left). False when the list holds no record of the group.
bool FindGroup(MenuLists::OpenList& open) {
  const ListRecords& list = open.list;
  for (int record = 0;; ++record) {
    const std::string option = list.Option(record);
    if (option.size() < 2 || option[1] == ' ') break;
    if (option[1] != open.group) continue;
    if (open.first < 0) open.first = record;
    open.last = record;
    if (option[0] == '/') {
      open.current = record;
      list.SetOption(record, " " + option.substr(1));
    }
  }
  if (open.first < 0) return false;
  if (open.current < 0) open.current = open.first;
  open.escLine = open.current;
  // Esc undoes every field edited on the way.
  if (open.mode == 1 && !open.picker) {
    for (int record = open.first; record <= open.last; ++record) {
      open.saved.push_back(list.Option(record));
    }
  }
  open.longList = open.last - open.first + 1 > kListRows;
  open.maxTop = std::max(open.first, open.last - (kListRows - 1));
  open.top = open.longList ? std::clamp(open.current - 7, open.first, open.maxTop) : open.first;
  const std::string_view firstLine = list.Display(open.first);
  open.blank = firstLine.size() > 1 && firstLine[1] == ' ';
  return true;
}

// Brings the current line into view, moving the view as little as it can.
void ScrollToCurrent(MenuLists::OpenList& open) {
  if (!open.longList) return;
  if (open.current > open.top + kListRows - 1) open.top = open.current - (kListRows - 1);
  if (open.current < open.top) open.top = open.current;
  open.top = std::clamp(open.top, open.first, open.maxTop);
}

void ToggleMark(const MenuLists::OpenList& open) {
  uint8_t& mark = open.list.Record(open.current)[0];
  mark = mark == ' ' ? static_cast<uint8_t>(glyph::kFailureMark) : ' ';
}

}  // namespace

void MenuLists::EditList(char group, int mode, int column, const ListRecords& list) {
  OpenList open(list, group, mode, column);
  if (!FindGroup(open)) return;
  screen_.SetClickWindow(1, column, kRows, open.lastColumn);
  if (mode == 1) screen_.ShowHelpLine(HelpLineOf(group));
  for (;;) {
    ScrollToCurrent(open);
    DrawList(list, column, open.top, open.first, open.last);
    ColourCurrentLine(open, mode == 1 ? screen_.colours.cursor : screen_.colours.bottomHighlight);
    if (mode == 0) break;
    screen_.SetCursor(open.Row(), column);
    bool picked = false;
    uint16_t keyCode = ReadListKey(open, picked);
    if (picked) continue;  // the list stays open on the first picked name
    if (group == 'p' && keyCode == key::kEnter && open.current == 0) {
      ResetFileList(1);
      keyCode = key::kDown;
    }
    ColourCurrentLine(open, screen_.colours.bottomText);
    if (ActOnListKey(open, keyCode)) break;
  }
  LeaveList(open);
}

void MenuLists::ColourCurrentLine(const OpenList& open, uint8_t attribute) {
  if (open.blank) return;
  // A field keeps its own colours.
  const Field field = FindField(open.list.Display(open.current));
  for (int c = open.column; c <= open.lastColumn; ++c) {
    const int offset = c - open.column;
    if (field.Present() && offset >= field.open && offset <= field.close) continue;
    screen_.SetAttributes(open.Row(), c, 1, attribute);
  }
}

uint16_t MenuLists::ReadListKey(OpenList& open, bool& picked) {
  const ListRecords& list = open.list;
  const int row = open.Row();
  const Field field = FindField(list.Display(open.current));
  if (!field.Present()) {
    const uint16_t keyCode = screen_.ReadKey(read_key::kTranslated);
    return IsLeftClick(keyCode) && ClickRow(keyCode) == row ? key::kEnter : keyCode;
  }
  // The line's field is edited; the key that ended the edit moves on in the list.
  const std::string option = list.Option(open.current);
  const std::string_view shape =
      list.Display(open.current)
          .substr(static_cast<size_t>(field.open + 1), static_cast<size_t>(field.Width()));
  const int visibleLast = kListTop + std::min(open.last, open.top + kListRows - 1) - open.top;
  screen_.SetClickWindow(kListTop, open.column, visibleLast, open.lastColumn);
  const std::string value =
      EditField(screen_, ValueOf(option), row, open.column + field.open + 1, shape, 1,
                field.Width(), open.column + list.width, EngineOptionOf(open.group, option));
  screen_.SetClickWindow(1, open.column, kRows, open.lastColumn);
  list.SetOption(open.current, option.substr(0, 4) + value);
  uint16_t keyCode = screen_.LastKey();
  if (IsLeftClick(keyCode) && ClickRow(keyCode) == row) keyCode = key::kEnter;
  if (open.group == 'p' && keyCode == key::kEnter && IsMaskName(value)) {
    // After the picker the list stays open, on the first picked name; a mask that matches
    // nothing opens no picker, and its Enter leaves the list.
    picked = Pick(list, open.current, open.top, open.last, value);
  }
  return keyCode;
}

bool MenuLists::ActOnListKey(OpenList& open, uint16_t keyCode) {
  const ListRecords& list = open.list;
  switch (keyCode) {
    case key::kSpace:
      if (open.column >= 41) ToggleMark(open);
      return false;
    case key::kEsc:
      open.current = open.escLine;
      for (size_t i = 0; i < open.saved.size(); ++i) {
        list.SetOption(open.first + static_cast<int>(i), open.saved[i]);
      }
      return true;
    case key::kEnter: {
      // Enter with nothing marked chooses the current line.
      bool marked = false;
      for (int record = open.first; record <= open.last; ++record) {
        marked = marked || list.Record(record)[0] != ' ';
      }
      if (!marked) list.Record(open.current)[0] = static_cast<uint8_t>(glyph::kFailureMark);
      return true;
    }
    case key::kUp:
      open.current = std::max(open.first, open.current - 1);
      return false;
    case key::kDown:
      open.current = std::min(open.last, open.current + 1);
      return false;
    case key::kPgUp:
    case key::kPgDn: {
      // A page on: the view and the current line move together.
      const int page = keyCode == key::kPgDn ? kListRows : -kListRows;
      open.current = std::clamp(open.current + page, open.first, open.last);
      if (open.longList) {
        open.top = std::clamp(open.top + page, open.first, open.maxTop);
        open.current = std::clamp(open.current, open.top, open.top + kListRows - 1);
      }
      return false;
    }
    case key::kHome:
      open.current = open.first;
      return false;
    case key::kEnd:
      open.current = open.last;
      return false;
    case key::kF1:
      screen_.ShowHelp();
      return false;
    default:
      break;
  }
  if (keyCode > key::kSpace && keyCode < 0x80) {
    open.current = NextLineStartingWith(list, open.picker, static_cast<char>(keyCode), open.current,
                                        open.first, open.last);
  }
  if (IsClick(keyCode)) ClickInList(open, keyCode);
  return false;
}

void MenuLists::ClickInList(OpenList& open, uint16_t click) {
  const int clicked = open.top + (ClickRow(click) - kListTop);
  const int clickColumn = ClickColumn(click);
  const bool inside = ClickRow(click) >= kListTop && ClickRow(click) <= kListBottom &&
                      clicked >= open.first && clicked <= open.last && clickColumn >= open.column &&
                      clickColumn <= open.lastColumn;
  if (!inside) return;
  // A left click makes a line current; a right click in the picker marks it as well.
  if (IsLeftClick(click)) open.current = clicked;
  if (IsRightClick(click) && open.picker) {
    open.current = clicked;
    ToggleMark(open);
  }
}

void MenuLists::LeaveList(OpenList& open) {
  std::string option = open.list.Option(open.current);
  option[0] = '/';
  open.list.SetOption(open.current, option);
  screen_.SetClickWindow(1, 1, kRows, kColumns);
  // The list stays on screen as it now is in effect: Esc's values, the chosen line marked.
  if (open.mode == 1 && !open.picker) EditList(open.group, 0, open.column, open.list);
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
