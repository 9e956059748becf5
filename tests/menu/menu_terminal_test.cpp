// The menu's screen in a real terminal: a private tmux server runs the menu demo program
// (beside quillet and its manual); the test types into the pane, reads it back with
// tmux's capture, and checks that the terminal is as it was after the program ends,
// normally or by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class MenuTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/quillet-menu-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    server_ = "quillet-menu-" + std::to_string(getpid());
  }
  void TearDown() override {
    if (server_.empty()) return;
    Tmux("kill-server");
    std::filesystem::remove_all(dir_);
  }

  std::string Tmux(const std::string& arguments) {
    return RunCommand("env -u TMUX tmux -L " + server_ + " " + arguments + " 2>/dev/null");
  }
  std::string Pane() { return Tmux("capture-pane -p"); }
  // Row `row` (1-based) of the pane as text.
  std::string PaneRow(int row) {
    std::istringstream lines(Pane());
    std::string line;
    for (int i = 0; i < row && std::getline(lines, line); ++i) {
    }
    return line;
  }
  void ExpectPane(const std::string& text, const char* step) {
    EXPECT_TRUE(
        WaitFor([&] { return Pane().find(text) != std::string::npos; }, std::chrono::seconds(5)))
        << step << ": \"" << text << "\" not shown; pane:\n"
        << Pane() << "\nprogram errors: " << ReadFile(dir_ + "/errors");
  }

  // The pane records the terminal's modes, runs the demo, records them again and stays.
  void Start() {
    std::ofstream script(dir_ + "/run.sh");
    script << "stty -a > " << dir_ << "/before\n"
           << "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 " << QUILLET_MENU_DEMO << " "
           << dir_ << " 2> " << dir_ << "/errors\n"
           << "stty -a > " << dir_ << "/after\n"
           << "exec sleep 60\n";
    script.close();
    Tmux("-f /dev/null new-session -d -x 80 -y 25 'sh " + dir_ + "/run.sh'");
    ExpectPane("Quillet/D 1.12", "start");
  }

  void ExpectTerminalGivenBack() {
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir_ + "/after").find("echo") != std::string::npos; },
                        std::chrono::seconds(5)))
        << "the program did not end; pane:\n"
        << Pane();
    EXPECT_EQ(ReadFile(dir_ + "/after"), ReadFile(dir_ + "/before"));
    std::string alternate = Tmux("display -p '#{alternate_on}'");
    EXPECT_EQ(alternate, "0\n");
  }

  std::string dir_;
  std::string server_;
};

TEST_F(MenuTerminal, ListFieldAndManualThenTheTerminalAsItWas) {
  Start();
  // The main menu: the grid, help line 0 and the file list below it.
  EXPECT_NE(PaneRow(3).find("Run Quillet"), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(3).find("window/margins"), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(9).find(" F1 "), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(10).find("clear file list"), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(11).find(" 1:  *.gif"), std::string::npos) << Pane();

  // The print quality list opens with its help line; the brightness field is edited.
  Tmux("send-keys a");
  ExpectPane("brightness:", "print quality list");
  ExpectPane("all options count", "help line of the list");
  Tmux("send-keys Down Down Down");
  Tmux("send-keys DC DC 7 5 Enter");
  ExpectPane("brightness:  75", "brightness edited");
  EXPECT_NE(PaneRow(9).find("Enter"), std::string::npos) << Pane();

  // F1: the manual in its frame; Esc brings the menu back as it was.
  Tmux("send-keys F1");
  ExpectPane("QUILLET.DOC", "the manual");
  ExpectPane("PgUp PgDn Home Enter Esc", "the viewer's help line");
  Tmux("send-keys Escape");
  ExpectPane("brightness:  75", "back from the manual");
  EXPECT_EQ(Pane().find("QUILLET.DOC"), std::string::npos) << Pane();

  Tmux("send-keys x");
  ExpectTerminalGivenBack();
  const std::string out = ReadFile(dir_ + "/results");
  EXPECT_NE(out.find("brightness 75"), std::string::npos) << out;
  EXPECT_NE(out.find("file 1 *.gif"), std::string::npos) << out;
}

TEST_F(MenuTerminal, TerminatedProgramGivesTheTerminalBack) {
  Start();
  Tmux("send-keys a");
  ExpectPane("brightness:", "print quality list");
  const int pid = std::atoi(ReadFile(dir_ + "/pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectTerminalGivenBack();
}

}  // namespace
