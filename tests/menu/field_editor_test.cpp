// The field editor driven by scripted keys, and the tests of field values: numbers and
// colours, byte lists, DOS file names and masks, one-letter answers, and the messages
// that keep the user in a field.
#include "menu/field_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "job/value_list.h"
#include "menu/screen.h"
#include "platform/dos_files.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"
#include "tests/support/temp_dir.h"

namespace quillet::menu {
namespace {

namespace bios = platform::keys;

TEST(CheckFileName, ClassifiesNamesMasksAndDevices) {
  const std::string fourDirectories = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
  const std::string sevenDirectories = fourDirectories + "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
  struct Case {
    std::string name;
    int want;
  };
  const Case cases[] = {
      // 8.3 parts.
      {"PICTURE.GIF", 0},
      {"picture.gif", 0},  // upper-cased first
      {"ABCDEFGH.TXT", 0},
      {"README", 0},
      {"A.", 0},             // an empty extension
      {"ABCDEFGHI.TXT", 3},  // nine characters before the dot
      {"A.TEXT", 3},         // four after it
      {"A.B.C", 3},          // a second dot
      {".GIF", 3},           // nothing before the dot
      {"", 3},               // blank
      {"   ", 3},            // blanks are not name characters
      {"ABCDEFGHIJ\\A", 3},  // a directory of ten characters
      {"DIR.EXT\\A.B", 0},   // a directory with an extension
      {"DIR.EXTN\\A.B", 3},
      // Characters: ! # $ % & ' ( ) - 0-9 @ A-Z ^ _ ` { } ~ only.
      {"!#$%&'()", 0},
      {"-@^_`{}~", 0},
      {"09AZ.()", 0},
      {"A+B", 3},
      {"A,B", 3},
      {"A;B", 3},
      {"A=B", 3},
      {"A[B", 3},
      {"A]B", 3},
      {"A|B", 3},
      {"A\"B", 3},
      {"A/B", 3},
      {"A<B", 3},
      {"A B", 3},
      {"A\x80.GIF", 3},
      {"C:A:B", 3},    // a colon past the drive
      {"1:A.GIF", 3},  // a drive is a letter
      // Wildcards: only in the last part, nothing after an asterisk.
      {"*.*", 1},
      {"PIC?.G?F", 1},
      {"P*.G*", 1},
      {"C:\\PICS\\*.GIF", 1},
      {"*A.GIF", 3},
      {"A*B", 3},
      {"A.G*F", 3},
      {"*\\A.GIF", 3},
      {"C:\\D?R\\A.GIF", 3},
      // Drives and directories.
      {"C:\\PICS\\SUN.GIF", 0},
      {"c:\\pics\\sun.gif", 0},
      {"C:PIC.GIF", 0},
      {"\\PIC.GIF", 0},
      {".\\PIC.GIF", 0},
      {"..\\PIC.GIF", 0},
      {"..\\..\\PIC.GIF", 3},  // only one leading "..\" is skipped
      {"C:\\PICS\\", 3},       // no name after the last directory
      {"C:\\", 3},
      {"C:", 3},
      {"A\\\\B", 3},  // an empty directory name
      // The directories before the name span fewer than 64 characters.
      {sevenDirectories + "A.GIF", 0},         // 63 with the last backslash
      {sevenDirectories + "AB\\A.GIF", 3},     // 66
      {"C:" + sevenDirectories + "A.GIF", 0},  // the drive does not count
      // Device names: only on their own.
      {"LPT1", 2},
      {"prn", 2},
      {"CON", 2},
      {"COM4", 2},
      {"NUL", 2},
      {"C:LPT1", 3},
      {"\\LPT1", 3},
      {".\\PRN", 3},
      {"DIR\\LPT1", 3},
      {"LPT1\\A.GIF", 3},
      {"LPT4", 0},
      {"COM1X", 0},
      {"XPRN", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFileName(c.name), c.want) << "name \"" << c.name << "\"";
  }
}

TEST(CheckChoice, AcceptsOneAllowedLetterInEitherCase) {
  struct Case {
    std::string value;
    std::string letters;
    bool want;
    std::string after;
  };
  const Case cases[] = {
      {"f", "FPRSX", true, "F"},    {"X", "FPRSX", true, "X"}, {"q", "FPRSX", false, "q"},
      {"FP", "FPRSX", false, "FP"}, {"", "FPRSX", false, ""},  {" ", "FPRSX", false, " "},
      {"8", "1248", true, "8"},     {"3", "1248", false, "3"}, {"y", "YN", true, "Y"},
  };
  for (const Case& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(CheckChoice(value, c.letters), c.want) << "\"" << c.value << "\" in " << c.letters;
    EXPECT_EQ(value, c.after) << "\"" << c.value << "\" in " << c.letters;
  }
}

// The colour letters of the colour fields and the colour scheme, with their modifiers.
TEST(CheckFieldValue, ColourModifiersGiveTheScreenColours) {
  struct Case {
    std::string text;
    double want;
  };
  const Case cases[] = {{"k*", 7}, {"w*", 15}, {"k+", 8}, {"+k", 8}, {"b-", 1}, {"*y", 14}};
  for (const Case& c : cases) {
    std::string text = c.text;
    std::array<double, 4> slots = {-1, -1, -1, -1};
    ASSERT_EQ(ParseValueList(text, slots, "c"), 1) << c.text;
    EXPECT_EQ(slots[0], c.want) << c.text;
  }
}

struct ValueCase {
  std::string shape;  // the characters between "<" and ">"
  std::string value;
  std::string message;
  std::string stored;
};

void ExpectValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(CheckFieldValue(value, c.shape), c.message)
        << "shape \"" << c.shape << "\" value \"" << c.value << "\"";
    EXPECT_EQ(value, c.stored) << "shape \"" << c.shape << "\" value \"" << c.value << "\"";
  }
}

TEST(CheckFieldValue, IntegerListsAreNormalisedAndRangeChecked) {
  ExpectValues({
      // A brightness field: up to three integers 0 to 200.
      {"o0,200                  ", "50 60", "", "50,60"},
      {"o0,200                  ", "50,,60", "", "50,60"},
      {"o0,200                  ", "   50", "", "50"},
      {"o0,200                  ", "50 60 70", "", "50,60,70"},
      {"o0,200                  ", "", "", ""},
      {"o0,200                  ", "250", "must be 1 to 3 integers 0 to 200", "250"},
      {"o0,200                  ", "1 2 3 4", "must be 1 to 3 integers 0 to 200", "1,2,3,4"},
      {"o0,200                  ", "1.5", "must be 1 to 3 integers 0 to 200", "1.5"},
      {"o0,200                  ", "$FF", "must be 1 to 3 integers 0 to 200", "$FF"},
      {"o-200,200               ", "-200", "", "-200"},
      {"o-200,200               ", "201", "must be 1 to 3 integers -200 to 200", "201"},
      // Exactly one integer: the message reads in the singular.
      {"i1,100", "0", "must be 1 integer 1 to 100", "0"},
      {"i1,100", "", "must be 1 integer 1 to 100", ""},
      {"i1,100", "5 6", "must be 1 integer 1 to 100", "5,6"},
      {"i1,100", "100", "", "100"},
      {"i1,96    ", "97", "must be 1 integer 1 to 96", "97"},
      {"j10,600 ", "300", "must be 2 integers 10 to 600", "300"},
      {"j10,600 ", "300 600", "", "300,600"},
      {"k1,3", "1 2 3", "", "1,2,3"},
      {"k1,3", "1 2", "must be 3 integers 1 to 3", "1,2"},
      // "1 to 1 integers" keeps its plural: its third character is "t".
      {"m0,9", "1 2", "must be 1 to 1 integers 0 to 9", "1,2"},
      {"m0,9", "", "", ""},
      {"n0,9", "1 2", "", "1,2"},
      {"n0,9", "1 2 3", "must be 1 to 2 integers 0 to 9", "1,2,3"},
      {"b1,5", "", "", ""},
      {"b1,5", "3", "", "3"},
      {"b1,5", "3 4", "must be blank or 1 integer 1 to 5", "3,4"},
      {"q0,100             ", "1 2", "must be 3 or 4 integers 0 to 100", "1,2"},
      {"q0,100             ", "1 2 3", "", "1,2,3"},
      {"q0,100             ", "1 2 3 4", "", "1,2,3,4"},
      // No range: the message ends with its blank.
      {"i", "x", "must be 1 integer ", "x"},
  });
}

TEST(CheckFieldValue, RealsAndBytes) {
  ExpectValues({
      {"f0.1,10.0 ", "1.5 2 3 4", "", "1.5,2,3,4"},
      {"f0.1,10.0 ", "", "", ""},
      {"f0.1,10.0 ", "1 2 3 4 5", "must be 0 to 4 numbers 0.1 to 10.0", "1,2,3,4,5"},
      {"f0.1,10.0 ", "1E2", "must be 0 to 4 numbers 0.1 to 10.0", "1E2"},
      {"r0,10", "1E2", "must be 1 number 0 to 10", "1E2"},
      {"r0,10", "5", "", "5"},
      {"s0,10", "5", "must be 2 numbers 0 to 10", "5"},
      {"t0,10", "1 2 3", "", "1,2,3"},
      {"u0,48              ", "8 6 0 0", "", "8,6,0,0"},
      {"u0,48              ", "8 6 0", "must be 4 numbers 0 to 48", "8,6,0"},
      {"v0.0,1.0  ", ".5", "", ".5"},
      {"v0.0,1.0  ", "", "must be 1 to 3 numbers 0.0 to 1.0", ""},
      {"v0.0,1.0  ", ".", "must be 1 to 3 numbers 0.0 to 1.0", "."},
      {"v0.0,1.0  ", "1.5", "must be 1 to 3 numbers 0.0 to 1.0", "1.5"},
      // Byte lists, decimal or "$" hexadecimal.
      {"e                     ", "27,$1B,64", "", "27,$1B,64"},
      {"e                     ", "27 $1B 64", "", "27,$1B,64"},
      {"e                     ", "$FF", "", "$FF"},
      {"e                     ", "", "", ""},
      {"e                     ", "256", "must be bytes $00 to $FF", "256"},
      {"e                     ", "$100", "must be bytes $00 to $FF", "$100"},
      {"e                     ", "-1", "must be bytes $00 to $FF", "-1"},
  });
}

TEST(CheckFieldValue, NumbersTheEngineRefusesAreRefusedInTheField) {
  // The value as the argument of its engine option: the field's own range lets these
  // through, the option reader does not (a picture narrower than half an inch, a blank
  // brightness, a picture area one percent wide).
  const struct {
    const char* shape;
    char option;
    const char* value;
    const char* message;
  } cases[] = {
      {"u0,48              ", 'L', "0.2,1,0,0", "must be 4 numbers 0 to 48"},
      {"u0,48              ", 'L', "0.5,1,0,0", ""},
      {"u0,48              ", 'L', "8,10,1,1", ""},
      {"o0,200                  ", 'B', "", "must be 1 to 3 integers 0 to 200"},
      {"o0,200                  ", 'B', "90", ""},
      {"o-200,200               ", 'C', "", "must be 1 to 3 integers -200 to 200"},
      {"q0,100             ", 'A', "0,0,1", "must be 3 or 4 integers 0 to 100"},
      {"q0,100             ", 'A', "10,10,80", ""},
      {"f0.1,10.0 ", 'Z', "", ""},
      {"i1,100", 'N', "7", ""},
  };
  for (const auto& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(CheckFieldValue(value, c.shape, nullptr, c.option), c.message) << c.option << c.value;
  }
  // Without its option the field checks only its own range.
  std::string narrow = "0.2,1,0,0";
  EXPECT_EQ(CheckFieldValue(narrow, "u0,48"), "");
}

TEST(CheckFieldValue, ColourPairs) {
  ExpectValues({
      {"c       ", "w+,b", "", "w+,b"},
      {"c       ", "+w,b", "", "+w,b"},
      {"c       ", "w+ b", "", "w+,b"},
      {"c       ", "", "", ""},
      {"c       ", "w", "must be blank or 2 colors", "w"},
      {"c       ", "w,b,g", "must be blank or 2 colors", "w,b,g"},
      {"c       ", "x,b", "must be blank or 2 colors", "x,b"},
  });
}

TEST(CheckFieldValue, FileAndDeviceNames) {
  ExpectValues({
      // Type h: a file or a device.
      {"h                     ", "", "must be file/device name", ""},
      {"h                     ", "*.PRN", "must be file/device name", "*.PRN"},
      {"h                     ", "LPT1", "", "LPT1"},
      {"h                     ", "lpt1", "", "lpt1"},
      {"h                     ", "C:\\OUT\\PRINTS\\PAGE.PRN", "", "C:\\OUT\\PRINTS\\PAGE.PRN"},
      {"h                     ", "C:LPT1", "must be file/device name", "C:LPT1"},
      {"h                     ", "OUT\\LPT1", "must be file/device name", "OUT\\LPT1"},
      // Type l: a plain file name or blank.
      {"l                ", "", "", ""},
      {"l                ", "C:\\TMP\\Q.TMP", "", "C:\\TMP\\Q.TMP"},
      {"l                ", "*.TMP", "must be file name or blank", "*.TMP"},
      {"l                ", "PRN", "must be file name or blank", "PRN"},
      // Type g: a name or a mask; a drive or directory stands for all its files.
      {"g                     ", "C:\\PICS\\", "", "C:\\PICS\\*.*"},
      {"g                     ", "A:", "", "A:*.*"},
      {"g                     ", "  C:\\PICS\\  ", "", "C:\\PICS\\*.*"},
      {"g                     ", "*.GIF", "", "*.GIF"},
      {"g                     ", "SUN.GIF", "", "SUN.GIF"},
      {"g                     ", "", "", ""},
      {"g                     ", "A*B", "must be file/mask name", "A*B"},
      {"g                     ", "LPT1", "must be file/mask name", "LPT1"},
      {"g                     ", "\x1APIC.GIF", "", "\x1APIC.GIF"},
      {"g                     ", "\x1A*.GIF", "must be file name", "\x1A*.GIF"},
      {"g                     ",
       "\x1A"
       "C:\\",
       "must be file name",
       "\x1A"
       "C:\\"},
      // A type letter without rules of its own is read as g.
      {"d", "C:\\", "", "C:\\*.*"},
      {"a                     ", "any text, *.* or 1E2", "", "any text, *.* or 1E2"},
  });
}

// With the file layer, the file fields also take names written the Linux way when their
// directory exists: absolute, relative, with "~", long, with blanks or UTF-8, a new file,
// a FIFO's name, and masks; a missing directory is named in the message. DOS names and
// devices read as before.
TEST(CheckFieldValue, LinuxNamesWithTheFileLayer) {
  const std::string dir = testing_support::MakeTempDir("fields");
  ASSERT_FALSE(dir.empty());
  std::filesystem::create_directories(dir + "/ha");
  std::filesystem::create_directories(dir + "/home/photos");
  platform::PosixDosFiles files{platform::DevicePaths::Quiet(), "/", dir};
  const std::string savedHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", (dir + "/home").c_str(), 1);
  struct FieldCase {
    std::string spec;
    std::string value;
    std::string message;
    std::string stored;
  };
  const std::string h = "h                     ";
  const std::string g = "g                     ";
  const std::string l = "l                ";
  const std::vector<FieldCase> cases = {
      {h, dir + "/ha/out.pcl", "", dir + "/ha/out.pcl"},
      {h, "longfilename.pcl", "", "longfilename.pcl"},
      {h, "slow.fifo", "", "slow.fifo"},
      {h, "ha/page d'été.prn", "", "ha/page d'été.prn"},
      {h, "~/out.pcl", "", "~/out.pcl"},
      {h, "LPT1", "", "LPT1"},
      {h, "OUT.PRN", "", "OUT.PRN"},
      {h, dir + "/no/out.pcl", "no directory " + dir + "/no/", dir + "/no/out.pcl"},
      {h, "~/photos/*.pcl", "must be file/device name", "~/photos/*.pcl"},
      {g, "holiday_picture.gif", "", "holiday_picture.gif"},
      {g, "~/photos/*.jpg", "", "~/photos/*.jpg"},
      {g, "~/photos/", "", "~/photos/*"},
      {g, "~/nothere/*.jpg", "no directory ~/nothere/", "~/nothere/*.jpg"},
      {g, "*.GIF", "", "*.GIF"},
      {l, dir + "/ha/spool.tmp", "", dir + "/ha/spool.tmp"},
      {l, "~/photos/*.tmp", "must be file name or blank", "~/photos/*.tmp"},
  };
  for (const FieldCase& c : cases) {
    std::string value = c.value;
    EXPECT_EQ(CheckFieldValue(value, c.spec, &files), c.message) << c.spec[0] << " " << c.value;
    EXPECT_EQ(value, c.stored) << c.spec[0] << " " << c.value;
  }
  setenv("HOME", savedHome.c_str(), 1);
  testing_support::RemoveTempDir(dir);
}

TEST(CheckFieldValue, OneLetterAnswers) {
  ExpectValues({
      {"pFPRSX ", "r", "", "R"},
      {"pFPRSX ", "q", "must be F, P, R, S, or X", "q"},
      {"pFPRSX ", "", "must be F, P, R, S, or X", ""},
      {"w012   ", "1", "", "1"},
      {"w012   ", "3", "must be 0, 1, or 2", "3"},
      {"x1248  ", "8", "", "8"},
      {"x1248  ", "3", "must be 1, 2, 4, or 8", "3"},
      {"y", "n", "", "N"},
      {"y      ", "X", "must be Y or N", "X"},
      {"zHR       ", "h", "", "H"},
      {"zHR       ", "x", "must be H or R", "x"},
      {"z34      ", "5", "must be 3 or 4", "5"},
  });
}

// A field at row 12 from column 31, its messages from column 45. The terminal keeps what
// the row and the cursor looked like each time the editor took a key.
constexpr int kRow = 12;
constexpr int kColumn = 31;
constexpr int kMessageColumn = 45;
constexpr size_t kMessageWidth = 80 - kMessageColumn + 1;
constexpr uint8_t kText = 0x17;
constexpr uint8_t kCursor = 0x70;

class WatchedTerminal : public platform::ScriptedTextScreen {
 public:
  struct Snapshot {
    std::string row;
    int cursorRow;
    int cursorColumn;
    uint8_t cursorAttribute;
  };
  uint16_t ReadKey() override {
    const uint8_t attribute =
        cursorColumn >= 1 && cursorColumn <= 80 && cursorRow >= 1 && cursorRow <= 25
            ? At(cursorRow, cursorColumn).attribute
            : 0;
    snapshots.push_back({RowText(kRow), cursorRow, cursorColumn, attribute});
    return ScriptedTextScreen::ReadKey();
  }
  std::vector<Snapshot> snapshots;
};

class FieldEditor : public ::testing::Test {
 protected:
  FieldEditor() {
    terminal.mouse = false;
    screen.colours.bottomText = kText;
    screen.colours.cursor = kCursor;
  }
  std::string Edit(std::string_view value, std::string_view shape, int width) {
    return EditField(screen, value, kRow, kColumn, shape, 1, width, kMessageColumn);
  }
  // The field's characters as shown.
  std::string Shown(int width) const {
    return terminal.RowText(kRow).substr(kColumn - 1, static_cast<size_t>(width));
  }
  std::string MessageArea(const std::string& row) const { return row.substr(kMessageColumn - 1); }

  WatchedTerminal terminal;
  platform::ScriptedClock clock;
  MenuScreen screen{terminal, clock};
};

TEST_F(FieldEditor, ShowOnlyDrawsTheFieldBetweenBlanks) {
  screen.WriteText(kRow, kColumn - 2, "<<<<<<<<<<");
  terminal.Type('x');
  EXPECT_EQ(EditField(screen, "abc", kRow, kColumn, "a", 0, 5, kMessageColumn), "abc");
  EXPECT_EQ(terminal.RowText(kRow).substr(kColumn - 3, 9), "< abc   <");
  for (int column = kColumn - 1; column <= kColumn + 5; ++column) {
    EXPECT_EQ(terminal.At(kRow, column).attribute, kText) << "column " << column;
  }
  EXPECT_EQ(terminal.script.size() + terminal.keys.size(), 1u);  // no key was read
}

TEST_F(FieldEditor, KeysEditTheValue) {
  struct Case {
    const char* what;
    std::string entry;
    int width;
    std::vector<uint16_t> keys;  // BIOS key words; Enter is added
    std::string want;
  };
  const uint16_t ins = bios::kIns;
  const Case cases[] = {
      {"the first key typed replaces the value", "abc", 10, {'X', 'Y'}, "XY"},
      {"a name typed over a longer one",
       "output.bin",
       12,
       {'l', 'j', '4', '.', 'p', 'c', 'l'},
       "lj4.pcl"},
      {"a number typed over a longer one", "999", 6, {'7', '0'}, "70"},
      {"after an arrow typing overwrites in place",
       "abc",
       10,
       {bios::kRight, bios::kLeft, 'X', 'Y'},
       "XYc"},
      {"after Del typing overwrites in place", "abc", 10, {bios::kDel, 'X'}, "Xc"},
      {"typing into a blank field", "", 10, {'5', '0', ' ', '6', '0'}, "50 60"},
      {"typing stops at the last position", "", 3, {'a', 'b', 'c', 'd'}, "abd"},
      {"insert", "abc", 10, {ins, 'X'}, "Xabc"},
      {"insert drops the last character",
       "abcd",
       4,
       {bios::kRight, bios::kRight, ins, 'X'},
       "abXc"},
      {"insert at the last position overwrites",
       "abcd",
       4,
       {bios::kRight, bios::kRight, ins, 'X', 'Y'},
       "abXY"},
      {"insert toggled off again", "abc", 10, {ins, ins, 'X'}, "Xbc"},
      {"Backspace", "abc", 10, {bios::kEnd, bios::kBackspace}, "ab"},
      {"Backspace in the middle", "abc", 10, {bios::kRight, bios::kBackspace}, "bc"},
      {"Backspace at the first position", "abc", 10, {bios::kBackspace}, "abc"},
      {"Del", "abc", 10, {bios::kRight, bios::kDel}, "ac"},
      {"Ctrl-End", "abcdef", 10, {bios::kRight, bios::kRight, bios::kCtrlEnd}, "ab"},
      {"Home to the first non-blank", "   abc", 10, {bios::kHome, 'X'}, "Xbc"},
      {"Home in a blank field", "", 10, {bios::kRight, bios::kHome, 'X'}, "X"},
      {"End after the last non-blank", "ab", 10, {bios::kEnd, 'c'}, "abc"},
      {"End in a full field", "abc", 3, {bios::kEnd, 'X'}, "abX"},
      {"End in a blank field", "", 10, {bios::kRight, bios::kEnd, 'X'}, "X"},
      {"Left stops at 1", "abc", 10, {bios::kLeft, 'X'}, "Xbc"},
      {"Right stops at the width",
       "abc",
       3,
       {bios::kRight, bios::kRight, bios::kRight, 'X'},
       "abX"},
      {"Left after Right", "abc", 10, {bios::kRight, bios::kRight, bios::kLeft, 'X'}, "aXc"},
      {"control characters and unmapped keys are ignored", "abc", 10, {2, 0x3C00, 'X'}, "X"},
  };
  for (const Case& c : cases) {
    terminal.script.clear();
    for (uint16_t k : c.keys) terminal.Type(k);
    terminal.Type(bios::kEnter);
    EXPECT_EQ(Edit(c.entry, "a", c.width), c.want) << c.what;
    EXPECT_EQ(screen.LastKey(), key::kEnter) << c.what;
    EXPECT_TRUE(terminal.script.empty()) << c.what;
  }
}

TEST_F(FieldEditor, CursorCellAndInsertIndicator) {
  terminal.Type("ab");
  terminal.Type(bios::kIns);
  terminal.Type(bios::kIns);
  terminal.Type(bios::kIns);
  terminal.Type(bios::kEnter);
  EXPECT_EQ(Edit("", "a", 10), "ab");
  const auto& s = terminal.snapshots;
  ASSERT_EQ(s.size(), 6u);
  // The hardware cursor and the cursor attribute follow the position.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s[static_cast<size_t>(i)].cursorRow, kRow);
    EXPECT_EQ(s[static_cast<size_t>(i)].cursorColumn, kColumn + i) << "wait " << i;
    EXPECT_EQ(s[static_cast<size_t>(i)].cursorAttribute, kCursor) << "wait " << i;
  }
  EXPECT_EQ(terminal.At(kRow, kColumn).attribute, kText);
  EXPECT_EQ(MessageArea(s[3].row).substr(0, 3), "ins");
  EXPECT_EQ(MessageArea(s[4].row).substr(0, 3), "   ");
  EXPECT_EQ(MessageArea(s[5].row).substr(0, 3), "ins");
  // Finishing takes the indicator away.
  EXPECT_EQ(MessageArea(terminal.RowText(kRow)), std::string(kMessageWidth, ' '));
  EXPECT_EQ(Shown(12), "ab          ");
}

TEST_F(FieldEditor, BadValueKeepsTheUserInTheField) {
  terminal.Type("250");
  terminal.Type(bios::kEnter);
  terminal.Type("10");
  terminal.Type(bios::kEnter);
  EXPECT_EQ(Edit("", "o0,200                  ", 24), "10");
  EXPECT_EQ(screen.LastKey(), key::kEnter);
  const auto& s = terminal.snapshots;
  ASSERT_EQ(s.size(), 7u);
  // After the first Enter: the message, the cursor back at the first position.
  const std::string message = "must be 1 to 3 integers 0 to 200";
  EXPECT_EQ(MessageArea(s[4].row), message + std::string(kMessageWidth - message.size(), ' '));
  EXPECT_EQ(s[4].cursorColumn, kColumn);
  EXPECT_EQ(s[4].cursorAttribute, kCursor);
  EXPECT_EQ(s[4].row.substr(kColumn - 1, 4), "250 ");
  // The next key takes the message away.
  EXPECT_EQ(MessageArea(s[5].row), std::string(kMessageWidth, ' '));
  // The value typed after the message replaced the bad one.
  EXPECT_EQ(Shown(5), "10   ");
}

TEST_F(FieldEditor, FinishedValueIsNormalisedAndRedrawn) {
  terminal.Type("  50 60");
  terminal.Type(bios::kEnter);
  EXPECT_EQ(Edit("", "o0,200                  ", 24), "50,60");
  EXPECT_EQ(Shown(10), "50,60     ");

  terminal.Type("n");
  terminal.Type(bios::kDown);
  EXPECT_EQ(Edit("Y", "y", 1), "N");
  EXPECT_EQ(Shown(1), "N");
  EXPECT_EQ(screen.LastKey(), key::kDown);

  terminal.Type("C:\\PICS\\");
  terminal.Type(bios::kEnter);
  EXPECT_EQ(Edit("", "g                     ", 22), "C:\\PICS\\*.*");
  EXPECT_EQ(Shown(12), "C:\\PICS\\*.* ");
}

TEST_F(FieldEditor, FinishingKeys) {
  const std::pair<uint16_t, uint16_t> cases[] = {
      {bios::kEnter, key::kEnter}, {bios::kUp, key::kUp},     {bios::kDown, key::kDown},
      {bios::kPgUp, key::kPgUp},   {bios::kPgDn, key::kPgDn},
  };
  for (const auto& [typed, want] : cases) {
    terminal.script.clear();
    terminal.Type("7");
    terminal.Type(typed);
    EXPECT_EQ(Edit("", "i1,100", 6), "7") << std::hex << typed;
    EXPECT_EQ(screen.LastKey(), want) << std::hex << typed;
  }
}

TEST_F(FieldEditor, LeftClickFinishesRightClickIsIgnored) {
  terminal.mouse = true;
  screen.mouseState = 1;
  screen.currentHelpLine = 3;  // clicks in the lower area stay clicks
  terminal.Type("4");
  terminal.Click(platform::kRightButton, 15, 20);
  terminal.Type("2");
  terminal.Click(platform::kLeftButton, 15, 20);
  EXPECT_EQ(Edit("", "i1,100", 6), "42");
  EXPECT_EQ(screen.LastKey(), LeftClick(15, 20));
}

TEST_F(FieldEditor, EscPutsBackTheEntryValue) {
  terminal.Type("99");
  terminal.Type(bios::kDel);
  terminal.Type(bios::kEsc);
  EXPECT_EQ(Edit("12", "i1,100", 6), "12");
  EXPECT_EQ(screen.LastKey(), key::kEsc);
  EXPECT_EQ(Shown(6), "12    ");

  // Even an entry value that fails its test leaves with Esc.
  terminal.script.clear();
  terminal.Type("5");
  terminal.Type(bios::kEsc);
  terminal.Type("7");
  EXPECT_EQ(Edit("", "i1,100", 6), "");
  EXPECT_EQ(screen.LastKey(), key::kEsc);
  EXPECT_EQ(terminal.script.size(), 1u);
}

TEST_F(FieldEditor, F1ShowsHelpAndEditingGoesOn) {
  int helpShown = 0;
  screen.help = [&] { ++helpShown; };
  terminal.Type("a");
  terminal.Type(bios::kF1);
  terminal.Type("b");
  terminal.Type(bios::kEnter);
  EXPECT_EQ(Edit("", "a", 10), "ab");
  EXPECT_EQ(helpShown, 1);
  EXPECT_EQ(screen.LastKey(), key::kEnter);
}

}  // namespace
}  // namespace quillet::menu
