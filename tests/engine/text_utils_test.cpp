// Text and file-name utilities.
#include "job/text_utils.h"

#include <gtest/gtest.h>

#include "platform/scripted.h"

namespace quillet {
namespace {

// Each mode letter picks which blanks go: 'l' the leading ones, 't' the trailing ones, 'b' both
// ends and 'a' also those between the letters. Text made only of blanks ends up empty.
TEST(TrimText, Modes) {
  const std::tuple<std::string, char, std::string> cases[] = {
      {"  a b  ", 'l', "a b  "}, {"  a b  ", 't', "  a b"}, {"  a b  ", 'b', "a b"},
      {"  a b  ", 'a', "ab"},    {"    ", 'b', ""},         {"", 'a', ""},
  };
  for (const auto& [in, mode, want] : cases) {
    std::string text = in;
    TrimText(text, mode);
    EXPECT_EQ(text, want) << "\"" << in << "\" mode " << mode;
  }
}

// The sign of the count gives the direction and its size the number of characters from the start:
// 3 turns "abcdef" into "ABCdef", -2 turns "ABCDEF" into "abCDEF". A count past the end stops at
// the end, and the byte E4, not an ASCII letter, stays as it is.
TEST(UpperCaseText, CountAndDirection) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"abc-xyz", 7, "ABC-XYZ"}, {"abcdef", 3, "ABCdef"},  {"ABC-XYZ", -7, "abc-xyz"},
      {"ABCDEF", -2, "abCDEF"},  {"a\xE4z", 10, "A\xE4Z"}, {"abc", 0, "abc"},
  };
  for (const auto& [in, count, want] : cases) {
    std::string text = in;
    UpperCaseText(text, count);
    EXPECT_EQ(text, want) << in << " " << count;
  }
}

// "ON" and "LPT1 LPT2" would pass if the name were merely searched for inside a list of names, so
// the whole name must match, case included.
TEST(IsDeviceName, ExactNamesOnly) {
  for (const char* name : {"CON", "NUL", "AUX", "COM1", "COM4", "PRN", "LPT1", "LPT3"}) {
    EXPECT_TRUE(IsDeviceName(name)) << name;
  }
  for (const char* name : {"LPT", "lpt1", "COM5", "LPT1 LPT2", "", " ", "ON", "PRN "}) {
    EXPECT_FALSE(IsDeviceName(name)) << '"' << name << '"';
  }
}

// Both functions cut after the last backslash or colon, so the kept part followed by the stripped
// part gives the input again.
TEST(Paths, StripAndKeep) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"C:\\TMP\\OUT.PRN", "OUT.PRN", "C:\\TMP\\"},
      {"OUT.PRN", "OUT.PRN", ""},
      {"A:PIC.GIF", "PIC.GIF", "A:"},
      {"\\DIR\\", "", "\\DIR\\"},
  };
  for (const auto& [in, stripped, kept] : cases) {
    std::string a = in;
    std::string b = in;
    StripPath(a);
    KeepPath(b);
    EXPECT_EQ(a, stripped) << in;
    EXPECT_EQ(b, kept) << in;
  }
}

TEST(ProgramDirectory, DirectoryOfTheProgramFile) {
  platform::ScriptedProgramFile program;
  program.fullName = "\\usr\\local\\bin\\quillet";
  EXPECT_EQ(ProgramDirectory(program), "\\usr\\local\\bin\\");
}

}  // namespace
}  // namespace quillet
