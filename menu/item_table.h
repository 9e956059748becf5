// The menu's data: every setting is one MenuItem (a display line and a short option text
// holding its state and value), stored back to back in the ItemTable, which together with
// the four waiting configurations forms the ConfigurationBlock of the program's initialised
// data. The block is laid out byte for byte as it lies in the program file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::menu {

// The program's title, shown on the menu's first row and by the command-line mode.
inline constexpr std::string_view kProgramTitle = "Quillet/D 1.12";
inline constexpr std::string_view kWindowedProgramTitle = "Quillet/W 1.12";
inline constexpr size_t kTitleColumn = 34;  // 1-based
// The 80-column title line: the title at kTitleColumn, blanks elsewhere.
std::string TitleLine(bool windowedEdition = false);

// Longest option text of an item, without its length byte.
inline constexpr size_t kOptionTextLength = 28;

// Records 0 to 140: the settings of the eight groups, ended by record 140.
struct MenuItem {
  char display[40];
  uint8_t optionLength;
  char option[kOptionTextLength];
};

// Records 141 to 146: the window sizes, with a wider display line, ended by record 146.
struct WideMenuItem {
  char display[54];
  uint8_t optionLength;
  char option[kOptionTextLength];
};

static_assert(sizeof(MenuItem) == 69);
static_assert(sizeof(WideMenuItem) == 83);

inline constexpr int kMenuItemCount = 141;  // records 0 to 140
inline constexpr int kWideItemCount = 6;    // records 141 to 146
inline constexpr int kItemCount = kMenuItemCount + kWideItemCount;
inline constexpr int kFirstWindowItem = kMenuItemCount;

// Items with a fixed role.
inline constexpr int kTitleItem = 0;  // its value starts with the configuration number
inline constexpr int kFirstFileMaskItem = 8;
inline constexpr int kFileMaskItemCount = 5;
inline constexpr int kBatFileItem = 14;

// The four configurations that are not current, each packed into a slot: the 147 option
// texts in table order, each a length byte and its characters, the rest zero. A slot whose
// first four bytes are zero is empty.
inline constexpr size_t kSlotSize = 1500;
inline constexpr int kSlotCount = 4;
struct ConfigurationStore {
  uint8_t slots[kSlotCount][kSlotSize];
};
static_assert(sizeof(ConfigurationStore) == 6000);

// Found in the program file by its opening marker; the closing bytes are a length byte 12
// and the start of the second spelling of the name.
inline constexpr size_t kMarkerLength = 12;
struct ConfigurationBlock {
  char marker[kMarkerLength];  // "marn  velqis"
  uint8_t reserved[4];
  MenuItem items[kMenuItemCount];
  WideMenuItem wideItems[kWideItemCount];
  ConfigurationStore store;
  uint8_t closing[6];  // 0Ch "Marn "
};

static_assert(sizeof(ConfigurationBlock) == 16249);
static_assert(offsetof(ConfigurationBlock, reserved) == 12);
static_assert(offsetof(ConfigurationBlock, items) == 16);
static_assert(offsetof(ConfigurationBlock, wideItems) == 9745);
static_assert(offsetof(ConfigurationBlock, store) == 10243);
static_assert(offsetof(ConfigurationBlock, closing) == 16243);

// The block as built into the program: the built-in items, an empty store. A run works on
// a copy of it.
const ConfigurationBlock& BuiltInConfigurationBlock();
// The windowed edition's block: its own screen models and the print manager among the
// destinations.
const ConfigurationBlock& WindowedConfigurationBlock();

// The display text of record 0..146: 40 characters, or 54 for the window records.
std::string_view DisplayText(const ConfigurationBlock& block, int record);

// The option text of record 0..146 (as long as its length byte says).
std::string OptionText(const ConfigurationBlock& block, int record);

// Replaces the option text of record 0..146, cut to 28 characters. The characters beyond
// the new length keep what they held.
void SetOptionText(ConfigurationBlock& block, int record, std::string_view text);

}  // namespace quillet::menu
