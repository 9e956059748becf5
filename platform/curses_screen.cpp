// The text screen on ncurses. Cells are drawn from our own copy of what is shown, so a
// resize or the return from a picture redraws the menu without asking it; keys and mouse
// reports are read through a one-cell pad that curses never refreshes.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include "platform/curses_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/platform.h"

namespace quillet::platform {
namespace {

// Code page 437 in Unicode, row by row of sixteen.
constexpr std::array<char16_t, 256> kCp437 = {
    // 00h: NUL shows as a blank; then the faces, suits and other glyphs of the PC.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    // 10h: triangles, arrows (18h-1Bh up, down, right, left).
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 20h-7Eh: ASCII.
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    // 7Fh: the house.
    0x2302,
    // 80h: accented letters.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // B0h: shades, then the single and double line-drawing set.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // E0h: Greek letters and mathematical signs.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The terminal's line characters by VT100 alternate-set letter; the shapes without one
// of their own take the nearest (a double line is a single line on such a terminal).
struct LineGlyph {
  uint8_t byte;
  char letter;
};
constexpr LineGlyph kLineGlyphs[] = {
    {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'},                            // lines
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                            // top left
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                            // top right
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                            // bottom left
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                            // bottom right
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                            // crossings
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                            // tee right
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                            // tee left
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                            // tee up
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                            // tee down
    {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},                            // arrows
    {0xDB, '0'}, {0xFE, '0'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},               // blocks
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},  // signs
    {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x04, '`'},                            // dots
};

// ASCII forms of 80h-A5h (the accented letters without their accents); the rest is '?'.
constexpr char kAsciiLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
static_assert(sizeof(kAsciiLetters) - 1 == 0xA6 - 0x80);

// PC colour numbers to ANSI colour numbers (the PC has blue where ANSI has red).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct KeyRow {
  int code;
  uint16_t key;
};
constexpr KeyRow kKeyTable[] = {
    {KEY_UP, keys::kUp},
    {KEY_DOWN, keys::kDown},
    {KEY_LEFT, keys::kLeft},
    {KEY_RIGHT, keys::kRight},
    {KEY_PPAGE, keys::kPgUp},
    {KEY_NPAGE, keys::kPgDn},
    {KEY_HOME, keys::kHome},
    {KEY_END, keys::kEnd},
    {KEY_IC, keys::kIns},
    {KEY_DC, keys::kDel},
    {KEY_F(1), keys::kF1},
    {KEY_ENTER, keys::kEnter},
    {KEY_BACKSPACE, keys::kBackspace},
    // The keypad's corners where the terminal reports them as such.
    {KEY_A1, keys::kHome},
    {KEY_A3, keys::kPgUp},
    {KEY_C1, keys::kEnd},
    {KEY_C3, keys::kPgDn},
};

// The code Ctrl-End is given when the terminal's description has no key for it; above
// every code curses assigns itself (KEY_MAX and the extended keys after it).
constexpr int kOwnCtrlEndCode = 0x7000;
// Ctrl-End as xterm-like and rxvt-like terminals send it.
constexpr const char* kCtrlEndSequences[] = {"\033[1;5F", "\033[8^"};

constexpr int kEscapeDelayMs = 50;

// Curses keeps at most this many mouse reports between two reads.
constexpr int kMouseBatch = 16;

// Mouse reports while a button is held (xterm's button-event mode), and all report modes
// off; curses itself only switches plain press and release reports.
constexpr char kButtonMotionOn[] = "\033[?1002h";
constexpr char kMouseOff[] = "\033[?1002l\033[?1000l\033[?1006l";

// The terminal record the crash and termination handler restores. A signal handler has
// no other way to reach the state of the screen that owns the terminal, so this one
// pointer lives here; it is set only while a screen has the terminal.
std::atomic<const CursesScreen::RestoreRecord*> activeRestore{nullptr};

void RestoreOnSignal(int signalNumber) {
  // Only async-signal-safe calls: write, tcsetattr, sigaction, raise.
  if (const CursesScreen::RestoreRecord* record = activeRestore.load()) {
    if (write(record->outputFd, record->escapes.data(), record->escapesLength) < 0) {
      // Nothing more can be done for the terminal; the modes below still matter.
    }
    tcsetattr(record->inputFd, TCSANOW, &record->modes);
  }
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  sigaction(signalNumber, &defaults, nullptr);
  // Blocked while this handler runs; delivered with the default action when it returns.
  raise(signalNumber);
}

// Where AppendEscape collects what tputs writes; set only during that call.
std::string* tputsTarget = nullptr;

int CollectByte(int c) {
  if (tputsTarget != nullptr) tputsTarget->push_back(static_cast<char>(c));
  return c;
}

bool Present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

bool WindowSize(winsize& size) {
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ||
         ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;
}

WINDOW* Pad(void* pad) {
  return static_cast<WINDOW*>(pad);
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  return kCp437[byte];
}

std::optional<uint8_t> UnicodeToCp437(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint <= 0x7E) return static_cast<uint8_t>(codePoint);
  for (int byte = 1; byte < 256; ++byte) {
    if (kCp437[byte] == codePoint) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

NarrowGlyph Cp437ToNarrow(uint8_t byte) {
  for (const LineGlyph& glyph : kLineGlyphs) {
    if (glyph.byte == byte) return {glyph.letter, '?'};
  }
  if (byte == 0) return {0, ' '};
  if (byte >= 0x20 && byte <= 0x7E) return {0, static_cast<char>(byte)};
  if (byte >= 0x80 && byte < 0xA6) return {0, kAsciiLetters[byte - 0x80]};
  switch (byte) {
    case 0x10:
      return {0, '>'};
    case 0x11:
      return {0, '<'};
    case 0x1E:
      return {0, '^'};
    case 0x1F:
      return {0, 'v'};
    case 0xFF:
      return {0, ' '};
    default:
      return {0, '?'};
  }
}

int AnsiColour(int pcColour) {
  return kPcToAnsi[pcColour & 7] + (pcColour & 8);
}

CellLook LookOfAttribute(uint8_t attribute, int colours) {
  int foreground = attribute & 0x0F;
  int background = attribute >> 4;
  CellLook look;
  if (colours >= 16) {
    look.foreground = AnsiColour(foreground);
    look.background = AnsiColour(background);
  } else if (colours >= 8) {
    look.foreground = AnsiColour(foreground & 7);
    look.background = AnsiColour(background & 7);
    look.bold = foreground >= 8;
  } else {
    look.reverse = (background & 7) == 7;
    look.bold = foreground >= 8;
  }
  return look;
}

std::optional<uint16_t> BiosKeyOfCurses(int code, int ctrlEndCode) {
  if (code == ERR || code == KEY_MOUSE || code == KEY_RESIZE) return std::nullopt;
  if (ctrlEndCode != 0 && code == ctrlEndCode) return keys::kCtrlEnd;
  if (code >= 0 && code <= 0xFF) {
    switch (code) {
      case 0:
        return uint16_t{0x0300};  // Ctrl-@: the BIOS gives it a scan code and no character
      case '\r':
      case '\n':
        return keys::kEnter;
      case 8:
      case 127:
        return keys::kBackspace;
      default:
        return static_cast<uint16_t>(code);
    }
  }
  for (const KeyRow& row : kKeyTable) {
    if (row.code == code) return row.key;
  }
  if (code < 0) return std::nullopt;
  return kUnknownExtendedKey;
}

CursesScreen::CursesScreen() = default;

CursesScreen::~CursesScreen() {
  End();
}

bool CursesScreen::Usable() {
  return WhyUnusable().empty();
}

std::string CursesScreen::WhyUnusable() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "The menu needs a terminal on standard input and output";
  }
  if (Rows() < kScreenRows || Columns() < kScreenColumns) {
    return "The menu needs a terminal of at least " + std::to_string(kScreenColumns) + " x " +
           std::to_string(kScreenRows) + "; this one is " + std::to_string(Columns()) + " x " +
           std::to_string(Rows());
  }
  // The terminal's description must be known and able to move the cursor; it is loaded
  // and dropped again.
  const char* name = getenv("TERM");
  const std::string term = name != nullptr && *name != '\0' ? name : "(none)";
  TERMINAL* before = cur_term;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    return "The menu needs a terminal its description is known for; TERM=" + term + " is not";
  }
  const bool addressing = Present(tigetstr("cup"));
  del_curterm(set_curterm(before));
  if (!addressing) {
    return "The menu needs a terminal that can move its cursor; TERM=" + term + " cannot";
  }
  return {};
}

int CursesScreen::Rows() {
  winsize size{};
  return WindowSize(size) ? size.ws_row : 0;
}

int CursesScreen::Columns() {
  winsize size{};
  return WindowSize(size) ? size.ws_col : 0;
}

void CursesScreen::AppendEscape(const char* text) {
  if (!Present(text)) return;
  // Through the terminal library, so that delays ("$<2>") become what the terminal needs
  // instead of text on the screen.
  std::string expanded;
  tputsTarget = &expanded;
  tputs(text, 1, CollectByte);
  tputsTarget = nullptr;
  if (restore_.escapesLength + expanded.size() > restore_.escapes.size()) return;
  std::memcpy(restore_.escapes.data() + restore_.escapesLength, expanded.data(), expanded.size());
  restore_.escapesLength += expanded.size();
}

void CursesScreen::Begin() {
  if (begun_) return;
  setlocale(LC_ALL, "");
  unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  multibyte_ = MB_CUR_MAX > 1;

  restore_ = {};
  restore_.inputFd = STDIN_FILENO;
  restore_.outputFd = STDOUT_FILENO;
  if (tcgetattr(restore_.inputFd, &restore_.modes) != 0) return;

  // The handlers come first, so that curses finds them and installs none of its own for
  // these signals; until the record is complete they only re-raise.
  struct sigaction restoring {};
  restoring.sa_handler = RestoreOnSignal;
  sigemptyset(&restoring.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &restoring, &previous_[i]);

  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &previous_[i], nullptr);
    return;
  }
  set_term(screen);
  screen_ = screen;
  raw();
  noecho();
  nonl();
  set_escdelay(kEscapeDelayMs);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  WINDOW* pad = newpad(1, 1);
  keypad(pad, TRUE);
  nodelay(pad, TRUE);
  meta(pad, TRUE);
  pad_ = pad;

  colours_ = 0;
  if (has_colors() && start_color() == OK) colours_ = COLORS;
  pairs_.fill(0);
  nextPair_ = 1;

  // Ctrl-End: the description's own key if it has one, and the common sequences bound to
  // the same code where the description leaves them free.
  ctrlEndCode_ = 0;
  const char* described = tigetstr("kEND5");
  if (Present(described) && key_defined(described) > 0) ctrlEndCode_ = key_defined(described);
  for (const char* sequence : kCtrlEndSequences) {
    int code = key_defined(sequence);
    if (code > 0 && ctrlEndCode_ == 0) ctrlEndCode_ = code;
    if (code != 0) continue;
    if (ctrlEndCode_ == 0) ctrlEndCode_ = kOwnCtrlEndCode;
    define_key(sequence, ctrlEndCode_);
  }

  mouseinterval(0);
  mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON4_PRESSED |
                   BUTTON5_PRESSED | REPORT_MOUSE_POSITION;
  mmask_t granted = mousemask(wanted, nullptr);
  mouse_ = granted != 0 && Present(tigetstr("kmous")) && has_mouse();
  presses_[0] = presses_[1] = {};
  pointer_ = {};

  if (tcgetattr(restore_.inputFd, &programModes_) != 0) programModes_ = restore_.modes;

  // What a signal writes: mouse reports off, plain colours, the cursor shown, the keypad
  // and cursor keys back in their normal mode, and last the way out of the alternate
  // screen (End's own endwin leaves it).
  if (mouse_) AppendEscape(kMouseOff);
  AppendEscape(tigetstr("sgr0"));
  AppendEscape(tigetstr("cnorm"));
  AppendEscape(tigetstr("rmkx"));
  endWithoutAlternate_ = restore_.escapesLength;
  AppendEscape(tigetstr("rmcup"));
  activeRestore.store(&restore_);

  begun_ = true;
  handedOver_ = false;
  keys_.clear();
  // What was shown before (blanks at first, or the screen of an earlier Begin) is drawn
  // over whatever the terminal held.
  RedrawAll();
  if (mouse_) WriteAll(restore_.outputFd, kButtonMotionOn, sizeof kButtonMotionOn - 1);
}

void CursesScreen::End() {
  if (!begun_) return;
  begun_ = false;
  if (!handedOver_) endwin();
  handedOver_ = false;
  delwin(Pad(pad_));
  pad_ = nullptr;
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  activeRestore.store(nullptr);
  WriteAll(restore_.outputFd, restore_.escapes.data(), endWithoutAlternate_);
  tcsetattr(restore_.inputFd, TCSANOW, &restore_.modes);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &previous_[i], nullptr);
  mouse_ = false;
}

int CursesScreen::PairOf(int foreground, int background) {
  short& pair = pairs_[foreground + 16 * background];
  if (pair == 0 && nextPair_ < COLOR_PAIRS && nextPair_ <= 256) {
    if (init_pair(static_cast<short>(nextPair_), static_cast<short>(foreground),
                  static_cast<short>(background)) == OK) {
      pair = static_cast<short>(nextPair_++);
    }
  }
  return pair;
}

void CursesScreen::DrawCell(int row, int column) {
  const Cell& cell = shown_[row][column];
  CellLook look = LookOfAttribute(cell.attribute, colours_);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.reverse) attributes |= A_REVERSE;
  short pair = 0;
  if (colours_ > 0) pair = static_cast<short>(PairOf(look.foreground, look.background));
  wchar_t text[2] = {0, 0};
  if (unicode_) {
    text[0] = static_cast<wchar_t>(Cp437ToUnicode(cell.character));
  } else {
    NarrowGlyph glyph = Cp437ToNarrow(cell.character);
    if (glyph.lineLetter != 0) {
      chtype line = NCURSES_ACS(glyph.lineLetter);
      text[0] = static_cast<wchar_t>(line & A_CHARTEXT);
      attributes |= line & (A_ATTRIBUTES & ~A_COLOR);
    } else {
      text[0] = static_cast<wchar_t>(static_cast<unsigned char>(glyph.ascii));
    }
  }
  cchar_t drawn;
  setcchar(&drawn, text, attributes, pair, nullptr);
  // The last cell of the screen cannot advance the cursor; curses stores it all the same.
  mvwadd_wch(stdscr, row, column, &drawn);
}

void CursesScreen::RedrawAll() {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) DrawCell(row, column);
  }
  clearok(curscr, TRUE);
  Refresh();
}

void CursesScreen::Show(int row, int column, std::span<const Cell> cells) {
  for (const Cell& cell : cells) {
    if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns) {
      Cell& shown = shown_[row - 1][column - 1];
      if (!(shown == cell)) {
        shown = cell;
        if (begun_) DrawCell(row - 1, column - 1);
      }
    }
    ++column;
  }
}

void CursesScreen::MoveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, kScreenRows);
  cursorColumn_ = std::clamp(column, 1, kScreenColumns);
}

void CursesScreen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  if (begun_ && !handedOver_) curs_set(visible ? 1 : 0);
}

void CursesScreen::Refresh() {
  if (!begun_ || handedOver_) return;
  wmove(stdscr, cursorRow_ - 1, cursorColumn_ - 1);
  wrefresh(stdscr);
}

void CursesScreen::HandOver() {
  if (!begun_ || handedOver_) return;
  def_prog_mode();
  endwin();
  if (mouse_) WriteAll(restore_.outputFd, kMouseOff, sizeof kMouseOff - 1);
  // Keys still come while the picture is shown: the raw modes stay, and the bytes are
  // decoded here rather than by curses, which would take the terminal back to read them.
  tcsetattr(restore_.inputFd, TCSANOW, &programModes_);
  decoder_ = KeyDecoder{};
  handedOver_ = true;
}

void CursesScreen::TakeBack() {
  if (!begun_ || !handedOver_) return;
  decoder_.Flush();
  while (decoder_.HasKey()) keys_.push_back(decoder_.TakeKey());
  handedOver_ = false;
  reset_prog_mode();
  curs_set(cursorVisible_ ? 1 : 0);
  RedrawAll();
  if (mouse_) WriteAll(restore_.outputFd, kButtonMotionOn, sizeof kButtonMotionOn - 1);
}

void CursesScreen::TakeMouse() {
  // Reports that arrive together come with one KEY_MOUSE; getmouse hands them out newest
  // first, so they are collected and taken oldest first.
  MEVENT events[kMouseBatch];
  int count = 0;
  while (count < kMouseBatch && getmouse(&events[count]) == OK) ++count;
  while (count > 0) {
    const MEVENT& event = events[--count];
    int row = event.y + 1;
    int column = event.x + 1;
    if (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) {
      ButtonPresses& left = presses_[kLeftButton];
      ++left.count;
      left.row = row;
      left.column = column;
      pointer_.leftDown = true;
    }
    if (event.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) pointer_.leftDown = false;
    // The wheel scrolls as the arrow keys do, a line for each notch.
    if (event.bstate & BUTTON4_PRESSED) keys_.push_back(keys::kUp);
    if (event.bstate & BUTTON5_PRESSED) keys_.push_back(keys::kDown);
    if (event.bstate & (BUTTON3_PRESSED | BUTTON3_CLICKED)) {
      ButtonPresses& right = presses_[kRightButton];
      ++right.count;
      right.row = row;
      right.column = column;
    }
    pointer_.row = row;
    pointer_.column = column;
  }
}

void CursesScreen::Take(int code) {
  if (code == KEY_RESIZE) {
    RedrawAll();
    return;
  }
  if (code == KEY_MOUSE) {
    TakeMouse();
    return;
  }
  if (std::optional<uint16_t> key = BiosKeyOfCurses(code, ctrlEndCode_)) keys_.push_back(*key);
}

void CursesScreen::TakeCharacter(wint_t character) {
  if (character < 0x80) {
    Take(static_cast<int>(character));
    return;
  }
  // On a UTF-8 terminal a character becomes its code page 437 byte (one without is
  // dropped); in another encoding the key is the character's one byte (one of several
  // bytes has no key).
  if (unicode_) {
    if (std::optional<uint8_t> byte = UnicodeToCp437(static_cast<char32_t>(character))) {
      keys_.push_back(*byte);
    }
    return;
  }
  const int byte = wctob(character);
  if (byte != EOF) keys_.push_back(static_cast<uint8_t>(byte));
}

void CursesScreen::ReadCurses() {
  // Where a character can take several bytes it comes whole, as the terminal's encoding
  // gives it; elsewhere every byte is a character. Keys without one come as curses's key
  // codes.
  if (!multibyte_) {
    for (int code = wgetch(Pad(pad_)); code != ERR; code = wgetch(Pad(pad_))) Take(code);
    return;
  }
  wint_t code = 0;
  for (int got = wget_wch(Pad(pad_), &code); got != ERR; got = wget_wch(Pad(pad_), &code)) {
    if (got == KEY_CODE_YES) {
      Take(static_cast<int>(code));
    } else {
      TakeCharacter(code);
    }
  }
}

void CursesScreen::ReadHandedOver() {
  for (;;) {
    pollfd input{restore_.inputFd, POLLIN, 0};
    int wait = decoder_.Pending() ? kEscapeDelayMs : 0;
    if (poll(&input, 1, wait) <= 0 || (input.revents & POLLIN) == 0) {
      if (decoder_.Pending()) decoder_.Flush();
      break;
    }
    char bytes[256];
    ssize_t n = read(restore_.inputFd, bytes, sizeof bytes);
    if (n <= 0) break;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)));
  }
  while (decoder_.HasKey()) keys_.push_back(decoder_.TakeKey());
}

bool CursesScreen::KeyWaiting() {
  if (begun_) {
    if (handedOver_) {
      ReadHandedOver();
    } else {
      ReadCurses();
    }
  }
  return !keys_.empty();
}

uint16_t CursesScreen::ReadKey() {
  if (keys_.empty()) KeyWaiting();
  if (keys_.empty()) return keys::kEsc;
  uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

ButtonPresses CursesScreen::TakePresses(int button) {
  if (begun_ && !handedOver_) ReadCurses();
  ButtonPresses& presses = presses_[button == kRightButton ? kRightButton : kLeftButton];
  ButtonPresses taken = presses;
  presses = {};
  return taken;
}

void CursesScreen::WaitForInput(int milliseconds) {
  if (!keys_.empty()) return;
  if (begun_ && !handedOver_) {
    // Curses may already hold bytes it read with earlier ones; poll cannot see those.
    PointerState before = pointer_;
    int pressesBefore = presses_[0].count + presses_[1].count;
    ReadCurses();
    bool mouseChanged = before.leftDown != pointer_.leftDown || before.row != pointer_.row ||
                        before.column != pointer_.column ||
                        presses_[0].count + presses_[1].count != pressesBefore;
    if (!keys_.empty() || mouseChanged) return;
  }
  // A signal (a resize) ends the wait early as well; the caller then asks again.
  pollfd input{restore_.inputFd, POLLIN, 0};
  poll(&input, 1, milliseconds < 0 ? -1 : milliseconds);
}

}  // namespace quillet::platform
