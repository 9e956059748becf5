// The option language: single options, the gathering of sources and the "/&" chains.
#include "engine/option_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "job/job.h"
#include "job/job_status.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

// Each test passes option text to GatherOptions and then checks the status it left, the fields of
// the job's settings, or the console text the scripted machine collected. One Job lives through a
// whole test, so its settings and the collected output carry over between calls. The checks can
// still follow one another because the defaults are read again ahead of each caller text. Tests
// that compare output clear it first when an earlier call may have written some.
class OptionTest : public ::testing::Test {
 protected:
  // Reads the defaults and then `options` as the caller's text.
  uint8_t Gather(const std::string& options) {
    // The job is reused, so an error left by an earlier refused option must not show up as this
    // call's result.
    job.jobStatus = 0;
    GatherOptions(options, job);
    return job.jobStatus;
  }
  // The settings after the defaults and one option; false when it was refused.
  bool Accepts(const std::string& option) { return Gather("PIC.GIF " + option) == 0; }

  // The order of these members matters: the job is built from the machine's services, and `s`
  // refers into the job. As a reference, `s` shows the current settings after every Gather without
  // being fetched again.
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  const JobSettings& s = job.settings;
};

// The text holds nothing but a picture name, so every other value checked here comes from the
// defaults.
TEST_F(OptionTest, DefaultStringAlone) {
  ASSERT_EQ(Gather("PIC.GIF"), 0);
  EXPECT_EQ(s.inputName, "PIC.GIF");
  EXPECT_TRUE(s.consoleOutput);
  EXPECT_TRUE(s.showBanner);
  EXPECT_TRUE(s.bannerNewline);
  EXPECT_TRUE(s.verbose);
  EXPECT_FALSE(s.pauseForPaper);
  EXPECT_TRUE(s.keyCallback.IsNil());
  EXPECT_TRUE(s.textCallback.IsNil());
  EXPECT_EQ(s.deviceLetter, 'V');
  EXPECT_EQ(s.deviceCode, "FV");
  EXPECT_EQ(s.resolutionVariant, ' ');
  EXPECT_TRUE(s.isScreen);
  EXPECT_EQ(s.horizontalDpi, 80);
  EXPECT_EQ(s.destinationName, "1");
  EXPECT_FALSE(s.destinationIsDevice);
  EXPECT_EQ(s.pageNumber, 1);
  EXPECT_EQ(s.prefixCodes, "");
  EXPECT_EQ(s.suffixCodes, "");
  EXPECT_EQ(s.diffusionKind, 'R');
  EXPECT_EQ(s.ditherSize, 1);
  EXPECT_EQ(s.blurLevel, 0);
  EXPECT_FALSE(s.edgeSmoothing);
  EXPECT_EQ(s.brightness, (std::array<int16_t, 3>{50, 50, 50}));
  EXPECT_EQ(s.contrast, (std::array<int16_t, 3>{50, 50, 50}));
  EXPECT_EQ(s.pictureWidth, 8);
  EXPECT_EQ(s.pictureHeight, 6);
  EXPECT_EQ(s.leftMargin, 0);
  EXPECT_EQ(s.topMargin, 0);
  // The page option is kept as text without its slash, and it agrees with the width 8 and height 6
  // above.
  EXPECT_EQ(s.savedPageOption, "L8 6");
  // The screen clears form feed; the window is the whole picture.
  EXPECT_FALSE(s.formFeed);
  EXPECT_EQ(s.givenWindow, (std::array<int16_t, 4>{50, 50, 100, 100}));
  EXPECT_FALSE(s.landscape || s.mirror || s.stretch);
  EXPECT_EQ(s.gamma[0], 0);
  EXPECT_FALSE(s.gammaBlack);
  EXPECT_EQ(s.grayBalanceType, ' ');
  EXPECT_EQ(s.intermediateName, "");
  EXPECT_EQ(s.shadeLevels, 0);
}

// Only the verdict is checked here; the values that accepted options store are checked in
// NumbersLandInTheirFields.
TEST_F(OptionTest, AcceptsOrRefuses) {
  struct Case {
    std::string option;
    bool accepted;
  };
  // Many rows probe how many numbers an option takes: /B refuses a fourth, /A needs at least three
  // and refuses a fifth, and /L takes one or four but not three. Others probe ranges: /J takes
  // byte values, so 256 is refused, and so is $1B5, which is 437 in hex. Numbers may be separated
  // by commas or by blanks.
  const Case cases[] = {
      {"/b25", true},
      {"/B", false},
      {"/B1,2,3,4", false},
      {"/B250", false},
      {"/C-200", true},
      {"/C+5", false},
      {"/Z1E1", false},
      {"/Z0", false},
      {"/Z1 2 3 4 5", false},
      {"/A50,50", false},
      {"/A50,50,30", true},
      {"/A50,50,1,50", false},
      {"/A50 50 30 40 60", false},
      {"/AQ", false},
      {"/L8", true},
      {"/L8,6,1", false},
      {"/L0.4,6", false},
      {"/L8 6 1 2", true},
      {"/L49", false},
      {"/XR", false},
      {"/XRC", true},
      {"/X1,2,3", false},
      {"/XC", false},
      {"/XAMNTXZPS", true},
      {"/D", false},
      {"/D+", false},
      {"/DOU T", false},
      {"/E", true},
      {"/E-", true},
      {"/EX", false},
      {"/GSHADE 16", false},
      {"/N0", false},
      {"/N32767", true},
      {"/N1 2", false},
      {"/QCSD8", true},
      {"/Q3", false},
      {"/QRX", false},
      {"/Y.5 .5 .5", true},
      {"/Y1 1 1 1", false},
      {"/Y2", false},
      {"/J$1B 69", true},
      {"/J256", false},
      {"/J1,2", true},
      {"/J$1B5", false},
      {"/@D", true},
      {"/@DX", false},
      {"/@100", false},
      {"/@4096 100", true},
      {"/I OUT", true},
      {"/IA B", false},
      {"/W", false},
      {"/", false},
      {"/FL", true},
      {"/F", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Accepts(c.option), c.accepted) << c.option;
  }
}

TEST_F(OptionTest, NumbersLandInTheirFields) {
  ASSERT_TRUE(Accepts("/b25"));
  EXPECT_EQ(s.brightness, (std::array<int16_t, 3>{25, 25, 25}));
  // With fewer than three numbers the last one given fills the rest, so 10 20 becomes 10, 20, 20.
  ASSERT_TRUE(Accepts("/B10 20"));
  EXPECT_EQ(s.brightness, (std::array<int16_t, 3>{10, 20, 20}));
  ASSERT_TRUE(Accepts("/C-200"));
  EXPECT_EQ(s.contrast, (std::array<int16_t, 3>{-200, -200, -200}));

  // A dollar sign marks a hex number and applies to that number alone: $1B is 27, the Esc
  // character, while 69 is decimal and gives the letter E.
  ASSERT_TRUE(Accepts("/J$1B 69"));
  // The literal is split because E is itself a hex digit and would otherwise be read as part of
  // the \x1B escape.
  EXPECT_EQ(s.prefixCodes, std::string("\x1B"
                                       "E"));
  ASSERT_TRUE(Accepts("/K12"));
  EXPECT_EQ(s.suffixCodes, "\x0C");

  // A missing height follows the width, just as a height of 0 does.
  ASSERT_TRUE(Accepts("/A50,50,30"));
  EXPECT_EQ(s.givenWindow, (std::array<int16_t, 4>{50, 50, 30, 30}));
  ASSERT_TRUE(Accepts("/ALS 40 60 20 0"));
  EXPECT_TRUE(s.landscape);
  EXPECT_TRUE(s.stretch);
  EXPECT_FALSE(s.mirror);
  EXPECT_EQ(s.windowX, 40);
  EXPECT_EQ(s.windowY, 60);
  EXPECT_EQ(s.windowHeight, 20);  // height 0 follows the width

  // A lone width sets the height to 0; the 6 from the defaults does not survive.
  ASSERT_TRUE(Accepts("/FL /L8"));
  EXPECT_EQ(s.pictureWidth, 8);
  EXPECT_EQ(s.pictureHeight, 0);
  EXPECT_TRUE(s.formFeed);
  EXPECT_EQ(s.topMarginStep, 5);
  ASSERT_TRUE(Accepts("/FL /LN 7.5 5 1 0.25"));
  EXPECT_FALSE(s.formFeed);
  EXPECT_EQ(s.leftMargin, 1);
  EXPECT_EQ(s.topMargin, 0.25);

  ASSERT_TRUE(Accepts("/QCSD8"));
  EXPECT_TRUE(s.edgeSmoothing);
  EXPECT_EQ(s.diffusionKind, 'S');
  EXPECT_EQ(s.blurLevel, 2);
  EXPECT_EQ(s.ditherSize, 8);

  // The factors are stored in units of 1/256: .5 becomes 128, 1 becomes 256 and 0.25 becomes 64.
  ASSERT_TRUE(Accepts("/YH .5 1 0.25"));
  EXPECT_EQ(s.grayBalanceType, 'H');
  EXPECT_EQ(s.grayBalance, (std::array<int16_t, 3>{128, 256, 64}));
  ASSERT_TRUE(Accepts("/YH 1"));
  EXPECT_EQ(s.grayBalanceType, ' ');  // all three neutral: off

  // One number sets the first three gammas and leaves the fourth at 0. Only a fourth number turns
  // gammaBlack on, as the last /Z case shows.
  ASSERT_TRUE(Accepts("/Z2"));
  EXPECT_EQ(s.gamma, (std::array<double, 4>{2, 2, 2, 0}));
  EXPECT_FALSE(s.gammaBlack);
  ASSERT_TRUE(Accepts("/Z1 2 3"));
  EXPECT_EQ(s.gamma, (std::array<double, 4>{1, 2, 3, 0}));
  EXPECT_FALSE(s.gammaBlack);
  ASSERT_TRUE(Accepts("/Z1 2 3 4"));
  EXPECT_TRUE(s.gammaBlack);

  ASSERT_TRUE(Accepts("/XPZS"));
  EXPECT_TRUE(s.pauseForPaper);
  EXPECT_TRUE(s.negative);
  EXPECT_FALSE(s.verbose);
  EXPECT_TRUE(s.bannerNewline);
  ASSERT_TRUE(Accepts("/XCRT"));
  EXPECT_FALSE(s.showBanner);
  EXPECT_FALSE(s.bannerNewline);
  EXPECT_FALSE(s.pauseForPaper);  // /X clears what it does not see

  ASSERT_TRUE(Accepts("/N7"));
  EXPECT_EQ(s.pageNumber, 7);
  ASSERT_TRUE(Accepts("/@4096 100"));
  EXPECT_EQ(s.memorySegment, 4096);
  EXPECT_EQ(s.memorySize, 100);
  ASSERT_TRUE(Accepts("/@D"));
  EXPECT_EQ(s.memorySize, 1);
  ASSERT_TRUE(Accepts("/E"));
  EXPECT_TRUE(s.useInterpreter);
  ASSERT_TRUE(Accepts("/E-"));
  EXPECT_FALSE(s.useInterpreter);
}

TEST_F(OptionTest, Destinations) {
  struct Case {
    std::string option;
    std::string name;
    bool device;
    bool append;
  };
  // A device is recognised by its bare name, whatever the directory, extension or letter case, and
  // only that name is stored in capitals: C:\TMP\LPT1.TXT becomes LPT1. LPT without a number is an
  // ordinary file. A leading + asks for appending and is not part of the name.
  const Case cases[] = {
      {"/DC:\\TMP\\LPT1.TXT", "LPT1", true, false},
      {"/dprn", "PRN", true, false},
      {"/D+OUT.PRN", "OUT.PRN", false, true},
      {"/DC:\\TMP\\OUT.PRN", "C:\\TMP\\OUT.PRN", false, false},
      {"/DLPT", "LPT", false, false},
      {"/DP1", "P1", false, false},
  };
  for (const Case& c : cases) {
    // A refused option would make the field checks below meaningless, so the test ends here in
    // that case.
    ASSERT_TRUE(Accepts(c.option)) << c.option;
    EXPECT_EQ(s.destinationName, c.name) << c.option;
    EXPECT_EQ(s.destinationIsDevice, c.device) << c.option;
    EXPECT_EQ(s.appendOutput, c.append) << c.option;
  }
}

// Digits after SHADE give the number of levels, while the input name keeps the whole word. No
// digits, or a count such as 300, leave the levels at 0 without an error; a blank before the
// digits is refused.
TEST_F(OptionTest, ShadePattern) {
  ASSERT_EQ(Gather("/GSHADE16"), 0);
  EXPECT_EQ(s.shadeLevels, 16);
  EXPECT_EQ(s.inputName, "SHADE16");
  ASSERT_EQ(Gather("/GSHADE"), 0);
  EXPECT_EQ(s.shadeLevels, 0);
  EXPECT_EQ(s.inputName, "SHADE");
  ASSERT_EQ(Gather("/GSHADE300"), 0);
  EXPECT_EQ(s.shadeLevels, 0);
  EXPECT_EQ(Gather("/GSHADE 16"), status::kOptionError);
}

TEST_F(OptionTest, CallerTextStartsWithThePictureName) {
  ASSERT_EQ(Gather("PIC.GIF /FL"), 0);
  EXPECT_EQ(s.inputName, "PIC.GIF");
  EXPECT_EQ(s.deviceLetter, 'L');
}

TEST_F(OptionTest, MessagesOfRefusedOptions) {
  EXPECT_EQ(Gather("x.gif /FL /B250"), status::kOptionError);
  // The whole output is compared, so this also shows that the valid /FL ahead of the bad option
  // prints nothing. The banner comes before the message.
  EXPECT_EQ(machine.output.text,
            "\r\n" + std::string(BannerLine()) + "\r\n\r\nIncorrect option: /B250\r\n");

  machine.output.text.clear();
  // The option itself is valid; the error arises because the text names no picture.
  EXPECT_EQ(Gather("/FL"), status::kOptionError);
  EXPECT_EQ(machine.output.text,
            "\r\n" + std::string(BannerLine()) + "\r\n\r\nInput file error\r\n");

  // The option is shown as the caller wrote it, without trailing blanks.
  machine.output.text.clear();
  EXPECT_EQ(Gather("x.gif /xr  "), status::kOptionError);
  EXPECT_TRUE(machine.output.text.ends_with("\r\nIncorrect option: /xr\r\n"));
}

TEST_F(OptionTest, OptionLengthLimit) {
  // /G and a name: 240 characters with the slash are read, 241 are too long.
  std::string name240(238, 'A');
  ASSERT_EQ(Gather(name240), 0);
  // The option may be longer than the name field: what is kept is bounded by kNameLength.
  EXPECT_EQ(s.inputName.size(), kNameLength);

  std::string name241(239, 'A');
  machine.output.text.clear();
  EXPECT_EQ(Gather(name241), status::kOptionError);
  // The message shows the /G that was put in front of the name, though the caller did not type it.
  // Those two characters bring 239 letters to 241.
  EXPECT_TRUE(machine.output.text.ends_with("\r\nOption too long: /G" + name241 + "\r\n"));
}

TEST_F(OptionTest, HighBytesAreRefusedEvenInNames) {
  EXPECT_EQ(Gather("PIC\x85.GIF"), status::kOptionError);
  EXPECT_EQ(Gather("PIC.GIF /FV\xAD"), 0);  // the soft hyphen is a device variant
  // The explicit length of 12 takes in the NUL after /B5. Without it the string would end at the
  // NUL and hold a valid option.
  EXPECT_EQ(Gather(std::string("PIC.GIF /B5\0", 12)), status::kOptionError);
}

TEST_F(OptionTest, ChainedOptionTexts) {
  // The second text is registered first because the first must contain its address. Its leading
  // blanks, and options with no blank between them, are accepted.
  platform::FarAddress second = machine.handles.RegisterOptionText("  /FL/B20");
  platform::FarAddress first = machine.handles.RegisterOptionText(
      "/C30/&" + std::to_string(second.segment) + "," + std::to_string(second.offset));
  std::string caller =
      "PIC.GIF /B10 /&" + std::to_string(first.segment) + " " + std::to_string(first.offset);
  // The sources are read in the order caller, first, second. Brightness goes from 10 to 20, while
  // the contrast of 30 from the middle text stays because nothing later sets it.
  ASSERT_EQ(Gather(caller), 0);
  EXPECT_EQ(s.deviceLetter, 'L');
  EXPECT_EQ(s.brightness[0], 20);  // later sources override earlier ones
  EXPECT_EQ(s.contrast[0], 30);
}

TEST_F(OptionTest, ChainsThatLoopAreRefused) {
  // A text that chains to itself, and two that chain to each other.
  platform::FarAddress self = machine.handles.RegisterOptionText("");
  std::string selfText =
      "/B10/&" + std::to_string(self.segment) + "," + std::to_string(self.offset);
  ASSERT_TRUE(machine.handles.UpdateOptionText(self, selfText));
  EXPECT_EQ(Gather("PIC.GIF " + selfText), status::kOptionError);

  platform::FarAddress a = machine.handles.RegisterOptionText("");
  platform::FarAddress b = machine.handles.RegisterOptionText("/&" + std::to_string(a.segment) +
                                                              "," + std::to_string(a.offset));
  ASSERT_TRUE(machine.handles.UpdateOptionText(
      a, "/&" + std::to_string(b.segment) + "," + std::to_string(b.offset)));
  machine.output.text.clear();
  EXPECT_EQ(Gather("PIC.GIF /&" + std::to_string(a.segment) + "," + std::to_string(a.offset)),
            status::kOptionError);
  // The option blamed is the chain link itself. Only its beginning is searched for, so the test
  // does not depend on which of the two links is reported.
  EXPECT_NE(machine.output.text.find("Incorrect option: /&"), std::string::npos);

  // An address nobody registered names no text.
  EXPECT_EQ(Gather("PIC.GIF /&9,9"), status::kOptionError);
}

TEST_F(OptionTest, CallerRoutinesMustBeRegistered) {
  platform::FarAddress key = machine.handles.RegisterKeyRoutine([](uint16_t) { return 0; });
  platform::FarAddress text = machine.handles.RegisterTextRoutine([](std::string_view) {});
  // /X takes the key routine's segment and offset first, then the text routine's. Letters may
  // follow the last number directly, as CRT does below.
  std::string both = std::to_string(key.segment) + "," + std::to_string(key.offset) + "," +
                     std::to_string(text.segment) + "," + std::to_string(text.offset);
  ASSERT_EQ(Gather("PIC.GIF /X" + both + "CRT"), 0);
  EXPECT_EQ(s.keyCallback, key);
  EXPECT_EQ(s.textCallback, text);
  // A later /X without numbers keeps the routines.
  ASSERT_EQ(Gather("PIC.GIF /X" + both + "/XP"), 0);
  EXPECT_EQ(s.keyCallback, key);
  EXPECT_EQ(Gather("PIC.GIF /X0,0,1234,5"), status::kOptionError);
  // A text routine's address is not a key routine.
  EXPECT_EQ(Gather("PIC.GIF /X" + std::to_string(text.segment) + "," + std::to_string(text.offset)),
            status::kOptionError);
}

// Any bytes at all, any length: the gathering ends, with or without an error.
TEST_F(OptionTest, ArbitraryBytesNeverCrashOrHang) {
  // The fixed seed makes every run produce the same texts, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The byte is taken from bits 16 to 23 because the low bits of such a generator repeat after
    // short periods.
    return static_cast<uint8_t>(seed >> 16);
  };
  const std::string alphabet = "/&@ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.$+-*^!~`_";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Lengths fall in three bands, 0 to 255, 256 to 511 and 512 to 767, so many texts exceed the
    // 240-character option limit.
    size_t length = next() + (round % 3) * 256;
    for (size_t i = 0; i < length; ++i) {
      uint8_t byte = next();
      // Odd rounds use raw bytes. Even rounds draw from the alphabet, which forms real options
      // more often and so gets further into the parser. As the length band follows round % 3, each
      // band meets both kinds.
      text.push_back(round % 2 ? static_cast<char>(byte) : alphabet[byte % alphabet.size()]);
    }
    machine.output.text.clear();
    uint8_t result = Gather(text);
    // An error is as good as success here, but no other status may appear. The cast makes the
    // status print as a number instead of a character.
    EXPECT_TRUE(result == 0 || result == status::kOptionError) << "status " << int(result);
  }
}

}  // namespace
}  // namespace quillet
