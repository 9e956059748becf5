// The emulated display adapter on its own: modes, the map mask, 16-bit offsets that wrap,
// VESA calls that fail, the DAC, and what its presenter is told.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/video_bios.h"

namespace quillet::platform {
namespace {

class CountingPresenter : public Presenter {
 public:
  void ShowPicture(const ScreenPicture& picture) override {
    ++pictures;
    last = picture;
  }
  void ShowText() override { ++texts; }
  int pictures = 0;
  int texts = 0;
  ScreenPicture last;
};

TEST(EmulatedAdapter, BiosModesAndWhatTheyShow) {
  struct Case {
    uint8_t mode;
    MemoryLayout layout;
    int width, height, bits;
  };
  const Case cases[] = {
      {0x03, MemoryLayout::kText, 80, 25, 0},     {0x06, MemoryLayout::kCga, 640, 200, 1},
      {0x0F, MemoryLayout::kPlanar, 640, 350, 1}, {0x10, MemoryLayout::kPlanar, 640, 350, 4},
      {0x11, MemoryLayout::kPlanar, 640, 480, 1}, {0x12, MemoryLayout::kPlanar, 640, 480, 4},
      {0x13, MemoryLayout::kPacked, 320, 200, 8}, {98, MemoryLayout::kPlanar, 800, 600, 4},
  };
  for (const Case& c : cases) {
    EmulatedAdapter adapter;
    adapter.SetMode(c.mode);
    EXPECT_EQ(adapter.CurrentMode(), c.mode);
    const DisplayMode shown = adapter.Display();
    EXPECT_EQ(shown.layout, c.layout) << int(c.mode);
    EXPECT_EQ(shown.width, c.width) << int(c.mode);
    EXPECT_EQ(shown.height, c.height) << int(c.mode);
    EXPECT_EQ(shown.bitsPerPixel, c.bits) << int(c.mode);
  }
}

TEST(EmulatedAdapter, MapMaskChoosesThePlanesWritten) {
  EmulatedAdapter adapter;
  adapter.SetMode(0x12);
  adapter.WritePortWord(ports::kSequencerIndex, 0x0502);  // map mask: planes 0 and 2
  const std::array<uint8_t, 1> left{0x80};
  adapter.WriteMemory(0xA000, 80, left);  // line 1, dot 0
  EXPECT_EQ(adapter.Pixel(0, 1), 5u);
  EXPECT_EQ(adapter.Pixel(1, 1), 0u);
  // The last byte of the segment and the next one: the offset wraps to 0.
  const std::array<uint8_t, 2> two{0x01, 0x80};
  adapter.WriteMemory(0xA000, 0xFFFF, two);
  EXPECT_EQ(adapter.Pixel(0, 0), 5u);
  // Mode 0Fh on the EGA default colours: colour 6 is brown, not dark yellow.
  EXPECT_EQ(adapter.DacRegister(6), (std::array<uint8_t, 3>{42, 21, 0}));
}

TEST(EmulatedAdapter, ModeSetClearsUnlessBit7) {
  EmulatedAdapter adapter;
  adapter.SetMode(0x13);
  const std::array<uint8_t, 1> dot{9};
  adapter.WriteMemory(0xA000, 321, dot);
  EXPECT_EQ(adapter.Pixel(1, 1), 9u);
  adapter.SetMode(0x93);
  EXPECT_EQ(adapter.CurrentMode(), 0x13);
  EXPECT_EQ(adapter.Pixel(1, 1), 9u);
  adapter.SetMode(0x13);
  EXPECT_EQ(adapter.Pixel(1, 1), 0u);
}

TEST(EmulatedAdapter, VesaCallsThatFail) {
  AdapterConfig only;
  only.modes = {{0x101, 640, 480, 8}};
  EmulatedAdapter adapter(only);
  EXPECT_EQ(adapter.SelectWindow(0, 1), 1) << "no VESA mode set yet";
  EXPECT_EQ(adapter.SetVesaMode(0x103), 1);
  EXPECT_EQ(adapter.SetVesaMode(0x101), 0);
  EXPECT_EQ(adapter.SelectWindow(1, 0), 1) << "window A is writable: there is no window B";
  EXPECT_EQ(adapter.SelectWindow(0, 1), 0);
  // Window position 1 with a 64 KB granularity: A000:0000 is byte 65536, line 102 dot 256.
  const std::array<uint8_t, 1> dot{7};
  adapter.WriteMemory(0xA000, 0, dot);
  EXPECT_EQ(adapter.Pixel(256, 102), 7u);

  AdapterConfig none;
  none.hasVesa = false;
  EmulatedAdapter plain(none);
  EXPECT_EQ(plain.ControllerInfo().status, 1);
  EXPECT_EQ(plain.SetVesaMode(0x101), 1);
}

TEST(EmulatedAdapter, SmallGranularityMovesTheWindowInSmallSteps) {
  AdapterConfig config;
  config.windowGranularityKb = 4;
  EmulatedAdapter adapter(config);
  ASSERT_EQ(adapter.SetVesaMode(0x101), 0);
  ASSERT_EQ(adapter.SelectWindow(0, 3), 0);  // 12 KB: line 19, dot 128
  const std::array<uint8_t, 1> dot{200};
  adapter.WriteMemory(0xA000, 0, dot);
  EXPECT_EQ(adapter.Pixel(128, 19), 200u);
}

TEST(EmulatedAdapter, PresenterSeesPicturesAndTheReturnToText) {
  EmulatedAdapter adapter;
  CountingPresenter presenter;
  adapter.SetPresenter(&presenter);
  adapter.SetMode(0x13);
  const std::array<uint8_t, 3> rgb{63, 0, 21};
  adapter.SetDacRegisters(5, rgb);
  const std::array<uint8_t, 1> dot{5};
  adapter.WriteMemory(0xA000, 0, dot);
  adapter.Present();
  ASSERT_EQ(presenter.pictures, 1);
  ASSERT_EQ(presenter.last.width, 320);
  // 6-bit DAC values widened to 8 bits: 63 -> 255, 21 -> 85.
  EXPECT_EQ(presenter.last.rgb[0], 255);
  EXPECT_EQ(presenter.last.rgb[1], 0);
  EXPECT_EQ(presenter.last.rgb[2], 85);
  adapter.SetMode(3);
  EXPECT_EQ(presenter.texts, 1);
  adapter.SetMode(3);
  EXPECT_EQ(presenter.texts, 1) << "text to text is no change for the presenter";
}

}  // namespace
}  // namespace quillet::platform
