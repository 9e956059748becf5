// The main menu's fixed screen.
#include "menu/menu_layout.h"

#include <string>

#include "menu/item_table.h"

namespace quillet::menu {
namespace {

// Indexed row first, unlike CellText's arguments and the column x 10 + row numbering of
// kCellTable, so a moved text needs its cell and hot-key entries moved too. "print quality" at row
// 3, column 1 belongs to entry 13, group "a".
constexpr std::string_view kCellTexts[kGridRows][kGridColumns] = {
    {"Run Quillet", "gif file", "output format", "window/margins"},
    {"Alt configuration", "page/area", "destination", ""},
    {"eXit", "", "other output", ""},
    {"save configurations", "print quality", "", ""},
    {"menu configuration", "", "", ""},
    {"", "interpreter", "", ""},
};

}  // namespace

// A position outside the grid gives the same empty text as an empty cell.
std::string_view CellText(int column, int row) {
  if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return {};
  return kCellTexts[row][column];
}

void DrawTitleRule(MenuScreen& screen, bool listOpen) {
  std::string rule(kColumns, glyph::kDoubleLine);
  const std::string& title = screen.configurationTitle;
  if (listOpen)
    std::fill(rule.begin() + static_cast<long>(title.size()), rule.end(), glyph::kSingleLine);
  // The title overwrites the left end of the rule, so the line drawing shows only to its right.
  rule.replace(0, std::min(title.size(), rule.size()), title.substr(0, kColumns));
  screen.WriteText(2, 1, rule);
  screen.SetAttributes(2, 1, kColumns, screen.colours.topText);
}

void DrawMenuScreen(MenuScreen& screen) {
  screen.ClearRows(screen.colours.title, 1, 1);
  screen.WriteText(1, static_cast<int>(kTitleColumn), kProgramTitle);
  DrawTitleRule(screen, false);
  // Each text starts in its column's first column; the longest fill the highlight.
  for (int row = 0; row < kGridRows; ++row) {
    std::string line(kColumns, ' ');
    for (int column = 0; column < kGridColumns; ++column) {
      const std::string_view text = CellText(column, row);
      // Screen columns are 1-based, string positions 0-based: column 3 starts at 67, index 66, and
      // the 14 characters of "window/margins" end exactly at column 80. A longer text there would
      // lengthen the line.
      line.replace(static_cast<size_t>(kGridColumnStart[column] - 1), text.size(), text);
    }
    screen.ClearRows(screen.colours.topText, kGridTop + row, kGridTop + row);
    screen.WriteText(kGridTop + row, 1, line);
  }
  screen.ShowHelpLine(kMainHelpLine);
  screen.ClearLowerArea();
  // The closing line comes after the lower area is cleared, so that clearing cannot wipe it.
  screen.ClearRows(screen.colours.bottomText, kRows, kRows);
  screen.WriteText(kRows, 1, std::string(kColumns, glyph::kSingleLine));
}

// Changes colours only and checks no range, so column and row must lie inside the grid. Column 2,
// row 1 colours screen row 4 from column 47 to 59.
void MarkCell(MenuScreen& screen, int column, int row, uint8_t attribute) {
  screen.SetAttributes(kGridTop + row, kGridColumnStart[column], kGridColumnWidth[column],
                       attribute);
}

}  // namespace quillet::menu
