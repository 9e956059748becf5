// The terminal text screen: its code page 437, colour and key tables, and the real thing
// in a terminal of its own (a private tmux server running the screen probe), read back
// with tmux's pane capture: characters, colours, keys, and the terminal given back.
#define NCURSES_NOMACROS 1
#include "platform/curses_screen.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace quillet::platform {
namespace {

TEST(CursesScreenTables, Cp437InUnicode) {
  struct Case {
    uint8_t byte;
    char32_t unicode;
  };
  const Case cases[] = {
      {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC9, U'\u2554'},
      {0xBB, U'\u2557'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'}, {0xDA, U'\u250C'}, {0xBF, U'\u2510'},
      {0xC0, U'\u2514'}, {0xD9, U'\u2518'}, {0xDB, U'\u2588'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x10, U'\u25BA'}, {0x7F, U'\u2302'},
      {0x82, U'\u00E9'}, {0xE1, U'\u00DF'}, {0xB0, U'\u2591'}, {0xFE, U'\u25A0'}, {0x00, U' '},
      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.unicode) << "byte " << int{c.byte};
  }
}

TEST(CursesScreenTables, EveryByteHasItsOwnCharacter) {
  // Typed characters are found again through the same table, so no two bytes may share
  // one (00h excepted: it is shown as the blank of 20h).
  for (int byte = 1; byte < 256; ++byte) {
    std::optional<uint8_t> back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());  // the euro sign is not in the set
}

TEST(CursesScreenTables, NarrowTerminalGlyphs) {
  struct Case {
    uint8_t byte;
    char lineLetter;
    char ascii;  // when there is no line letter
  };
  const Case cases[] = {
      {0xC4, 'q', 0}, {0xCD, 'q', 0}, {0xB3, 'x', 0}, {0xBA, 'x', 0}, {0xC9, 'l', 0},
      {0xBB, 'k', 0}, {0xC8, 'm', 0}, {0xBC, 'j', 0}, {0x18, '-', 0}, {0x19, '.', 0},
      {0x1A, '+', 0}, {0x1B, ',', 0}, {0xDB, '0', 0}, {'A', 0, 'A'},  {0x82, 0, 'e'},
      {0x9A, 0, 'U'}, {0xA5, 0, 'N'}, {0xE0, 0, '?'}, {0x00, 0, ' '},
  };
  for (const Case& c : cases) {
    NarrowGlyph glyph = Cp437ToNarrow(c.byte);
    EXPECT_EQ(glyph.lineLetter, c.lineLetter) << "byte " << int{c.byte};
    if (c.lineLetter == 0) {
      EXPECT_EQ(glyph.ascii, c.ascii) << "byte " << int{c.byte};
    }
  }
}

TEST(CursesScreenTables, AttributeLooks) {
  struct Case {
    uint8_t attribute;
    int colours;
    CellLook want;
  };
  const Case cases[] = {
      // 16 and more colours: every pair exact. PC blue 1 is ANSI 4, PC brown 6 ANSI 3,
      // PC cyan 3 ANSI 6, PC red 4 ANSI 1; the bright forms add 8 on both sides.
      {0x07, 256, {7, 0, false, false}},
      {0x1F, 256, {15, 4, false, false}},
      {0x36, 16, {3, 6, false, false}},
      {0x4E, 16, {11, 1, false, false}},
      {0x9C, 256, {9, 12, false, false}},
      {0x70, 16, {0, 7, false, false}},
      // 8 colours: a bright foreground is its dark form in bold; a bright background
      // its dark form.
      {0x1F, 8, {7, 4, true, false}},
      {0x9C, 8, {1, 4, true, false}},
      {0xE5, 8, {5, 3, false, false}},
      {0x07, 8, {7, 0, false, false}},
      // No colours: a light background is reverse video, a bright foreground bold.
      {0x70, 0, {7, 0, false, true}},
      {0xF0, 0, {7, 0, false, true}},
      {0x07, 0, {7, 0, false, false}},
      {0x0F, 0, {7, 0, true, false}},
      {0x17, 0, {7, 0, false, false}},
  };
  for (const Case& c : cases) {
    CellLook have = LookOfAttribute(c.attribute, c.colours);
    std::string what = "attribute " + std::to_string(c.attribute) + " with " +
                       std::to_string(c.colours) + " colours";
    EXPECT_EQ(have.bold, c.want.bold) << what;
    EXPECT_EQ(have.reverse, c.want.reverse) << what;
    if (c.colours > 0) {
      EXPECT_EQ(have.foreground, c.want.foreground) << what;
      EXPECT_EQ(have.background, c.want.background) << what;
    }
  }
}

TEST(CursesScreenTables, CursesKeysAsBiosWords) {
  constexpr int kCtrlEnd = 600;  // a code the terminal's description gave Ctrl-End
  struct Case {
    int code;
    std::optional<uint16_t> want;
  };
  const Case cases[] = {
      {KEY_UP, 0x4800},
      {KEY_DOWN, 0x5000},
      {KEY_LEFT, 0x4B00},
      {KEY_RIGHT, 0x4D00},
      {KEY_PPAGE, 0x4900},
      {KEY_NPAGE, 0x5100},
      {KEY_HOME, 0x4700},
      {KEY_END, 0x4F00},
      {KEY_IC, 0x5200},
      {KEY_DC, 0x5300},
      {KEY_F(1), 0x3B00},
      {kCtrlEnd, 0x7500},
      {KEY_ENTER, 13},
      {'\n', 13},
      {'\r', 13},
      {KEY_BACKSPACE, 8},
      {127, 8},
      {8, 8},
      {27, 27},
      {2, 2},
      {3, 3},
      {' ', 32},
      {'a', 'a'},
      {0xE9, 0xE9},
      {KEY_F(2), 0xFF00},
      {KEY_SLEFT, 0xFF00},
      {KEY_B2, 0xFF00},
      {KEY_MOUSE, {}},
      {KEY_RESIZE, {}},
      {ERR, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosKeyOfCurses(c.code, kCtrlEnd), c.want) << "curses code " << c.code;
  }
  // Without a Ctrl-End of its own the code is just another unknown key.
  EXPECT_EQ(BiosKeyOfCurses(kCtrlEnd, 0), std::optional<uint16_t>{0xFF00});
}

// ---------------------------------------------------------------------------------------
// The real terminal.

using Clock = std::chrono::steady_clock;

std::string RunCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One cell of a captured pane: its text and the SGR state it was written in.
struct ShownCell {
  std::string text;     // one UTF-8 character, or an alternate-set letter
  int foreground = -1;  // -1 default; 0-15 (90-97 read as 8-15); 256-colour numbers as such
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool lineSet = false;  // drawn in the terminal's line-drawing character set
};

// Reads `tmux capture-pane -p -e` output: SGR sequences change the state, SO and SI
// switch the line-drawing set, every other character is one cell.
std::vector<std::vector<ShownCell>> ParseCapture(const std::string& capture) {
  std::vector<std::vector<ShownCell>> rows(1);
  ShownCell state;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x0E || c == 0x0F) {
      state.lineSet = c == 0x0E;
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> numbers;
      std::stringstream parameters(capture.substr(i + 2, end - i - 2));
      std::string number;
      while (std::getline(parameters, number, ';')) {
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
      }
      if (numbers.empty()) numbers.push_back(0);
      for (size_t k = 0; k < numbers.size(); ++k) {
        int n = numbers[k];
        if (n == 0) {
          state.foreground = state.background = -1;
          state.bold = state.reverse = false;
        } else if (n == 1) {
          state.bold = true;
        } else if (n == 22) {
          state.bold = false;
        } else if (n == 7) {
          state.reverse = true;
        } else if (n == 27) {
          state.reverse = false;
        } else if (n >= 30 && n <= 37) {
          state.foreground = n - 30;
        } else if (n == 39) {
          state.foreground = -1;
        } else if (n >= 40 && n <= 47) {
          state.background = n - 40;
        } else if (n == 49) {
          state.background = -1;
        } else if (n >= 90 && n <= 97) {
          state.foreground = n - 90 + 8;
        } else if (n >= 100 && n <= 107) {
          state.background = n - 100 + 8;
        } else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
          (n == 38 ? state.foreground : state.background) = numbers[k + 2];
          k += 2;
        }
      }
      i = end + 1;
    } else {
      size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      ShownCell cell = state;
      cell.text = capture.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// A private tmux server with one 80 x 25 pane that records `stty -a`, runs the probe
// with the given TERM and locale, records `stty -a` again and then stays open.
class ProbeTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/quillet-screen-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    static int serial = 0;
    server_ = "quillet-probe-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  }

  void TearDown() override {
    if (server_.empty()) return;
    // The server leaves its socket behind when it is killed.
    std::string socket = Display("#{socket_path}");
    Tmux("kill-server");
    if (socket.find(server_) != std::string::npos) unlink(socket.c_str());
    RunCommand("rm -rf '" + dir_ + "'");
  }

  std::string Tmux(const std::string& arguments) {
    return RunCommand("env -u TMUX tmux -L " + server_ + " " + arguments + " 2>/dev/null");
  }

  // Starts the pane and waits until the probe has drawn its screen.
  void Start(const std::string& term, const std::string& locale) {
    std::ofstream script(dir_ + "/run.sh");
    script << "stty -a > " << dir_ << "/before\n"
           << "env TERM=" << term << " LANG=" << locale << " LC_ALL=" << locale << " "
           << QUILLET_SCREEN_PROBE << " " << dir_ << "/probe 2> " << dir_ << "/probe.err\n"
           << "echo $? > " << dir_ << "/status\n"
           << "stty -a > " << dir_ << "/after\n"
           << "exec sleep 60\n";
    script.close();
    Tmux("-f /dev/null new-session -d -x 80 -y 25 'sh " + dir_ + "/run.sh'");
    ASSERT_TRUE(WaitFor([&] { return Tmux("capture-pane -p").find("READY") != std::string::npos; },
                        std::chrono::seconds(5)))
        << "the probe did not draw its screen; its errors: " << ReadFile(dir_ + "/probe.err")
        << "\npane:\n"
        << Tmux("capture-pane -p");
  }

  std::string Display(const std::string& format) {
    std::string value = Tmux("display -p '" + format + "'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  std::vector<std::vector<ShownCell>> Capture() { return ParseCapture(Tmux("capture-pane -p -e")); }

  // Waits for the shell after the probe to have recorded the terminal's modes.
  void WaitForProbeEnd() {
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir_ + "/after").find("echo") != std::string::npos; },
                        std::chrono::seconds(5)))
        << "the probe did not end; pane:\n"
        << Tmux("capture-pane -p");
  }

  // The terminal as the shell had it before the probe.
  void ExpectTerminalGivenBack() {
    std::string before = ReadFile(dir_ + "/before");
    std::string after = ReadFile(dir_ + "/after");
    EXPECT_EQ(after, before) << "terminal modes differ after the probe";
    EXPECT_NE(after.find(" icanon"), std::string::npos) << after;
    EXPECT_NE(after.find(" echo "), std::string::npos) << after;
    EXPECT_EQ(Display("#{alternate_on}"), "0");
    EXPECT_EQ(Display("#{cursor_flag}"), "1");
    EXPECT_EQ(Display("#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}"), "000");
  }

  std::vector<std::string> InputLines(const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(dir_ + "/probe.input"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // Keys, a UTF-8 letter and mouse reports typed into the pane; the probe writes what it
  // read after giving the terminal back.
  void TypeAndQuit() {
    Tmux("send-keys Up F1 Enter Escape C-b C-End BSpace End NPage DC a F5");
    Tmux("send-keys -H c3 a9");  // "é" in UTF-8
    // "€", which code page 437 lacks (dropped), and "░" (B0h), three bytes each.
    Tmux("send-keys -H e2 82 ac e2 96 91");
    // Mouse reports (ESC [ M, then 32 + button, 32 + column, 32 + row): left press on
    // row 3 column 5, a move with it held to column 8, release, right press on row 6
    // column 8.
    Tmux("send-keys -H 1b 5b 4d 20 25 23 1b 5b 4d 40 28 23 1b 5b 4d 23 28 23 1b 5b 4d 22 28 26");
    Tmux("send-keys q");
  }

  void ExpectTypedInput() {
    std::vector<std::string> want = {"key 4800", "key 3B00", "key 000D", "key 001B", "key 0002",
                                     "key 7500", "key 0008", "key 4F00", "key 5100", "key 5300",
                                     "key 0061", "key FF00", "key 0082", "key 00B0"};
    EXPECT_EQ(InputLines("key "), want);
    EXPECT_EQ(InputLines("left "), std::vector<std::string>{"left 1 3 5"});
    EXPECT_EQ(InputLines("right "), std::vector<std::string>{"right 1 6 8"});
  }

  std::string dir_;
  std::string server_;
};

TEST_F(ProbeTerminal, SixteenColoursUnicodeKeysAndTheWayBack) {
  Start("tmux-256color", "C.UTF-8");
  auto rows = Capture();
  ASSERT_GE(rows.size(), 25u);

  // Row 1: C4 CD B3 BA DA BF C0 D9 C9 BB C8 BC C5 CE C3 B4 C2 C1 CC B9 CB CA.
  const char32_t lines[] = {U'─', U'═', U'│', U'║', U'┌', U'┐', U'└', U'┘', U'╔', U'╗', U'╚',
                            U'╝', U'┼', U'╬', U'├', U'┤', U'┬', U'┴', U'╠', U'╣', U'╦', U'╩'};
  ASSERT_GE(rows[0].size(), std::size(lines));
  for (size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(rows[0][i].text, Utf8(lines[i])) << "row 1 column " << i + 1;
  }
  // Row 2: the arrows up, down, right, left, the block, é and ß.
  const char32_t marks[] = {U'↑', U'↓', U'→', U'←', U'█', U'é', U'ß'};
  ASSERT_GE(rows[1].size(), std::size(marks));
  for (size_t i = 0; i < std::size(marks); ++i) {
    EXPECT_EQ(rows[1][i].text, Utf8(marks[i])) << "row 2 column " << i + 1;
  }
  // Rows 3 and 4: PC colour c at column c + 1, as foreground on black and as background
  // under white (bright white is ANSI 15).
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  ASSERT_GE(rows[2].size(), 16u);
  ASSERT_GE(rows[3].size(), 16u);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(rows[2][c].text, std::string(1, static_cast<char>('A' + c)));
    EXPECT_EQ(rows[2][c].foreground, ansi[c]) << "foreground PC colour " << c;
    EXPECT_EQ(rows[2][c].background, 0) << "foreground PC colour " << c;
    EXPECT_FALSE(rows[2][c].bold) << "foreground PC colour " << c;
    EXPECT_EQ(rows[3][c].background, ansi[c]) << "background PC colour " << c;
    EXPECT_EQ(rows[3][c].foreground, 15) << "background PC colour " << c;
  }
  // Row 25: READY in black on light grey from column 71, Z in the last cell.
  ASSERT_EQ(rows[24].size(), 80u);
  EXPECT_EQ(rows[24][70].text, "R");
  EXPECT_EQ(rows[24][70].foreground, 0);
  EXPECT_EQ(rows[24][70].background, 7);
  EXPECT_EQ(rows[24][79].text, "Z");

  EXPECT_EQ(Display("#{alternate_on}"), "1");
  EXPECT_EQ(Display("#{cursor_x},#{cursor_y} #{cursor_flag}"), "19,9 1");
  EXPECT_EQ(Display("#{mouse_button_flag}"), "1");

  TypeAndQuit();
  WaitForProbeEnd();
  EXPECT_EQ(ReadFile(dir_ + "/status"), "0\n");
  ExpectTypedInput();
  ExpectTerminalGivenBack();
}

TEST_F(ProbeTerminal, EightColoursShowBrightForegroundsBold) {
  Start("screen", "C.UTF-8");
  auto rows = Capture();
  ASSERT_GE(rows.size(), 4u);
  ASSERT_GE(rows[2].size(), 16u);
  ASSERT_GE(rows[3].size(), 16u);
  const int dark[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(rows[2][c].foreground, dark[c & 7]) << "foreground PC colour " << c;
    EXPECT_EQ(rows[2][c].bold, c >= 8) << "foreground PC colour " << c;
    EXPECT_EQ(rows[3][c].background, dark[c & 7]) << "background PC colour " << c;
    EXPECT_EQ(rows[3][c].foreground, 7) << "background PC colour " << c;
    EXPECT_TRUE(rows[3][c].bold) << "background PC colour " << c;
  }
  EXPECT_EQ(rows[0][1].text, Utf8(U'═'));

  // Ctrl-End is not in this terminal's description; the screen binds it itself.
  TypeAndQuit();
  WaitForProbeEnd();
  ExpectTypedInput();
  ExpectTerminalGivenBack();
}

TEST_F(ProbeTerminal, WithoutUnicodeLinesComeFromTheTerminalsLineSet) {
  Start("screen", "C");
  auto rows = Capture();
  ASSERT_GE(rows.size(), 2u);
  // Row 1 in line-set letters: doubles drawn as singles.
  const std::string lineLetters = "qqxxlkmjlkmjnntuwvtuwv";
  ASSERT_GE(rows[0].size(), lineLetters.size());
  for (size_t i = 0; i < lineLetters.size(); ++i) {
    EXPECT_EQ(rows[0][i].text, std::string(1, lineLetters[i])) << "row 1 column " << i + 1;
    EXPECT_TRUE(rows[0][i].lineSet) << "row 1 column " << i + 1;
  }
  // Row 2: arrows and block from the line set, then é and ß as ASCII.
  const std::string second = "-.+,0e?";
  ASSERT_GE(rows[1].size(), second.size());
  for (size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(rows[1][i].text, std::string(1, second[i])) << "row 2 column " << i + 1;
    EXPECT_EQ(rows[1][i].lineSet, i < 5) << "row 2 column " << i + 1;
  }
  // Bytes above 7Fh are keys of their own, as the terminal sent them.
  Tmux("send-keys -H 82 e9");
  Tmux("send-keys q");
  WaitForProbeEnd();
  ExpectTerminalGivenBack();
  EXPECT_EQ(InputLines("key "), (std::vector<std::string>{"key 0082", "key 00E9"}));
}

TEST_F(ProbeTerminal, PictureTakesTheTerminalAndGivesItBack) {
  Start("tmux-256color", "C.UTF-8");
  Tmux("send-keys h");
  ASSERT_TRUE(WaitFor([&] { return Tmux("capture-pane -p").find("PICTURE") != std::string::npos; },
                      std::chrono::seconds(5)));
  // The picture has the plain screen, without mouse reports; keys still reach the screen.
  EXPECT_EQ(Display("#{alternate_on}"), "0");
  EXPECT_EQ(Display("#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}"), "000");
  Tmux("send-keys Up");
  ASSERT_TRUE(WaitFor([&] { return Tmux("capture-pane -p").find("READY") != std::string::npos; },
                      std::chrono::seconds(5)));
  EXPECT_EQ(Display("#{alternate_on}"), "1");
  EXPECT_EQ(Display("#{mouse_button_flag}"), "1");

  // A smaller terminal, then the full size again: every cell is drawn anew.
  Tmux("resize-window -x 40 -y 10");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(WaitFor(
      [&] {
        auto rows = Capture();
        return rows.size() >= 25 && rows[24].size() == 80 && rows[24][70].text == "R";
      },
      std::chrono::seconds(5)))
      << Tmux("capture-pane -p");
  auto rows = Capture();
  ASSERT_GE(rows[3].size(), 16u);
  EXPECT_EQ(rows[0][0].text, Utf8(U'─'));
  EXPECT_EQ(rows[3][15].text, "p");
  EXPECT_EQ(rows[3][15].background, 15);
  EXPECT_EQ(rows[24][79].text, "Z");

  Tmux("send-keys q");
  WaitForProbeEnd();
  EXPECT_EQ(InputLines("picture "), std::vector<std::string>{"picture key 4800"});
  ExpectTerminalGivenBack();
}

TEST_F(ProbeTerminal, TerminationSignalGivesTheTerminalBack) {
  Start("tmux-256color", "C.UTF-8");
  int pid = std::atoi(ReadFile(dir_ + "/probe.pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  WaitForProbeEnd();
  // Ended by the signal itself (the shell's 128 + 15), after the terminal was restored.
  EXPECT_EQ(ReadFile(dir_ + "/status"), "143\n");
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace quillet::platform
