// The PC text screen, BIOS keyboard and mouse driver on a terminal through ncurses: the
// menu's cells drawn in code page 437 (as Unicode on a UTF-8 terminal, with the
// terminal's own line characters elsewhere), PC colours on 16, 8 or no terminal colours,
// curses keys as BIOS key words and mouse reports as the driver's press counters. The
// terminal is given back exactly as found on every way out, signals included.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <optional>

#include "platform/key_decoder.h"
#include "platform/text_screen.h"

namespace quillet::platform {

// The Unicode form of a code page 437 byte. 00h is a blank; 01h-1Fh and 7Fh are the
// PC's glyphs (faces, suits, arrows), not control characters.
char32_t Cp437ToUnicode(uint8_t byte);
// The code page 437 byte shown as `codePoint`, if there is one (00h never: U+0020 is 20h).
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

// How a code page 437 byte is shown on a terminal without Unicode: one of the
// terminal's line characters, named by its VT100 alternate-set letter ('q' horizontal
// line, 'x' vertical line, 'l' 'k' 'm' 'j' corners, 'n' 't' 'u' 'v' 'w' crossings and
// tees, '-' '.' ',' '+' arrows, '0' block, 'a' shade), or else a plain ASCII character.
struct NarrowGlyph {
  char lineLetter = 0;  // 0: none, use `ascii`
  char ascii = '?';
};
NarrowGlyph Cp437ToNarrow(uint8_t byte);

// PC colours (0 black .. 7 light grey, 8-15 bright) as the terminal's ANSI colour
// numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8
// bright).
int AnsiColour(int pcColour);

// How an attribute byte (foreground low nibble, background high nibble, blink off) looks
// on a terminal with `colours` colours (COLORS; 0 when it has none). With 16 or more
// every pair is exact; with 8 a bright foreground is its dark form in bold and a bright
// background its dark form; without colours a light background (light grey or white)
// is reverse video and a bright foreground bold.
struct CellLook {
  int foreground = 7;  // ANSI colour numbers; unused without colours
  int background = 0;
  bool bold = false;
  bool reverse = false;
};
CellLook LookOfAttribute(uint8_t attribute, int colours);

// A key as curses delivered it (a byte 0-255 or a KEY_* code) as a BIOS key word;
// nothing for codes that are not keys (KEY_MOUSE, KEY_RESIZE, ERR). `ctrlEndCode` is the
// code curses gives Ctrl-End on this terminal (0: none). Extended keys without a use in
// the menu become FF00h (scan code FFh, no character), which the menu reads as unmapped.
std::optional<uint16_t> BiosKeyOfCurses(int code, int ctrlEndCode);
inline constexpr uint16_t kUnknownExtendedKey = 0xFF00;

class CursesScreen : public TextScreen {
 public:
  // Standard input and output are the terminal; neither is touched before Begin.
  CursesScreen();
  ~CursesScreen() override;
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  bool Usable() override;
  std::string WhyUnusable() override;
  int Rows() override;
  int Columns() override;
  void Begin() override;
  void End() override;

  void Show(int row, int column, std::span<const Cell> cells) override;
  void MoveCursor(int row, int column) override;
  void SetCursorVisible(bool visible) override;
  void Refresh() override;

  void HandOver() override;
  void TakeBack() override;

  // Keys typed as UTF-8 characters on a UTF-8 terminal arrive as their code page 437
  // byte; characters outside it are dropped. Elsewhere bytes pass through unchanged.
  bool KeyWaiting() override;
  uint16_t ReadKey() override;

  bool MousePresent() override { return mouse_; }
  void ShowPointer(bool /*shown*/) override {}  // the terminal draws its own pointer
  ButtonPresses TakePresses(int button) override;
  PointerState Pointer() override { return pointer_; }

  void WaitForInput(int milliseconds) override;

  // What the signal handler needs, prepared before any signal can come: the input's
  // modes as found and the escapes that leave the alternate screen, show the cursor and
  // switch mouse reports off.
  struct RestoreRecord {
    int inputFd = 0;
    int outputFd = 1;
    termios modes{};
    std::array<char, 256> escapes{};
    size_t escapesLength = 0;
  };

 private:
  static constexpr int kCrashSignals[] = {SIGTERM, SIGHUP, SIGSEGV, SIGBUS,
                                          SIGFPE,  SIGILL, SIGABRT};
  static constexpr int kSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

  void DrawCell(int row, int column);
  void RedrawAll();                      // every cell again from the shown copy, the screen cleared
  void ReadCurses();                     // everything curses has, into the queues
  void ReadHandedOver();                 // raw bytes while the picture has the terminal
  void Take(int code);                   // one curses key code
  void TakeCharacter(wint_t character);  // one character as the terminal encodes it
  void TakeMouse();
  int PairOf(int foreground, int background);
  void AppendEscape(const char* text);

  bool begun_ = false;
  bool handedOver_ = false;
  bool unicode_ = false;
  bool multibyte_ = false;  // the locale's characters can take more than one byte
  bool mouse_ = false;
  int colours_ = 0;
  int ctrlEndCode_ = 0;
  // SCREEN* and the WINDOW* of the input pad, kept opaque so that curses and its macros
  // stay out of this header.
  void* screen_ = nullptr;
  void* pad_ = nullptr;
  bool cursorVisible_ = true;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};
  std::array<short, 256> pairs_{};  // curses pair of foreground + 16 x background; 0 none yet
  int nextPair_ = 1;
  std::deque<uint16_t> keys_;
  ButtonPresses presses_[2];
  PointerState pointer_;
  termios programModes_{};  // raw modes as curses set them, for the picture's time
  KeyDecoder decoder_;      // keys while the picture has the terminal
  RestoreRecord restore_;
  size_t endWithoutAlternate_ = 0;  // the escapes End writes itself (endwin did the rest)
  struct sigaction previous_[kSignalCount] = {};
};

}  // namespace quillet::platform
