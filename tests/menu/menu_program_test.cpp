// The whole program in menu mode, in a real terminal: a copy of quillet started without
// arguments; the user chooses a LaserJet 4, a numbered output file and a small page, picks
// two pictures in the file picker and runs them, saves the configurations and leaves. The
// printer files decode as the two pictures, and the copy started again still has the
// LaserJet 4 chosen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/devices/raster_stream_decoder.h"
#include "tests/input/gif_recipe.h"
#include "tests/terminal/tmux_pane.h"

namespace quillet::testing_support {
namespace {

// A 16 x 16 picture of one colour: black (index 0) or white (index 1).
std::string PlainGif(uint8_t index) {
  using namespace quillet::testing;
  std::string gif = "GIF89a" + Word(16) + Word(16);
  gif += static_cast<char>(0x80);  // a global table of two colours
  gif += std::string("\0\0", 2);
  gif += std::string("\0\0\0\xFF\xFF\xFF", 6);
  GifImageRecipe image;
  image.width = 16;
  image.height = 16;
  image.minCodeSize = 2;
  image.data = SubBlocks(LiteralStream(std::vector<uint8_t>(256, index), 2));
  return gif + GifImage(image) + ";";
}

class MenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/quillet-menu-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/program");
    std::filesystem::create_directories(dir_ + "/work");
    // A copy of the program: saving writes into it, never into the build's own program.
    std::filesystem::copy_file(std::string(QUILLET_PROGRAM_DIR) + "/quillet", Program());
    std::ofstream(dir_ + "/work/black.gif", std::ios::binary) << PlainGif(0);
    std::ofstream(dir_ + "/work/white.gif", std::ios::binary) << PlainGif(1);
    pane_ = std::make_unique<TmuxPane>(dir_, "quillet-program");
  }
  void TearDown() override {
    pane_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string Program() const { return dir_ + "/program/quillet"; }
  void Expect(const std::string& text, const char* step) {
    ASSERT_TRUE(pane_->Shows(text)) << step << ": \"" << text << "\" not shown; pane:\n"
                                    << pane_->Pane() << "\nprogram errors: " << pane_->Errors();
  }

  std::string dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(MenuProgram, ChoosePickRunSaveAndStartAgain) {
  TmuxPane& pane = *pane_;
  pane.Start(Program(), dir_ + "/work");
  Expect("Run Quillet", "start");

  // Output format: from VGA (the 6th line) down 41 lines to the LaserJet 4; the list
  // then shows it chosen in the middle of its view.
  pane.Send("Right Enter");
  Expect("select one option", "the device list");
  std::string downs;
  for (int i = 0; i < 41; ++i) downs += " Down";
  pane.Send(downs);
  pane.Send("Enter");
  Expect(" F1 ", "back in the grid");
  // The list closes after the help line is back: give the row the time it takes.
  EXPECT_TRUE(WaitUntil([&] { return pane.Row(17).find("HP LaserJet 4") != std::string::npos; }))
      << pane.Pane();

  // Destination: a file named out.001, so that each picture gets its own numbered file.
  pane.Send("Down Enter Up Up C-End o u t . 0 0 1 Enter");
  Expect("out.001", "the destination");
  // Window/margins: a page of one inch by one.
  pane.Send("Right Up Enter Down C-End 1 , 1 , 0 , 0 Enter");
  Expect("1,1,0,0", "the window");
  // The file list: Enter on the mask opens the picker; both pictures are picked.
  pane.Send("Left Left Enter Enter");
  Expect("white.gif", "the picker");
  pane.Send("Space Down Space Enter");
  Expect(" 3:  white.gif", "the picked names");
  EXPECT_NE(pane.Pane().find(" 2:  black.gif"), std::string::npos) << pane.Pane();
  pane.Send("Enter");  // the list stays open on the first picked name: leave it
  Expect(" F1 ", "back in the grid");

  // Run: the grid comes back with its help line when both jobs are done.
  pane.Send("r");
  ASSERT_TRUE(WaitUntil([&] {
    return std::filesystem::exists(dir_ + "/work/out.002") &&
           pane.Row(9).find(" F1 ") != std::string::npos;
  })) << pane.Pane()
      << pane.Errors();

  // Save configurations (first column, fourth row), then leave.
  pane.Send("Left Down Down Down Enter");
  Expect("complete", "saving");
  EXPECT_NE(pane.Pane().find("saving to"), std::string::npos) << pane.Pane();
  pane.Send("x");
  ASSERT_TRUE(pane.Ended()) << pane.Pane();
  EXPECT_TRUE(pane.GivenBack());

  // One inch at 600 dots an inch: the black picture inks every dot, the white none.
  const DecodedStream black =
      DecodeRasterStream(ReadWholeFile(dir_ + "/work/out.001"), PrinterLanguage::kPcl);
  const DecodedStream white =
      DecodeRasterStream(ReadWholeFile(dir_ + "/work/out.002"), PrinterLanguage::kPcl);
  EXPECT_TRUE(black.problems.empty()) << black.problems.front();
  EXPECT_TRUE(white.problems.empty()) << white.problems.front();
  EXPECT_EQ(black.dpi, 600);
  EXPECT_EQ(black.dots.size(), 600u * 600u);
  EXPECT_EQ(white.dots.size(), 0u);
  EXPECT_EQ(black.pages, 1);
  EXPECT_EQ(white.pages, 1);

  // The saved copy starts with the LaserJet 4 chosen.
  pane.Start(Program(), dir_ + "/work");
  Expect("Run Quillet", "the second start");
  pane.Send("Right");
  Expect("HP LaserJet 4", "the device list of the second start");
  EXPECT_NE(pane.Row(17).find("HP LaserJet 4"), std::string::npos) << pane.Pane();
  pane.Send("x");
  ASSERT_TRUE(pane.Ended());
  EXPECT_TRUE(pane.GivenBack());
}

TEST_F(MenuProgram, FirstRunAsksBeforeOverwritingAndAFailedRunStaysReadable) {
  TmuxPane& pane = *pane_;
  std::ofstream(dir_ + "/work/output.bin", std::ios::binary) << "OLDCONTENT";
  pane.Start(Program(), dir_ + "/work");
  Expect("Run Quillet", "start");

  // A LaserJet 4 (41 lines below VGA), the destination "file/device: output.bin" (two
  // lines above the BIOS printer), a page of one inch by one.
  pane.Send("Right Enter");
  Expect("select one option", "the device list");
  std::string downs;
  for (int i = 0; i < 41; ++i) downs += " Down";
  pane.Send(downs);
  pane.Send("Enter");
  Expect(" F1 ", "back in the grid");
  pane.Send("Down Enter Up Up Enter");
  Expect(" F1 ", "the destination chosen");
  pane.Send("Right Up Enter Down 1 , 1 , 0 , 0 Enter");
  Expect("1,1,0,0", "the window");
  // The picker puts the picked name on line 2, below the mask on line 1.
  pane.Send("Left Left Enter Enter");
  Expect("white.gif", "the picker");
  pane.Send("Space Enter");
  Expect(" 2:  black.gif", "the picked name");
  pane.Send("Enter");
  Expect(" F1 ", "back in the grid");

  // The first picture of the run opens the file as the destination says: the engine asks.
  pane.Send("r");
  Expect("Overwrite file", "the overwrite question");
  pane.Send("n");
  // Refused: the picture failed, and its messages stay until a key.
  Expect("a picture failed or was stopped", "the help line of a failed run");
  EXPECT_NE(pane.Pane().find("(Y/N) N"), std::string::npos) << pane.Pane();
  EXPECT_EQ(ReadWholeFile(dir_ + "/work/output.bin"), "OLDCONTENT");
  pane.Send("Enter");
  Expect(" F1 ", "the grid after the failed run");

  // Again, with Y: the file holds the one page and nothing of what was there before.
  pane.Send("r");
  Expect("Overwrite file", "the question again");
  pane.Send("y");
  ASSERT_TRUE(WaitUntil([&] {
    return ReadWholeFile(dir_ + "/work/output.bin") != "OLDCONTENT" &&
           pane.Row(9).find(" F1 ") != std::string::npos;
  })) << pane.Pane()
      << pane.Errors();
  pane.Send("x");
  ASSERT_TRUE(pane.Ended()) << pane.Pane();
  EXPECT_TRUE(pane.GivenBack());
  const std::string output = ReadWholeFile(dir_ + "/work/output.bin");
  EXPECT_EQ(output.find("OLDCONTENT"), std::string::npos);
  const DecodedStream black = DecodeRasterStream(output, PrinterLanguage::kPcl);
  EXPECT_TRUE(black.problems.empty()) << black.problems.front();
  EXPECT_EQ(black.pages, 1);
  EXPECT_EQ(black.dots.size(), 600u * 600u);
}

}  // namespace
}  // namespace quillet::testing_support
