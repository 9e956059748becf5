// The emulated adapter's VESA answers: the mode list, each mode's geometry and
// attributes, a mode it does not offer, an adapter without VESA and a read-only window A.
#include "platform/video_bios.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::platform {
namespace {

// Checks the answers of EmulatedAdapter against a table worked out by hand and against the
// AdapterConfig each test builds. A test first asks for the controller information, which lists
// the mode numbers, or goes straight to the information for one mode. Status 0 marks a usable
// answer and any other value a refusal, so the status is checked ahead of the geometry and window
// fields.
struct ModeRow {
  uint16_t number;
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;
  uint16_t bytesPerScanLine;
};

// Worked out by hand: 16-colour modes are planar (width / 8 bytes a line in each plane),
// 256 colours one byte a pixel, 32K and 64K two, 16M three.
constexpr ModeRow kModes[] = {
    {0x102, 800, 600, 4, 100},     {0x104, 1024, 768, 4, 128},    {0x106, 1280, 1024, 4, 160},
    {0x101, 640, 480, 8, 640},     {0x103, 800, 600, 8, 800},     {0x105, 1024, 768, 8, 1024},
    {0x107, 1280, 1024, 8, 1280},  {0x10D, 320, 200, 15, 640},    {0x110, 640, 480, 15, 1280},
    {0x113, 800, 600, 15, 1600},   {0x116, 1024, 768, 15, 2048},  {0x119, 1280, 1024, 15, 2560},
    {0x10E, 320, 200, 16, 640},    {0x111, 640, 480, 16, 1280},   {0x114, 800, 600, 16, 1600},
    {0x117, 1024, 768, 16, 2048},  {0x11A, 1280, 1024, 16, 2560}, {0x10F, 320, 200, 24, 960},
    {0x112, 640, 480, 24, 1920},   {0x115, 800, 600, 24, 2400},   {0x118, 1024, 768, 24, 3072},
    {0x11B, 1280, 1024, 24, 3840},
};

TEST(EmulatedAdapter, DefaultAdapterOffersEveryModeWithItsGeometry) {
  EmulatedAdapter adapter;
  VesaControllerInfo controller = adapter.ControllerInfo();
  EXPECT_EQ(controller.status, 0);
  EXPECT_EQ(controller.version, 0x0200);
  std::vector<uint16_t> want;
  // The vectors are compared element by element, so the order of kModes is part of what is
  // checked.
  for (const ModeRow& row : kModes) want.push_back(row.number);
  EXPECT_EQ(controller.modes, want);

  for (const ModeRow& row : kModes) {
    SCOPED_TRACE(::testing::Message() << "mode " << std::hex << row.number);
    VesaModeInfo info = adapter.ModeInfo(row.number);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.width, row.width);
    EXPECT_EQ(info.height, row.height);
    EXPECT_EQ(info.bitsPerPixel, row.bitsPerPixel);
    EXPECT_EQ(info.bytesPerScanLine, row.bytesPerScanLine);
    // supported, optional information, BIOS text output, colour, graphics
    EXPECT_EQ(info.modeAttributes, 0x1F);
    // Bit 0 means the window exists, bit 1 readable, bit 2 writable: 07h has all three, and 00h
    // for window B means there is none, although its segment is still filled in.
    EXPECT_EQ(info.windowAAttributes, 0x07);
    EXPECT_EQ(info.windowBAttributes, 0x00);
    EXPECT_EQ(info.windowGranularityKb, 64);
    EXPECT_EQ(info.windowSizeKb, 64);
    EXPECT_EQ(info.windowASegment, 0xA000);
    EXPECT_EQ(info.windowBSegment, 0xA000);
  }
  EXPECT_EQ(AllVesaModes().size(), std::size(kModes));
}

TEST(EmulatedAdapter, OffersOnlyTheChosenModes) {
  AdapterConfig config;
  // No line length is given here, so the adapter must derive it: 640 pixels at 16 bits take 2
  // bytes each, hence the 1280 expected below.
  config.modes = {{0x103, 800, 600, 8}, {0x111, 640, 480, 16}};
  config.windowGranularityKb = 4;
  config.windowSizeKb = 32;
  config.biosTextOutput = false;
  EmulatedAdapter adapter(config);
  EXPECT_EQ(adapter.ControllerInfo().modes, (std::vector<uint16_t>{0x103, 0x111}));

  VesaModeInfo info = adapter.ModeInfo(0x111);
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(info.bytesPerScanLine, 1280);
  EXPECT_EQ(info.windowGranularityKb, 4);
  EXPECT_EQ(info.windowSizeKb, 32);
  EXPECT_EQ(info.modeAttributes & 0x01, 0x01) << "supported";
  EXPECT_EQ(info.modeAttributes & 0x04, 0) << "no BIOS text output was chosen";

  // 101h and 105h are in the default list but were not chosen here; the other three are in neither
  // list.
  for (uint16_t missing : {0x101, 0x105, 0x100, 0x0000, 0xFFFF}) {
    EXPECT_NE(adapter.ModeInfo(missing).status, 0) << "mode " << std::hex << missing;
  }
}

TEST(EmulatedAdapter, WithoutVesaEveryCallFails) {
  AdapterConfig config;
  config.hasVesa = false;
  EmulatedAdapter adapter(config);
  VesaControllerInfo controller = adapter.ControllerInfo();
  EXPECT_NE(controller.status, 0);
  EXPECT_TRUE(controller.modes.empty());
  // The configured mode list is left at its default, so hasVesa alone must make each of these
  // calls fail.
  for (const ModeRow& row : kModes) {
    EXPECT_NE(adapter.ModeInfo(row.number).status, 0) << "mode " << std::hex << row.number;
  }
}

TEST(EmulatedAdapter, ReadOnlyWindowAComesWithAWritableWindowB) {
  AdapterConfig config;
  config.windowAWritable = false;
  EmulatedAdapter adapter(config);
  VesaModeInfo info = adapter.ModeInfo(0x101);
  ASSERT_EQ(info.status, 0);
  // 03h is the usual 07h without the writable bit 04h; window B, absent by default, now takes over
  // the writing at the same segment.
  EXPECT_EQ(info.windowAAttributes, 0x03) << "exists and readable, not writable";
  EXPECT_EQ(info.windowBAttributes, 0x07) << "exists, readable and writable";
  EXPECT_EQ(info.windowASegment, 0xA000);
  EXPECT_EQ(info.windowBSegment, 0xA000);
}

}  // namespace
}  // namespace quillet::platform
