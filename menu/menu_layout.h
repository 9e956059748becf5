// The main menu's screen: the title line, the configuration title on its double line,
// the grid of six rows by four columns on rows 3 to 8 with its cell and hot-key tables,
// help line 0, the list area and the closing line.
#pragma once

#include <string_view>

#include "menu/screen.h"

namespace quillet::menu {

inline constexpr int kGridColumns = 4;
inline constexpr int kGridRows = 6;
inline constexpr int kGridTop = 3;  // screen row of grid row 0
inline constexpr int kGridColumnStart[kGridColumns] = {1, 27, 47, 67};
inline constexpr int kGridColumnWidth[kGridColumns] = {19, 13, 13, 14};

// Cells are numbered column x 10 + row. The cell table: "0" an empty cell, "1" an action
// without a list, otherwise the group letter of the list the cell shows ("p" the picture
// file list). The hot-key table: the action letter of each cell, blank for none.
inline constexpr std::string_view kCellTable = "1111y00000pb0a0E0000FDq0000000w000000000";
inline constexpr std::string_view kHotKeyTable = "RAXSM     F                             ";
static_assert(kCellTable.size() == 40 && kHotKeyTable.size() == 40);

// The text of a cell ("" for an empty one).
std::string_view CellText(int column, int row);
inline char CellGroup(int column, int row) {
  return kCellTable[static_cast<size_t>(column * 10 + row)];
}
inline char CellAction(int column, int row) {
  return kHotKeyTable[static_cast<size_t>(column * 10 + row)];
}

// The whole menu screen in the colours of the scheme.
void DrawMenuScreen(MenuScreen& screen);
// Row 2: the configuration title on a double line, or on a single line while a list is open.
void DrawTitleRule(MenuScreen& screen, bool listOpen);
// Gives a grid cell an attribute over its column's width.
void MarkCell(MenuScreen& screen, int column, int row, uint8_t attribute);

}  // namespace quillet::menu
