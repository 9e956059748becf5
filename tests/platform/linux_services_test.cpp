// The small Linux services: standard output, the tick counter against the clock in a
// chosen time zone, the break handlers with real signals, the program file and the
// bundle that owns them all.
#include "platform/linux_services.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <thread>

#include "platform/linux_platform.h"

namespace quillet::platform {
namespace {

TEST(FdOutput, WritesEverythingThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // More than a pipe holds, so the writer must go on after partial writes.
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::string want = "Printing\r\n" + big;

  std::string have;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) have.append(buffer, n);
  });
  {
    FdOutput output(fds[1]);
    output.Write("Printing\r\n");
    output.Write(big);
    output.Write("");
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  ASSERT_EQ(have.size(), want.size());
  EXPECT_TRUE(have == want) << "bytes differ";
}

TEST(FdOutput, StopsQuietlyWhenTheDescriptorTakesNoMore) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // A non-blocking pipe that fills up: what fits goes in, the rest is dropped, and the
  // write returns instead of spinning.
  FdOutput output(fds[1]);
  output.Write(std::string(static_cast<size_t>(capacity) + 1000, 'x'));
  int waiting = 0;
  ASSERT_EQ(ioctl(fds[0], FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, capacity);

  FdOutput toReadEnd(fds[0]);  // EBADF
  toReadEnd.Write("lost");
  ASSERT_EQ(ioctl(fds[0], FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, capacity) << "nothing may appear from a failed write";
  close(fds[0]);
  close(fds[1]);
}

// Runs the test body in a time zone 5 h 30 min east of Greenwich and puts the old zone
// back after it, so a counter that used UTC instead of local time is caught.
class InZone : public ::testing::Test {
 protected:
  static constexpr int64_t kZoneOffsetSeconds = 5 * 3600 + 30 * 60;

  void SetUp() override {
    const char* old = getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) oldZone_ = old;
    setenv("TZ", "QLT-05:30", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // The tick count for now, worked out from UTC and the zone's fixed offset.
  static int64_t TicksFromClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t daySeconds = (now.tv_sec + kZoneOffsetSeconds) % 86400;
    __int128 dayNs = static_cast<__int128>(daySeconds) * 1000000000 + now.tv_nsec;
    return static_cast<int64_t>(dayNs * 1573040 / (static_cast<__int128>(86400) * 1000000000));
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

TEST_F(InZone, TicksCountFromLocalMidnight) {
  ClockTickCounter counter;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int64_t before = TicksFromClock();
    int64_t have = counter.ReadTicks();
    int64_t after = TicksFromClock();
    if (after < before) continue;  // midnight passed in between: try again
    EXPECT_GE(have, before) << "have " << have << " ticks, want " << before << ".." << after;
    EXPECT_LE(have, after) << "have " << have << " ticks, want " << before << ".." << after;
    return;
  }
  FAIL() << "midnight passed three times";
}

TEST(ClockTickCounter, StaysInRangeAndDoesNotRunBackwards) {
  ClockTickCounter counter;
  uint32_t previous = counter.ReadTicks();
  ASSERT_LT(previous, kTicksPerDay);
  for (int i = 0; i < 2000; ++i) {
    uint32_t now = counter.ReadTicks();
    ASSERT_LT(now, kTicksPerDay);
    // Only midnight may take the count back, and then by almost a whole day.
    if (now < previous) {
      EXPECT_GT(previous - now, kTicksPerDay / 2) << "have " << now << " after " << previous;
    }
    previous = now;
  }
  // About 18.2 ticks a second: 200 ms is 3 or 4 ticks.
  uint32_t start = counter.ReadTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t end = counter.ReadTicks();
  if (end >= start) {
    EXPECT_GE(end - start, 3u) << "have " << end - start << " ticks in 200 ms, want 3 or 4";
    EXPECT_LE(end - start, 8u) << "have " << end - start << " ticks in 200 ms, want 3 or 4";
  }
}

volatile sig_atomic_t interrupts = 0;
void CountInterrupt(int) {
  interrupts = interrupts + 1;
}

struct sigaction ActionOf(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action;
}

// Gives SIGINT, SIGTERM and SIGHUP a counting handler for the test and puts the old
// actions back after it.
class Signals : public ::testing::Test {
 protected:
  static constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};

  void SetUp() override {
    interrupts = 0;
    struct sigaction counting {};
    counting.sa_handler = CountInterrupt;
    sigemptyset(&counting.sa_mask);
    for (size_t i = 0; i < std::size(kStops); ++i) {
      ASSERT_EQ(sigaction(kStops[i], &counting, &oldStops_[i]), 0);
    }
    quitBefore_ = ActionOf(SIGQUIT);
    pipeBefore_ = ActionOf(SIGPIPE);
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kStops); ++i) sigaction(kStops[i], &oldStops_[i], nullptr);
  }

  void ExpectPreviousActions(const char* when) {
    for (int signal : kStops) {
      EXPECT_EQ(ActionOf(signal).sa_handler, &CountInterrupt) << when << ", signal " << signal;
    }
    EXPECT_EQ(ActionOf(SIGQUIT).sa_handler, quitBefore_.sa_handler) << when;
    EXPECT_EQ(ActionOf(SIGPIPE).sa_handler, pipeBefore_.sa_handler) << when;
  }

  struct sigaction oldStops_[3] = {};
  struct sigaction quitBefore_ {};
  struct sigaction pipeBefore_ {};
};

TEST_F(Signals, StopSignalsAreNotedQuitAndPipeIgnoredWhileInstalled) {
  SignalBreakHandlers handlers;
  struct Case {
    int first;
    int second;  // 0: none
    int noted;
    bool ends;
  };
  const Case cases[] = {
      {SIGINT, 0, SIGINT, false},       {SIGTERM, 0, SIGTERM, true},    {SIGHUP, 0, SIGHUP, true},
      {SIGTERM, SIGINT, SIGTERM, true}, {SIGINT, SIGHUP, SIGHUP, true},
  };
  for (const Case& c : cases) {
    handlers.Install();
    EXPECT_EQ(*SignalBreakHandlers::StopFlag(), 0) << "Install starts with no stop";
    EXPECT_FALSE(handlers.EndRequested());
    for (int signal : {SIGQUIT, SIGPIPE}) {
      EXPECT_EQ(ActionOf(signal).sa_handler, SIG_IGN) << "signal " << signal << " not ignored";
    }
    // Each of these would end the test program (or count) if it were not caught.
    raise(c.first);
    if (c.second != 0) raise(c.second);
    raise(SIGQUIT);
    raise(SIGPIPE);
    EXPECT_EQ(interrupts, 0) << "a stop signal reached the old handler during the job";
    EXPECT_EQ(*SignalBreakHandlers::StopFlag(), c.noted) << c.first << " then " << c.second;
    EXPECT_EQ(handlers.EndRequested(), c.ends) << c.first << " then " << c.second;
    handlers.Restore();
    EXPECT_EQ(*SignalBreakHandlers::StopFlag(), c.noted) << "the note outlives the job";
  }

  ExpectPreviousActions("after Restore");
  raise(SIGINT);
  raise(SIGTERM);
  EXPECT_EQ(interrupts, 2) << "stop signals not handled by the old handler after Restore";
}

TEST_F(Signals, WriteToAClosedPipeFailsInsteadOfEndingTheProgram) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  SignalBreakHandlers handlers;
  handlers.Install();
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  handlers.Restore();
  close(fds[1]);
}

TEST_F(Signals, SecondInstallKeepsTheFirstSavedActions) {
  SignalBreakHandlers handlers;
  handlers.Install();
  handlers.Install();
  handlers.Restore();
  ExpectPreviousActions("after Install, Install, Restore");
  handlers.Restore();
  ExpectPreviousActions("after a second Restore");
}

TEST_F(Signals, DestructionRestores) {
  {
    SignalBreakHandlers handlers;
    handlers.Install();
  }
  ExpectPreviousActions("after destruction");
}

TEST(ProcProgramFile, IsThisTestProgramInDosForm) {
  std::string name = ProcProgramFile().FullName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find('/'), std::string::npos) << "have " << name;
  EXPECT_EQ(name.front(), '\\') << "have " << name;
  const std::string tail = "\\platform_tests";
  ASSERT_GE(name.size(), tail.size());
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail) << "have " << name;

  char resolved[PATH_MAX];
  if (realpath(program_invocation_name, resolved) != nullptr) {
    std::string want = resolved;
    std::replace(want.begin(), want.end(), '/', '\\');
    EXPECT_EQ(name, want);
  }
}

TEST(LinuxPlatform, HandsOutEveryService) {
  LinuxPlatform machine;
  Platform services = machine.Services();
  EXPECT_NE(services.output, nullptr);
  EXPECT_NE(services.keyboard, nullptr);
  EXPECT_NE(services.ticks, nullptr);
  EXPECT_NE(services.breakHandlers, nullptr);
  EXPECT_NE(services.program, nullptr);
  EXPECT_EQ(services.handles, &machine.Handles());
  ASSERT_NE(services.dos, nullptr);
  DosVersion version = services.dos->Version();
  EXPECT_EQ(version.major, 6);
  EXPECT_EQ(version.minor, 22);
  ASSERT_NE(services.video, nullptr);
  EXPECT_EQ(services.video->ControllerInfo().modes.size(), AllVesaModes().size());
  EXPECT_LT(services.ticks->ReadTicks(), kTicksPerDay);
  EXPECT_EQ(services.program->FullName(), ProcProgramFile().FullName());
}

}  // namespace
}  // namespace quillet::platform
