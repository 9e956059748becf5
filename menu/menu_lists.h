// The menu's lists: the groups of the item table, the picture file list and the file
// picker are all shown and edited by one routine over records of a display text and an
// option text, in the list area of rows 10 to 24.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menu/item_table.h"

namespace quillet::platform {
class DosFiles;
}

namespace quillet::menu {

class MenuScreen;
class ProgramMemory;

// The picture file list: 101 entries of a 56-character display text and an option text
// of up to 54 characters; entry 0 clears the list, entry 100 ends it.
inline constexpr int kFileListEntries = 101;
inline constexpr int kFileListWidth = 56;
inline constexpr int kFileListOptionSize = 55;  // length byte included
inline constexpr int kFileListRecord = kFileListWidth + kFileListOptionSize;
inline constexpr int kFileListBytes = kFileListEntries * kFileListRecord;  // 11211
static_assert(kFileListBytes == 11211);

// The file picker: a mark, up to 19 characters of name, an option text of 2 characters.
inline constexpr int kPickWidth = 20;
inline constexpr int kPickOptionSize = 3;
inline constexpr int kPickRecord = kPickWidth + kPickOptionSize;
inline constexpr int kMaxPickedNames = 1000;
inline constexpr int kPickerColumn = 59;

// The list area.
inline constexpr int kListTop = 10;
inline constexpr int kListBottom = 24;
inline constexpr int kListRows = kListBottom - kListTop + 1;

// A list as EditList sees it: records of `width` display characters followed by an
// option text of `size` bytes (its length byte included), back to back.
struct ListRecords {
  uint8_t* bytes = nullptr;
  int width = 0;
  int size = 0;

  uint8_t* Record(int index) const { return bytes + static_cast<size_t>(index) * (width + size); }
  std::string_view Display(int index) const {
    return {reinterpret_cast<const char*>(Record(index)), static_cast<size_t>(width)};
  }
  std::string Option(int index) const;
  void SetOption(int index, std::string_view text) const;  // cut to size - 1
};

class MenuLists {
 public:
  // None is owned. The file list's block is taken from `memory` by ResetFileList(0).
  MenuLists(MenuScreen& screen, ConfigurationBlock& block, ProgramMemory& memory,
            platform::DosFiles& files);

  // Shows a list (mode 0) or lets the user move in it, edit its fields and choose an item
  // (mode 1), until Enter or Esc leaves it.
  void EditList(char group, int mode, int column, const ListRecords& list);
  // The calls the menu makes: a group of the item table (group w: the window records),
  // the file list.
  void EditGroup(char group, int mode);
  void EditFileList(int mode);

  // (Re)fills the file list from entry `first` on (0 also takes its memory block); entries
  // 1 to 5 get the non-empty file masks when `first` is 0 or 1. False when no memory.
  bool ResetFileList(int first);
  ListRecords FileList() const;
  // The value of file list entry 1..99 (its option text from the fifth character).
  std::string FileListValue(int entry) const;

  // The picker's list for a mask: entry 0 first, the entry after the last name ends it;
  // directories (marked 1Fh while sorting) first, names lower-cased. Returns the count.
  int PickFiles(std::string_view mask, std::vector<uint8_t>& pickList, bool linuxMask = false);

  // Draws the visible lines of a list from record `top`; records first..last are the
  // group's.
  void DrawList(const ListRecords& list, int column, int top, int first, int last);

  struct OpenList;

 private:
  // The steps of EditList: the current line's colours (a field keeps its own), the key
  // that the line's field or the keyboard gives (`picked`: the picker stored names and the
  // list stays open), what the key does (true: the list is left), a click, and the "/"
  // left on the chosen line.
  void ColourCurrentLine(const OpenList& open, uint8_t attribute);
  uint16_t ReadListKey(OpenList& open, bool& picked);
  bool ActOnListKey(OpenList& open, uint16_t keyCode);
  void ClickInList(OpenList& open, uint16_t click);
  void LeaveList(OpenList& open);

  // The picker for a mask typed into file list entry `current`; picked names go into the
  // empty entries after it, the first of them becoming the current line. False when the
  // mask matched nothing.
  bool Pick(const ListRecords& list, int& current, int top, int last, std::string_view mask);

  MenuScreen& screen_;
  ConfigurationBlock& block_;
  ProgramMemory& memory_;
  platform::DosFiles& files_;
  uint32_t fileListSegment_ = 0;
};

}  // namespace quillet::menu
