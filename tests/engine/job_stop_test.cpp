// The built program in a pseudo-terminal: Ctrl-C typed during a job, SIGINT, SIGTERM and
// SIGHUP each stop it with exit code 2 and leave the terminal's modes as they were; and
// run from a shell loop that reads names from a pipe, with no controlling terminal, it
// leaves the rest of the list to the loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kProgram = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
const std::string kPicture = std::string(QUILLET_FIXTURES) + "/gif/hat.gif";

class JobStop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPicture)) GTEST_SKIP() << "no fixtures";
    dir_ = testing_support::MakeTempDir("stop");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::copy_file(kPicture, dir_ + "/a.gif");
    std::filesystem::copy_file(kPicture, dir_ + "/b.gif");
  }
  void TearDown() override {
    if (!dir_.empty()) testing_support::RemoveTempDir(dir_);
  }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir_ + "/" + name);
  }

  std::string dir_;
};

// The modes a new pseudo-terminal starts with: line mode, echo, signals.
termios FreshModes() {
  int master = -1;
  int slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
  }
  return modes;
}

void ExpectSameModes(const termios& have, const termios& want, const std::string& when) {
  EXPECT_EQ(have.c_iflag, want.c_iflag) << when;
  EXPECT_EQ(have.c_oflag, want.c_oflag) << when;
  EXPECT_EQ(have.c_cflag, want.c_cflag) << when;
  EXPECT_EQ(have.c_lflag, want.c_lflag) << when;
  EXPECT_EQ(std::memcmp(have.c_cc, want.c_cc, sizeof have.c_cc), 0) << when << ": control chars";
}

// How the job is stopped: a byte typed on the terminal, or a signal sent to the program.
struct Stop {
  const char* name;
  int signal;  // 0: type Ctrl-C
};

TEST_F(JobStop, CtrlCAndStopSignalsEndTheScreenPreviewWithExitCodeTwo) {
  const Stop stops[] = {
      {"Ctrl-C typed", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  const termios before = FreshModes();
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  for (const Stop& stop : stops) {
    termios modes = before;
    winsize size{25, 80, 0, 0};
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &modes, &size);
    ASSERT_GE(child, 0) << strerror(errno);
    if (child == 0) {
      // The preview shows the picture and then waits for a key.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(kProgram.c_str(), "quillet", "a.gif", "/FV", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The terminal's output is read all the time, so the program never waits on it.
    bool sent = false;
    int status = 0;
    pid_t ended = 0;
    const auto deadline = Clock::now() + 30s;
    while (ended == 0 && Clock::now() < deadline) {
      pollfd output{master, POLLIN, 0};
      if (poll(&output, 1, 20) > 0) {
        char bytes[4096];
        if (read(master, bytes, sizeof bytes) < 0) {
          // The program closed the terminal; its end is looked for below.
        }
      }
      termios now{};
      // The job has begun once the terminal is raw; a stop before that would meet the
      // terminal's own Ctrl-C handling.
      if (!sent && tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) == 0) {
        if (stop.signal == 0) {
          ASSERT_EQ(write(master, "\x03", 1), 1);
        } else {
          kill(child, stop.signal);
        }
        sent = true;
      }
      ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(sent) << stop.name << ": the job never made the terminal raw";
    EXPECT_NE(ended, 0) << stop.name << ": the job did not stop";
    ASSERT_TRUE(WIFEXITED(status)) << stop.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << stop.name;
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0) << strerror(errno);
    ExpectSameModes(after, before, std::string(stop.name) + ": the terminal afterwards");
    close(master);
  }
}

TEST_F(JobStop, PipedNamesAreLeftToTheLoopWithoutATerminal) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of its own: no controlling terminal, as under a scheduler or a service.
    if (setsid() < 0 || chdir(dir_.c_str()) != 0) _exit(126);
    const std::string loop = "printf 'a.gif\\nb.gif\\n' | while read f; do '" + kProgram +
                             "' \"$f\" /FL \"/D$f.prn\" >/dev/null; done";
    execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string first = Read("a.gif.prn");
  EXPECT_GT(first.size(), 1000u) << "the first picture was not printed";
  EXPECT_EQ(Read("b.gif.prn"), first) << "the second name in the pipe was not printed";
}

}  // namespace
}  // namespace quillet
