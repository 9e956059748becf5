// The main menu's screen: where each piece stands and in which colour.
#include "menu/menu_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "menu/item_table.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"

namespace quillet::menu {
namespace {

// Draws the whole menu on a scripted 80 by 25 screen and reads the cells back. Rows and columns of
// the screen count from 1, while the grid's own columns and rows count from 0.
TEST(MenuLayout, ScreenRowsInTheirColours) {
  platform::ScriptedTextScreen terminal;
  platform::ScriptedClock clock;
  MenuScreen screen(terminal, clock);
  ConfigurationBlock block = BuiltInConfigurationBlock();
  // Record 2 holds the text colours and record 4 the backgrounds, the upper area's letter before
  // the lower's: g on b gives 0x12, w on k gives 0x07.
  SetOptionText(block, 2, " y  g,w");
  SetOptionText(block, 4, " y  b,k");
  SetOptionText(block, 0, "/y  3 lasers");
  screen.ApplyColours(block);
  DrawMenuScreen(screen);

  EXPECT_EQ(terminal.RowText(1), std::string(33, ' ') + "Quillet/D 1.12" + std::string(33, ' '));
  EXPECT_EQ(terminal.At(1, 40).attribute, 0x07);  // title: the bottom text colours
  // The title takes 9 columns with its blank, so 71 rule characters fill the 80; CDh is the double
  // line of code page 437, C4h the single one.
  EXPECT_EQ(terminal.RowText(2), "3 lasers " + std::string(71, '\xCD'));
  EXPECT_EQ(terminal.At(2, 1).attribute, 0x12);
  const struct {
    int row, column;
    const char* text;
  } cells[] = {
      {3, 1, "Run Quillet"},       {3, 27, "gif file"},
      {3, 47, "output format"},    {3, 67, "window/margins"},
      {4, 1, "Alt configuration"}, {4, 27, "page/area"},
      {4, 47, "destination"},      {5, 1, "eXit"},
      {5, 47, "other output"},     {6, 1, "save configurations"},
      {6, 27, "print quality"},    {7, 1, "menu configuration"},
      {8, 27, "interpreter"},
  };
  for (const auto& c : cells) {
    const std::string text = c.text;
    EXPECT_EQ(terminal.RowText(c.row).substr(static_cast<size_t>(c.column - 1), text.size()), text);
    EXPECT_EQ(terminal.At(c.row, c.column).attribute, 0x12) << text;
  }
  // The first column has no sixth entry, so row 8 stays blank up to "interpreter" at column 27.
  EXPECT_EQ(terminal.RowText(8).substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(terminal.RowText(9).substr(0, 26), std::string(26, '\xCD'));
  for (int row = 10; row <= 24; ++row) {
    EXPECT_EQ(terminal.RowText(row), std::string(80, ' '));
    EXPECT_EQ(terminal.At(row, 80).attribute, 0x07);
  }
  EXPECT_EQ(terminal.RowText(25), std::string(80, '\xC4'));

  // An open list: the rule after the title becomes a single line; a marked cell takes
  // its column's width.
  DrawTitleRule(screen, true);
  EXPECT_EQ(terminal.RowText(2), "3 lasers " + std::string(71, '\xC4'));
  // Grid column 1, row 3 is "print quality" on screen row 6: 13 characters from column 27 to 39.
  // Columns 26 and 40 must keep their colour.
  MarkCell(screen, 1, 3, 0x70);
  EXPECT_EQ(terminal.At(6, 26).attribute, 0x12);
  EXPECT_EQ(terminal.At(6, 27).attribute, 0x70);
  EXPECT_EQ(terminal.At(6, 39).attribute, 0x70);
  EXPECT_EQ(terminal.At(6, 40).attribute, 0x12);
}

// Arguments are column, then row. A list's letter and a hot key are separate codes: 'F' is the
// list of "output format" but the key of "gif file".
TEST(MenuLayout, CellsKnowTheirListsAndHotKeys) {
  EXPECT_EQ(CellGroup(1, 0), 'p');
  EXPECT_EQ(CellGroup(2, 0), 'F');
  EXPECT_EQ(CellGroup(3, 0), 'w');
  EXPECT_EQ(CellGroup(0, 4), 'y');
  EXPECT_EQ(CellGroup(1, 5), 'E');
  EXPECT_EQ(CellGroup(3, 1), '0');
  EXPECT_EQ(CellAction(0, 0), 'R');
  EXPECT_EQ(CellAction(0, 2), 'X');
  EXPECT_EQ(CellAction(0, 4), 'M');
  EXPECT_EQ(CellAction(1, 0), 'F');
  EXPECT_EQ(CellAction(2, 0), ' ');
  // Every cell with text shows a list or carries an action, and only those.
  for (int column = 0; column < kGridColumns; ++column) {
    for (int row = 0; row < kGridRows; ++row) {
      // Comparing the two truth values catches a blank cell with a list as well as a text cell
      // answering '0'.
      EXPECT_EQ(CellText(column, row).empty(), CellGroup(column, row) == '0') << column << row;
    }
  }
}

}  // namespace
}  // namespace quillet::menu
