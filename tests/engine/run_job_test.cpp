// The job driver as far as options and settings: messages, exit codes, brackets.
#include "engine/run_job.h"

#include <gtest/gtest.h>

#include <string>

#include "job/job_status.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

const std::string kBanner = "\r\n" + std::string(BannerLine());

TEST(RunJob, MessagesAndExitCodes) {
  struct Case {
    std::string options;
    uint16_t exitCode;
    std::string output;
  };
  const Case cases[] = {
      {"/Gx.gif /FL /B250", 1, kBanner + "\r\n\r\nIncorrect option: /B250\r\n"},
      {"/G /FL", 1, kBanner + "\r\n\r\nInput file error\r\n"},
      {"/Gx.gif /FL", 1, kBanner + "\r\n\r\nInput file error\r\n"},  // no such picture
      {"/Gx.gif /XCRT /FL /B250", 1, "\r\nIncorrect option: /B250\r\n"},
      {"/Gx.gif /XA /FL /B250", 1, ""},  // console output off: not a word
  };
  for (const Case& c : cases) {
    platform::ScriptedPlatform machine;
    uint16_t result = 99;
    EXPECT_EQ(RunJob(machine.Services(), c.options, result), c.exitCode) << c.options;
    EXPECT_EQ(result, c.exitCode) << c.options;
    EXPECT_EQ(machine.output.text, c.output) << c.options;
  }
}

TEST(RunJob, OldDosIsRefused) {
  platform::ScriptedPlatform machine;
  machine.dos.version = {2, 11};
  uint16_t result = 0;
  RunJob(machine.Services(), "/Gx.gif", result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(machine.output.text, kBanner + "\r\n\r\nRequires DOS 3.0 or greater\r\n");
}

TEST(RunJob, BracketsTheJob) {
  platform::ScriptedPlatform machine;
  uint16_t result = 0;
  RunJob(machine.Services(), "/Gx.gif /B250", result);
  EXPECT_EQ(machine.breakHandlers.installs, 1);
  EXPECT_EQ(machine.breakHandlers.restores, 1);
  EXPECT_FALSE(machine.breakHandlers.installed);
  EXPECT_EQ(machine.keyboard.jobsBegun, 1);
  EXPECT_EQ(machine.keyboard.jobsEnded, 1);
}

TEST(RunJob, NothingSurvivesFromTheJobBefore) {
  platform::ScriptedPlatform machine;
  uint16_t result = 0;
  // The first job silences the console; the second must speak again.
  RunJob(machine.Services(), "/Gx.gif /XA /FL /B250", result);
  EXPECT_EQ(machine.output.text, "");
  RunJob(machine.Services(), "/G /FL", result);
  EXPECT_EQ(machine.output.text, kBanner + "\r\n\r\nInput file error\r\n");
}

TEST(RunJob, ReadsAtMost255Characters) {
  platform::ScriptedPlatform machine;
  uint16_t result = 0;
  // Character 256 is the "0" of "/B250": what is read is "/B25", which is correct, so
  // the job goes on to look for its picture.
  std::string options = "/Gx.gif" + std::string(244, ' ') + "/B250";
  ASSERT_EQ(options.size(), 256u);
  EXPECT_EQ(RunJob(machine.Services(), options, result), 1);
  EXPECT_TRUE(machine.output.text.ends_with("\r\nInput file error\r\n")) << machine.output.text;
}

}  // namespace
}  // namespace quillet
