// The menu's text screen: one cell writer that keeps a copy of the 80 x 25 screen, the
// scrolling text window the engine writes its messages into, the colour scheme, the help
// lines, and one key routine that merges keyboard and mouse into one stream of key
// codes. The terminal itself is behind platform::TextScreen, so the windowed edition can
// put its own console window in its place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "job/job_status.h"
#include "platform/platform.h"
#include "platform/text_screen.h"

namespace quillet::menu {

struct ConfigurationBlock;

using platform::Cell;
inline constexpr int kColumns = platform::kScreenColumns;
inline constexpr int kRows = platform::kScreenRows;

// Key codes of ReadKey's translated mode. Characters other than 8, 13 and 27 are their own
// code; clicks carry the 1-based row and column: 8000h + 256 x row + column (left),
// C000h + 256 x row + column (right).
namespace key {
inline constexpr uint16_t kEsc = 0x0200;
inline constexpr uint16_t kEnter = 0x0300;
inline constexpr uint16_t kIns = 0x0400;
inline constexpr uint16_t kDel = 0x0500;
inline constexpr uint16_t kBackspace = 0x0600;
inline constexpr uint16_t kCtrlEnd = 0x0700;
inline constexpr uint16_t kLeft = 0x0A00;
inline constexpr uint16_t kRight = 0x0B00;
inline constexpr uint16_t kUp = 0x0C00;
inline constexpr uint16_t kDown = 0x0D00;
inline constexpr uint16_t kHome = 0x0E00;
inline constexpr uint16_t kEnd = 0x0F00;
inline constexpr uint16_t kPgUp = 0x1000;
inline constexpr uint16_t kPgDn = 0x1100;
inline constexpr uint16_t kF1 = 0x1300;
inline constexpr uint16_t kUnmapped = 0x0100;  // an extended key the menu has no use for
inline constexpr uint16_t kCtrlB = 2;
inline constexpr uint16_t kSpace = 32;
inline constexpr uint16_t kLeftClick = 0x8000;
inline constexpr uint16_t kRightClick = 0xC000;
}  // namespace key

inline bool IsClick(uint16_t code) {
  return (code & 0x8000) != 0;
}
inline bool IsLeftClick(uint16_t code) {
  return (code & 0xC000) == key::kLeftClick;
}
inline bool IsRightClick(uint16_t code) {
  return (code & 0xC000) == key::kRightClick;
}
inline int ClickRow(uint16_t code) {
  return (code >> 8) & 0x3F;
}
inline int ClickColumn(uint16_t code) {
  return code & 0xFF;
}
inline uint16_t LeftClick(int row, int column) {
  return static_cast<uint16_t>(key::kLeftClick + 256 * row + column);
}
inline uint16_t RightClick(int row, int column) {
  return static_cast<uint16_t>(key::kRightClick + 256 * row + column);
}

// ReadKey's codes: those of the engine's key routine, and the menu's own 2.
namespace read_key {
inline constexpr uint16_t kRaw = key_event::kReadKey;
inline constexpr uint16_t kWaiting = key_event::kKeyWaiting;
inline constexpr uint16_t kTranslated = 2;
inline constexpr uint16_t kTextMode = key_event::kTextMode;
inline constexpr uint16_t kPictureShown = key_event::kPictureShown;
inline constexpr uint16_t kCountPage = key_event::kDestinationOpened;
}  // namespace read_key

// Help lines 0 to 12.
inline constexpr int kHelpLineCount = 13;
inline constexpr int kMainHelpLine = 0;
inline constexpr int kRunHelpLine = 9;
inline constexpr int kViewerHelpLine = 11;
// After a run in which a picture failed or was stopped: the run's messages stay until a
// key or a click.
inline constexpr int kRunFailedHelpLine = 12;
// The 58 characters of a help line.
std::string_view HelpLineText(int number);

// Line-drawing characters and arrows of the PC character set.
namespace glyph {
inline constexpr char kSingleLine = '\xC4';
inline constexpr char kDoubleLine = '\xCD';
inline constexpr char kDoubleVertical = '\xBA';
inline constexpr char kDoubleTopLeft = '\xC9';
inline constexpr char kDoubleTopRight = '\xBB';
inline constexpr char kDoubleBottomLeft = '\xC8';
inline constexpr char kDoubleBottomRight = '\xBC';
inline constexpr char kArrowUp = '\x18';
inline constexpr char kArrowDown = '\x19';
inline constexpr char kArrowRight = '\x1A';
inline constexpr char kArrowLeft = '\x1B';
inline constexpr char kFailureMark = '\x1A';  // a picture that failed, shown as an arrow
inline constexpr char kDirectoryMark = '\x1F';
}  // namespace glyph

// The seven attributes of the colour scheme (foreground + 16 x background).
struct ColourScheme {
  uint8_t topText = 0x07;
  uint8_t bottomText = 0x07;
  uint8_t topHighlight = 0x0F;
  uint8_t bottomHighlight = 0x0F;
  uint8_t cursor = 0x70;
  uint8_t help = 0x07;
  uint8_t title = 0x07;
};

// The colour classes of the windowed edition's console window, one per attribute.
inline constexpr uint8_t kClassTopText = 0;
inline constexpr uint8_t kClassBottomText = 1;  // also the title
inline constexpr uint8_t kClassCursor = 2;
inline constexpr uint8_t kClassTopHighlight = 3;
inline constexpr uint8_t kClassBottomHighlight = 4;
inline constexpr uint8_t kClassHelp = 5;

// WriteCells modes.
enum class WriteMode {
  kCells = 1,       // character/attribute pairs; the count is in bytes (160 for a row)
  kCharacters = 2,  // characters only, attributes unchanged
  kRepeat = 4,      // one byte repeated count times
  kRewriteRow = 5,  // the whole row again from the screen copy
};

// A rectangle of 1-based rows and columns, bounds included.
struct Window {
  int top = 1;
  int left = 1;
  int bottom = kRows;
  int right = kColumns;
};

class MenuScreen {
 public:
  // Neither is owned; both outlive the screen.
  MenuScreen(platform::TextScreen& terminal, platform::TickCounter& ticks);

  platform::TextScreen& Terminal() { return terminal_; }

  // The cell writer. `data` holds what the mode says: pairs, characters, or one byte to
  // repeat. A negative column addresses the attribute bytes from column -column (modes 2
  // and 4 then set attributes). Rows 1..25, columns 1..80; what falls outside is dropped.
  void WriteCells(std::string_view data, int row, int column, int count, WriteMode mode);
  // Mode 2 for a whole text, and mode 4 on the attributes.
  void WriteText(int row, int column, std::string_view text);
  void SetAttributes(int row, int column, int count, uint8_t attribute);
  // The line buffer written from `column` to column 80.
  void WriteLineBuffer(int row, int column);

  void FillLine(uint8_t attribute);  // 80 blank cells into the line buffer
  void ClearRows(uint8_t attribute, int firstRow, int lastRow);
  void ClearLowerArea();  // rows 10 to 24 in the bottom-text attribute
  void SetCursor(int row, int column);
  // Start and end scan lines as one word; 2000h hides the cursor.
  void SetCursorShape(uint16_t shape);
  void SetTextWindow(int top, int left, int bottom, int right);
  void SetClickWindow(int top, int left, int bottom, int right);
  // The engine's text routine: writes into the text window, wrapping and scrolling.
  void WriteWindowText(std::string_view text);
  // The end: rows 1 to 25 blank in the saved attribute, cursor home, the saved shape.
  void RestoreScreen();
  // Builds the colour scheme from the five colour items and the title shown on row 2. On a
  // screen of colour classes the attributes are the classes, and a given item sets the
  // colours of its classes: text 0 and 1, highlight 3 and 4, backgrounds 0 and 3, then 1
  // and 4, cursor 2, help 5.
  void ApplyColours(const ConfigurationBlock& block);

  // Help line `number` on its row, with its keys highlighted; it becomes the current
  // help line for clicks.
  void ShowHelpLine(int number);

  // The key routine (codes of read_key). Code 0 and 2 wait for a key or click.
  uint16_t ReadKey(uint16_t code);
  uint16_t TranslateKey(uint16_t biosKey) const;
  // A click code becomes a key, stays a click, or becomes 0 (dropped).
  uint16_t MouseToKey(uint16_t click) const;
  // The last key read with code 2.
  uint16_t LastKey() const { return lastKey_; }

  // F1 anywhere: the document viewer, when one is attached.
  std::function<void()> help;
  void ShowHelp() {
    if (help) help();
  }

  // The state other parts of the menu read.
  std::array<Cell, kColumns * kRows> screenCopy{};
  std::array<Cell, kColumns> lineBuffer{};
  ColourScheme colours;
  std::string configurationTitle;  // the title value and a blank, or empty
  Window textWindow;
  int windowRow = 1;
  int windowColumn = 1;
  Window clickWindow;
  uint8_t savedAttribute = 0x07;
  uint16_t savedCursorShape = 0x0607;
  int rows = kRows;    // rows counted at startup, at most 25 used
  int mouseState = 0;  // 0 not tested, 1 present, 2 absent
  bool pictureOnScreen = false;
  int currentHelpLine = kMainHelpLine;
  int pageCounter = 0;      // pages counted by code 102
  int startupExitCode = 0;  // what the program ends with when CheckStartup failed
  // The file layer that field values written as Linux paths are checked against; none in
  // tests that need no files.
  platform::DosFiles* files = nullptr;

  Cell& CopyAt(int row, int column) { return screenCopy[(row - 1) * kColumns + (column - 1)]; }

 private:
  void ApplyColourClasses(const ConfigurationBlock& block);
  void Present(int row, int column, int count);  // copy cells to the terminal
  uint16_t WaitForKey(uint16_t code);
  uint16_t ClickCode(uint16_t base, int row, int column) const;

  platform::TextScreen& terminal_;
  platform::TickCounter& ticks_;
  uint16_t lastKey_ = 0;
  // The left button's repeat: 9 ticks before the first, 1 afterwards, 100 for none.
  int repeatDelay_ = 100;
  int lastClickRow_ = 0;
  int lastClickColumn_ = 0;
  uint32_t lastClickTick_ = 0;
  // Left presses the driver reported that no read has taken yet, and where the last was.
  int pendingLeft_ = 0;
  int pendingRow_ = 0;
  int pendingColumn_ = 0;
};

// Startup in menu mode: memory, DOS version, the display, the colours and the mouse. On a
// failure writes its message and a line end to standard output and returns false (the
// program then ends with screen.startupExitCode: 0, or 1 for a terminal that said what it
// lacks) before anything is drawn. The windowed edition
// checks nothing and opens its console window where the block says it was.
class ProgramMemory;
bool CheckStartup(MenuScreen& screen, const platform::Platform& machine, ProgramMemory& memory,
                  const ConfigurationBlock& block);

// The console window's position in the block's reserved bytes (x, then y, as 16-bit
// words); both 0 when none was kept. `KeepWindowPosition` stores where the window is now.
bool ReadWindowPosition(const ConfigurationBlock& block, int& x, int& y);
void KeepWindowPosition(platform::TextScreen& terminal, ConfigurationBlock& block);

}  // namespace quillet::menu
