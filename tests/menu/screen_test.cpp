// The menu's screen against a scripted terminal: the cell writer and its copy, the text
// window, the colour scheme, the help lines, the key routine with its mouse clicks and
// repeats, the picture hand-over, and the startup checks.
#include "menu/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/item_table.h"
#include "menu/memory_blocks.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"

namespace quillet::menu {
namespace {

using platform::ScriptedTextScreen;
namespace bios = platform::keys;

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() { screen.mouseState = 1; }

  // The characters of a shown row between two columns (1-based, both included).
  std::string Shown(int row, int first, int last) const {
    return terminal.RowText(row).substr(static_cast<size_t>(first - 1),
                                        static_cast<size_t>(last - first + 1));
  }

  ScriptedTextScreen terminal;
  platform::ScriptedClock clock;
  MenuScreen screen{terminal, clock};
};

TEST_F(ScreenTest, CellWriterModesKeepCopyAndScreenAlike) {
  screen.ClearRows(0x17, 1, kRows);
  // Mode 1: pairs; mode 2: characters only; mode 4: one byte repeated; a negative column
  // addresses attributes.
  screen.WriteCells(std::string("A\x1E"
                                "B\x2F",
                                4),
                    3, 5, 4, WriteMode::kCells);
  screen.WriteCells("xyz", 3, 10, 3, WriteMode::kCharacters);
  screen.WriteCells("-", 4, 1, 5, WriteMode::kRepeat);
  screen.WriteCells("\x4E", 4, -3, 2, WriteMode::kRepeat);
  screen.WriteCells("\x01\x02", 3, -10, 2, WriteMode::kCharacters);
  // A write past the end of a row goes on at the start of the next one.
  screen.WriteCells("0123", 5, 79, 4, WriteMode::kCharacters);

  struct Want {
    int row, column;
    char character;
    uint8_t attribute;
  };
  const Want cells[] = {
      {3, 5, 'A', 0x1E},  {3, 6, 'B', 0x2F}, {3, 10, 'x', 0x01}, {3, 11, 'y', 0x02},
      {3, 12, 'z', 0x17}, {4, 1, '-', 0x17}, {4, 3, '-', 0x4E},  {4, 4, '-', 0x4E},
      {4, 5, '-', 0x17},  {4, 6, ' ', 0x17}, {5, 80, '1', 0x17}, {6, 1, '2', 0x17},
      {6, 2, '3', 0x17},
  };
  for (const Want& want : cells) {
    SCOPED_TRACE(testing::Message() << "row " << want.row << " column " << want.column);
    const Cell& copy = screen.CopyAt(want.row, want.column);
    EXPECT_EQ(copy.character, static_cast<uint8_t>(want.character));
    EXPECT_EQ(copy.attribute, want.attribute);
    EXPECT_EQ(terminal.At(want.row, want.column), copy);
  }

  // Mode 5 puts a row back from the copy after something else drew over it.
  terminal.grid[2].fill(Cell{'#', 0x40});
  screen.WriteCells({}, 3, 1, kColumns, WriteMode::kRewriteRow);
  for (int column = 1; column <= kColumns; ++column) {
    EXPECT_EQ(terminal.At(3, column), screen.CopyAt(3, column)) << "column " << column;
  }
}

TEST_F(ScreenTest, TextWindowWrapsLongTextAndScrollsOnlyItsRows) {
  screen.colours.bottomText = 0x1F;
  screen.ClearRows(0x07, 1, kRows);
  screen.WriteText(9, 1, "above");
  screen.WriteText(13, 1, "below the window");
  screen.SetTextWindow(10, 3, 12, 12);  // 10 columns, 3 rows

  screen.WriteWindowText("first\r\nsecond line is long");
  EXPECT_EQ(Shown(10, 3, 12), "first     ");
  EXPECT_EQ(Shown(11, 3, 12), "second lin");
  EXPECT_EQ(Shown(12, 3, 12), "e is long ");

  // A line feed on the bottom row moves the window rows up and blanks the bottom one; a
  // NUL shows as a blank and other control characters are dropped.
  screen.WriteWindowText(
      std::string("\r\na\0b\x07"
                  "c",
                  7));
  EXPECT_EQ(Shown(10, 3, 12), "second lin");
  EXPECT_EQ(Shown(11, 3, 12), "e is long ");
  EXPECT_EQ(Shown(12, 3, 12), "a bc      ");
  screen.WriteWindowText("\r\n");
  EXPECT_EQ(Shown(10, 3, 12), "e is long ");
  EXPECT_EQ(Shown(11, 3, 12), "a bc      ");
  EXPECT_EQ(Shown(12, 3, 12), "          ");
  EXPECT_EQ(terminal.At(12, 5).attribute, 0x1F);
  EXPECT_EQ(Shown(9, 1, 5), "above");
  EXPECT_EQ(Shown(13, 1, 16), "below the window");

  // Backspace steps back over the last character; CR returns to the left column.
  screen.WriteWindowText("abc\bX\rY");
  EXPECT_EQ(Shown(12, 3, 12), "YbX       ");
  EXPECT_EQ(terminal.cursorRow, 12);
  EXPECT_EQ(terminal.cursorColumn, 4);
}

TEST_F(ScreenTest, ColoursFromTheItemsAndTheirBlankDefaults) {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  screen.ApplyColours(block);
  EXPECT_EQ(screen.colours.topText, 0x07);
  EXPECT_EQ(screen.colours.bottomText, 0x07);
  EXPECT_EQ(screen.colours.topHighlight, 0x0F);
  EXPECT_EQ(screen.colours.bottomHighlight, 0x0F);
  EXPECT_EQ(screen.colours.cursor, 0x70);
  EXPECT_EQ(screen.colours.help, 0x07);
  EXPECT_EQ(screen.colours.title, 0x07);
  EXPECT_EQ(screen.configurationTitle, "2 ");

  SetOptionText(block, 2, " y  y,c+");
  SetOptionText(block, 3, " y  ");  // blank: w*,w*
  SetOptionText(block, 4, " y  b,r");
  SetOptionText(block, 5, " y  ");  // blank: k,w
  SetOptionText(block, 6, " y  ");  // blank: k,w
  SetOptionText(block, 0, "/y  ");
  screen.ApplyColours(block);
  EXPECT_EQ(screen.colours.topText, 0x16);
  EXPECT_EQ(screen.colours.bottomText, 0x4B);
  EXPECT_EQ(screen.colours.topHighlight, 0x1F);
  EXPECT_EQ(screen.colours.bottomHighlight, 0x4F);
  EXPECT_EQ(screen.colours.cursor, 0x70);
  EXPECT_EQ(screen.colours.help, 0x70);
  EXPECT_EQ(screen.colours.title, 0x4B);
  EXPECT_EQ(screen.configurationTitle, "");
}

TEST_F(ScreenTest, HelpLineHighlightsItsKeys) {
  screen.colours.topText = 0x07;
  screen.colours.cursor = 0x70;
  screen.ShowHelpLine(kMainHelpLine);
  // Column 1, 22 double lines, then the rest of the line: its "AAA" and "RRR" show as
  // one letter between blanks, all three columns in the key colour.
  const std::string want = std::string(26, '\xCD') + " F1 \x1B \x1A \x18 \x19 Enter  A   R  X " +
                           std::string(26, '\xCD');
  EXPECT_EQ(terminal.RowText(9), want);
  const std::string keyColumns =
      std::string(27, '0') + "11010101010111110111011101" + std::string(27, '0');
  ASSERT_EQ(keyColumns.size(), 80u);
  for (int column = 1; column <= kColumns; ++column) {
    const uint8_t expected = keyColumns[static_cast<size_t>(column - 1)] == '1' ? 0x70 : 0x07;
    EXPECT_EQ(terminal.At(9, column).attribute, expected) << "column " << column;
  }
  EXPECT_EQ(screen.currentHelpLine, kMainHelpLine);

  screen.colours.help = 0x1E;
  screen.ShowHelpLine(kViewerHelpLine);
  EXPECT_EQ(terminal.At(25, 1).character, 0xC8);
  EXPECT_EQ(terminal.At(25, 80).character, 0xBC);
  EXPECT_EQ(Shown(25, 24, 31), "  \x18   \x19 ");
  EXPECT_EQ(terminal.At(25, 1).attribute, 0x1E);
  EXPECT_EQ(terminal.At(25, 24).attribute, 0x1E);
  EXPECT_EQ(terminal.At(25, 25).attribute, 0x70);
}

TEST_F(ScreenTest, KeysTranslateFromTheKeyboard) {
  const struct {
    uint16_t bios;
    uint16_t code;
  } cases[] = {
      {bios::kEsc, key::kEsc},
      {bios::kEnter, key::kEnter},
      {bios::kBackspace, key::kBackspace},
      {bios::kIns, key::kIns},
      {bios::kDel, key::kDel},
      {bios::kCtrlEnd, key::kCtrlEnd},
      {bios::kLeft, key::kLeft},
      {bios::kRight, key::kRight},
      {bios::kUp, key::kUp},
      {bios::kDown, key::kDown},
      {bios::kHome, key::kHome},
      {bios::kEnd, key::kEnd},
      {bios::kPgUp, key::kPgUp},
      {bios::kPgDn, key::kPgDn},
      {bios::kF1, key::kF1},
      {bios::kCtrlB, key::kCtrlB},
      {' ', key::kSpace},
      {'a', 'a'},
      {0x1E61, 'a'},
      {0x3C00, key::kUnmapped},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen.TranslateKey(c.bios), c.code) << std::hex << c.bios;
  }
  // An extended key the menu has no use for is read over; the raw mode hands the
  // character, or the whole word when there is none.
  terminal.Type(0x3C00);  // F2
  terminal.Type('q');
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), 'q');
  EXPECT_EQ(screen.LastKey(), 'q');
  terminal.Type(0x1E61);
  terminal.Type(bios::kUp);
  EXPECT_EQ(screen.ReadKey(read_key::kRaw), 'a');
  EXPECT_EQ(screen.ReadKey(read_key::kRaw), bios::kUp);
  // Once the input has run out, Esc.
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), key::kEsc);
}

TEST_F(ScreenTest, ClicksOnTheHelpLineAreItsKeys) {
  screen.ShowHelpLine(kMainHelpLine);
  const struct {
    int column;
    uint16_t code;
  } mainLine[] = {
      {45, 'A'},         {46, 'A'},         {47, 'A'},        {49, 'R'},      {53, 'X'},
      {39, key::kEnter}, {43, key::kEnter}, {28, key::kF1},   {29, key::kF1}, {31, key::kLeft},
      {33, key::kRight}, {35, key::kUp},    {37, key::kDown},
  };
  for (const auto& c : mainLine) terminal.Click(platform::kLeftButton, 9, c.column);
  for (const auto& c : mainLine) {
    EXPECT_EQ(screen.ReadKey(read_key::kTranslated), c.code) << "column " << c.column;
  }
  // A blank, the double line and the first ten columns give nothing.
  for (int column : {44, 60}) terminal.Click(platform::kLeftButton, 9, column);
  terminal.Type('z');
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), 'z');

  screen.ShowHelpLine(5);                         // the file list's, on row 25
  terminal.Click(platform::kLeftButton, 25, 52);  // the "s" of "Esc"
  terminal.Click(platform::kLeftButton, 25, 36);  // "PgUp"
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), key::kEsc);
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), key::kPgUp);

  screen.ShowHelpLine(9);
  terminal.Click(platform::kLeftButton, 25, 47);  // "Ctrl-B"
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), key::kCtrlB);
}

TEST_F(ScreenTest, ClicksElsewhereByHelpLineAndClickWindow) {
  const struct {
    const char* what;
    int helpLine;
    bool picture;
    uint16_t click;
    uint16_t want;  // MouseToKey's answer (BIOS key words for keys)
  } cases[] = {
      {"picture shown, left", 0, true, LeftClick(12, 40), bios::kEnter},
      {"picture shown, right", 0, true, RightClick(12, 40), 0},
      {"row 1", 0, false, LeftClick(1, 40), 0},
      {"main menu, list area", 0, false, LeftClick(12, 40), bios::kEnter},
      {"main menu, grid", 0, false, LeftClick(4, 30), LeftClick(4, 30)},
      {"main menu, right click in the list area", 0, false, RightClick(12, 40), RightClick(12, 40)},
      {"list open, grid", 4, false, LeftClick(4, 30), bios::kEnter},
      {"list open, list area outside the window", 4, false, LeftClick(12, 70), 0},
      {"list open, list area inside", 4, false, LeftClick(12, 20), LeftClick(12, 20)},
      {"viewer", 11, false, LeftClick(4, 30), LeftClick(4, 30)},
      {"viewer outside the window", 11, false, LeftClick(12, 70), LeftClick(12, 70)},
      {"a key code is left alone", 4, false, 'a', 'a'},
  };
  for (const auto& c : cases) {
    screen.currentHelpLine = c.helpLine;
    screen.pictureOnScreen = c.picture;
    screen.SetClickWindow(1, 1, 25, 40);
    EXPECT_EQ(screen.MouseToKey(c.click), c.want) << c.what;
  }
}

TEST_F(ScreenTest, HeldButtonRepeatsAfterNineTicksThenEveryTickUntilMoved) {
  clock.now = 1000;
  terminal.clock = &clock;  // a tick for every wait
  terminal.script.push_back(ScriptedTextScreen::Press(platform::kLeftButton, 5, 30));
  for (int i = 0; i < 15; ++i) terminal.script.push_back(ScriptedTextScreen::Idle());
  terminal.script.push_back(ScriptedTextScreen::Move(5, 31));
  for (int i = 0; i < 15; ++i) terminal.script.push_back(ScriptedTextScreen::Idle());
  terminal.script.push_back(ScriptedTextScreen::Release());

  // Each click is read at the tick the clock gave last.
  std::vector<uint32_t> clickTicks;
  for (;;) {
    const uint16_t code = screen.ReadKey(read_key::kTranslated);
    if (code == key::kEsc) break;
    ASSERT_EQ(code, LeftClick(5, 30));
    clickTicks.push_back(clock.now);
    ASSERT_LT(clickTicks.size(), 40u);
  }
  // The press at 1001, the first repeat 9 ticks later, then one on each of the 6 ticks
  // left before the pointer moves; none after that, although the button stays down.
  ASSERT_EQ(clickTicks.size(), 8u);
  EXPECT_EQ(clickTicks[0], 1001u);
  EXPECT_EQ(clickTicks[1], 1010u);
  for (size_t i = 2; i < clickTicks.size(); ++i) EXPECT_EQ(clickTicks[i], clickTicks[i - 1] + 1);
}

TEST_F(ScreenTest, PictureTakesTheTerminalAndGivesItBack) {
  screen.ClearRows(0x07, 1, kRows);
  screen.WriteText(12, 5, "menu text");
  EXPECT_EQ(screen.ReadKey(read_key::kPictureShown), 0);
  EXPECT_TRUE(terminal.handedOver);
  EXPECT_TRUE(screen.pictureOnScreen);
  // While the picture is shown a left click answers like Enter; a right click is dropped.
  terminal.Click(platform::kRightButton, 7, 7);
  terminal.Click(platform::kLeftButton, 7, 7);
  EXPECT_EQ(screen.ReadKey(read_key::kRaw), bios::kEnter);

  for (auto& row : terminal.grid) row.fill(Cell{'#', 0x4F});  // the picture
  EXPECT_EQ(screen.ReadKey(read_key::kTextMode), 0);
  EXPECT_FALSE(terminal.handedOver);
  EXPECT_FALSE(screen.pictureOnScreen);
  EXPECT_FALSE(terminal.cursorVisible);
  EXPECT_EQ(Shown(12, 1, 14), "    menu text ");
  EXPECT_EQ(terminal.At(25, 80), (Cell{' ', 0x07}));

  screen.pageCounter = 0;
  screen.ReadKey(read_key::kCountPage);
  screen.ReadKey(read_key::kCountPage);
  EXPECT_EQ(screen.pageCounter, 2);
}

TEST_F(ScreenTest, KeyWaitingSeesKeysAndLeftClicks) {
  terminal.script.push_back(ScriptedTextScreen::Idle());
  EXPECT_EQ(screen.ReadKey(read_key::kWaiting), 0);
  terminal.script.clear();
  terminal.Type('k');
  EXPECT_EQ(screen.ReadKey(read_key::kWaiting), 1);
  EXPECT_EQ(screen.ReadKey(read_key::kRaw), 'k');
  // A left press the driver has counted is waiting too, and is read as its click.
  terminal.script.push_back(ScriptedTextScreen::Press(platform::kLeftButton, 5, 6));
  terminal.WaitForInput(0);
  EXPECT_EQ(screen.ReadKey(read_key::kWaiting), 1);
  EXPECT_EQ(screen.ReadKey(read_key::kRaw), LeftClick(5, 6));
}

TEST(CheckStartup, FailuresEndBeforeAnythingIsDrawn) {
  const struct {
    const char* what;
    uint32_t memoryBytes;
    uint8_t dosMajor;
    bool usable;
    const char* message;
  } cases[] = {
      {"too little memory", 200 * 1024, 6, true, "Insufficient memory\r\n"},
      {"old DOS", 4 * 1024 * 1024, 2, true, "Requires DOS 3.0 or greater\r\n"},
      {"no usable terminal", 4 * 1024 * 1024, 6, false, "Cannot use display mode\r\n"},
      {"all fine", 4 * 1024 * 1024, 3, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScriptedPlatform machine;
    platform::DosMemory arena(c.memoryBytes, 0);
    ProgramMemory memory(arena);
    machine.dos.version.major = c.dosMajor;
    ScriptedTextScreen terminal;
    terminal.usable = c.usable;
    terminal.mouse = false;
    terminal.rows = 50;
    MenuScreen screen(terminal, machine.clock);
    const bool started =
        CheckStartup(screen, machine.Services(), memory, BuiltInConfigurationBlock());
    EXPECT_EQ(started, std::string(c.message).empty());
    EXPECT_EQ(machine.output.text, c.message);
    EXPECT_EQ(terminal.begun, started ? 1 : 0);
    EXPECT_EQ(terminal.cellsDrawn, 0);
    if (started) {
      EXPECT_EQ(screen.mouseState, 2);
      EXPECT_EQ(screen.rows, 25);
      EXPECT_EQ(screen.colours.cursor, 0x70);
      EXPECT_FALSE(terminal.cursorVisible);
    }
  }
}

TEST_F(ScreenTest, RestoreScreenBlanksAndGivesTheTerminalBack) {
  screen.savedAttribute = 0x07;
  screen.ClearRows(0x1F, 1, kRows);
  screen.WriteText(5, 5, "menu");
  screen.RestoreScreen();
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(terminal.RowText(row), std::string(80, ' '));
  EXPECT_EQ(terminal.At(5, 5).attribute, 0x07);
  EXPECT_EQ(terminal.cursorRow, 1);
  EXPECT_EQ(terminal.cursorColumn, 1);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.ended, 1);
}

}  // namespace
}  // namespace quillet::menu
