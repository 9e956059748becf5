// Whole screen jobs on a scripted machine: the picture drawn into the emulated adapter
// and handed to its presenter, the video mode put back afterwards, the events 101 and
// 100, and the preview's keys with the info line they leave at the top of the screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run_job.h"
#include "job/job_status.h"
#include "platform/scripted.h"
#include "tests/input/gif_recipe.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using platform::keys::kEnter;
using platform::keys::kEsc;
using platform::keys::kPgDn;
using platform::keys::kPgUp;
using platform::keys::kRight;

// Keeps every picture it is shown.
class CapturingPresenter : public platform::Presenter {
 public:
  void ShowPicture(const platform::ScreenPicture& picture) override { pictures.push_back(picture); }
  void ShowText() override { ++textShown; }
  void MoveCursor(int row, int column) override { cursor.push_back({row, column}); }

  std::vector<platform::ScreenPicture> pictures;
  int textShown = 0;
  std::vector<std::array<int, 2>> cursor;
};

const std::string kClearInfo = std::string(17, ' ') + "\r";

class ScreenJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("screen");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    machine.video.SetPresenter(&presenter);
    // 64 x 32 pixels: the left half white, the right half black.
    std::vector<uint8_t> pixels(64 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 64) < 32 ? 0 : 1;
    const std::string header = "GIF89a" + testing::Word(64) + testing::Word(32) +
                               std::string("\x80\0\0", 3) + "\xFF\xFF\xFF" + std::string(3, '\0');
    testing::GifImageRecipe image{64, 32, false,
                                  0,  2,  testing::SubBlocks(testing::LiteralStream(pixels, 2))};
    std::ofstream(dir + "/pic.gif", std::ios::binary) << header << testing::GifImage(image) << ";";
    // The caller's key routine: never a key waiting for the polls (so that the keys are
    // left for the preview), keys in order for the waits, Esc when they run out.
    const platform::FarAddress routine = machine.handles.RegisterKeyRoutine([this](uint16_t code) {
      if (code == key_event::kReadKey) {
        ++reads;
        if (keys.empty()) return kEsc;
        const uint16_t key = keys.front();
        keys.pop_front();
        return key;
      }
      if (code >= key_event::kTextMode) events.push_back(code);
      return uint16_t{0};
    });
    keyOption = " /X" + std::to_string(routine.segment) + "," + std::to_string(routine.offset);
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  uint16_t Run(const std::string& options) {
    uint16_t result = 99;
    RunJob(machine.Services(), options + keyOption, result);
    return result;
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  CapturingPresenter presenter;
  std::string keyOption;
  std::deque<uint16_t> keys;
  std::vector<uint16_t> events;
  int reads = 0;
};

std::array<uint8_t, 3> At(const platform::ScreenPicture& picture, int x, int y) {
  const size_t at =
      (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
  return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

TEST_F(ScreenJobTest, DrawsThePictureAndPutsTheModeBack) {
  machine.video.SetMode(7);  // the mode found at job start comes back after the picture
  keys = {kEnter};
  ASSERT_EQ(Run("/GPIC.GIF /FV"), 0) << machine.output.text;
  ASSERT_EQ(presenter.pictures.size(), 1u);
  const platform::ScreenPicture& shown = presenter.pictures[0];
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  // 8 inches at 80 dots: 640 x 320 dots, centred on the 6-inch page: lines 80 to 399.
  const std::array<uint8_t, 3> white{255, 255, 255};
  const std::array<uint8_t, 3> black{0, 0, 0};
  EXPECT_EQ(At(shown, 100, 80), white);
  EXPECT_EQ(At(shown, 100, 240), white);
  EXPECT_EQ(At(shown, 100, 399), white);
  EXPECT_EQ(At(shown, 500, 240), black);
  EXPECT_EQ(At(shown, 100, 79), black);  // above the picture: cleared by the mode set
  EXPECT_EQ(At(shown, 100, 400), black);
  EXPECT_EQ(events, (std::vector<uint16_t>{key_event::kPictureShown, key_event::kTextMode}));
  EXPECT_EQ(machine.video.CurrentMode(), 7);
  EXPECT_EQ(presenter.textShown, 1);
  // Screens show no band progress and open no destination.
  EXPECT_EQ(machine.output.text.find("Processing"), std::string::npos);
  EXPECT_EQ(machine.output.text.find("Writing"), std::string::npos);
}

TEST_F(ScreenJobTest, PreviewKeys) {
  struct Case {
    const char* name;
    std::string options;
    std::deque<uint16_t> keys;
    size_t drawings;
    std::vector<std::string> infoLines;  // in order
    int clears;                          // 17 blanks and CR, once per key acted on
    int reads;
  };
  const Case cases[] = {
      // 50 x 1.4142 = 70.7 -> 71; 71 x 0.7071 = 50.2 -> 50: back to the given window.
      {"PgUp then PgDn", "/A50,50,50,50", {kPgUp, kPgDn, kEnter}, 3, {"q  /A50,50,71,71"}, 2, 3},
      {"unknown key", "/A50,50,50,50", {'x', kEnter}, 1, {}, 0, 2},
      {"Esc leaves like Enter", "/A50,50,50,50", {kEsc}, 1, {}, 0, 1},
      {"keys run out", "", {}, 1, {}, 0, 1},
      // Redraw: the info line shows although the window is the given one.
      {"redraw", "", {'r', kEnter}, 2, {"q  /A50,50,100,100"}, 1, 2},
      // The step starts at 2 ("q"); S makes it 3, an eighth: 50 >> 3 = 6.
      {"step and move", "/A50,50,50,50", {'S', kRight, kEnter}, 2, {"e  /A56,50,50,50"}, 2, 3},
      // Moving the whole picture right leaves it where it is: no new drawing.
      {"move at the edge", "", {kRight, kEnter}, 1, {}, 1, 2},
      {"zoom out of the whole picture", "", {kPgUp, kEnter}, 1, {}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.pictures.clear();
    presenter.textShown = 0;
    machine.output.text.clear();
    events.clear();
    reads = 0;
    keys = c.keys;
    ASSERT_EQ(Run("/GPIC.GIF /FV /L2,1 " + c.options), 0) << machine.output.text;
    EXPECT_EQ(presenter.pictures.size(), c.drawings);
    size_t from = 0;
    int lines = 0;
    for (const std::string& line : c.infoLines) {
      const size_t at = machine.output.text.find(line, from);
      EXPECT_NE(at, std::string::npos) << "want " << line << " in " << machine.output.text;
      if (at != std::string::npos) from = at + line.size();
      ++lines;
    }
    EXPECT_EQ(Count(machine.output.text, "  /A"), lines) << machine.output.text;
    EXPECT_EQ(Count(machine.output.text, kClearInfo), c.clears);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(events, (std::vector<uint16_t>{key_event::kPictureShown, key_event::kTextMode}));
    EXPECT_EQ(presenter.textShown, 1);
    // Redrawn pictures are the same size as the first.
    for (const platform::ScreenPicture& p : presenter.pictures) EXPECT_EQ(p.width, 640);
  }
}

TEST_F(ScreenJobTest, StoppedDrawingLeavesAtTheFirstKey) {
  // Ctrl-B read by the preview's wait stops the job; the picture still leaves the screen.
  keys = {platform::keys::kCtrlB};
  EXPECT_EQ(Run("/GPIC.GIF /FV"), 2);
  EXPECT_EQ(events, (std::vector<uint16_t>{key_event::kPictureShown, key_event::kTextMode}));
  EXPECT_EQ(machine.video.CurrentMode(), 3);
}

TEST_F(ScreenJobTest, PictureThatNobodyWouldSeeIsRefused) {
  // The program's own adapter without a presenter: no terminal to show the picture on.
  platform::AdapterConfig config;
  config.seenWithoutPresenter = false;
  platform::ScriptedPlatform unseen(config);
  unseen.files.SetRoot(dir);
  unseen.files.SetCurrentDirectory(dir);
  unseen.video.SetMode(7);
  uint16_t result = 99;
  RunJob(unseen.Services(), "/GPIC.GIF /FV", result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(unseen.output.text.find("\r\nCannot use display mode\r\n"), std::string::npos)
      << unseen.output.text;
  EXPECT_EQ(unseen.video.CurrentMode(), 7);  // no graphics mode was set

  // Once a presenter shows the adapter, the same job draws.
  CapturingPresenter shown;
  unseen.video.SetPresenter(&shown);
  RunJob(unseen.Services(), "/GPIC.GIF /FV", result);
  EXPECT_EQ(result, 0) << unseen.output.text;
  EXPECT_EQ(shown.pictures.size(), 1u);
}

}  // namespace
}  // namespace quillet
