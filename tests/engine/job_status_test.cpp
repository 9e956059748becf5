// Status, console routing, keys and the elapsed-time clock.
#include "job/job_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/job.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

using platform::keys::kCtrlB;
using platform::keys::kEnter;
using platform::keys::kEsc;

class StatusTest : public ::testing::Test {
 protected:
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
};

TEST(ExitCode, MapsStatuses) {
  const std::pair<uint8_t, uint16_t> cases[] = {
      {0, 0}, {1, 2}, {2, 1}, {18, 1}, {21, 2}, {22, 1}, {23, 2}, {31, 2}, {33, 2}, {255, 2},
  };
  for (auto [status, code] : cases) EXPECT_EQ(ExitCode(status), code) << int(status);
}

TEST_F(StatusTest, ElapsedSecondsAcrossMidnight) {
  // 2 minutes 5 seconds is 2275.8 ticks; start 1000 ticks before midnight.
  machine.clock.now = platform::kTicksPerDay - 1000;
  ElapsedSeconds(job, true);
  machine.clock.now = 1276;
  EXPECT_EQ(ElapsedSeconds(job, false), 125u);
  // Without a restart the start stays where it was.
  machine.clock.now = 1276 + 182;
  EXPECT_EQ(ElapsedSeconds(job, false), 135u);
  EXPECT_EQ(ElapsedSeconds(job, true), 0u);
}

TEST_F(StatusTest, PollKeysStopKeys) {
  struct Case {
    std::vector<uint16_t> keys;
    uint8_t before;
    uint8_t after;
    size_t left;  // keys not read
  };
  const Case cases[] = {
      {{'a', 'b'}, 0, 0, 0},       {{kEsc}, 0, 1, 0},
      {{kEsc}, 22, 23, 0},         // an error with Esc becomes odd
      {{kCtrlB, 'x'}, 0, 255, 1},  // nothing is read after Ctrl-B
      {{'q', kEsc, 'z'}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    machine.keyboard.keys.assign(c.keys.begin(), c.keys.end());
    job.jobStatus = c.before;
    PollKeys(job);
    EXPECT_EQ(job.jobStatus, c.after);
    EXPECT_EQ(machine.keyboard.keys.size(), c.left);
  }
}

TEST_F(StatusTest, WaitKey) {
  machine.keyboard.keys = {'y'};
  // A waiting key is drained by the poll first; then the wait reads a new one (none
  // left, so the closed input answers Esc, which counts as Enter).
  EXPECT_EQ(WaitKey(job), kEnter);
  EXPECT_EQ(job.jobStatus, 0);

  // Esc during a wait is Enter and leaves the status alone, when it is the key waited for.
  struct KeyOnlyWhenRead : platform::ScriptedKeyboard {
    bool KeyWaiting() override { return false; }
  };
  KeyOnlyWhenRead keyboard;
  platform::Platform services = machine.Services();
  services.keyboard = &keyboard;
  Job waiting(services);
  keyboard.keys = {kEsc, kCtrlB, 0x4800};
  EXPECT_EQ(WaitKey(waiting), kEnter);
  EXPECT_EQ(waiting.jobStatus, 0);
  EXPECT_EQ(WaitKey(waiting), kCtrlB);
  EXPECT_EQ(waiting.jobStatus, 255);
  EXPECT_EQ(WaitKey(waiting), 0);  // a stopped job waits for nothing
  waiting.jobStatus = 0;
  EXPECT_EQ(WaitKey(waiting), 0x4800);
}

TEST_F(StatusTest, CallerKeyRoutineGetsEvents) {
  std::vector<uint16_t> calls;
  std::vector<uint16_t> keys = {kEsc};
  job.settings.keyCallback = machine.handles.RegisterKeyRoutine([&](uint16_t code) -> uint16_t {
    calls.push_back(code);
    if (code == 1) return keys.empty() ? 0 : 1;
    if (code == 0) {
      uint16_t key = keys.back();
      keys.pop_back();
      return key;
    }
    return 0;
  });
  PollKeys(job);
  EXPECT_EQ(job.jobStatus, 1);
  CallKeyRoutine(job, 102);
  EXPECT_EQ(calls, (std::vector<uint16_t>{1, 0, 1, 102}));
  EXPECT_EQ(machine.keyboard.reads, 0);
}

TEST_F(StatusTest, ConsoleRouting) {
  std::string routed;
  job.settings.textCallback =
      machine.handles.RegisterTextRoutine([&](std::string_view t) { routed.append(t); });
  WriteLine(job, "one");
  EXPECT_EQ(routed, "one\r\n");
  EXPECT_EQ(machine.output.text, "");

  // While a picture is on the screen, text goes to standard output.
  job.graphicsActive = true;
  WriteNewLineText(job, "two");
  EXPECT_EQ(machine.output.text, "\r\ntwo");

  // With console output off nothing at all is written.
  job.settings.consoleOutput = false;
  WriteLine(job, "three");
  job.graphicsActive = false;
  WriteLine(job, "four");
  EXPECT_EQ(routed, "one\r\n");
  EXPECT_EQ(machine.output.text, "\r\ntwo");
}

TEST_F(StatusTest, NulShownAsBlank) {
  // The NUL that ends a DOS name shows as a blank, so the BS after it steps back over that
  // blank and not over the name's last letter.
  const std::string question = std::string("Overwrite file OUT.PRN") + '\0' + "\b? (Y/N) ";
  WriteConsole(job, question);
  WriteConsole(job, std::string_view("\0\0", 2));
  EXPECT_EQ(machine.output.text, "Overwrite file OUT.PRN \b? (Y/N)   ");
}

TEST_F(StatusTest, StandardOutputDestinationSendsConsoleToStandardError) {
  job.settings.destinationName = "-";
  WriteLine(job, "Reading");
  job.graphicsActive = true;
  WriteConsole(job, std::string("A") + '\0');
  EXPECT_EQ(machine.output.text, "") << "standard output carries only the printer stream";
  EXPECT_EQ(machine.errorOutput.text, "Reading\r\nA ");

  // Any other destination keeps the console on standard output.
  for (const char* name : {"OUT.PRN", "CON", "1", "-X"}) {
    machine.output.text.clear();
    job.settings.destinationName = name;
    WriteConsole(job, "x");
    EXPECT_EQ(machine.output.text, "x") << name;
  }
  EXPECT_EQ(machine.errorOutput.text, "Reading\r\nA ");
}

TEST_F(StatusTest, NumberFields) {
  WriteNumber(job, 7, 3);
  WriteChar(job, '%');
  WriteNumber(job, -12);
  WriteReal(job, 2.345, 6, 2);
  EXPECT_EQ(machine.output.text, "  7%-12  2.35");
}

TEST_F(StatusTest, Banner) {
  EXPECT_EQ(BannerLine().size(), 80u);
  EXPECT_TRUE(BannerLine().starts_with("Quillet/D 1.12"));
  EXPECT_TRUE(BannerLine().ends_with("\r\n"));

  WriteBanner(job);
  EXPECT_EQ(machine.output.text, "\r\n" + std::string(BannerLine()) + "\r\n");
  machine.output.text.clear();
  job.settings.showBanner = false;
  job.settings.bannerNewline = false;
  WriteBanner(job);
  EXPECT_EQ(machine.output.text, "");
}

}  // namespace
}  // namespace quillet
