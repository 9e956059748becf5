// The built program's destinations that are not plain files: standard output; a FIFO whose reader
// comes after the program has started gets the whole printer stream; the overwrite question as a
// terminal shows it; a destination that is the picture itself is refused, and so is a screen
// job with no terminal to show the picture on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/terminal/tmux_pane.h"

namespace quillet::testing_support {
namespace {

const std::string kProgram = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
const std::string kPicture = std::string(QUILLET_FIXTURES) + "/gif/hat.gif";

class ProgramDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPicture)) GTEST_SKIP() << "no fixtures";
    dir_ = testing_support::MakeTempDir("destination");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::copy_file(kPicture, dir_ + "/a.gif");
  }
  void TearDown() override {
    if (!dir_.empty()) testing_support::RemoveTempDir(dir_);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }
  // Runs the program with `options` after the picture, without a terminal; its exit code.
  std::string Run(const std::string& options, const std::string& log) {
    return RunCommand("cd '" + dir_ + "' && timeout 60 '" + kProgram + "' a.gif " + options +
                      " </dev/null >" + log + " 2>&1; echo $?");
  }

  std::string dir_;
};

TEST_F(ProgramDestination, FifoWithALateReaderGetsTheWholeStream) {
  ASSERT_EQ(Run("/FL /Dfile.prn", "file.log"), "0\n") << Read("file.log");
  const std::string expected = Read("file.prn");
  ASSERT_GT(expected.size(), 1000u);

  // The reader comes a second after the program has started: the open does not block,
  // and nothing is lost while the program waits for it.
  ASSERT_EQ(RunCommand("mkfifo '" + dir_ + "/queue' && echo made"), "made\n");
  const std::string code = RunCommand(
      "cd '" + dir_ + "' && (sleep 1; cat queue > got.prn) & cd '" + dir_ + "' && timeout 60 '" +
      kProgram + "' a.gif /FL /Dqueue </dev/null >queue.log 2>&1; echo $?; wait");
  EXPECT_EQ(code, "0\n") << Read("queue.log");
  const std::string got = Read("got.prn");
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(Read("queue.log").find("Overwrite"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ + "/queue"));
}

TEST_F(ProgramDestination, StandardOutputCarriesOnlyTheStream) {
  ASSERT_EQ(Run("/FL /Dfile.prn", "file.log"), "0\n") << Read("file.log");
  const std::string code =
      RunCommand("cd '" + dir_ + "' && timeout 60 '" + kProgram +
                 "' a.gif /FL /D- </dev/null 2>stderr.log | cmp - file.prn && echo same");
  EXPECT_EQ(code, "same\n") << Read("stderr.log");
  // The title and every message went to standard error.
  EXPECT_NE(Read("stderr.log").find("Quillet/D 1.12"), std::string::npos) << Read("stderr.log");
  EXPECT_NE(Read("stderr.log").find("Reading a.gif"), std::string::npos) << Read("stderr.log");
}

TEST_F(ProgramDestination, PictureAsItsOwnDestinationIsRefused) {
  const std::string picture = Read("a.gif");
  EXPECT_EQ(Run("/FL /Da.gif", "own.log"), "1\n");
  EXPECT_NE(Read("own.log").find("\r\nOutput error\r\n"), std::string::npos) << Read("own.log");
  EXPECT_EQ(Read("own.log").find("Overwrite"), std::string::npos) << "refused before the question";
  EXPECT_TRUE(Read("a.gif") == picture);
}

TEST_F(ProgramDestination, ScreenJobWithoutATerminalIsRefused) {
  // Standard output is a file: nobody would see the picture.
  EXPECT_EQ(Run("/FV", "screen.log"), "1\n");
  EXPECT_NE(Read("screen.log").find("Cannot use display mode"), std::string::npos)
      << Read("screen.log");
}

TEST_F(ProgramDestination, OverwriteQuestionInATerminal) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  std::ofstream(dir_ + "/out.prn") << "old page";
  TmuxPane pane(dir_, "quillet-destination");
  pane.Start("'" + kProgram + "' a.gif /FL /DOUT.PRN", dir_);
  // The NUL after the name shows as a blank and the BS steps back over it, not over "N".
  EXPECT_TRUE(pane.Shows("Overwrite file OUT.PRN? (Y/N)")) << pane.Pane() << pane.Errors();
  pane.Send("n");
  EXPECT_TRUE(pane.Shows("Overwrite file OUT.PRN? (Y/N) N")) << pane.Pane();
  EXPECT_TRUE(pane.Ended());
  EXPECT_EQ(Read("out.prn"), "old page");
}

}  // namespace
}  // namespace quillet::testing_support
