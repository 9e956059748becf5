// The BAT file and its shell-script form: the one-line and three-line BAT texts, the
// messages and the overwrite question on the menu screen, and the script run by /bin/sh
// with the real program.
#include "menu/bat_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "menu/configurations.h"
#include "menu/item_table.h"
#include "platform/dos_files.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"
#include "tests/input/gif_recipe.h"

namespace quillet::menu {
namespace {

const std::string kArguments = "/G%1 %2 %3 %4 %5 %6 %7 %8 %9";

std::string Repeat(char c, size_t count) {
  return std::string(count, c);
}

// Up to 96 option characters go on one command line; beyond that the tail after the first
// "/" that leaves at most 112 characters goes into the variable, which is removed again.
TEST(BatFileText, OneLineOrThreeLines) {
  struct Form {
    std::string name;
    std::string options;
    std::string text;
  };
  const std::string s96 = "/A" + Repeat('1', 94);
  const std::string s97 = "/A" + Repeat('1', 95);
  // 200 characters with a "/" where exactly 112 remain.
  const std::string head88 = "/A" + Repeat('1', 86);
  const std::string tail112 = "/B" + Repeat('2', 110);
  // 200 characters with a "/" where 113 remain (one too many) and the next 8 later.
  const std::string head87 = "/A" + Repeat('1', 85);
  const std::string middle8 = "/C" + Repeat('3', 6);
  const std::string tail105 = "/D" + Repeat('4', 103);
  const Form forms[] = {
      {"built-in", "/FV", "@QUILLET /FV" + kArguments},
      {"96 characters", s96, "@QUILLET " + s96 + kArguments},
      // The whole string fits the variable: the command keeps no option at all.
      {"97 characters", s97,
       "@SET QUILLET=" + s97 + "\r\n@QUILLET " + kArguments + "\r\n@SET QUILLET="},
      {"200, tail of 112", head88 + tail112,
       "@SET QUILLET=" + tail112 + "\r\n@QUILLET " + head88 + kArguments + "\r\n@SET QUILLET="},
      {"200, tail of 113 too long", head87 + middle8 + tail105,
       "@SET QUILLET=" + tail105 + "\r\n@QUILLET " + head87 + middle8 + kArguments +
           "\r\n@SET QUILLET="},
      // No "/" leaves 112 characters or fewer: there is no BAT file.
      {"one long option", "/J" + Repeat('5', 198), ""},
  };
  for (const Form& f : forms) {
    EXPECT_EQ(BatFileText(f.options), f.text) << f.name;
  }
  // A 200-character string: three lines, the first with at most 112 option characters.
  const std::string text = BatFileText(head87 + middle8 + tail105);
  const size_t firstEnd = text.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_LE(firstEnd - std::string("@SET QUILLET=").size(), 112u);
}

// The shell form runs whatever "quillet" is first on PATH; here a stand-in that writes its
// arguments one a line shows that every character of the options and every argument of
// the script arrives unchanged, blanks, quotes and wildcards included.
TEST(ShellScriptText, ArgumentsArriveWhole) {
  char pattern[] = "/tmp/quillet_script_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "bin");
  {
    std::ofstream stub(dir / "bin" / "quillet");
    stub << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n";
  }
  std::filesystem::permissions(dir / "bin" / "quillet", std::filesystem::perms::owner_all);
  const std::string options = "/J39/Dit's $HOME `x` \\n!%";
  {
    std::ofstream script(dir / "print.sh");
    script << ShellScriptText(options);
  }
  const std::string command = "cd '" + dir.string() + "' && PATH='" + (dir / "bin").string() +
                              ":/usr/bin:/bin' /bin/sh ./print.sh 'a b.gif' '*' ''";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream seen(dir / "args.txt");
  std::stringstream lines;
  lines << seen.rdbuf();
  EXPECT_EQ(lines.str(), "[/J39/Dit's $HOME `x` \\n!%/G]\n[a b.gif]\n[*]\n[]\n");
  std::filesystem::remove_all(dir);
}

class BatFileTest : public ::testing::Test {
 protected:
  BatFileTest() {
    char pattern[] = "/tmp/quillet_bat_XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir = pattern;
    files.SetCurrentDirectory(dir.string());
    screen.ClearRows(0x07, 1, kRows);
  }
  ~BatFileTest() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  void Name(const std::string& name) { SetOptionText(block, kBatFileItem, " y  " + name); }

  std::string Contents(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A shown row without its trailing blanks.
  std::string Row(int row) const {
    std::string text = terminal.RowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::filesystem::path dir;
  platform::PosixDosFiles files{platform::DevicePaths::Quiet()};
  platform::ScriptedTextScreen terminal;
  platform::ScriptedClock clock;
  MenuScreen screen{terminal, clock};
  ConfigurationBlock block = BuiltInConfigurationBlock();
};

TEST_F(BatFileTest, BuiltInConfigurationGivesOneLine) {
  ASSERT_FALSE(dir.empty());
  terminal.Type('n');  // never asked for: the file is new
  EXPECT_TRUE(WriteBatFile(screen, files, block, BuildOptionString(block)));
  // The name is upper-cased on the screen; the new file has a lower-case name.
  EXPECT_EQ(Contents("qlt.bat"), "@QUILLET /FV" + kArguments);
  EXPECT_EQ(Row(10), "creating QLT.BAT");
  EXPECT_EQ(Row(12), "complete");
  EXPECT_EQ(terminal.cursorRow, 12);
  EXPECT_EQ(terminal.cursorColumn, 9);
  EXPECT_EQ(screen.currentHelpLine, 7);
  EXPECT_EQ(terminal.script.size(), 1u) << "have a key read without a question";
}

TEST_F(BatFileTest, TheXOptionIsLeftOut) {
  ASSERT_FALSE(dir.empty());
  struct Cut {
    std::string options;
    std::string line;
  };
  const Cut cuts[] = {
      {"/XP/FV/B60", "@QUILLET /FV/B60" + kArguments},
      {"/FV/B60/XP", "@QUILLET /FV/B60" + kArguments},
      {"/FV/X/B60", "@QUILLET /FV/B60" + kArguments},
  };
  int n = 0;
  for (const Cut& c : cuts) {
    const std::string name = "cut" + std::to_string(++n) + ".bat";
    Name(name);
    EXPECT_TRUE(WriteBatFile(screen, files, block, c.options)) << c.options;
    EXPECT_EQ(Contents(name), c.line) << c.options;
  }
}

TEST_F(BatFileTest, LongOptionsGoThroughTheVariable) {
  ASSERT_FALSE(dir.empty());
  // 200 characters once "/XP" is out: 8 options of 25 characters.
  std::string options;
  for (char letter : std::string("ABCDEFGH"))
    options += std::string("/") + letter + Repeat('7', 23);
  const std::string head = options.substr(0, 100);  // "/A".."/D": the tail is 100 long
  const std::string tail = options.substr(100);
  EXPECT_TRUE(WriteBatFile(screen, files, block, "/XP" + options));
  EXPECT_EQ(Contents("qlt.bat"),
            "@SET QUILLET=" + tail + "\r\n@QUILLET " + head + kArguments + "\r\n@SET QUILLET=");
  EXPECT_EQ(Row(12), "complete");
}

TEST_F(BatFileTest, OverwriteOnlyWhenAnsweredYes) {
  ASSERT_FALSE(dir.empty());
  struct Answer {
    uint16_t key;
    bool written;
  };
  const Answer answers[] = {{'n', false}, {'N', false}, {key::kEsc, false},
                            {' ', false}, {'y', true},  {'Y', true}};
  for (const Answer& a : answers) {
    std::ofstream(dir / "qlt.bat", std::ios::binary) << "old contents";
    screen.ClearRows(0x07, 1, kRows);
    terminal.Type(a.key);
    EXPECT_EQ(WriteBatFile(screen, files, block, "/FV"), a.written) << a.key;
    EXPECT_EQ(terminal.script.size(), 0u) << a.key << ": have no question asked";
    EXPECT_EQ(Contents("qlt.bat"), a.written ? "@QUILLET /FV" + kArguments : "old contents")
        << a.key;
    // The question is cleared before the result is shown.
    EXPECT_EQ(Row(12), a.written ? "complete" : "*** failed") << a.key;
    EXPECT_EQ(terminal.cursorColumn, a.written ? 9 : 11) << a.key;
  }
}

TEST_F(BatFileTest, FailuresShowOneMessage) {
  ASSERT_FALSE(dir.empty());
  const std::string names[] = {"", "nodir\\qlt.bat"};
  for (const std::string& name : names) {
    Name(name);
    screen.ClearRows(0x07, 1, kRows);
    EXPECT_FALSE(WriteBatFile(screen, files, block, "/FV")) << name;
    EXPECT_EQ(Row(12), "*** failed") << name;
  }
  // No "/" leaves a tail short enough for the variable.
  Name("long.bat");
  EXPECT_FALSE(WriteBatFile(screen, files, block, "/J" + Repeat('5', 198)));
  EXPECT_EQ(Row(12), "*** failed");
  EXPECT_FALSE(std::filesystem::exists(dir / "long.bat"));
}

TEST_F(BatFileTest, ShellScriptForANameEndingInSh) {
  ASSERT_FALSE(dir.empty());
  Name("Print.Sh");
  // The same cut as the BAT file would make does not happen: the script has no line limit.
  const std::string options = "/FZ/Dout.pcx/B60/J" + Repeat('1', 100);
  EXPECT_TRUE(WriteBatFile(screen, files, block, "/XA" + options));
  EXPECT_EQ(Row(10), "creating PRINT.SH");
  EXPECT_EQ(Row(12), "complete");
  EXPECT_EQ(Contents("print.sh"),
            "#!/bin/sh\n"
            "# Prints the pictures named on its command line with options saved from the menu.\n"
            "# quillet is the installed program, found on PATH.\n"
            "exec quillet '" +
                options + "/G' \"$@\"\n");
  // Whoever may read the script may run it.
  struct stat info {};
  ASSERT_EQ(stat((dir / "print.sh").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(info.st_mode & 0111, (info.st_mode & 0444) >> 2);
  // Another name ending gets the BAT file.
  Name("print.shx");
  EXPECT_TRUE(WriteBatFile(screen, files, block, "/FV"));
  EXPECT_EQ(Contents("print.shx"), "@QUILLET /FV" + kArguments);
}

// An 8 x 8 two-colour GIF.
std::string SmallGif() {
  std::vector<uint8_t> pixels(64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 8 + i) % 2);
  testing::GifImageRecipe image;
  image.width = 8;
  image.height = 8;
  image.minCodeSize = 2;
  image.data = testing::SubBlocks(testing::LiteralStream(pixels, 2));
  return testing::GifHeader(1) + testing::GifImage(image) + ";";
}

// The script prints a picture whose name holds a blank with the program on PATH.
TEST_F(BatFileTest, ShellScriptPrintsAPictureWithABlankInItsName) {
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path program = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "have no " << program;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_symlink(program, dir / "bin" / "quillet");
  std::ofstream(dir / "a b.gif", std::ios::binary) << SmallGif();

  Name("print.sh");
  EXPECT_TRUE(WriteBatFile(screen, files, block, "/FZ/Dout.pcx"));
  const std::string command = "cd '" + dir.string() + "' && PATH='" + (dir / "bin").string() +
                              "':\"$PATH\" /bin/sh print.sh 'a b.gif' > log.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                             << Contents("log.txt");
  // A ZSoft PCX file: maker byte 0Ah, run-length encoding 1.
  const std::string pcx = Contents("out.pcx");
  ASSERT_GT(pcx.size(), 128u) << Contents("log.txt");
  EXPECT_EQ(pcx[0], '\x0A');
  EXPECT_EQ(pcx[2], '\x01');

  // Without the picture the same script ends with the program's error code.
  std::filesystem::remove(dir / "out.pcx");
  const std::string missing = "cd '" + dir.string() + "' && PATH='" + (dir / "bin").string() +
                              "':\"$PATH\" /bin/sh print.sh 'c d.gif' > log.txt 2>&1";
  const int failed = std::system(missing.c_str());
  EXPECT_TRUE(WIFEXITED(failed) && WEXITSTATUS(failed) == 1) << Contents("log.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pcx"));
}

// A destination written as a Linux path, blanks included, ends the option string; the
// script hands it over as an argument of its own, and the program writes there.
TEST_F(BatFileTest, ShellScriptWithALinuxDestination) {
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path program = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "have no " << program;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "out dir");
  std::filesystem::create_symlink(program, dir / "bin" / "quillet");
  std::ofstream(dir / "a b.gif", std::ios::binary) << SmallGif();

  // The option text of a menu item holds 24 characters of value.
  const std::string destination = "./out dir/page été.pcx";
  SetOptionText(block, 132, "/D  " + destination);
  EXPECT_EQ(LinuxDestinationOption(block), "/D" + destination);
  EXPECT_TRUE(BuildOptionString(block).ends_with("/D" + destination)) << BuildOptionString(block);
  Name("print.sh");
  EXPECT_TRUE(WriteBatFile(screen, files, block, "/FZ/D" + destination));
  const std::string command = "cd '" + dir.string() + "' && PATH='" + (dir / "bin").string() +
                              "':\"$PATH\" /bin/sh print.sh 'a b.gif' > log.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Contents("print.sh") << "\n"
                                                             << Contents("log.txt");
  std::ifstream in(dir / destination, std::ios::binary);
  const std::string pcx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(pcx.size(), 128u) << Contents("log.txt");
  EXPECT_EQ(pcx[0], '\x0A');

  // The script's own name written the Linux way: created where it says, shown as written.
  Name("out dir/Print Été.sh");
  EXPECT_TRUE(WriteBatFile(screen, files, block, "/FZ/D" + destination));
  EXPECT_EQ(Row(10), "creating out dir/Print Été.sh");
  EXPECT_EQ(Contents("out dir/Print Été.sh"), Contents("print.sh"));
}

}  // namespace
}  // namespace quillet::menu
