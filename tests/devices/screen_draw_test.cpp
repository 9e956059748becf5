// Bands drawn on the emulated adapter and read back from its video memory: the plane
// colours of the 16-colour screens, the CGA and Hercules banks, VESA windows and their
// 64 KB pieces, the 256-colour palettes and the high-colour pixels, the mode each screen
// sets and the events around the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/band_edges.h"
#include "devices/device_table.h"
#include "devices/screen_display.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

using platform::AdapterConfig;
using platform::EmulatedMode;
using platform::MemoryLayout;

// A band of `planes` planes of `rows` rows, each row `stride` bytes.
class PlaneBand {
 public:
  PlaneBand(int planes, int rows, int stride)
      : band_(BandLayout{static_cast<uint32_t>(stride), true, static_cast<uint16_t>(rows), 0,
                         planes}) {}
  operator Band&() { return band_; }
  uint8_t* Row(int plane, int row) { return band_.ByteRow(plane, row); }
  int stride() const { return band_.rowStride(); }

 private:
  Band band_;
};

// A machine with an emulated adapter and a job on one screen row.
class Screen {
 public:
  Screen(const std::string& device, AdapterConfig config = {})
      : machine(std::move(config)), job(machine.Services()) {
    events.reserve(8);
    job.settings.keyCallback = machine.handles.RegisterKeyRoutine([this](uint16_t code) {
      events.push_back(code);
      return uint16_t{0};
    });
    ok = SelectDevice(device, job);
  }
  // Draws `band` as the page's first band (or the next one) with the page offsets.
  int Draw(PlaneBand& band, int outputWidth, int rows, int left, int top, bool first = true,
           int rowsLeft = 1000) {
    ScreenBand screenBand{band, band.stride(), outputWidth, rows, left, top, first};
    DrawScreenBand(job, screenBand, rowsLeft);
    return rowsLeft;
  }
  platform::EmulatedAdapter& adapter() { return machine.video; }

  platform::ScriptedPlatform machine;
  Job job;
  std::vector<uint16_t> events;
  bool ok = false;
};

std::vector<EmulatedMode> ModesWithout(int bits) {
  std::vector<EmulatedMode> modes;
  for (const EmulatedMode& m : platform::AllVesaModes()) {
    if (m.bitsPerPixel != bits) modes.push_back(m);
  }
  return modes;
}

TEST(ScreenDraw, SixteenColourPlanesShowTheMissingInkAsLight) {
  // One row of 16 dots: dots 0-7 carry magenta only, dots 8-15 no ink at all. Without
  // magenta the green plane (2) stays dark and red (4), blue (1) and intensity (8) light:
  // 13; without any ink all four planes are light: 15.
  struct Case {
    const char* device;
    uint8_t mode;
    int planes;
    uint32_t magentaOnly;
    uint32_t noInk;
  };
  const Case cases[] = {
      {"V", 0x12, 4, 13, 15},
      {"E", 0x10, 4, 13, 15},
  };
  for (const Case& c : cases) {
    Screen screen(c.device);
    ASSERT_TRUE(screen.ok) << c.device;
    ASSERT_EQ(screen.job.settings.planeCount, c.planes) << c.device;
    PlaneBand band(c.planes, 8, 16);
    band.Row(1, 0)[0] = 0xFF;  // magenta on dots 0-7 of row 0
    screen.Draw(band, 16, 8, 2, 3);
    EXPECT_EQ(screen.adapter().CurrentMode(), c.mode) << c.device;
    // Left offset 2 bytes (16 dots), top offset 3 lines.
    EXPECT_EQ(screen.adapter().Pixel(16, 3), c.magentaOnly) << c.device;
    EXPECT_EQ(screen.adapter().Pixel(24, 3), c.noInk) << c.device;
    EXPECT_EQ(screen.adapter().Pixel(16, 4), c.noInk) << c.device;
    EXPECT_EQ(screen.adapter().Pixel(15, 3), 0u) << c.device << ": left of the picture";
    EXPECT_EQ(screen.adapter().Pixel(16, 2), 0u) << c.device << ": above the picture";
  }
}

TEST(ScreenDraw, TwoColourScreensAndTheirBanks) {
  // Row r of the band has ink only on dot r, so after inversion dot r of row r is dark
  // and the rest of the row light. CGA puts rows 0 and 1 at one offset in two banks,
  // Hercules rows 0 to 3 at one offset in four banks: screen line = step x top + row.
  struct Case {
    const char* device;
    MemoryLayout layout;
    int width, height;
    int topStep;  // screen lines per top offset unit
  };
  const Case cases[] = {
      {"C", MemoryLayout::kCga, 640, 200, 2},
      {"H", MemoryLayout::kHercules, 720, 348, 4},
      {"M", MemoryLayout::kPlanar, 640, 350, 1},
      {"V~", MemoryLayout::kPlanar, 640, 480, 1},
  };
  for (const Case& c : cases) {
    Screen screen(c.device);
    ASSERT_TRUE(screen.ok) << c.device;
    PlaneBand band(1, 8, 16);
    for (int row = 0; row < 8; ++row) band.Row(1, row)[0] = static_cast<uint8_t>(0x80 >> row);
    screen.Draw(band, 16, 8, 1, 5);
    const platform::DisplayMode shown = screen.adapter().Display();
    EXPECT_EQ(shown.layout, c.layout) << c.device;
    EXPECT_EQ(shown.width, c.width) << c.device;
    EXPECT_EQ(shown.height, c.height) << c.device;
    for (int row = 0; row < 8; ++row) {
      const int y = c.topStep * 5 + row;
      for (int dot = 0; dot < 16; ++dot) {
        const uint32_t want = dot == row ? 0 : 1;
        EXPECT_EQ(screen.adapter().Pixel(8 + dot, y), want)
            << c.device << " row " << row << " dot " << dot << " at line " << y;
      }
    }
    EXPECT_EQ(screen.adapter().Pixel(8, c.topStep * 5 - 1), 0u) << c.device;
    EXPECT_EQ(screen.adapter().Pixel(8, c.topStep * 5 + 8), 0u) << c.device;
  }
}

TEST(ScreenDraw, HerculesRegistersAndModes) {
  Screen screen("H");
  ASSERT_TRUE(screen.ok);
  PlaneBand band(1, 8, 16);
  screen.Draw(band, 16, 8, 0, 0);
  const uint8_t want[10] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x00, 0x03};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(screen.adapter().CrtcRegister(i), want[i]) << "have R" << i;
  }
}

TEST(ScreenDraw, VesaWindowsChangeWhereTheRowsCrossThem) {
  // 1024 x 768 in 16 colours: 128 bytes a line, so line 512 starts at 64 KB; a band at
  // lines 508 to 515 selects window position 0, then 1, and nothing more.
  Screen screen("V*");
  ASSERT_TRUE(screen.ok);
  PlaneBand band(4, 8, 128);
  band.Row(2, 3)[0] = 0xFF;  // cyan on line 511
  band.Row(3, 4)[1] = 0xFF;  // yellow on line 512, dots 8-15
  screen.Draw(band, 1024, 8, 0, 508);
  EXPECT_EQ(screen.adapter().CurrentVesaMode(), 0x104);
  EXPECT_EQ(screen.adapter().windowSelections, 2);
  EXPECT_EQ(screen.adapter().Pixel(0, 511), 11u);  // no red: 15 - 4
  EXPECT_EQ(screen.adapter().Pixel(8, 512), 14u);  // no blue: 15 - 1
  EXPECT_EQ(screen.adapter().Pixel(0, 512), 15u);
  EXPECT_EQ(screen.adapter().Pixel(8, 515), 15u);
  EXPECT_EQ(screen.adapter().Pixel(0, 516), 0u);
}

TEST(ScreenDraw, ReadOnlyWindowADrawsThroughWindowB) {
  AdapterConfig config;
  config.windowAWritable = false;
  Screen screen("V*", config);
  ASSERT_TRUE(screen.ok);
  PlaneBand band(4, 8, 128);
  screen.Draw(band, 1024, 8, 0, 510);
  // Lines 512 and on lie behind window position 1: only window B's position reaches them.
  EXPECT_EQ(screen.adapter().Pixel(0, 511), 15u);
  EXPECT_EQ(screen.adapter().Pixel(0, 512), 15u);
  EXPECT_EQ(screen.adapter().Pixel(0, 517), 15u);
}

TEST(ScreenDraw, TrueColourRowAcrossAWindowIsWrittenInTwoPieces) {
  // 640 x 480 at 3 bytes a pixel: 1920 bytes a line. Line 34 starts at 65280, so its
  // first 256 bytes (pixels 0 to 84 and one byte of pixel 85) lie in window position 0.
  Screen screen("U");
  ASSERT_TRUE(screen.ok);
  ASSERT_EQ(screen.job.settings.deviceCode, "FU4");
  PlaneBand band(1, 2, 1920);
  for (int x = 0; x < 640; ++x) {
    uint8_t* p = band.Row(1, 0) + 3 * x;
    p[0] = static_cast<uint8_t>(x);       // blue
    p[1] = static_cast<uint8_t>(x >> 8);  // green
    p[2] = 0x5A;                          // red
  }
  screen.Draw(band, 640, 1, 0, 34);
  EXPECT_EQ(screen.adapter().windowSelections, 2);
  for (int x : {0, 84, 85, 86, 639}) {
    const uint32_t want = 0x5A0000u | static_cast<uint32_t>(x);
    EXPECT_EQ(screen.adapter().Pixel(x, 34), want) << "pixel " << x;
  }
  // U screens are not inverted: the band is drawn as the halftoning wrote it.
  EXPECT_EQ(band.Row(1, 0)[2], 0x5A);
}

TEST(ScreenDraw, HighColourPixelsAreCopiedUnchanged) {
  struct Case {
    const char* device;
    AdapterConfig config;
    const char* code;
    uint32_t pixel;  // as two little-endian bytes
  };
  AdapterConfig no24;
  no24.modes = ModesWithout(24);
  const Case cases[] = {
      {"U", no24, "FU2", 0x7C1F},   // 32K: red and blue full
      {"U_", {}, "FU2", 0x03E0},    // one mark: 16M not tried, 32K taken
      {"U-_", {}, "FU-2", 0x4210},  // 320 x 200 in 32K is the VESA mode 10Dh
  };
  for (const Case& c : cases) {
    Screen screen(c.device, c.config);
    ASSERT_TRUE(screen.ok) << c.device;
    EXPECT_EQ(screen.job.settings.deviceCode, c.code) << c.device;
    PlaneBand band(1, 2, 64);
    band.Row(1, 1)[2] = static_cast<uint8_t>(c.pixel);
    band.Row(1, 1)[3] = static_cast<uint8_t>(c.pixel >> 8);
    screen.Draw(band, 16, 2, 0, 10);
    EXPECT_EQ(screen.adapter().Display().bitsPerPixel, 15) << c.device;
    EXPECT_EQ(screen.adapter().Pixel(1, 11), c.pixel) << c.device;
    EXPECT_EQ(screen.adapter().Pixel(0, 11), 0u) << c.device;
  }
}

TEST(ScreenDraw, PalettesOfThe256ColourScreens) {
  struct Case {
    const char* device;
    int registers;
    int index;
    std::array<uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {"U__", 232, 0, {0, 0, 0}},
      {"U__", 232, 1, {63, 63, 63}},
      {"U__", 232, 15, {63, 63, 63}},
      {"U__", 232, 16, {0, 0, 0}},
      {"U__", 232, 16 + 36 * 5 + 6 * 2 + 1, {60, 24, 12}},
      {"U__", 232, 231, {60, 60, 60}},
      {"U~", 47, 16, {0, 0, 0}},
      {"U~", 47, 17, {2, 2, 2}},
      {"U~", 47, 46, {60, 60, 60}},
      {"U~", 47, 9, {63, 63, 63}},
  };
  for (const Case& c : cases) {
    Screen screen(c.device);
    ASSERT_TRUE(screen.ok) << c.device;
    PlaneBand band(1, 2, 16);
    band.Row(1, 0)[0] = static_cast<uint8_t>(c.index);
    screen.Draw(band, 8, 2, 0, 0);
    EXPECT_EQ(screen.adapter().lastDacLoadCount, c.registers) << c.device;
    EXPECT_EQ(screen.adapter().DacRegister(c.index), c.rgb) << c.device << " register " << c.index;
    EXPECT_EQ(screen.adapter().Pixel(0, 0), static_cast<uint32_t>(c.index)) << c.device;
  }
}

TEST(ScreenDraw, BiosModeNumberOfThe800By600Screen) {
  // With 98 the BIOS mode is set and the rows go to A000h without window switching.
  Screen bios("V+98");
  ASSERT_TRUE(bios.ok);
  PlaneBand band(4, 8, 112);
  bios.Draw(band, 800, 8, 0, 600 - 8);
  EXPECT_EQ(bios.adapter().CurrentMode(), 98);
  EXPECT_EQ(bios.adapter().CurrentVesaMode(), 0);
  EXPECT_EQ(bios.adapter().windowSelections, 0);
  EXPECT_EQ(bios.adapter().Display().width, 800);
  EXPECT_EQ(bios.adapter().Pixel(799, 599), 15u);

  Screen vesa("V+1");
  ASSERT_TRUE(vesa.ok);
  vesa.Draw(band, 800, 8, 0, 0);
  EXPECT_EQ(vesa.adapter().CurrentVesaMode(), 0x102);
}

TEST(ScreenDraw, GraphicsModeOnceAndTextModeBack) {
  Screen screen("V");
  ASSERT_TRUE(screen.ok);
  screen.job.display.savedVideoMode = 3;
  PlaneBand band(4, 8, 80);
  int left = screen.Draw(band, 640, 8, 0, 0, true, 12);
  EXPECT_EQ(left, 4);
  PlaneBand next(4, 8, 80);  // the halftoning fills each band anew
  left = screen.Draw(next, 640, 8, 0, 0, false, left);
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(screen.job.graphicsActive);
  // The second band goes on below the first: line 8 drawn, line 12 (the page's end) not.
  EXPECT_EQ(screen.adapter().Pixel(0, 8), 15u);
  EXPECT_EQ(screen.adapter().Pixel(0, 11), 15u);
  EXPECT_EQ(screen.adapter().Pixel(0, 12), 0u);
  EXPECT_EQ(screen.events, (std::vector<uint16_t>{key_event::kPictureShown}));
  RestoreTextMode(screen.job);
  EXPECT_FALSE(screen.job.graphicsActive);
  EXPECT_EQ(screen.adapter().CurrentMode(), 3);
  EXPECT_EQ(screen.adapter().Display().layout, MemoryLayout::kText);
}

TEST(ScreenDraw, StoppedJobDrawsNoMoreRows) {
  Screen screen("V");
  ASSERT_TRUE(screen.ok);
  PlaneBand band(4, 8, 80);
  screen.job.jobStatus = 1;  // Esc
  EXPECT_EQ(screen.Draw(band, 640, 8, 0, 0), 1000);
  EXPECT_EQ(screen.adapter().Pixel(0, 0), 0u);
}

}  // namespace
}  // namespace quillet
