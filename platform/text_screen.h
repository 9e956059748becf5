// The PC text screen, keyboard and mouse as the menu sees them: a grid of cells
// (code page 437 character, attribute byte) that the menu writes, a hardware cursor,
// BIOS key words, and the mouse driver's press counters and button state in cells.
// The console edition puts this on a terminal (ncurses); tests use a scripted screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::platform {

// One screen cell as it lies in video memory: character byte, then attribute byte
// (foreground in the low four bits, background in the high four; blink is off).
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The size of the screen the menu draws on.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Mouse buttons as the driver numbers them.
inline constexpr int kLeftButton = 0;
inline constexpr int kRightButton = 1;

// Presses of one button since the last question (driver function 5); row and column
// (1-based cells) of the last of them.
struct ButtonPresses {
  int count = 0;
  int row = 0;
  int column = 0;
};

// Button state and pointer position now (driver function 3).
struct PointerState {
  bool leftDown = false;
  int row = 0;  // 1-based cells
  int column = 0;
};

class TextScreen {
 public:
  virtual ~TextScreen() = default;

  // Startup. `Usable` is false when the screen cannot show an 80 x 25 menu (no terminal
  // on standard input and output, or a smaller one); then nothing has been changed.
  // `Rows` and `Columns` are the terminal's size. `Begin` takes the terminal over.
  virtual bool Usable() = 0;
  // When not usable: what the screen would need, for the user ("... needs a terminal of
  // at least 80 x 25; this one is 70 x 25"); empty when there is nothing more to say.
  virtual std::string WhyUnusable() { return {}; }
  virtual int Rows() = 0;
  virtual int Columns() = 0;
  virtual void Begin() = 0;
  // Gives the terminal back exactly as it was found; safe to call more than once.
  virtual void End() = 0;

  // Shows cells from row, column (1-based) to the right; only cells that differ from
  // what is shown are drawn. `Refresh` makes everything written so far visible.
  virtual void Show(int row, int column, std::span<const Cell> cells) = 0;
  virtual void MoveCursor(int row, int column) = 0;  // 1-based
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void Refresh() = 0;

  // A picture takes the terminal (`HandOver`); `TakeBack` returns it to the text screen,
  // which the caller then rewrites from its copy.
  virtual void HandOver() = 0;
  virtual void TakeBack() = 0;

  // The keyboard: BIOS key words (character code, or scan code x 256).
  virtual bool KeyWaiting() = 0;
  virtual uint16_t ReadKey() = 0;  // only after KeyWaiting said yes

  // The mouse driver; without a mouse no press is ever reported.
  virtual bool MousePresent() = 0;
  virtual void ShowPointer(bool shown) = 0;
  virtual ButtonPresses TakePresses(int button) = 0;
  virtual PointerState Pointer() = 0;

  // The windowed edition's console window. Its key queue holds click codes (8000h or C000h
  // + 256 x row + column) beside the key words, so `ReadKey` may return a click. Its cells
  // carry a colour class 0..5 in place of the attribute; the desktop gives each class its
  // colours unless the menu configuration names a colour number for them.
  virtual bool DeliversClicks() const { return false; }
  virtual bool UsesColourClasses() const { return false; }
  virtual void SetClassColours(int /*colourClass*/, std::optional<int> /*textNumber*/,
                               std::optional<int> /*backgroundNumber*/) {}

  // The console window's place on the desktop: `PlaceWindow` before `Begin` puts it there
  // (otherwise the desktop chooses); `WindowPosition` tells where it is now, false for a
  // screen that is no window.
  virtual void PlaceWindow(int /*x*/, int /*y*/) {}
  virtual bool WindowPosition(int& /*x*/, int& /*y*/) { return false; }

  // True once after the user asked the window itself to close (its exit item or its close
  // button): the menu then ends as with "eXit".
  virtual bool TakeExitRequest() { return false; }
  // The menu runs print jobs between these: a close asked for meanwhile waits for them.
  virtual void JobsRunning(bool /*running*/) {}

  // Console text written while a picture takes the whole display: a screen that shows it
  // on the picture returns true, and the text is not written into the cells.
  virtual bool TextOnPicture(std::string_view /*text*/) { return false; }

  // Sleeps until a key or a mouse report may be waiting, at most `milliseconds`
  // (-1: no limit). The caller asks again either way.
  virtual void WaitForInput(int milliseconds) = 0;
};

}  // namespace quillet::platform
