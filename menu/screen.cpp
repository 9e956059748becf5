// The menu's cell writer, text window, colours, help lines and key routine.
#include "menu/screen.h"

#include <algorithm>
#include <optional>
#include <span>

#include "job/value_list.h"
#include "menu/item_table.h"
#include "menu/memory_blocks.h"

namespace quillet::menu {
namespace {

constexpr int kScreenCells = kColumns * kRows;

// Builds a help line from runs: a repeated character or a piece of text.
struct Run {
  int count;
  char character;
  // Non-empty text wins: count and character are then ignored, which is why the text runs below
  // pass 0 for both.
  std::string_view text;
};

std::string Compose(std::initializer_list<Run> runs) {
  std::string line;
  for (const Run& run : runs) {
    if (run.text.empty()) {
      line.append(static_cast<size_t>(run.count), run.character);
    } else {
      line.append(run.text);
    }
  }
  return line;
}

constexpr char kD = glyph::kDoubleLine;

// The thirteen help lines, each 58 characters.
const std::array<std::string, kHelpLineCount>& HelpLines() {
  // Built once, on the first call, and kept for the rest of the program, so the views that
  // HelpLineText hands out stay valid.
  static const std::array<std::string, kHelpLineCount> lines = {
      Compose({{4, kD, {}}, {0, 0, " F1 \x1B \x1A \x18 \x19 Enter AAA RRR X "}, {26, kD, {}}}),
      Compose({{9, kD, {}},
               {0, 0, " F1 \x18 \x19 Enter Esc "},
               {8, kD, {}},
               {0, 0, " select one option "},
               {4, kD, {}}}),
      Compose({{1, kD, {}}, {0, 0, " F1 \x18 \x19 PgUp PgDn Space Enter Esc "}, {23, kD, {}}}),
      Compose({{2, kD, {}},
               {0, 0, " F1 \x1B \x1A \x18 \x19 PgUp PgDn Enter Esc "},
               {3, kD, {}},
               {0, 0, " all lines count "},
               {4, kD, {}}}),
      Compose({{9, kD, {}},
               {0, 0, " F1 \x18 \x19 Enter Esc "},
               {8, kD, {}},
               {0, 0, " all options count "},
               {4, kD, {}}}),
      Compose({{4, kD, {}}, {0, 0, " F1 \x18 \x19 PgUp PgDn Enter Esc "}, {26, kD, {}}}),
      Compose({{4, kD, {}},
               {0, 0, " F1 \x18 \x19 PgUp PgDn Enter Esc "},
               {3, kD, {}},
               {0, 0, " select one option "},
               {4, kD, {}}}),
      Compose({{13, kD, {}}, {0, 0, " YYY NNN "}, {36, kD, {}}}),
      Compose({{58, kD, {}}}),
      Compose({{5, kD, {}}, {0, 0, " YYY NNN Enter Esc Ctrl-B "}, {27, kD, {}}}),
      Compose({{15, kD, {}}, {0, 0, " Esc "}, {38, kD, {}}}),
      Compose({{1, glyph::kDoubleBottomLeft, {}},
               {0, 0, " \x18\x18\x18 \x19\x19\x19 PgUp PgDn Home Enter Esc "},
               {22, kD, {}},
               {1, glyph::kDoubleBottomRight, {}}}),
      Compose({{4, kD, {}}, {0, 0, " a picture failed or was stopped: Enter Esc "}, {10, kD, {}}}),
  };
  return lines;
}

// The 80 columns of a help line as it stands on its row: its first character, 22 double
// lines, then its characters 2 to 58.
std::string HelpRow(int number) {
  std::string_view text = HelpLineText(number);
  std::string row(1, text[0]);
  row.append(22, kD);
  row.append(text.substr(1));
  return row;
}

// BIOS scan codes of the keys the menu uses, and their key codes.
struct ScanKey {
  uint8_t scan;
  uint16_t code;
};
// Consulted only for extended keys, whose low byte is 0; a key that has a character never gets
// here.
constexpr ScanKey kScanKeys[] = {
    {59, key::kF1},   {71, key::kHome},  {72, key::kUp},  {73, key::kPgUp},
    {75, key::kLeft}, {77, key::kRight}, {79, key::kEnd}, {80, key::kDown},
    {81, key::kPgDn}, {82, key::kIns},   {83, key::kDel}, {117, key::kCtrlEnd},
};

// Words of a help line that a click turns into their key (BIOS key words).
struct WordKey {
  std::string_view word;
  uint16_t key;
};
// The values are BIOS key words, not the key:: codes, because WaitForKey sends a key chosen by a
// click through TranslateKey as if it had been typed.
constexpr WordKey kWordKeys[] = {
    {"Ctrl-B", platform::keys::kCtrlB}, {"Esc", platform::keys::kEsc},
    {"Enter", platform::keys::kEnter},  {"Space", 32},
    {"PgUp", platform::keys::kPgUp},    {"PgDn", platform::keys::kPgDn},
    {"Home", platform::keys::kHome},    {"F1", platform::keys::kF1},
};

// The tick count starts again at midnight. Adding a day before subtracting keeps the unsigned
// result from wrapping: start two ticks before midnight and now = 3 give 5.
uint32_t TicksSince(uint32_t start, uint32_t now) {
  return (now + platform::kTicksPerDay - start) % platform::kTicksPerDay;
}

// A colour item as two colours; a blank item reads as its default.
void ReadColourPair(const ConfigurationBlock& block, int item, std::string_view blank, int& first,
                    int& second) {
  std::string value = OptionText(block, item);
  value = value.size() > 4 ? value.substr(4) : std::string();
  double slots[4] = {};
  // Both colours must parse. Any result other than 2, not just a blank item, replaces the whole
  // pair with the default.
  if (ParseValueList(value, std::span<double, 4>(slots), "c") != 2) {
    std::string fallback(blank);
    ParseValueList(fallback, std::span<double, 4>(slots), "c");
  }
  // Four bits each, so that foreground + 16 x background fits in one attribute byte (at most 15 +
  // 240 = 255).
  first = static_cast<int>(slots[0]) & 15;
  second = static_cast<int>(slots[1]) & 15;
}

}  // namespace

std::string_view HelpLineText(int number) {
  return HelpLines()[static_cast<size_t>(std::clamp(number, 0, kHelpLineCount - 1))];
}

MenuScreen::MenuScreen(platform::TextScreen& terminal, platform::TickCounter& ticks)
    : terminal_(terminal), ticks_(ticks) {}

// Works on 0-based cell indexes and makes one Show call per row touched. Row 2, column 79, count 4
// is cells 158 to 161: two cells at the end of row 2, then two at the start of row 3. Callers
// check row and column first; a count of 0 or less shows nothing.
void MenuScreen::Present(int row, int column, int count) {
  // A stretch of the copy, which may run on over several rows.
  int first = (row - 1) * kColumns + (column - 1);
  int last = std::min(first + count, kScreenCells);
  while (first < last) {
    const int rowEnd = std::min(last, (first / kColumns + 1) * kColumns);
    terminal_.Show(
        first / kColumns + 1, first % kColumns + 1,
        std::span<const Cell>(screenCopy.data() + first, static_cast<size_t>(rowEnd - first)));
    first = rowEnd;
  }
}

// Changes screenCopy first and then presents the cells it touched. The copy has to stay complete,
// since scrolling and the repaint after a picture read from it, not from the terminal.
void MenuScreen::WriteCells(std::string_view data, int row, int column, int count, WriteMode mode) {
  if (row < 1 || row > kRows) return;
  if (mode == WriteMode::kRewriteRow) {
    Present(row, 1, kColumns);
    return;
  }
  // The sign must be read before std::abs removes it. Column 0 means neither characters nor
  // attributes and is dropped by the next check.
  const bool attributes = column < 0;
  column = std::abs(column);
  if (column < 1 || column > kColumns || count <= 0) return;
  const int start = (row - 1) * kColumns + (column - 1);
  // In kCells mode two bytes make a cell, so 160 bytes are 80 cells. In this mode and in
  // kCharacters, data must hold at least as many bytes as count says; kRepeat needs one.
  int cells = mode == WriteMode::kCells ? count / 2 : count;
  // The limit is the end of the screen, not of the row: a long write runs on into the rows below.
  cells = std::min(cells, kScreenCells - start);
  for (int i = 0; i < cells; ++i) {
    Cell& cell = screenCopy[static_cast<size_t>(start + i)];
    switch (mode) {
      case WriteMode::kCells:
        cell.character = static_cast<uint8_t>(data[static_cast<size_t>(2 * i)]);
        cell.attribute = static_cast<uint8_t>(data[static_cast<size_t>(2 * i + 1)]);
        break;
      case WriteMode::kCharacters: {
        const uint8_t byte = static_cast<uint8_t>(data[static_cast<size_t>(i)]);
        (attributes ? cell.attribute : cell.character) = byte;
        break;
      }
      case WriteMode::kRepeat: {
        const uint8_t byte = static_cast<uint8_t>(data[0]);
        (attributes ? cell.attribute : cell.character) = byte;
        break;
      }
      case WriteMode::kRewriteRow:
        break;
    }
  }
  Present(row, column, cells);
}

// Attributes stay as they are, so the text takes the colours already in those cells.
void MenuScreen::WriteText(int row, int column, std::string_view text) {
  WriteCells(text, row, column, static_cast<int>(text.size()), WriteMode::kCharacters);
}

// The negated column is what sends the byte to the attributes, so column itself must be positive,
// 1 to 80.
void MenuScreen::SetAttributes(int row, int column, int count, uint8_t attribute) {
  const char byte = static_cast<char>(attribute);
  WriteCells(std::string_view(&byte, 1), row, -column, count, WriteMode::kRepeat);
}

// Buffer and screen use the same columns: writing from column 10 takes the buffer from its tenth
// cell on, not from its first.
void MenuScreen::WriteLineBuffer(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  std::copy(lineBuffer.begin() + (column - 1), lineBuffer.end(),
            screenCopy.begin() + (row - 1) * kColumns + (column - 1));
  Present(row, column, kColumns - column + 1);
}

void MenuScreen::FillLine(uint8_t attribute) {
  lineBuffer.fill(Cell{' ', attribute});
}

// Rows outside the screen are cut off, and nothing happens when firstRow lies below lastRow.
void MenuScreen::ClearRows(uint8_t attribute, int firstRow, int lastRow) {
  for (int row = std::max(firstRow, 1); row <= std::min(lastRow, kRows); ++row) {
    std::fill_n(screenCopy.begin() + (row - 1) * kColumns, kColumns, Cell{' ', attribute});
    Present(row, 1, kColumns);
  }
}

void MenuScreen::ClearLowerArea() {
  ClearRows(colours.bottomText, 10, 24);
}

// Also moves the write position of the text window, so the next WriteWindowText continues from
// here, after clamping to its window.
void MenuScreen::SetCursor(int row, int column) {
  windowRow = row;
  windowColumn = column;
  terminal_.MoveCursor(row, column);
}

// Only hidden or visible reaches the terminal; the scan lines in any other shape word make no
// difference.
void MenuScreen::SetCursorShape(uint16_t shape) {
  terminal_.SetCursorVisible(shape != 0x2000);
}

// The write position goes to the top left corner, but the terminal's cursor stays where it is
// until the next WriteWindowText or SetCursor.
void MenuScreen::SetTextWindow(int top, int left, int bottom, int right) {
  textWindow = Window{top, left, bottom, right};
  windowRow = top;
  windowColumn = left;
}

void MenuScreen::SetClickWindow(int top, int left, int bottom, int right) {
  clickWindow = Window{top, left, bottom, right};
}

// Printable characters gather in `pending` and are written as one run, either when a control
// character arrives, when the run reaches the right edge, or at the end. The write position
// carries over between calls, so a message may come in pieces.
void MenuScreen::WriteWindowText(std::string_view text) {
  const Window& w = textWindow;
  std::string pending;
  // SetCursor may have left the position outside the window, and the row and column arithmetic
  // below relies on its being inside.
  windowRow = std::clamp(windowRow, w.top, w.bottom);
  windowColumn = std::clamp(windowColumn, w.left, w.right);

  // Moves down without touching the column; returning to the left edge is left to CR or to the
  // wrap.
  auto lineFeed = [&] {
    if (windowRow < w.bottom) {
      ++windowRow;
      return;
    }
    // Scroll the window rows only: each from the one below, then a blank bottom row.
    const int width = w.right - w.left + 1;
    // The order must be top to bottom: each row is overwritten only after it has been copied to
    // the row above it.
    for (int row = w.top; row < w.bottom; ++row) {
      std::copy_n(&CopyAt(row + 1, w.left), width, &CopyAt(row, w.left));
      Present(row, w.left, width);
    }
    std::fill_n(&CopyAt(w.bottom, w.left), width, Cell{' ', colours.bottomText});
    Present(w.bottom, w.left, width);
  };
  auto writePending = [&] {
    WriteText(windowRow, windowColumn, pending);
    windowColumn += static_cast<int>(pending.size());
    pending.clear();
    // True only when the run reached the right edge. With columns 1 to 80 and the position at 79,
    // "ab" fills the row, the column becomes 81 and the line feeds; the caller then sets the
    // column back to 1.
    if (windowColumn > w.right) lineFeed();
  };

  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // A zero byte prints as a blank. `byte` keeps the 0, which is why the test for dropped control
    // characters below has to except it.
    if (byte == 0) c = ' ';
    // Backspace moves one column left, not past the left edge, and erases nothing; CR goes to the
    // left edge of the window, not of the screen. The pending run has to be written first, since
    // both change the position it starts from.
    if (byte == 8 || byte == 13) {
      writePending();
      windowColumn =
          byte == 13 ? w.left : std::max(w.left, std::min(windowColumn, w.right + 1) - 1);
      continue;
    }
    if (byte == 10) {
      writePending();
      lineFeed();
      continue;
    }
    if (byte != 0 && byte < 32) continue;
    pending += c;
    // A run that fills the rest of the row wraps as if a CR followed.
    if (static_cast<int>(pending.size()) >= w.right - windowColumn + 1) {
      writePending();
      windowColumn = w.left;
    }
  }
  // What is left is shorter than the rest of the row, as a run that fills it was written in the
  // loop, so no line feed is needed here.
  WriteText(windowRow, windowColumn, pending);
  windowColumn += static_cast<int>(pending.size());
  terminal_.MoveCursor(windowRow, std::min(windowColumn, kColumns));
  terminal_.Refresh();
}

void MenuScreen::RestoreScreen() {
  ClearRows(savedAttribute, 1, kRows);
  terminal_.MoveCursor(1, 1);
  terminal_.SetCursorVisible(true);
  terminal_.Refresh();
  terminal_.End();
}

void MenuScreen::ApplyColours(const ConfigurationBlock& block) {
  if (terminal_.UsesColourClasses()) {
    ApplyColourClasses(block);
  } else {
    // In text, highlight and background, index 0 is for the top area and 1 for the bottom. In
    // cursor and helpPair the two values are a foreground and its background.
    int text[2], highlight[2], background[2], cursor[2], helpPair[2];
    ReadColourPair(block, 2, "w,w", text[0], text[1]);
    ReadColourPair(block, 3, "w*,w*", highlight[0], highlight[1]);
    ReadColourPair(block, 4, "k,k", background[0], background[1]);
    ReadColourPair(block, 5, "k,w", cursor[0], cursor[1]);
    ReadColourPair(block, 6, "k,w", helpPair[0], helpPair[1]);
    // Foreground 7 on background 1 gives 7 + 16 = 23, or 17h.
    auto attribute = [](int foreground, int back) {
      return static_cast<uint8_t>(foreground + 16 * back);
    };
    colours.topText = attribute(text[0], background[0]);
    colours.bottomText = attribute(text[1], background[1]);
    colours.topHighlight = attribute(highlight[0], background[0]);
    colours.bottomHighlight = attribute(highlight[1], background[1]);
    colours.cursor = attribute(cursor[0], cursor[1]);
    colours.help = attribute(helpPair[0], helpPair[1]);
    colours.title = colours.bottomText;
  }

  // The value starts after the first four characters of the option text, as with the colours. With
  // nothing after them the title stays empty, without the trailing blank.
  const std::string title = OptionText(block, kTitleItem);
  configurationTitle = title.size() > 4 ? title.substr(4) + " " : std::string();
}

void MenuScreen::ApplyColourClasses(const ConfigurationBlock& block) {
  // Each attribute is its colour class; the desktop colours a class unless an item names
  // colours for it. A blank or unreadable item leaves its classes to the desktop.
  colours = ColourScheme{kClassTopText, kClassBottomText, kClassTopHighlight, kClassBottomHighlight,
                         kClassCursor,  kClassHelp,       kClassBottomText};
  // Sets both colours or neither. The numbers are not cut to four bits here, as they go to
  // SetClassColours and are never packed into an attribute.
  auto pair = [&](int item, std::optional<int>& first, std::optional<int>& second) {
    std::string value = OptionText(block, item);
    value = value.size() > 4 ? value.substr(4) : std::string();
    double slots[4] = {};
    if (ParseValueList(value, std::span<double, 4>(slots), "c", ColourNumbers::kWindowed) != 2) {
      return;
    }
    first = static_cast<int>(slots[0]);
    second = static_cast<int>(slots[1]);
  };
  std::optional<int> text[2], highlight[2], background[2], cursor[2], helpPair[2];
  pair(2, text[0], text[1]);
  pair(3, highlight[0], highlight[1]);
  pair(4, background[0], background[1]);
  pair(5, cursor[0], cursor[1]);
  pair(6, helpPair[0], helpPair[1]);
  // Text and highlight share a background within each area. A class can be given half its colours:
  // with item 2 set and item 4 blank, it gets a foreground and an empty background.
  terminal_.SetClassColours(kClassTopText, text[0], background[0]);
  terminal_.SetClassColours(kClassBottomText, text[1], background[1]);
  terminal_.SetClassColours(kClassTopHighlight, highlight[0], background[0]);
  terminal_.SetClassColours(kClassBottomHighlight, highlight[1], background[1]);
  terminal_.SetClassColours(kClassCursor, cursor[0], cursor[1]);
  terminal_.SetClassColours(kClassHelp, helpPair[0], helpPair[1]);
}

// Text and attributes are worked out separately, then interleaved into 160 bytes and written as
// one row, so the line replaces whatever colours the row had.
void MenuScreen::ShowHelpLine(int number) {
  number = std::clamp(number, 0, kHelpLineCount - 1);
  const int row = number == kMainHelpLine ? 9 : kRows;
  const uint8_t base = number == kMainHelpLine     ? colours.topText
                       : number == kViewerHelpLine ? colours.help
                                                   : colours.bottomText;
  std::string text = HelpRow(number);
  std::array<uint8_t, kColumns> attributes;
  attributes.fill(base);
  // A key name starts with an arrow or a capital letter and runs to the next blank; a
  // run like "AAA" shows as one highlighted letter with a blank on each side.
  for (int i = 0; i < kColumns;) {
    const auto c = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
    // Lower-case words such as "select one option" and the double lines fail this test and keep
    // the base colour. The cast to an unsigned byte matters, as the line-drawing characters are
    // above 127.
    if (!((c >= 0x18 && c <= 0x1B) || (c >= 'A' && c <= 'Z'))) {
      ++i;
      continue;
    }
    int end = i;
    while (end < kColumns && text[static_cast<size_t>(end)] != ' ')
      attributes[static_cast<size_t>(end++)] = colours.cursor;
    // "YYY" becomes " Y " with all three cells still in the cursor colour. "Esc" is also three
    // long, but its first and third characters differ, so it stays.
    if (end - i == 3 && text[static_cast<size_t>(i)] == text[static_cast<size_t>(i + 2)]) {
      text[static_cast<size_t>(i)] = ' ';
      text[static_cast<size_t>(i + 2)] = ' ';
    }
    i = end;
  }
  std::string cells;
  for (int i = 0; i < kColumns; ++i) {
    cells += text[static_cast<size_t>(i)];
    cells += static_cast<char>(attributes[static_cast<size_t>(i)]);
  }
  WriteCells(cells, row, 1, 2 * kColumns, WriteMode::kCells);
  currentHelpLine = number;
}

// A BIOS key word has the character in its low byte and the scan code in its high byte. Enter,
// 1C0Dh, has character 13 and gives 0300h; Up, 4800h, has no character and is looked up by scan
// code 72, giving 0C00h. The named codes start at 0100h, so they cannot collide with a character.
uint16_t MenuScreen::TranslateKey(uint16_t biosKey) const {
  const uint8_t character = biosKey & 0xFF;
  if (character != 0) {
    switch (character) {
      case 8:
        return key::kBackspace;
      case 13:
        return key::kEnter;
      case 27:
        return key::kEsc;
      default:
        return character;
    }
  }
  const uint8_t scan = biosKey >> 8;
  for (const ScanKey& entry : kScanKeys) {
    if (entry.scan == scan) return entry.code;
  }
  return key::kUnmapped;
}

// Keys come back as BIOS words or plain characters, which WaitForKey still translates when asked
// to. The tests run from the special to the general: picture, help row, the area across from the
// help line, viewer, click window.
uint16_t MenuScreen::MouseToKey(uint16_t click) const {
  if ((click & 0xC000) == 0) return click;
  const bool left = IsLeftClick(click);
  // A picture has no text cells to aim at, so a left click anywhere counts as Enter and a right
  // click is dropped.
  if (pictureOnScreen) return left ? platform::keys::kEnter : 0;
  const int row = ClickRow(click);
  const int column = ClickColumn(click);
  if (row <= 1 || row > kRows || column > kColumns) return 0;

  const int helpRow = currentHelpLine == kMainHelpLine ? 9 : kRows;
  if (left && row == helpRow && column > 10) {
    // The key whose name lies under the pointer, read from the line before its "AAA"
    // runs were blanked, so each of the three columns of such a key counts.
    const std::string text = HelpRow(currentHelpLine);
    const auto c = static_cast<uint8_t>(text[static_cast<size_t>(column - 1)]);
    // One character is enough to decide here: the arrows and these capitals do not occur in any of
    // the words of kWordKeys.
    switch (c) {
      case 0x18:
        return platform::keys::kUp;
      case 0x19:
        return platform::keys::kDown;
      case 0x1A:
        return platform::keys::kRight;
      case 0x1B:
        return platform::keys::kLeft;
      case 'A':
      case 'N':
      case 'R':
      case 'X':
      case 'Y':
        return c;
      default:
        break;
    }
    if (c == ' ') return 0;
    size_t start = text.rfind(' ', static_cast<size_t>(column - 1));
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = text.find(' ', static_cast<size_t>(column - 1));
    const std::string_view word = std::string_view(text).substr(
        start, (end == std::string::npos ? text.size() : end) - start);
    for (const WordKey& entry : kWordKeys) {
      if (entry.word == word) return entry.key;
    }
    return 0;
  }
  // With the main help line on row 9, the area below it stands for Enter; with the other lines on
  // row 25, except the viewer's, it is the area above row 9.
  if (left && currentHelpLine == kMainHelpLine && row > 9) return platform::keys::kEnter;
  if (left && currentHelpLine != kMainHelpLine && currentHelpLine != kViewerHelpLine && row < 9) {
    return platform::keys::kEnter;
  }
  // The viewer gets the click with its position, wherever it was, without the click window
  // applying.
  if (currentHelpLine == kViewerHelpLine) return click;
  const Window& w = clickWindow;
  if (row < w.top || row > w.bottom || column < w.left || column > w.right) return 0;
  return click;
}

// Row 9, column 5 on the left base gives 8905h. ClickRow and ClickColumn take it apart again.
uint16_t MenuScreen::ClickCode(uint16_t base, int row, int column) const {
  return static_cast<uint16_t>(base + 256 * row + column);
}

uint16_t MenuScreen::ReadKey(uint16_t code) {
  switch (code) {
    case read_key::kWaiting: {
      if (mouseState == 1) {
        const platform::ButtonPresses presses = terminal_.TakePresses(platform::kLeftButton);
        if (presses.count > 0) {
          // TakePresses hands over the presses, so they are counted here for WaitForKey to use;
          // otherwise asking whether a key waits would lose the click. Only the last position is
          // kept, and several pending presses share it.
          pendingLeft_ += presses.count;
          pendingRow_ = presses.row;
          pendingColumn_ = presses.column;
        }
        if (pendingLeft_ > 0) return 1;
      }
      return terminal_.KeyWaiting() ? 1 : 0;
    }
    case read_key::kTextMode:
      // The terminal is taken back before anything is drawn, then every row is repainted from
      // screenCopy, which still holds the text from before the picture. The pointer comes back
      // after the repaint.
      terminal_.TakeBack();
      SetCursorShape(0x2000);
      for (int row = 1; row <= kRows; ++row)
        WriteCells({}, row, 1, kColumns, WriteMode::kRewriteRow);
      terminal_.Refresh();
      if (mouseState == 1) terminal_.ShowPointer(true);
      pictureOnScreen = false;
      return 0;
    case read_key::kPictureShown:
      // The reverse order of kTextMode: the pointer goes away while the terminal still belongs to
      // the menu.
      if (mouseState == 1) terminal_.ShowPointer(false);
      terminal_.HandOver();
      pictureOnScreen = true;
      return 0;
    case read_key::kCountPage:
      ++pageCounter;
      return 0;
    case read_key::kRaw:
    case read_key::kTranslated:
      return WaitForKey(code);
    default:
      return 0;
  }
}

// Each pass looks for a left press, then a repeat of a held button, then a right press, then a
// keyboard key, and the first that yields a result ends the loop. A click that MouseToKey drops
// starts another pass.
uint16_t MenuScreen::WaitForKey(uint16_t code) {
  const bool mouse = mouseState == 1;
  const bool translated = code == read_key::kTranslated;
  if (translated && mouse) terminal_.ShowPointer(true);
  // Earlier drawing must be visible before the wait begins, in raw mode as well.
  terminal_.Refresh();

  uint16_t result = 0;
  bool fromMouse = false;
  for (;;) {
    if (mouse) {
      const platform::ButtonPresses presses = terminal_.TakePresses(platform::kLeftButton);
      if (presses.count > 0) {
        pendingLeft_ += presses.count;
        pendingRow_ = presses.row;
        pendingColumn_ = presses.column;
      }
      uint16_t click = 0;
      if (pendingLeft_ > 0) {
        // One press is used per call, so two quick clicks answer two reads. Each press starts the
        // repeat delay afresh.
        --pendingLeft_;
        repeatDelay_ = 9;
        lastClickRow_ = pendingRow_;
        lastClickColumn_ = pendingColumn_;
        lastClickTick_ = ticks_.ReadTicks();
        click = ClickCode(key::kLeftClick, lastClickRow_, lastClickColumn_);
      } else if (repeatDelay_ != 100) {
        const platform::PointerState pointer = terminal_.Pointer();
        if (pointer.leftDown) {
          const uint32_t now = ticks_.ReadTicks();
          // Leaving the cell ends the repeat until the next press, even if the pointer comes back
          // with the button still down.
          if (pointer.row != lastClickRow_ || pointer.column != lastClickColumn_) {
            repeatDelay_ = 100;  // moved: no repeat
          } else if (TicksSince(lastClickTick_, now) >= static_cast<uint32_t>(repeatDelay_)) {
            // A press at tick 100 that is held repeats at 109 and from then on at every tick: 110,
            // 111 and so on, if reads come that often.
            repeatDelay_ = 1;
            lastClickTick_ = now;
            click = ClickCode(key::kLeftClick, lastClickRow_, lastClickColumn_);
          }
        }
      }
      if (click == 0) {
        const platform::ButtonPresses right = terminal_.TakePresses(platform::kRightButton);
        if (right.count > 0) {
          // A right press also ends a left repeat that was running.
          repeatDelay_ = 100;
          click = ClickCode(key::kRightClick, right.row, right.column);
        }
      }
      if (click != 0) {
        result = MouseToKey(click);
        if (result == 0) continue;
        fromMouse = true;
        break;
      }
    }
    if (!terminal_.KeyWaiting()) {
      // While the left button is held a repeat may fall due: look again after a tick.
      const bool repeating = mouse && repeatDelay_ != 100 && terminal_.Pointer().leftDown;
      terminal_.WaitForInput(repeating ? 55 : -1);
      // Back to the top, not on to ReadKey: the wait may have ended because of the mouse or the
      // time limit, with no key there to read.
      continue;
    }
    const uint16_t biosKey = terminal_.ReadKey();
    // IsClick looks only at the top bit, which a key with a scan code of 128 or more sets too.
    // DeliversClicks therefore has to be asked first.
    if (terminal_.DeliversClicks() && IsClick(biosKey)) {
      result = MouseToKey(biosKey);
      if (result == 0) continue;
      fromMouse = true;
      break;
    }
    if (translated) {
      result = TranslateKey(biosKey);
      // Keys without a use are swallowed and the wait goes on, so a typed key never reaches the
      // caller as kUnmapped.
      if (result == key::kUnmapped) continue;
    } else {
      // Raw mode gives the bare character, or the whole word when there is none: "a", 1E61h, gives
      // 61h, while Up stays 4800h.
      result = (biosKey & 0xFF) != 0 ? (biosKey & 0xFF) : biosKey;
    }
    break;
  }
  // A key a click stood for is translated like a key from the keyboard; a click stays.
  if (fromMouse && translated && !IsClick(result)) result = TranslateKey(result);
  if (translated) {
    lastKey_ = result;
    if (mouse) terminal_.ShowPointer(false);
  }
  return result;
}

bool ReadWindowPosition(const ConfigurationBlock& block, int& x, int& y) {
  // Low byte first; the 16-bit cast brings back the sign, so the bytes FEh, FFh read as -2.
  // Negative positions occur with a second monitor to the left or above.
  x = static_cast<int16_t>(block.reserved[0] | block.reserved[1] << 8);
  y = static_cast<int16_t>(block.reserved[2] | block.reserved[3] << 8);
  return x != 0 || y != 0;
}

void KeepWindowPosition(platform::TextScreen& terminal, ConfigurationBlock& block) {
  int x = 0;
  int y = 0;
  // Without a position the block keeps the one it had.
  if (!terminal.WindowPosition(x, y)) return;
  block.reserved[0] = static_cast<uint8_t>(x & 0xFF);
  block.reserved[1] = static_cast<uint8_t>((x >> 8) & 0xFF);
  block.reserved[2] = static_cast<uint8_t>(y & 0xFF);
  block.reserved[3] = static_cast<uint8_t>((y >> 8) & 0xFF);
}

bool CheckStartup(MenuScreen& screen, const platform::Platform& machine, ProgramMemory& memory,
                  const ConfigurationBlock& block) {
  // Returns false so that a check can report and leave in one statement. With no output attached
  // the message is dropped, but startup still fails.
  auto fail = [&](std::string_view message) {
    if (machine.output != nullptr) {
      machine.output->Write(message);
      machine.output->Write("\r\n");
    }
    return false;
  };
  platform::TextScreen& terminal = screen.Terminal();
  // The cheaper questions come first and the terminal last. A machine without a DOS interface
  // skips the version check.
  if (machine.desktop == nullptr) {
    // 9216 paragraphs: what the menu, the engine and a picture's first band need at least.
    if (memory.MemoryBlocks('t') < 0x2400) return fail("Insufficient memory");
    if (machine.dos != nullptr && machine.dos->Version().major < 3) {
      return fail("Requires DOS 3.0 or greater");
    }
    if (!terminal.Usable()) {
      // A terminal that can say what it lacks is an error of the user's set-up.
      const std::string why = terminal.WhyUnusable();
      if (why.empty()) return fail("Cannot use display mode");
      screen.startupExitCode = 1;
      return fail(why);
    }
  } else {
    // The windowed edition has its own window, where it was when the configurations were
    // last saved.
    int x = 0;
    int y = 0;
    if (ReadWindowPosition(block, x, y)) terminal.PlaceWindow(x, y);
  }

  // Reached only when every check has passed, so a failure message goes to a terminal still in its
  // ordinary state.
  terminal.Begin();
  screen.savedAttribute = 0x07;
  screen.savedCursorShape = 0x0607;
  screen.SetCursorShape(0x2000);
  screen.SetCursor(1, 1);
  screen.rows = std::min(terminal.Rows(), kRows);
  screen.ApplyColours(block);
  // Tested only while still 0, so a state set beforehand is kept; with 2, ReadKey never asks for
  // button presses or shows the pointer.
  if (screen.mouseState == 0) screen.mouseState = terminal.MousePresent() ? 1 : 2;
  // Every cell differs from the copy on its first write, so the whole screen is drawn.
  screen.screenCopy.fill(Cell{0, 0});
  return true;
}

}  // namespace quillet::menu
