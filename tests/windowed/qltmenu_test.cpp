// The windowed program as a user starts it: its title, a refused option, a job printed from
// its command line, and its menu running in the console window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../support/temp_dir.h"
#include "menu/command_line.h"
#include "menu/item_table.h"
#include "menu/menu_loop.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"
#include "qt_test_application.h"
#include "windowed/console_window.h"
#include "windowed_machine.h"

namespace quillet::windowed {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

// Runs a program of the build in `directory` on the toolkit's offscreen platform, or with no
// display at all.
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& directory, bool display = true) {
  const std::string platform = display ? "QT_QPA_PLATFORM=offscreen"
                                       : "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
  const std::string command = "cd '" + directory + "' && " + platform + " XDG_RUNTIME_DIR='" +
                              directory + "' timeout 60 '" + std::string(QUILLET_PROGRAM_DIR) +
                              "/" + program + "' " + arguments + " 2>/dev/null";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class QltmenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempDir("qltmenu");
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    // A grey ramp made by GraphicsMagick.
    const std::string make = "gm convert -size 32x24 gradient:black-white '" + dir_ + "/c.gif'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  void TearDown() override { testing_support::RemoveTempDir(dir_); }
  std::string dir_;
};

TEST_F(QltmenuProgram, TitleAndRefusedMemoryOption) {
  const ProgramRun version = RunProgram("qltmenu", "--version", dir_);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "Quillet/W 1.12\n");

  const ProgramRun refused = RunProgram("qltmenu", "c.gif /@D", dir_);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("Incorrect option: /@D"), std::string::npos) << refused.output;
  // The console program takes the same option.
  const ProgramRun console = RunProgram("quillet", "c.gif /@D /FI /Dplain.prn", dir_);
  EXPECT_EQ(console.exitCode, 0) << console.output;
}

TEST_F(QltmenuProgram, HelpAndVersionAreThisEditionsAndNeedNoDisplay) {
  for (bool display : {true, false}) {
    SCOPED_TRACE(display ? "offscreen" : "no display");
    const ProgramRun help = RunProgram("qltmenu", "--help", dir_, display);
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_EQ(help.output.rfind("Usage: qltmenu PICTURE", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("/DW"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("/FV%"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("quillet PICTURE"), std::string::npos) << help.output;
    const ProgramRun version = RunProgram("qltmenu", "--version", dir_, display);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "Quillet/W 1.12\n");
  }
}

TEST_F(QltmenuProgram, CommandLineJobPrintsLikeTheConsoleProgram) {
  const ProgramRun windowed = RunProgram("qltmenu", "c.gif /FI /L1,1 /Dwin.prn", dir_);
  ASSERT_EQ(windowed.exitCode, 0) << windowed.output;
  EXPECT_NE(windowed.output.find("Quillet/W 1.12"), std::string::npos) << windowed.output;
  const ProgramRun console = RunProgram("quillet", "c.gif /FI /L1,1 /Dplain.prn", dir_);
  ASSERT_EQ(console.exitCode, 0) << console.output;
  const std::string printed = testing_support::ReadWholeFile(dir_ + "/win.prn");
  EXPECT_GT(printed.size(), 1000u);
  EXPECT_EQ(printed, testing_support::ReadWholeFile(dir_ + "/plain.prn"));
}

TEST_F(QltmenuProgram, APrintQueueFailureSaysWhatFailed) {
  // No print server where the user's set-up points: the job fails and says why, on
  // standard output as well.
  const char* before = getenv("CUPS_SERVER");
  const std::optional<std::string> saved =
      before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  setenv("CUPS_SERVER", (dir_ + "/no-server.sock").c_str(), 1);
  const ProgramRun run = RunProgram("qltmenu", "c.gif /FI /L1,1 /DW", dir_);
  if (saved) {
    setenv("CUPS_SERVER", saved->c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Print manager: no print server to be reached"), std::string::npos)
      << run.output;
}

TEST(QltmenuMenu, RunsInTheConsoleWindowUntilExit) {
  testing::WindowedMenuMachine windowed;
  ConsoleWindow& window = windowed.window;
  const platform::Platform& services = windowed.services;
  menu::ConfigurationBlock& block = windowed.block;

  // Once the menu waits for keys: what the window shows, then eXit.
  bool visible = false;
  std::string grid;  // rows 2 to 9, the menu's grid
  QTimer::singleShot(0, [&] {
    visible = window.Widget() != nullptr && window.Widget()->isVisible();
    for (int row = 2; row <= 9; ++row) {
      for (int column = 1; column <= 80; ++column)
        grid += char(window.CellAt(row, column).character);
      grid += '\n';
    }
    window.QueueKey('x');
  });
  const menu::JobRunner noJob = [](const platform::Platform&, std::string_view, uint16_t& r) {
    return r = 0;
  };
  EXPECT_EQ(menu::RunMenu(services, window, block, noJob), 0);
  EXPECT_TRUE(visible);
  EXPECT_NE(grid.find("Run Quillet"), std::string::npos) << grid;
  EXPECT_EQ(window.Widget(), nullptr);  // the window is gone with the menu
}

TEST(QltmenuMenu, ClosingTheWindowDuringARunWaitsForItsJobs) {
  testing::WindowedMenuMachine windowed;
  ConsoleWindow& window = windowed.window;
  // Two pictures in the file list, from the first two file masks.
  menu::SetOptionText(windowed.block, menu::kFirstFileMaskItem, " y  a.gif");
  menu::SetOptionText(windowed.block, menu::kFirstFileMaskItem + 1, " y  b.gif");
  QTimer::singleShot(0, [&] { window.QueueKey('r'); });
  int jobs = 0;
  int keysQueuedByTheClose = -1;
  const menu::JobRunner engine = [&](const platform::Platform&, std::string_view, uint16_t& r) {
    if (++jobs == 1) {
      // The close button while the first picture prints: no key for the job to read.
      EXPECT_FALSE(window.Widget()->close());
      keysQueuedByTheClose = window.QueuedKeys();
    }
    return r = 0;
  };
  // The menu ends by itself once the run is over.
  EXPECT_EQ(menu::RunMenu(windowed.services, window, windowed.block, engine), 0);
  EXPECT_EQ(jobs, 2);
  EXPECT_EQ(keysQueuedByTheClose, 0);
  EXPECT_EQ(window.Widget(), nullptr);
}

}  // namespace
}  // namespace quillet::windowed
