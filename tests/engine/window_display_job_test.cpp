// Whole screen jobs of the windowed edition drawn into its console window ("%" on the
// device code): the picture's size at 95 % of the screen's resolution, its rows and
// colours, the events around it, the preview's redraw, and the codes refused.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run_job.h"
#include "job/job_status.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"
#include "tests/input/gif_recipe.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using platform::keys::kEnter;
using platform::keys::kEsc;

constexpr int kWidth = 64;
constexpr int kHeight = 48;  // 4 : 3, the proportions of the 8 x 6 inch page

// Palette entries of the test picture.
constexpr uint8_t kWhite = 0;
constexpr uint8_t kBlack = 1;
constexpr uint8_t kRed = 2;
constexpr uint8_t kGrey = 3;

class WindowJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("window");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    // Top half: white left, black right; bottom half: red left, mid grey right.
    std::vector<uint8_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool left = x < kWidth / 2;
        pixels[static_cast<size_t>(y * kWidth + x)] =
            y < kHeight / 2 ? (left ? kWhite : kBlack) : (left ? kRed : kGrey);
      }
    }
    const std::string palette("\xFF\xFF\xFF\x00\x00\x00\xFF\x00\x00\x80\x80\x80", 12);
    const std::string header = "GIF89a" + testing::Word(kWidth) + testing::Word(kHeight) +
                               std::string("\x81\0\0", 3) + palette;
    testing::GifImageRecipe image{
        kWidth, kHeight, false, 0, 2, testing::SubBlocks(testing::LiteralStream(pixels, 2))};
    std::ofstream(dir + "/pic.gif", std::ios::binary) << header << testing::GifImage(image) << ";";

    // The caller's key routine: no key waiting for the polls, the keys in order for the
    // waits (Esc when they run out); the events with the adapter's mode at each.
    const platform::FarAddress routine = machine.handles.RegisterKeyRoutine([this](uint16_t code) {
      if (code == key_event::kReadKey) {
        if (keys.empty()) return kEsc;
        const uint16_t key = keys.front();
        keys.pop_front();
        return key;
      }
      if (code >= key_event::kTextMode) {
        events.push_back(code);
        modes.push_back(machine.video.CurrentMode());
      }
      return uint16_t{0};
    });
    keyOption = " /X" + std::to_string(routine.segment) + "," + std::to_string(routine.offset);
    desktop.window = &window;
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // A job of the windowed edition, or of the console edition (no desktop).
  uint16_t Run(const std::string& options, bool windowed = true) {
    platform::Platform services = machine.Services();
    if (windowed) services.desktop = &desktop;
    uint16_t result = 99;
    RunJob(services, options + keyOption, result);
    return result;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  platform::ScriptedWindowDisplay window;
  platform::Desktop desktop;
  std::string keyOption;
  std::deque<uint16_t> keys;
  std::vector<uint16_t> events;
  std::vector<uint8_t> modes;
};

// The 4-bit colour number of pixel x of a row.
int Nibble(const platform::ScriptedWindowDisplay::Row& row, int x) {
  const uint8_t byte = row.pixels[static_cast<size_t>(x / 2)];
  return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

TEST_F(WindowJobTest, SixteenColourPictureFillsTheWindowAt95Percent) {
  machine.video.SetMode(7);
  window.minimisedPolls = 3;  // the window is restored after a while
  keys = {kEnter};
  ASSERT_EQ(Run("/GPIC.GIF /FV%"), 0) << machine.output.text;
  EXPECT_EQ(window.minimisedPolls, 0);

  // 8 x 6 inches at 76 dpi: 608 x 456 pixels, one 4-bit row each, from the window's top.
  EXPECT_EQ(window.pictures, 1);
  EXPECT_EQ(window.pictureWidth, 608);
  EXPECT_EQ(window.pictureHeight, 456);
  ASSERT_EQ(window.rows.size(), 456u);
  for (size_t i = 0; i < window.rows.size(); ++i) {
    const platform::ScriptedWindowDisplay::Row& row = window.rows[i];
    ASSERT_EQ(row.row, static_cast<int>(i));
    ASSERT_EQ(row.width, 608);
    ASSERT_EQ(row.bitsPerPixel, 4);
    ASSERT_EQ(row.pixels.size(), 304u);
  }
  // Away from the edges between the picture's parts (a source pixel is 9.5 pixels):
  // white is every plane lit (15), black none (0), red the red and intensity planes (12).
  struct Spot {
    int x, y, colour;
  };
  for (const Spot& spot : {Spot{20, 20, 15}, Spot{280, 200, 15}, Spot{330, 20, 0},
                           Spot{600, 200, 0}, Spot{20, 260, 12}, Spot{280, 450, 12}}) {
    EXPECT_EQ(Nibble(window.rows[static_cast<size_t>(spot.y)], spot.x), spot.colour)
        << "at " << spot.x << "," << spot.y;
  }

  // Event 101 with the picture, 100 when it is left; the adapter is never switched and
  // nothing is shown through it.
  EXPECT_EQ(events, (std::vector<uint16_t>{key_event::kPictureShown, key_event::kTextMode}));
  EXPECT_EQ(modes, (std::vector<uint8_t>{7, 7}));
  EXPECT_EQ(window.picturesLeft, 1);
  EXPECT_EQ(machine.video.CurrentMode(), 7);
}

TEST_F(WindowJobTest, WithoutTheMarkTheWholeDisplayIsUsed) {
  keys = {kEnter};
  ASSERT_EQ(Run("/GPIC.GIF /FV"), 0) << machine.output.text;
  // VGA mode 12h while the picture is shown; the console window is left alone.
  EXPECT_EQ(events, (std::vector<uint16_t>{key_event::kPictureShown, key_event::kTextMode}));
  EXPECT_EQ(modes, (std::vector<uint8_t>{0x12, 3}));
  EXPECT_EQ(window.pictures, 0);
  EXPECT_TRUE(window.rows.empty());
}

TEST_F(WindowJobTest, LetterUDrawsTwentyFourBitRows) {
  struct Case {
    const char* options;
    bool grey;
  };
  for (const Case& c : {Case{"/FU%", false}, Case{"/FU~%", true}}) {
    SCOPED_TRACE(c.options);
    window.rows.clear();
    keys = {kEnter};
    ASSERT_EQ(Run(std::string("/GPIC.GIF ") + c.options), 0) << machine.output.text;
    ASSERT_EQ(window.rows.size(), 456u);
    bool sawBlack = false;
    bool sawWhite = false;
    for (const platform::ScriptedWindowDisplay::Row& row : window.rows) {
      ASSERT_EQ(row.bitsPerPixel, 24);
      ASSERT_EQ(row.width, 608);
      ASSERT_EQ(row.pixels.size(), 608u * 3);
      for (size_t at = 0; at < row.pixels.size(); at += 3) {
        const uint8_t blue = row.pixels[at];
        const uint8_t green = row.pixels[at + 1];
        const uint8_t red = row.pixels[at + 2];
        // 31 levels of 8: components 0 to 240.
        for (uint8_t component : {blue, green, red}) {
          ASSERT_EQ(component % 8, 0) << "row " << row.row << " byte " << at;
          ASSERT_LE(component, 240) << "row " << row.row << " byte " << at;
        }
        if (c.grey) {
          ASSERT_TRUE(blue == green && green == red) << "row " << row.row << " byte " << at;
        }
        sawBlack = sawBlack || (red == 0 && green == 0 && blue == 0);
        sawWhite = sawWhite || (red == 240 && green == 240 && blue == 240);
      }
    }
    EXPECT_TRUE(sawBlack);
    EXPECT_TRUE(sawWhite);
    // Blue, green, red in that order: the red part has its level in the third byte.
    const std::vector<uint8_t>& lower = window.rows[400].pixels;
    if (c.grey) {
      EXPECT_GT(lower[3 * 20], 0);
      EXPECT_LT(lower[3 * 20], 240);
    } else {
      EXPECT_EQ((std::vector<uint8_t>(lower.begin() + 60, lower.begin() + 63)),
                (std::vector<uint8_t>{0, 0, 240}));
    }
  }
}

TEST_F(WindowJobTest, RedrawInTheSameWindow) {
  keys = {'r', kEnter};
  ASSERT_EQ(Run("/GPIC.GIF /FV%"), 0) << machine.output.text;
  // Drawn twice from the window's top; the window is enlarged and given back once.
  ASSERT_EQ(window.rows.size(), 912u);
  EXPECT_EQ(window.rows[456].row, 0);
  EXPECT_EQ(window.rows[455].pixels, window.rows[911].pixels);
  EXPECT_EQ(window.pictures, 1);
  EXPECT_EQ(window.picturesLeft, 1);
  EXPECT_NE(machine.output.text.find("q  /A50,50,100,100"), std::string::npos)
      << machine.output.text;
  EXPECT_EQ(events, (std::vector<uint16_t>{key_event::kPictureShown, key_event::kTextMode}));
}

TEST_F(WindowJobTest, CodesTheWindowDoesNotTake) {
  struct Case {
    const char* option;
    bool windowed;
  };
  const Case cases[] = {
      // Two "_" marks leave only 256 colours, which the console window does not show.
      {"/FU__%", true},
      // The console edition has no window to draw into.
      {"/FV%", false},
      {"/FU%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    machine.output.text.clear();
    window.pictures = 0;
    EXPECT_EQ(Run(std::string("/GPIC.GIF ") + c.option, c.windowed), 1);
    EXPECT_TRUE(
        machine.output.text.ends_with(std::string("\r\nIncorrect option: ") + c.option + "\r\n"))
        << machine.output.text;
    EXPECT_EQ(window.pictures, 0);
  }
}

}  // namespace
}  // namespace quillet
