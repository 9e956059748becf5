// The menu's screen in a real terminal: a private tmux server runs the menu demo program
// (beside quillet and its manual); the test types into the pane, reads it back with
// tmux's capture, and checks that the terminal is as it was after the program ends,
// normally or by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/terminal/tmux_pane.h"

namespace quillet::testing_support {
namespace {

class MenuTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/quillet-menu-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    pane_ = std::make_unique<TmuxPane>(dir_, "quillet-menu");
  }
  void TearDown() override {
    pane_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void ExpectPane(const std::string& text, const char* step) {
    EXPECT_TRUE(pane_->Shows(text, std::chrono::seconds(5)))
        << step << ": \"" << text << "\" not shown; pane:\n"
        << pane_->Pane() << "\nprogram errors: " << pane_->Errors();
  }

  void Start() {
    pane_->Start(std::string(QUILLET_MENU_DEMO) + " " + dir_, dir_);
    ExpectPane("Quillet/D 1.12", "start");
  }

  void ExpectTerminalGivenBack() {
    ASSERT_TRUE(pane_->Ended()) << "the program did not end; pane:\n" << pane_->Pane();
    EXPECT_TRUE(pane_->GivenBack());
  }

  std::string dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(MenuTerminal, ListFieldAndManualThenTheTerminalAsItWas) {
  Start();
  TmuxPane& pane = *pane_;
  // The main menu: the grid, help line 0 and the file list below it.
  EXPECT_NE(pane.Row(3).find("Run Quillet"), std::string::npos) << pane.Pane();
  EXPECT_NE(pane.Row(3).find("window/margins"), std::string::npos) << pane.Pane();
  EXPECT_NE(pane.Row(9).find(" F1 "), std::string::npos) << pane.Pane();
  EXPECT_NE(pane.Row(10).find("clear file list"), std::string::npos) << pane.Pane();
  EXPECT_NE(pane.Row(11).find(" 1:  *.gif"), std::string::npos) << pane.Pane();

  // The print quality list opens with its help line; the brightness field is edited.
  pane.Send("a");
  ExpectPane("brightness:", "print quality list");
  ExpectPane("all options count", "help line of the list");
  pane.Send("Down Down Down");
  pane.Send("DC DC 7 5 Enter");
  ExpectPane("brightness:  75", "brightness edited");
  EXPECT_NE(pane.Row(9).find("Enter"), std::string::npos) << pane.Pane();

  // F1: the manual in its frame; Esc brings the menu back as it was.
  pane.Send("F1");
  ExpectPane("QUILLET.DOC", "the manual");
  ExpectPane("PgUp PgDn Home Enter Esc", "the viewer's help line");
  pane.Send("Escape");
  ExpectPane("brightness:  75", "back from the manual");
  EXPECT_EQ(pane.Pane().find("QUILLET.DOC"), std::string::npos) << pane.Pane();

  pane.Send("x");
  ExpectTerminalGivenBack();
  const std::string results = ReadWholeFile(dir_ + "/results");
  EXPECT_NE(results.find("brightness 75"), std::string::npos) << results;
  EXPECT_NE(results.find("file 1 *.gif"), std::string::npos) << results;
}

TEST_F(MenuTerminal, ATerminalTheMenuCannotUseIsNamedAndEndsWithOne) {
  const struct {
    const char* what;
    std::string command;
    std::string term;
    std::string message;
  } cases[] = {
      {"too narrow",
       "sh -c 'stty cols 70 rows 25; exec " + std::string(QUILLET_PROGRAM_DIR "/quillet") + "'",
       "tmux-256color", "needs a terminal of at least 80 x 25; this one is 70 x 25"},
      {"too low",
       "sh -c 'stty cols 80 rows 20; exec " + std::string(QUILLET_PROGRAM_DIR "/quillet") + "'",
       "tmux-256color", "needs a terminal of at least 80 x 25; this one is 80 x 20"},
      {"no cursor addressing", QUILLET_PROGRAM_DIR "/quillet", "dumb",
       "needs a terminal that can move its cursor; TERM=dumb cannot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pane_->Start(c.command, dir_, c.term);
    ExpectPane(c.message, c.what);
    ExpectPane("exit code 1", c.what);
    ASSERT_TRUE(pane_->Ended());
    // stty itself changed the size the modes record; otherwise nothing was touched.
    if (c.command.find("stty") == std::string::npos) {
      EXPECT_TRUE(pane_->GivenBack());
    }
  }
}

TEST_F(MenuTerminal, DelaysOfTheTerminalDescriptionAreNotShown) {
  // vt100's descriptions carry delays such as "$<2>": they go through the terminal
  // library, never onto the screen.
  pane_->Start(std::string(QUILLET_MENU_DEMO) + " " + dir_, dir_, "vt100");
  ExpectPane("Quillet/D 1.12", "start");
  pane_->Send("x");
  ExpectTerminalGivenBack();
  ExpectPane("exit code 0", "the end");
  EXPECT_EQ(pane_->Pane().find("$<"), std::string::npos) << pane_->Pane();
}

TEST_F(MenuTerminal, TerminatedProgramGivesTheTerminalBack) {
  Start();
  pane_->Send("a");
  ExpectPane("brightness:", "print quality list");
  const int pid = std::atoi(ReadWholeFile(dir_ + "/pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectTerminalGivenBack();
}

// The mouse wheel in an open list of the program's menu: each notch moves a line, and
// the view follows the current line over the list's whole length; in both of the mouse
// protocols terminals speak.
TEST_F(MenuTerminal, TheWheelScrollsAnOpenList) {
  const struct {
    const char* term;
    // A notch down and a notch up over row 15, column 20, as tmux would send them: the
    // old protocol (ESC [ M, then 32 + button, 32 + column, 32 + row; buttons 65 and 64)
    // or SGR's (ESC [ < button ; column ; row M).
    const char* down;
    const char* up;
  } cases[] = {
      {"tmux-256color", "1b 5b 4d 61 34 2f", "1b 5b 4d 60 34 2f"},
      {"xterm-256color", "1b 5b 3c 36 35 3b 32 30 3b 31 35 4d",
       "1b 5b 3c 36 34 3b 32 30 3b 31 35 4d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    pane_->Start(QUILLET_PROGRAM_DIR "/quillet", dir_, c.term);
    ExpectPane("Quillet/D 1.12", "start");
    TmuxPane& pane = *pane_;
    // "output format" (Right of "gif file"), opened: its first line is CGA's.
    pane.Send("Right Enter");
    ExpectPane("CGA      640x200", "the output format list");
    auto notches = [&](int count, const char* bytes) {
      for (int i = 0; i < count; ++i) pane.Tmux(std::string("send-keys -H ") + bytes);
    };
    notches(40, c.down);
    EXPECT_TRUE(WaitUntil([&] { return pane.Pane().find("CGA      640x200") == std::string::npos; },
                          std::chrono::seconds(5)))
        << "the list did not scroll down; pane:\n"
        << pane.Pane();
    const std::string scrolled = pane.Pane();
    notches(60, c.up);
    ExpectPane("CGA      640x200", "scrolled back up");
    EXPECT_NE(pane.Pane(), scrolled);
    // The list is still open and takes keys: Esc leaves it, "x" the program.
    pane.Send("Escape");
    pane.Send("x");
    ExpectTerminalGivenBack();
  }
}

}  // namespace
}  // namespace quillet::testing_support
