// The whole program in menu mode, in a real terminal, with names written the Linux way:
// the destination field takes "/tmp/..." and "~/..." paths, the file list's mask "~/..."
// opens the picker on that directory, the jobs write where the paths say, and a path
// whose directory is missing is refused with a message that names the directory.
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

class MenuPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    // Short, so that a path into it fits the destination field.
    char pattern[] = "/tmp/qmXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/program");
    std::filesystem::create_directories(dir_ + "/home/p");
    std::filesystem::create_directories(dir_ + "/work");
    std::filesystem::copy_file(std::string(QUILLET_PROGRAM_DIR) + "/quillet", dir_ + "/program/q");
    std::ofstream(dir_ + "/home/p/black.gif", std::ios::binary) << PlainGif(0);
    pane_ = std::make_unique<TmuxPane>(dir_, "quillet-paths");
  }
  void TearDown() override {
    pane_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void Expect(const std::string& text, const char* step) {
    ASSERT_TRUE(pane_->Shows(text)) << step << ": \"" << text << "\" not shown; pane:\n"
                                    << pane_->Pane() << "\nprogram errors: " << pane_->Errors();
  }
  // Types text into the field being edited, after clearing it.
  void Type(const std::string& text) {
    pane_->Send("C-End");
    pane_->Send("-l '" + text + "'");
  }
  // Runs the file list and waits for `output` and the grid's help line.
  void RunInto(const std::string& output) {
    pane_->Send("r");
    ASSERT_TRUE(WaitUntil([&] {
      return std::filesystem::exists(output) && pane_->Row(9).find(" F1 ") != std::string::npos;
    })) << pane_->Pane()
        << pane_->Errors();
  }

  std::string dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(MenuPaths, FieldsTakeLinuxPaths) {
  TmuxPane& pane = *pane_;
  pane.Start("HOME='" + dir_ + "/home' '" + dir_ + "/program/q'", dir_ + "/work");
  Expect("Run Quillet", "start");

  // A LaserJet 4 (as in the whole-program test), a page of one inch by one.
  pane.Send("Right Enter");
  Expect("select one option", "the device list");
  std::string downs;
  for (int i = 0; i < 41; ++i) downs += " Down";
  pane.Send(downs);
  pane.Send("Enter");
  EXPECT_TRUE(WaitUntil([&] { return pane.Row(17).find("HP LaserJet 4") != std::string::npos; }))
      << pane.Pane();

  // A destination whose directory is missing is refused, and the message says which.
  const std::string missing = dir_ + "/no/o.pcl";
  pane.Send("Down Enter Up Up");
  Type(missing);
  pane.Send("Enter");
  Expect("no directory " + dir_ + "/no/", "the refused destination");
  // An absolute path.
  const std::string absolute = dir_ + "/o.pcl";
  Type(absolute);
  pane.Send("Enter");
  Expect(absolute, "the destination");
  pane.Send("Right Up Enter Down C-End 1 , 1 , 0 , 0 Enter");
  Expect("1,1,0,0", "the window");

  // The file list's mask in the home directory: the picker opens there.
  pane.Send("Left Left Enter");
  Type("~/p/*.gif");
  pane.Send("Enter");
  Expect("black.gif", "the picker");
  pane.Send("Space Enter");
  Expect("~/p/black.gif", "the picked name");
  pane.Send("Enter");
  Expect(" F1 ", "back in the grid");
  RunInto(absolute);
  const DecodedStream first = DecodeRasterStream(ReadWholeFile(absolute), PrinterLanguage::kPcl);
  EXPECT_TRUE(first.problems.empty());
  EXPECT_EQ(first.dots.size(), 600u * 600u) << "the black picture inks every dot";

  // A destination in the home directory.
  pane.Send("Right Down Enter Up Up");
  Type("~/h.pcl");
  pane.Send("Enter");
  Expect("~/h.pcl", "the destination in the home directory");
  Expect(" F1 ", "back in the grid");
  RunInto(dir_ + "/home/h.pcl");
  EXPECT_TRUE(ReadWholeFile(dir_ + "/home/h.pcl") == ReadWholeFile(absolute));

  pane.Send("x");
  ASSERT_TRUE(pane.Ended()) << pane.Pane();
}

}  // namespace
}  // namespace quillet::testing_support
