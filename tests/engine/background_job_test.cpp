// The built program as a job of an interactive shell in a pseudo-terminal: started with "&"
// it runs to its end while the shell waits at its prompt, leaving the terminal's modes
// alone; brought to the foreground with "fg" it takes the terminal again and stops on Esc.
// Under "nohup" a hangup does not stop it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/terminal/tmux_pane.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kProgram = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
const std::string kPicture = std::string(QUILLET_FIXTURES) + "/gif/hat.gif";

// An interactive bash with job control on the slave side of a pseudo-terminal; everything
// it writes is collected, so neither side ever waits on the other.
class InteractiveShell {
 public:
  explicit InteractiveShell(const std::string& dir) {
    winsize size{25, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("PS1", "prompt$ ", 1);
      setenv("TERM", "dumb", 1);
      // Without line editing the shell leaves the terminal in line mode at its prompt, so
      // raw input can only be the job's.
      execl("/bin/bash", "bash", "--norc", "--noprofile", "--noediting", "-i",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~InteractiveShell() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool Started() const { return pid_ > 0; }

  void Type(const std::string& text) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << "could not type " << text;
    }
  }
  // Collects output until `text` has appeared after the first `from` bytes, or the time is
  // up; true when it appeared.
  bool WaitFor(const std::string& text, size_t from = 0, std::chrono::seconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (seen_.find(text, from) != std::string::npos) return true;
      Collect(20);
    }
    return seen_.find(text, from) != std::string::npos;
  }
  void Collect(int timeoutMs) {
    pollfd output{master_, POLLIN, 0};
    if (poll(&output, 1, timeoutMs) > 0) {
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got > 0) seen_.append(bytes, static_cast<size_t>(got));
    }
  }
  bool Raw() const {
    termios now{};
    return tcgetattr(master_, &now) == 0 && (now.c_lflag & ICANON) == 0;
  }
  const std::string& Seen() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

class BackgroundJob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPicture)) GTEST_SKIP() << "no fixtures";
    if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no bash";
    dir_ = testing_support::MakeTempDir("background");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::copy_file(kPicture, dir_ + "/photo.gif");
  }
  void TearDown() override { testing_support::RemoveTempDir(dir_); }
  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir_ + "/" + name);
  }
  std::string Run(const std::string& command) {
    return testing_support::RunCommand("cd '" + dir_ + "' && " + command);
  }

  std::string dir_;
};

TEST_F(BackgroundJob, RunsToItsEndWhileTheShellWaitsAtItsPrompt) {
  // The same job without any terminal, for the bytes it must write.
  ASSERT_EQ(Run("'" + kProgram + "' photo.gif /FL /Dalone.prn </dev/null >alone.log 2>&1; echo $?"),
            "0\n");
  const std::string expected = Read("alone.prn");
  ASSERT_GT(expected.size(), 1000u);

  InteractiveShell shell(dir_);
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitFor("prompt$ ")) << shell.Seen();
  // Job notices come as soon as a job ends, not only at the next prompt.
  shell.Type("set -b\n");
  shell.Type("'" + kProgram + "' photo.gif /FL /Dbg.prn > bg.log 2>&1 &\n");
  ASSERT_TRUE(shell.WaitFor("Done")) << "the job did not end on its own:\n" << shell.Seen();
  EXPECT_EQ(shell.Seen().find("Stopped"), std::string::npos) << shell.Seen();
  EXPECT_FALSE(shell.Raw()) << "the shell's terminal modes were changed";
  const size_t mark = shell.Seen().size();
  shell.Type("wait $!; echo \"code=$?\"\n");
  EXPECT_TRUE(shell.WaitFor("code=0", mark)) << shell.Seen() << Read("bg.log");
  EXPECT_TRUE(Read("bg.prn") == expected) << "the background job wrote other bytes";
}

TEST_F(BackgroundJob, BroughtToTheForegroundItTakesEsc) {
  // A FIFO that nobody reads holds the job at its destination, polling the keys, for as
  // long as the test needs.
  ASSERT_EQ(Run("mkfifo queue && echo made"), "made\n");
  InteractiveShell shell(dir_);
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitFor("prompt$ ")) << shell.Seen();
  shell.Type("'" + kProgram + "' photo.gif /FL /Dqueue > fg.log 2>&1 &\n");
  // Waiting in the background, the job leaves the terminal as the shell has it.
  for (int i = 0; i < 50; ++i) shell.Collect(20);
  EXPECT_FALSE(shell.Raw()) << "a background job changed the terminal's modes";
  EXPECT_EQ(shell.Seen().find("Stopped"), std::string::npos) << shell.Seen();

  shell.Type("fg\n");
  const auto deadline = Clock::now() + 30s;
  while (!shell.Raw() && Clock::now() < deadline) shell.Collect(20);
  ASSERT_TRUE(shell.Raw()) << "in the foreground the job did not take the keys:\n" << shell.Seen();
  shell.Type("\x1b");
  // Esc marks the job stopped; it ends at its next check once the FIFO has a reader. The
  // reader comes a second later, so that a busy machine has read the key before the job can
  // write (a lone Esc is told from the start of a key's sequence by a short wait).
  for (int i = 0; i < 50; ++i) shell.Collect(20);
  const int reader = open((dir_ + "/queue").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  while (shell.Raw() && Clock::now() < deadline) {
    shell.Collect(20);
    char drain[4096];
    while (read(reader, drain, sizeof drain) > 0) {
    }
  }
  close(reader);
  const size_t mark = shell.Seen().size();
  shell.Type("echo \"code=$?\"\n");
  EXPECT_TRUE(shell.WaitFor("code=2", mark)) << shell.Seen() << Read("fg.log");
}

TEST_F(BackgroundJob, NohupKeepsAHangupFromStoppingIt) {
  if (!std::filesystem::exists("/usr/bin/nohup")) GTEST_SKIP() << "no nohup";
  // A FIFO holds the job at its destination until the hangup has come; then a reader
  // lets it finish.
  ASSERT_EQ(Run("mkfifo queue && echo made"), "made\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int log = open((dir_ + "/nohup.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0 || setsid() < 0 || chdir(dir_.c_str()) != 0) _exit(126);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execl("/usr/bin/nohup", "nohup", kProgram.c_str(), "photo.gif", "/FL", "/Dqueue",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The job has read the picture and waits for the FIFO's reader.
  const auto deadline = Clock::now() + 30s;
  while (Read("nohup.log").find("Input size") == std::string::npos && Clock::now() < deadline) {
    usleep(20000);
  }
  usleep(200000);
  kill(child, SIGHUP);
  usleep(200000);
  const int reader = open((dir_ + "/queue").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string got;
  int status = 0;
  pid_t ended = 0;
  while (ended == 0 && Clock::now() < deadline) {
    char bytes[4096];
    const ssize_t count = read(reader, bytes, sizeof bytes);
    if (count > 0) got.append(bytes, static_cast<size_t>(count));
    if (count <= 0) usleep(5000);
    ended = waitpid(child, &status, WNOHANG);
  }
  close(reader);
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << Read("nohup.log");
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read("nohup.log");
  EXPECT_GT(got.size(), 1000u);
}

}  // namespace
}  // namespace quillet
