// Settings derived after the options.
#include "engine/finish_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/option_parser.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

// Each test turns an option string into settings in two steps, parsing it with GatherOptions and
// then deriving the rest with FinishSettings, and compares fields of the result. The one Job is
// reused for all calls within a test, and the returned reference is to its settings. A later call
// therefore changes what earlier references show, so values are checked before the next call.
class FinishTest : public ::testing::Test {
 protected:
  // The picture name goes in front so that callers pass only options. The status is cleared first,
  // or a failure in one case would be reported again in the next. EXPECT is used because gtest's
  // ASSERT macros cannot return from a function with a result.
  const JobSettings& Finish(const std::string& options) {
    job.jobStatus = 0;
    GatherOptions("PIC.GIF " + options, job);
    EXPECT_EQ(job.jobStatus, 0) << options;
    FinishSettings(job.settings);
    return job.settings;
  }
  // Declared before the job, which is built from its services; members are initialised in this
  // order.
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
};

TEST_F(FinishTest, GammaDefaults) {
  struct Case {
    std::string options;
    std::array<double, 4> gamma;
    bool black;
  };
  // The flag is true only where a fourth number is typed. "/F8+ /Z2" leaves it false although its
  // fourth gamma, 0, differs from the other three.
  const Case cases[] = {
      {"/FL /Z", {0.5, 0.5, 0.5, 0.5}, false}, {"/FV", {1.5, 1.5, 1.5, 1.5}, false},
      {"/FU~", {1, 1, 1, 1}, false},           {"/FS", {1, 1, 1, 1}, false},  // native size
      {"/F8+ /Z2", {3, 3, 3, 0}, false},       {"/F8+", {1.5, 1.5, 1.5, 1.5}, false},
      {"/FL /Z1 1 1 2", {1, 1, 1, 2}, true},
  };
  for (const Case& c : cases) {
    const JobSettings& s = Finish(c.options);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(s.gamma[i], c.gamma[i]) << c.options << " " << i;
    EXPECT_EQ(s.gammaBlack, c.black) << c.options;
  }
}

TEST_F(FinishTest, LevelsAndBands) {
  struct Case {
    std::string options;
    int levelCount;
    int ditherSize;
    int bandHeight;
    char diffusion;
  };
  // Where a pattern is kept, the levels are its cells: 8 x 8 = 64, 4 x 4 = 16. The band then holds
  // whole patterns, as 40 = 10 x 4. With ditherSize 1 the count does not follow from /Q this way.
  const Case cases[] = {
      {"/FN /Q8", 64, 8, 8, 'R'},  // eight pins keep eight rows
      {"/F8 /Q8", 64, 8, 8, 'R'},  // a one-row device grows to the pattern
      {"/FL /Q4", 16, 4, 40, 'R'}, {"/F8+ /Q4", 15, 1, 1, 'R'}, {"/FS /Q2", 85, 1, 8, 'R'},
      {"/FU /QF", 240, 1, 2, 'X'},  // 16M colours always diffuse by rounding
      {"/FU_ /QF", 30, 1, 2, 'F'}, {"/FU~", 30, 1, 2, 'R'},     {"/FU__", 5, 1, 2, 'R'},
  };
  for (const Case& c : cases) {
    const JobSettings& s = Finish(c.options);
    EXPECT_EQ(s.levelCount, c.levelCount) << c.options;
    EXPECT_EQ(s.ditherSize, c.ditherSize) << c.options;
    EXPECT_EQ(s.bandHeight, c.bandHeight) << c.options;
    EXPECT_EQ(s.diffusionKind, c.diffusion) << c.options;
  }
}

TEST_F(FinishTest, IntermediateFileOnlyForPorts) {
  const JobSettings& toFile = Finish("/FL /DOUT.PRN /ITEMP.PRN");
  EXPECT_EQ(toFile.destinationName, "OUT.PRN");
  EXPECT_EQ(toFile.intermediateName, "");

  // For a port the names change places: output goes to the intermediate file, the port is kept as
  // intermediateName, and the "+" no longer means appending.
  const JobSettings& toPort = Finish("/FL /D+P1 /ITEMP.PRN");
  EXPECT_EQ(toPort.destinationName, "TEMP.PRN");
  EXPECT_EQ(toPort.intermediateName, "P1");
  EXPECT_FALSE(toPort.appendOutput);

  const JobSettings& screen = Finish("/FV /DP1 /ITEMP.PRN");
  EXPECT_EQ(screen.intermediateName, "");

  const JobSettings& thermal = Finish("/F8 /DX2 /ITEMP.PRN");
  EXPECT_EQ(thermal.bandHeight, 8);
}

TEST_F(FinishTest, DeviceStrings) {
  const JobSettings& laser = Finish("/FL");
  EXPECT_EQ(laser.pageStartCodes, "\r\x1B&a-84V");
  EXPECT_EQ(laser.pageEndCodes, "\x1B&a+84V");
  EXPECT_TRUE(laser.rowBitLayout);

  const JobSettings& epson = Finish("/FN");
  EXPECT_EQ(epson.lineHeader, "\x1BL");
  EXPECT_EQ(epson.lineHeaderTemplate, "\x1BL");
  EXPECT_FALSE(epson.rowBitLayout);

  // Thermal printers: ribbon code and heat in the start string, line codes by model.
  const JobSettings& pr = Finish("/F8+30");
  // The length is given because the string holds a zero byte. The literal is split because "4" is
  // a hex digit and would otherwise join the \xFF escape.
  EXPECT_EQ(pr.pageStartCodes, std::string("\x1B\x00\xFF"
                                           "4\x3D",
                                           5));
  EXPECT_EQ(pr.lineHeader, "\x88\x89\x8A\x8B");
  const JobSettings& greyPr = Finish("/F8+~");
  EXPECT_EQ(greyPr.pageStartCodes, std::string("\x1B\x00\xFF"
                                               "5\x33",
                                               5));
  const JobSettings& primera = Finish("/F8");
  EXPECT_EQ(primera.pageStartCodes, std::string("\x1B\x00\xFF"
                                                "1\x33",
                                                5));
  EXPECT_EQ(primera.lineHeader, "\x85");
  const JobSettings& mono = Finish("/F8~");
  EXPECT_EQ(mono.pageStartCodes[3], '2');
  const JobSettings& four = Finish("/F8`");
  EXPECT_EQ(four.pageStartCodes[3], '3');

  // The colour bubble-jet's start sequence says so.
  const JobSettings& bubble = Finish("/F@");
  // Only the third of these four bytes, 1 or 0, tells colour from mono.
  EXPECT_EQ(bubble.formFeedStartCodes.substr(10, 4), "\x1B[1\"");
  const JobSettings& monoBubble = Finish("/F@~");
  EXPECT_EQ(monoBubble.formFeedStartCodes.substr(10, 4), "\x1B[0\"");
}

TEST_F(FinishTest, GrayBalanceNeedsColour) {
  EXPECT_EQ(Finish("/FL /Y.5").grayBalanceType, ' ');
  EXPECT_EQ(Finish("/FA! /Y.5").grayBalanceType, 'R');
}

TEST_F(FinishTest, OutputWidthWidensTheGapSkip) {
  JobSettings& s = job.settings;
  Finish("/FL");
  ASSERT_EQ(s.gapSkipWidth, 120);
  FinishSettingsForOutput(s, 2400);  // 20 gaps: unchanged
  EXPECT_EQ(s.gapSkipWidth, 120);
  EXPECT_EQ(s.levelScale, 240);
  // 30000 / 120 = 250 > 156: grows by the column step (40) until 30000 / w <= 156.
  FinishSettingsForOutput(s, 30000);
  // 160 is still too narrow (187.5 gaps); 200 gives 150.
  EXPECT_EQ(s.gapSkipWidth, 200);

  Finish("/FL /Q8");
  FinishSettingsForOutput(s, 100);
  EXPECT_EQ(s.levelScale, 192);
  Finish("/FS");
  FinishSettingsForOutput(s, 100);
  EXPECT_EQ(s.levelScale, 170);
}

TEST_F(FinishTest, ShadePatternNeedsNoInterpreter) {
  job.jobStatus = 0;
  // Finish is bypassed, as it would put a file name before the /G pattern.
  GatherOptions("/GSHADE16 /E", job);
  FinishSettings(job.settings);
  EXPECT_FALSE(job.settings.useInterpreter);
}

}  // namespace
}  // namespace quillet
