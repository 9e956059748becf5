// Screens drawn into the windowed edition's console window: the "%" mark on the device
// code (only with a console window, only letters U and V), the resolution and depth it
// gives, the 4-bit rows built from the planes, letter U's rows handed over unchanged,
// the wait while the window is minimised and the window given back on leaving.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/device_table.h"
#include "devices/screen_display.h"
#include "job/band.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"

namespace quillet {
namespace {

using platform::AdapterConfig;
using platform::ScriptedWindowDisplay;

// An adapter without VESA: a device that needed the probe would be refused on it.
AdapterConfig WithoutVesa() {
  AdapterConfig config;
  config.hasVesa = false;
  return config;
}

// A machine of the windowed edition (a console window) or of the console edition, with a
// job whose key routine records the events and answers the polls from `keysWaiting`.
class WindowScreen {
 public:
  explicit WindowScreen(bool windowed, AdapterConfig config = WithoutVesa())
      : machine(std::move(config)), job(Services(windowed)) {
    job.settings.keyCallback = machine.handles.RegisterKeyRoutine([this](uint16_t code) {
      if (code == key_event::kKeyWaiting) return static_cast<uint16_t>(keysWaiting > 0 ? 1 : 0);
      if (code == key_event::kReadKey) {
        --keysWaiting;
        return platform::keys::kEsc;
      }
      events.push_back(code);
      return uint16_t{0};
    });
  }

  platform::Platform Services(bool windowed) {
    platform::Platform services = machine.Services();
    desktop.window = &window;
    if (windowed) services.desktop = &desktop;
    return services;
  }

  platform::ScriptedPlatform machine;
  ScriptedWindowDisplay window;
  platform::Desktop desktop;
  Job job;
  std::vector<uint16_t> events;
  int keysWaiting = 0;
};

TEST(WindowDisplay, SelectingAScreenForTheWindow) {
  struct Case {
    const char* code;
    bool windowed;
    bool accepted;
    bool inWindow;
    uint16_t horizontalDpi;  // the row's dpi times 0.95, rounded
    uint16_t verticalDpi;
    char colourVariant;
    int components;
  };
  const Case cases[] = {
      // 80 x 0.95 = 76: 8 x 6 inches are 608 x 456 pixels.
      {"V%", true, true, true, 76, 76, ' ', 3},
      {"V+%", true, true, true, 95, 95, ' ', 3},
      {"V*%", true, true, true, 122, 122, ' ', 3},  // 121.6
      {"V^%", true, true, true, 152, 162, ' ', 3},  // 170 x 0.95 = 161.5
      {"V~%", true, true, true, 76, 76, '~', 1},    // two colours: one plane
      // Letter U in colour is 32K colours, with or without VESA on the adapter.
      {"U%", true, true, true, 76, 76, '2', 3},
      {"U+%", true, true, true, 95, 95, '2', 3},
      {"U-%", true, true, true, 38, 31, '2', 3},  // 40 and 33 x 0.95 = 31.35
      {"U_%", true, true, true, 76, 76, '2', 3},  // 16M left out: still 32K
      {"U~%", true, true, true, 76, 76, '~', 1},
      // Two "_" leave out 32K as well: 256 colours, which the window does not take.
      {"U__%", true, false, false, 0, 0, ' ', 0},
      // The other screens have no window display, printers have no screen.
      {"C%", true, false, false, 0, 0, ' ', 0},
      {"E%", true, false, false, 0, 0, ' ', 0},
      {"H%", true, false, false, 0, 0, ' ', 0},
      {"L%", true, false, false, 0, 0, ' ', 0},
      // The console edition has no window: "%" is no part of a device code there.
      {"V%", false, false, false, 0, 0, ' ', 0},
      {"U%", false, false, false, 0, 0, ' ', 0},
      // Without "%" the windowed edition uses the screen's own resolution.
      {"V", true, true, false, 80, 80, ' ', 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.windowed ? " windowed" : " console"));
    WindowScreen screen(c.windowed);
    const bool accepted = SelectDevice(c.code, screen.job);
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) continue;
    const JobSettings& s = screen.job.settings;
    EXPECT_EQ(screen.job.display.windowDisplay, c.inWindow);
    EXPECT_EQ(s.horizontalDpi, c.horizontalDpi);
    EXPECT_EQ(s.verticalDpi, c.verticalDpi);
    EXPECT_EQ(s.colourVariant, c.colourVariant);
    EXPECT_EQ(s.colourComponents, c.components);
    EXPECT_TRUE(s.isScreen);
  }
}

TEST(WindowDisplay, WindowDisplayNeedsAConsoleWindow) {
  // A desktop with a print manager but no console window to draw into.
  WindowScreen screen(true);
  screen.desktop.window = nullptr;
  EXPECT_FALSE(SelectDevice("V%", screen.job));
  // The last "/F" decides: a later code without "%" draws on the adapter again.
  WindowScreen twice(true);
  ASSERT_TRUE(SelectDevice("V%", twice.job));
  ASSERT_TRUE(SelectDevice("V", twice.job));
  EXPECT_FALSE(twice.job.display.windowDisplay);
}

// A band of 16 dots a row in row-bit layout.
Band SixteenDotBand(int planes, int rows) {
  return Band(BandLayout{16, true, static_cast<uint16_t>(rows), 0, planes});
}

void SetRow(Band& band, int plane, int row, uint8_t left, uint8_t right) {
  band.ByteRow(plane, row)[0] = left;
  band.ByteRow(plane, row)[1] = right;
}

TEST(WindowDisplay, PlanesBecomeFourBitRows) {
  // Ink in the band (set bit = ink) for dots 0-7 and 8-15 of row 0:
  //   magenta F0 00, cyan CC 00, yellow AA FF, black (where all three meet) 80 00.
  // Shown as light: magenta's missing ink lights green (2), cyan's red (4), yellow's
  // blue (1), black's intensity (8). Dots 0-7: 0, 1+8, 4+8, 4+1+8, 2+8, 2+1+8, 2+4+8,
  // 2+4+1+8; dots 8-15: 2+4+8. Without the intensity plane each colour carries 8 of its
  // own, which gives the same numbers here; one plane lights white (15) where no ink is.
  struct Case {
    const char* code;
    int planes;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {"V%", 4, {0x09, 0xCD, 0xAB, 0xEF, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"V`%", 4, {0x09, 0xCD, 0xAB, 0xEF, 0xEE, 0xEE, 0xEE, 0xEE}},
      // One plane: the magenta row's F0 00 alone.
      {"V~%", 1, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    WindowScreen screen(true);
    ASSERT_TRUE(SelectDevice(c.code, screen.job));
    ASSERT_EQ(screen.job.settings.planeCount, c.planes);
    Band band = SixteenDotBand(c.planes, 8);
    SetRow(band, ink::kMagenta, 0, 0xF0, 0x00);
    if (c.planes == 4) {
      SetRow(band, ink::kCyan, 0, 0xCC, 0x00);
      SetRow(band, ink::kYellow, 0, 0xAA, 0xFF);
      // Three planes: the fourth is never shown, whatever it holds.
      SetRow(band, ink::kBlack, 0, screen.job.settings.screenPlanes == 3 ? 0x5A : 0x80, 0x00);
    }
    int rowsLeft = 100;
    DrawScreenBand(screen.job, ScreenBand{band, 16, 16, 8, 3, 7, true}, rowsLeft);
    ASSERT_EQ(screen.window.rows.size(), 8u);
    const ScriptedWindowDisplay::Row& row = screen.window.rows[0];
    EXPECT_EQ(row.row, 0);  // the window's top, whatever the page offsets
    EXPECT_EQ(row.width, 16);
    EXPECT_EQ(row.bitsPerPixel, 4);
    EXPECT_EQ(row.pixels, c.want);
    // Rows without ink are white across.
    EXPECT_EQ(screen.window.rows[1].pixels, std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(rowsLeft, 92);
  }
}

TEST(WindowDisplay, RowsRunDownTheWindowAcrossBands) {
  WindowScreen screen(true);
  screen.machine.video.SetMode(7);
  ASSERT_TRUE(SelectDevice("V%", screen.job));
  Band band = SixteenDotBand(4, 8);
  // A page of 12 rows: a full band, then 4 rows of the second.
  int rowsLeft = 12;
  DrawScreenBand(screen.job, ScreenBand{band, 16, 16, 8, 0, 0, true}, rowsLeft);
  DrawScreenBand(screen.job, ScreenBand{band, 16, 16, 8, 0, 0, false}, rowsLeft);
  EXPECT_EQ(rowsLeft, 0);
  ASSERT_EQ(screen.window.rows.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(screen.window.rows[i].row, i);
  // The window is enlarged once, around the whole page, and event 101 follows.
  EXPECT_EQ(screen.window.pictures, 1);
  EXPECT_EQ(screen.window.pictureWidth, 16);
  EXPECT_EQ(screen.window.pictureHeight, 12);
  EXPECT_EQ(screen.events, std::vector<uint16_t>{key_event::kPictureShown});
  EXPECT_TRUE(screen.job.graphicsActive);
  // A new drawing of the page starts at the top again, in the same enlarged window.
  rowsLeft = 12;
  DrawScreenBand(screen.job, ScreenBand{band, 16, 16, 8, 0, 0, true}, rowsLeft);
  EXPECT_EQ(screen.window.rows[12].row, 0);
  EXPECT_EQ(screen.window.pictures, 1);
  // Leaving gives the window back; the adapter's mode was never touched.
  RestoreTextMode(screen.job);
  EXPECT_EQ(screen.window.picturesLeft, 1);
  EXPECT_FALSE(screen.job.graphicsActive);
  EXPECT_EQ(screen.machine.video.CurrentMode(), 7);
}

TEST(WindowDisplay, LetterURowsAreHandedOverAsTheyAre) {
  WindowScreen screen(true);
  ASSERT_TRUE(SelectDevice("U%", screen.job));
  // Two pixels of blue, green, red bytes in a band of 2 rows.
  Band band(BandLayout{16, true, 2, 0, 1});
  const std::vector<uint8_t> pixels = {0x00, 0x08, 0xF0, 0x78, 0x78, 0x78};
  std::copy(pixels.begin(), pixels.end(), band.ByteRow(ink::kGrey, 0));
  int rowsLeft = 2;
  DrawScreenBand(screen.job, ScreenBand{band, 16, 2, 2, 0, 0, true}, rowsLeft);
  ASSERT_EQ(screen.window.rows.size(), 2u);
  EXPECT_EQ(screen.window.rows[0].bitsPerPixel, 24);
  EXPECT_EQ(screen.window.rows[0].width, 2);
  EXPECT_EQ(screen.window.rows[0].pixels, pixels);  // not inverted
}

TEST(WindowDisplay, MinimisedWindowIsWaitedFor) {
  WindowScreen screen(true);
  ASSERT_TRUE(SelectDevice("V%", screen.job));
  screen.window.minimisedPolls = 5;
  Band band = SixteenDotBand(4, 8);
  int rowsLeft = 8;
  DrawScreenBand(screen.job, ScreenBand{band, 16, 16, 8, 0, 0, true}, rowsLeft);
  EXPECT_EQ(screen.window.minimisedPolls, 0);
  EXPECT_EQ(screen.window.pictures, 1);
  EXPECT_EQ(screen.window.rows.size(), 8u);
  EXPECT_EQ(screen.events, std::vector<uint16_t>{key_event::kPictureShown});

  // Esc while the window is still minimised: nothing is drawn and no picture is shown.
  WindowScreen stopped(true);
  ASSERT_TRUE(SelectDevice("V%", stopped.job));
  stopped.window.minimisedPolls = 1000;
  stopped.keysWaiting = 1;
  rowsLeft = 8;
  DrawScreenBand(stopped.job, ScreenBand{band, 16, 16, 8, 0, 0, true}, rowsLeft);
  EXPECT_NE(stopped.job.jobStatus, status::kOk);
  EXPECT_GT(stopped.window.minimisedPolls, 990);
  EXPECT_EQ(stopped.window.pictures, 0);
  EXPECT_TRUE(stopped.window.rows.empty());
  EXPECT_FALSE(stopped.job.graphicsActive);
  EXPECT_TRUE(stopped.events.empty());
}

}  // namespace
}  // namespace quillet
