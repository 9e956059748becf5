// The built program with Linux paths on its command line: pictures and destinations under
// directories with blanks, UTF-8 and 120-character names, written absolute, relative and
// with "~"; new files, appended ones, the overwrite question and the intermediate file.
// Every message shows the path as it was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/terminal/tmux_pane.h"

namespace quillet::testing_support {
namespace {

const std::string kProgram = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
const std::string kPicture = std::string(QUILLET_FIXTURES) + "/gif/hat.gif";

// A text as one single-quoted shell word.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class ProgramPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPicture)) GTEST_SKIP() << "no fixtures";
    dir_ = MakeTempDir("paths");
    ASSERT_FALSE(dir_.empty());
    deep_ = dir_ + "/out dir/été/" + std::string(120, 'n');
    std::filesystem::create_directories(deep_);
    std::filesystem::create_directories(dir_ + "/home/prints");
    std::filesystem::create_directories(dir_ + "/été photos");
    std::filesystem::copy_file(kPicture, dir_ + "/a.gif");
    ASSERT_EQ(Run("a.gif /FL /Dref.prn", "ref.log"), "0\n") << Read("ref.log");
    reference_ = Read("ref.prn");
    ASSERT_GT(reference_.size(), 1000u);
  }
  void TearDown() override { RemoveTempDir(dir_); }
  std::string Read(const std::string& name) {
    return ReadWholeFile(name.front() == '/' ? name : dir_ + "/" + name);
  }
  // Runs the program in the test's directory, without a terminal, with HOME there; the
  // arguments are shell words. Its exit code.
  std::string Run(const std::string& arguments, const std::string& log) {
    return RunCommand("cd " + Quoted(dir_) + " && HOME=" + Quoted(dir_ + "/home") + " timeout 60 " +
                      Quoted(kProgram) + " " + arguments + " </dev/null >" + Quoted(log) +
                      " 2>&1; echo $?");
  }

  std::string dir_;
  std::string deep_;
  std::string reference_;
};

TEST_F(ProgramPaths, DestinationsWrittenTheLinuxWay) {
  const std::string longName = std::string(120, 'p') + ".prn";
  struct Case {
    std::string written;  // after "/D"
    std::string host;     // the file it must reach
  };
  const std::vector<Case> cases = {
      {deep_ + "/" + longName, deep_ + "/" + longName},
      {dir_ + "/out dir/my_long_output_name.prn", dir_ + "/out dir/my_long_output_name.prn"},
      {"./out dir/été/Sortie d'été.prn", dir_ + "/out dir/été/Sortie d'été.prn"},
      {"out dir/page.prn", dir_ + "/out dir/page.prn"},
      {"~/prints/page.prn", dir_ + "/home/prints/page.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // New.
    EXPECT_EQ(Run("a.gif /FL " + Quoted("/D" + c.written), "new.log"), "0\n") << Read("new.log");
    EXPECT_TRUE(Read(c.host) == reference_);
    EXPECT_NE(Read("new.log").find("Writing file " + c.written + "\r\n"), std::string::npos)
        << Read("new.log");
    // Appended, the "+" before the path or inside one argument with other options.
    EXPECT_EQ(Run("a.gif " + Quoted("/FL/D+" + c.written), "add.log"), "0\n") << Read("add.log");
    EXPECT_TRUE(Read(c.host) == reference_ + reference_);
    // Existing, without "+": the question names the path; with no terminal to answer it,
    // the answer is no.
    EXPECT_EQ(Run("a.gif /FL " + Quoted("/D" + c.written), "old.log"), "1\n") << Read("old.log");
    EXPECT_NE(Read("old.log").find("Overwrite file " + c.written + " \b? (Y/N) N"),
              std::string::npos)
        << Read("old.log");
    EXPECT_TRUE(Read(c.host) == reference_ + reference_);
  }

  // A directory that does not exist: read as options, as before.
  EXPECT_EQ(Run("a.gif /FL " + Quoted("/D" + dir_ + "/missing/page.prn"), "missing.log"), "1\n");
  EXPECT_NE(Read("missing.log").find("Incorrect option: "), std::string::npos)
      << Read("missing.log");
  // DOS names and options run together keep working.
  EXPECT_EQ(Run("a.gif /FL/DDOS.PRN", "dos.log"), "0\n") << Read("dos.log");
  EXPECT_TRUE(Read("dos.prn") == reference_);
}

TEST_F(ProgramPaths, PicturesAndTheIntermediateFile) {
  const std::string picture = dir_ + "/été photos/" + std::string(120, 'h') + " été.gif";
  std::filesystem::copy_file(kPicture, picture);
  for (const std::string& written :
       {picture, std::string("./été photos/") + std::string(120, 'h') + " été.gif"}) {
    SCOPED_TRACE(written);
    std::filesystem::remove(dir_ + "/pic.prn");
    EXPECT_EQ(Run(Quoted(written) + " /FL /Dpic.prn", "pic.log"), "0\n") << Read("pic.log");
    EXPECT_NE(Read("pic.log").find("Reading " + written + "\r\n"), std::string::npos)
        << Read("pic.log");
    EXPECT_TRUE(Read("pic.prn") == reference_);
  }
  // The picture as the user typed it, not upper-cased into a DOS name.
  EXPECT_EQ(Run("a.gif /FL /Dcase.prn", "case.log"), "0\n");
  EXPECT_NE(Read("case.log").find("Reading a.gif\r\n"), std::string::npos) << Read("case.log");

  // An intermediate file under a Linux path is written under that name. This machine has
  // no printer port to copy it to: the job fails, and the finished file is kept as the
  // only copy of the page.
  const std::string spool = dir_ + "/out dir/spool file été.tmp";
  EXPECT_EQ(Run("a.gif /FL /D1 " + Quoted("/I" + spool), "spool.log"), "1\n") << Read("spool.log");
  EXPECT_NE(Read("spool.log").find("Writing file " + spool + "\r\n"), std::string::npos)
      << Read("spool.log");
  EXPECT_TRUE(Read(spool) == reference_);
}

}  // namespace
}  // namespace quillet::testing_support
