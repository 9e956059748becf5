// Child programs: the argument vector as the child sees it, the channel at descriptor 3 in
// both directions, time limits, exit codes (signals included), no zombie and no running
// child left behind, no SIGPIPE; run-time libraries; and the scripted child's own rules.
#include "platform/child_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/scripted.h"
#include "platform/shared_library.h"
#include "tests/support/temp_dir.h"

namespace quillet::platform {
namespace {

// Children of this test program that have not been reaped: none.
bool NoChildLeft() {
  // With WNOHANG, waitpid answers 0 for a child still running and its pid for a zombie; only -1
  // with ECHILD means there is neither. A zombie found here is reaped by the call, so a second
  // call could pass where the first failed.
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class ChildProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("child");
    // A fatal failure here keeps the test body from running, where an empty dir would put the
    // scripts in the root directory.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // A shell script to start as a child.
  std::string Script(const std::string& body) {
    // The counter gives each script of a test its own file: the six cases of ExitCodes use child1
    // to child6.
    const std::string path = dir + "/child" + std::to_string(++scripts);
    // The temporary stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // Everything the child sends until it closes the channel.
  std::string ReadAll(ChildPrograms& child) {
    std::string text;
    uint8_t buffer[64];
    for (;;) {
      // The limit holds for each read, not for the whole text, so a slow child that keeps sending
      // is not cut off.
      const long n = child.Read(buffer, 5000);
      if (n <= 0) {
        EXPECT_EQ(n, 0) << "the channel should close, not fail or time out";
        return text;
      }
      text.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
  }

  std::string dir;
  int scripts = 0;
};

TEST_F(ChildProgramTest, ArgumentsArriveWholeOnTheChannel) {
  LinuxChildPrograms child;
  EXPECT_EQ(child.ChannelNumber(), 3);
  // printf repeats its format for each argument, so every one ends in a bar and the empty one
  // shows as two bars in a row.
  const std::string script = Script(R"(printf '%s|' "$0" "$@" >&3)");
  ASSERT_TRUE(child.Start(script, {"a b", "", "C:\\PICS\\X.TIF", "-3", "1"}));
  EXPECT_EQ(ReadAll(child), script + "|a b||C:\\PICS\\X.TIF|-3|1|");
  EXPECT_EQ(child.Wait(ChildPrograms::kNoLimit), 0);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ChildProgramTest, AnswersReachTheChild) {
  LinuxChildPrograms child;
  // The child sends "ready" before it reads, which shows that both directions work on the one
  // descriptor.
  ASSERT_TRUE(
      child.Start(Script(R"(printf ready >&3; read -r line <&3; printf "got $line" >&3)"), {}));
  uint8_t ready[5];
  ASSERT_EQ(child.Read(ready, 5000), 5);
  // The shell's read returns at the newline; without it the child would go on waiting. The newline
  // is not part of $line.
  const std::string answer = "yes\n";
  EXPECT_EQ(child.Write({reinterpret_cast<const uint8_t*>(answer.data()), answer.size()}, 1000), 4);
  EXPECT_EQ(ReadAll(child), "got yes");
  EXPECT_EQ(child.Wait(ChildPrograms::kNoLimit), 0);
}

TEST_F(ChildProgramTest, ExitCodes) {
  struct Case {
    std::string body;
    int code;
  };
  // 300 is 12Ch, and its low byte 2Ch is 44. $$ is the script's own shell, so the signal ends the
  // very process that Wait watches.
  const Case cases[] = {
      {"exit 0", 0},        {"exit 2", 2}, {"exit 7", 7}, {"exit 300", 44},  // only the low byte
      {"kill -9 $$", 255},                                                   // ended by a signal
      {"kill -15 $$", 255},
  };
  for (const Case& c : cases) {
    LinuxChildPrograms child;
    ASSERT_TRUE(child.Start(Script(c.body), {}));
    EXPECT_EQ(child.Wait(ChildPrograms::kNoLimit), c.code) << c.body;
    EXPECT_TRUE(NoChildLeft()) << c.body;
  }
}

TEST_F(ChildProgramTest, TimeLimitsAndKill) {
  LinuxChildPrograms child;
  ASSERT_TRUE(child.Start(Script("sleep 30"), {}));
  const pid_t pid = child.Pid();
  uint8_t buffer[4];
  EXPECT_EQ(child.Read(buffer, 50), ChildPrograms::kTimedOut);
  EXPECT_EQ(child.Wait(50), ChildPrograms::kStillRunning);
  child.Kill();
  // Signal 0 only asks whether the process exists. A zombie still does, so -1 shows that Kill has
  // also reaped the child.
  EXPECT_EQ(kill(pid, 0), -1) << "the child is gone";
  EXPECT_TRUE(NoChildLeft());
  EXPECT_EQ(child.Wait(ChildPrograms::kNoLimit), 255);
  EXPECT_EQ(child.Read(buffer, 50), -1) << "no child, no channel";
}

// Whether process `pid` runs (exists and is no zombie waiting for its new parent).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The line reads like "123 (sleep) S 1": the state stands two places after the parenthesis that
  // closes the name. The search runs from the end because a name may itself contain parentheses.
  const size_t close = text.rfind(')');
  return stat && close != std::string::npos && text.substr(close + 2, 1) != "Z";
}

// True once process `pid` has stopped running, within a second.
bool Ended(pid_t pid) {
  // 200 tries of 5 ms make the second. Polling is needed because an orphaned grandchild is reaped
  // by its new parent, not by this process.
  for (int tries = 0; tries < 200 && Running(pid); ++tries) usleep(5000);
  return !Running(pid);
}

TEST_F(ChildProgramTest, KillEndsWhatTheChildStarted) {
  LinuxChildPrograms child;
  ASSERT_TRUE(child.Start(Script(R"(sleep 30 & printf "$!" >&3; wait)"), {}));
  char text[16] = {};
  // The last byte of the zeroed array is kept out of the read, so the digits stay terminated for
  // stoi.
  ASSERT_GT(child.Read({reinterpret_cast<uint8_t*>(text), sizeof text - 1}, 5000), 0);
  const pid_t grandchild = std::stoi(text);
  EXPECT_TRUE(Running(grandchild));
  child.Kill();
  EXPECT_TRUE(Ended(grandchild));
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ChildProgramTest, NothingOutlivesItsOwner) {
  pid_t first = 0;
  {
    // The inner block destroys the owner before the final check, so it is the destructor that has
    // to end the second child.
    LinuxChildPrograms child;
    ASSERT_TRUE(child.Start(Script("sleep 30"), {}));
    first = child.Pid();
    // A second start ends the first child.
    ASSERT_TRUE(child.Start(Script("sleep 30"), {}));
    EXPECT_EQ(kill(first, 0), -1);
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ChildProgramTest, WritingToAGoneChildIsAnError) {
  // The child closes its end and lingers; the write fails instead of raising SIGPIPE.
  LinuxChildPrograms child;
  ASSERT_TRUE(child.Start(Script("exec 3>&-; sleep 30"), {}));
  // Reading to the end first makes sure that the child has closed its side before the write is
  // tried.
  EXPECT_EQ(ReadAll(child), "");
  const uint8_t bytes[2] = {0, 0};
  EXPECT_EQ(child.Write(bytes, 1000), -1);
  child.Kill();
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ChildProgramTest, ChildGetsOnlyItsChannel) {
  // A descriptor without close-on-exec, well away from the channel's number.
  const int opened = open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  // F_DUPFD takes the lowest free number from 20 up and leaves close-on-exec off in the copy, so a
  // plain fork and exec would pass it on.
  const int stray = fcntl(opened, F_DUPFD, 20);
  close(opened);
  ASSERT_GE(stray, 20);
  LinuxChildPrograms child;
  ASSERT_TRUE(child.Start(Script("[ -e /proc/$$/fd/" + std::to_string(stray) +
                                 " ] && printf 'stray open ' >&3; readlink /proc/$$/fd/0 >&3"),
                          {}));
  EXPECT_EQ(ReadAll(child), "/dev/null\n");
  child.Wait(ChildPrograms::kNoLimit);
  close(stray);
}

TEST_F(ChildProgramTest, MissingProgram) {
  LinuxChildPrograms child;
  // Start itself must report that the program could not be run, and must leave no forked process
  // behind.
  EXPECT_FALSE(child.Start(dir + "/nothing", {}));
  uint8_t buffer[4];
  EXPECT_EQ(child.Read(buffer, 10), -1);
  EXPECT_EQ(child.Write(buffer, 10), -1);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ChildProgramTest, InterpreterProgramCannotOpenAMissingFile) {
  const std::string program = std::string(QUILLET_PROGRAM_DIR) + "/quillet.ovr";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
  LinuxChildPrograms child;
  ASSERT_TRUE(child.Start(program, {dir + "/missing.tif", "0", "3", "1", "2"}));
  EXPECT_EQ(ReadAll(child), "") << "no callback for a file that cannot be opened";
  EXPECT_EQ(child.Wait(ChildPrograms::kNoLimit), 2);
}

TEST(SharedLibraries, LoadLookUpFree) {
  const std::string path = std::string(QUILLET_PROGRAM_DIR) + "/quillet.so";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not built";
  LinuxSharedLibraries libraries;
  void* library = libraries.Load(path);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(libraries.Lookup(library, "IdentifyFormat"), nullptr);
  EXPECT_NE(libraries.Lookup(library, "ReadPage"), nullptr);
  EXPECT_EQ(libraries.Lookup(library, "NoSuchFunction"), nullptr);
  libraries.Free(library);

  EXPECT_EQ(libraries.Load("/nonexistent/quillet.so"), nullptr);
  // The name has no slash, so the system loader would search its library directories and find it;
  // the class has to refuse it itself.
  EXPECT_EQ(libraries.Load("libc.so.6"), nullptr) << "only a path, never a search";
  EXPECT_EQ(libraries.Lookup(nullptr, "ReadPage"), nullptr);
}

TEST(ScriptedChild, PlaysItsScript) {
  ScriptedChildPrograms child;
  uint32_t ticks = 100;
  child.clockTicks = &ticks;
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  // Five bytes in chunks of 2 arrive as 2, 2 and 1. A read never joins two chunks, even when the
  // buffer has room.
  child.SendInChunks(bytes, 2);
  child.Silence(1000);
  child.Fail();
  child.Send(bytes);
  child.exitCode = 9;

  uint8_t buffer[8];
  EXPECT_EQ(child.Read(buffer, 55), -1) << "not started";
  ASSERT_TRUE(child.Start("/bin/child", {"a", "b"}));
  EXPECT_EQ(child.arguments, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(child.Read({buffer, 1}, 55), 1);
  EXPECT_EQ(child.Read(buffer, 55), 1) << "the rest of the first chunk";
  EXPECT_EQ(child.Read(buffer, 55), 2);
  EXPECT_EQ(child.Read(buffer, 55), 1);
  // 1000 ms of silence in reads of up to 400 ms: 18.2 ticks pass.
  EXPECT_EQ(child.Read(buffer, 400), ChildPrograms::kTimedOut);
  EXPECT_EQ(child.Read(buffer, 400), ChildPrograms::kTimedOut);
  EXPECT_EQ(child.Read(buffer, 400), ChildPrograms::kTimedOut);
  // 100 + 18 whole ticks. The reads last 400, 400 and 200 ms, or 7.28, 7.28 and 3.64 ticks;
  // dropping the fraction at each read would give only 117.
  EXPECT_EQ(ticks, 118u);
  // A failure is one step of the script and not its end: the next read still gets the five bytes
  // queued after it.
  EXPECT_EQ(child.Read(buffer, 400), -1);
  EXPECT_EQ(child.Read(buffer, 400), 5);
  EXPECT_EQ(child.Read(buffer, 400), 0) << "the channel closes when the script ends";
  EXPECT_EQ(child.Write(bytes, 55), -1) << "no answers into a closed channel";
  EXPECT_EQ(child.Wait(55), 9);
  EXPECT_FALSE(child.killed);

  child.startable = false;
  EXPECT_FALSE(child.Start("/bin/child", {}));
  // The refused start is counted too.
  EXPECT_EQ(child.starts, 2);
}

}  // namespace
}  // namespace quillet::platform
