// The VESA probe against a hand-set VESA BIOS: which mode it asks for, when it gives up,
// and which window, segment and sizes it keeps for drawing.
#include "devices/screen_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "job/job.h"
#include "platform/video_bios.h"

namespace quillet {
namespace {

// Answers every mode with the same prepared information and notes what was asked.
class HandSetBios : public platform::VideoBios {
 public:
  // Only status is set; the rest of the record keeps its defaults. Status 0 lets the probe go on
  // to ask for a mode, and 1 stops it first.
  platform::VesaControllerInfo ControllerInfo() override {
    ++controllerCalls;
    platform::VesaControllerInfo info;
    info.status = controllerStatus;
    return info;
  }
  // Returns the same record whatever the mode, so a wrong mode number shows up only in the result
  // and in asked.
  platform::VesaModeInfo ModeInfo(uint16_t mode) override {
    asked.push_back(mode);
    return modeInfo;
  }

  uint8_t controllerStatus = 0;
  platform::VesaModeInfo modeInfo;
  int controllerCalls = 0;
  std::vector<uint16_t> asked;
};

// GoogleTest builds a fresh fixture for each test, so a changed attribute cannot leak into the
// next one. Within a test, bios_ and job_ carry over from probe to probe.
class VesaProbe : public ::testing::Test {
 protected:
  VesaProbe() {
    job_.platform.video = &bios_;
    // 0x1D is 16 + 8 + 4 + 1, bits 4, 3, 2 and 0. Later tests clear bit 2 (0x19) or bit 0 (0x1C)
    // and leave the others as they are.
    bios_.modeInfo.modeAttributes = 0x1D;  // supported, BIOS text, colour, graphics
    bios_.modeInfo.windowAAttributes = 0x07;
    bios_.modeInfo.windowBAttributes = 0x07;
    // The two windows get different segments so that the kept segment tells which window was
    // chosen.
    bios_.modeInfo.windowASegment = 0xA000;
    bios_.modeInfo.windowBSegment = 0xB000;
    bios_.modeInfo.windowGranularityKb = 4;
    bios_.modeInfo.windowSizeKb = 64;
    bios_.modeInfo.bytesPerScanLine = 2400;
  }
  // Changes just these three settings on the shared job; the display state left by an earlier
  // probe stays.
  Job& JobFor(char letter, char resolution, char depth) {
    job_.settings.deviceLetter = letter;
    job_.settings.resolutionVariant = resolution;
    job_.settings.colourVariant = depth;
    return job_;
  }

  // job_ holds a pointer to this object, so it is declared first and destroyed last.
  HandSetBios bios_;
  Job job_{platform::Platform{}};
};

TEST_F(VesaProbe, AsksForTheModeOfLetterResolutionAndDepth) {
  struct Case {
    char letter, resolution, depth;
    uint16_t mode;
  };
  // The U modes with depth 2 to 4 follow 0x10D + 3 x resolution + (depth - 2), with resolutions -,
  // blank, +, *, ^ counted from 0: "*" and "4" give 0x10D + 9 + 2 = 0x118.
  const Case cases[] = {
      {'V', '+', ' ', 0x102}, {'V', '*', ' ', 0x104}, {'V', '^', ' ', 0x106},
      {'V', ' ', ' ', 0x106}, {'U', '-', ' ', 0x013}, {'U', ' ', ' ', 0x101},
      {'U', '+', ' ', 0x103}, {'U', '*', ' ', 0x105}, {'U', '^', '~', 0x107},
      {'U', '-', '2', 0x10D}, {'U', ' ', '2', 0x110}, {'U', '+', '2', 0x113},
      {'U', '*', '2', 0x116}, {'U', '^', '2', 0x119}, {'U', '-', '3', 0x10E},
      {'U', ' ', '3', 0x111}, {'U', '+', '3', 0x114}, {'U', '*', '3', 0x117},
      {'U', '^', '3', 0x11A}, {'U', '-', '4', 0x10F}, {'U', ' ', '4', 0x112},
      {'U', '+', '4', 0x115}, {'U', '*', '4', 0x118}, {'U', '^', '4', 0x11B},
  };
  for (const Case& c : cases) {
    bios_.asked.clear();
    uint16_t mode = ProbeVesaMode(JobFor(c.letter, c.resolution, c.depth));
    EXPECT_EQ(mode, c.mode) << c.letter << c.resolution << c.depth;
    // Exactly one query per probe. The assertion also stops the test before asked[0] is read from
    // an empty list.
    ASSERT_EQ(bios_.asked.size(), 1u);
    EXPECT_EQ(bios_.asked[0], c.mode) << c.letter << c.resolution << c.depth;
    EXPECT_EQ(job_.display.vesaMode, c.mode);
  }
}

TEST_F(VesaProbe, KeepsWindowSizesSegmentAndLineLength) {
  // A stale window position, which the probe must replace with -1.
  job_.display.vesaCurrentWindow = 3;
  ASSERT_EQ(ProbeVesaMode(JobFor('U', '*', '4')), 0x118);
  const DisplayState& d = job_.display;
  EXPECT_EQ(d.vesaWindow, 0);
  EXPECT_EQ(d.vesaWindowSegment, 0xA000);
  // Kilobytes become bytes: 4 x 1024 = 4096 and 64 x 1024 = 65536. The second no longer fits in 16
  // bits.
  EXPECT_EQ(d.vesaGranularity, 4096u);
  EXPECT_EQ(d.vesaWindowSize, 65536u);
  EXPECT_EQ(d.vesaLineLength, 2400);
  EXPECT_EQ(d.vesaCurrentWindow, -1);
  EXPECT_TRUE(d.biosTextOutput);
}

TEST_F(VesaProbe, BiosTextOutputFollowsModeAttributeBit2) {
  bios_.modeInfo.modeAttributes = 0x1D & ~0x04;
  // Starts as true, so the false below can only come from the probe.
  job_.display.biosTextOutput = true;
  ASSERT_NE(ProbeVesaMode(JobFor('V', '*', ' ')), 0);
  EXPECT_FALSE(job_.display.biosTextOutput);
}

TEST_F(VesaProbe, WindowAOnlyWhenItExistsAndIsWritable) {
  struct Case {
    uint8_t windowA;
    int window;
    uint16_t segment;
  };
  // Bits 0 (exists) and 2 (writable) must both be set: 0x05 has both, 0x03 lacks bit 2, 0x06 lacks
  // bit 0.
  const Case cases[] = {
      {0x07, 0, 0xA000},  // exists, readable, writable
      {0x05, 0, 0xA000},  // exists, writable
      {0x03, 1, 0xB000},  // read-only
      {0x06, 1, 0xB000},  // writable but absent
      {0x00, 1, 0xB000},
  };
  for (const Case& c : cases) {
    bios_.modeInfo.windowAAttributes = c.windowA;
    // A failed probe would leave the previous row's window in place, so success is required before
    // the checks.
    ASSERT_NE(ProbeVesaMode(JobFor('V', '^', ' ')), 0);
    EXPECT_EQ(job_.display.vesaWindow, c.window) << "window A attributes " << int(c.windowA);
    EXPECT_EQ(job_.display.vesaWindowSegment, c.segment)
        << "window A attributes " << int(c.windowA);
  }
}

TEST_F(VesaProbe, NotFound) {
  // No VESA BIOS: the mode is not even asked for.
  bios_.controllerStatus = 1;
  EXPECT_EQ(ProbeVesaMode(JobFor('V', '+', ' ')), 0);
  EXPECT_TRUE(bios_.asked.empty());
  // Each cause of failure is undone before the next, so that every probe fails for one reason
  // only.
  bios_.controllerStatus = 0;

  bios_.modeInfo.status = 1;
  EXPECT_EQ(ProbeVesaMode(JobFor('V', '+', ' ')), 0);
  bios_.modeInfo.status = 0;

  bios_.modeInfo.modeAttributes = 0x1C;  // listed but not supported by this monitor
  EXPECT_EQ(ProbeVesaMode(JobFor('V', '+', ' ')), 0);
  EXPECT_EQ(job_.display.vesaMode, 0) << "a failed probe leaves the display state alone";
}

TEST(VesaProbeWithoutAdapter, FindsNothing) {
  platform::Platform none;
  Job job(none);
  job.settings.deviceLetter = 'V';
  job.settings.resolutionVariant = '*';
  EXPECT_EQ(ProbeVesaMode(job), 0);
}

}  // namespace
}  // namespace quillet
