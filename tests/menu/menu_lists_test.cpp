// The menu's lists driven by scripted keys: choosing in a group, Esc undoing the edits of
// a group, the view of a long list, the picture file list with its clear line, and the
// file picker over a directory of real files.
#include "menu/menu_lists.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job/text_utils.h"
#include "menu/field_editor.h"
#include "menu/item_table.h"
#include "menu/memory_blocks.h"
#include "menu/screen.h"
#include "menu_test_support.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"
#include "tests/support/temp_dir.h"

namespace quillet::menu {
namespace {

namespace bios = platform::keys;
using platform::ScriptedTextScreen;

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = quillet::testing_support::MakeTempDir("lists");
    ASSERT_FALSE(dir.empty());
    files.SetRoot(dir);
    files.SetCurrentDirectory(dir);
    screen.mouseState = 2;
    screen.ApplyColours(block);
    screen.ClearRows(screen.colours.bottomText, 1, kRows);
    memory.MemoryBlocks('t');
    ASSERT_TRUE(lists.ResetFileList(0));
  }
  void TearDown() override { quillet::testing_support::RemoveTempDir(dir); }

  void HostFile(const std::string& name) { std::ofstream(dir + "/" + name) << "GIF89a"; }
  std::string Value(int record) const {
    const std::string option = OptionText(block, record);
    return option.size() > 4 ? option.substr(4) : "";
  }
  int Chosen(char group) const {
    for (int record = 0; record < kItemCount; ++record) {
      const std::string option = OptionText(block, record);
      if (option.size() >= 2 && option[1] == group && option[0] == '/') return record;
    }
    return -1;
  }
  void SetFileEntry(int entry, const std::string& option) {
    lists.FileList().SetOption(entry, option);
  }
  int CurrentFileEntry() const {
    for (int entry = 0; entry < kFileListEntries; ++entry) {
      if (lists.FileList().Option(entry)[0] == '/') return entry;
    }
    return -1;
  }

  std::string dir;
  platform::PosixDosFiles files{platform::DevicePaths::Quiet()};
  platform::DosMemory arena;
  ProgramMemory memory{arena};
  ConfigurationBlock block = BuiltInConfigurationBlock();
  ScriptedTextScreen terminal;
  platform::ScriptedClock clock;
  MenuScreen screen{terminal, clock};
  MenuLists lists{screen, block, memory, files};
};

TEST_F(ListsTest, EscUndoesAFieldTheEditorHadAccepted) {
  // Print quality: records 97 to 111, the cursor on 97; brightness is 100.
  for (bool leaveWithEsc : {true, false}) {
    SCOPED_TRACE(leaveWithEsc ? "Esc" : "Enter");
    block = BuiltInConfigurationBlock();
    terminal.script.clear();
    for (uint16_t k : {bios::kDown, bios::kDown, bios::kDown, bios::kCtrlEnd}) terminal.Type(k);
    terminal.Type("80");
    // Down accepts 80 into brightness; Up comes back to it.
    for (uint16_t k : {bios::kDown, bios::kUp}) terminal.Type(k);
    terminal.Type(leaveWithEsc ? bios::kEsc : bios::kEnter);
    lists.EditGroup('a', 1);
    EXPECT_EQ(Value(100), leaveWithEsc ? "50" : "80");
    EXPECT_EQ(Chosen('a'), leaveWithEsc ? 97 : 100);
    // The list left on screen shows what is in effect: the brightness kept, and the chosen
    // line highlighted, every other line plain.
    EXPECT_EQ(terminal.RowText(13).substr(12, 4), leaveWithEsc ? " 50 " : " 80 ");
    const int chosenRow = leaveWithEsc ? 10 : 13;
    for (int row = 10; row <= 14; ++row) {
      EXPECT_EQ(terminal.At(row, 1).attribute,
                row == chosenRow ? screen.colours.bottomHighlight : screen.colours.bottomText)
          << "row " << row;
    }
  }
}

TEST_F(ListsTest, WindowTheEngineRefusesKeepsTheUserInTheField) {
  // The first window line: half an inch is the narrowest picture the engine prints.
  terminal.Type(bios::kDown);
  terminal.Type("0.2,1,0,0");
  terminal.Type(bios::kEnter);
  terminal.Type("1,1,0,0");
  terminal.Type(bios::kEnter);
  lists.EditGroup('w', 1);
  EXPECT_EQ(Value(142), "1,1,0,0");
  EXPECT_EQ(Chosen('w'), 142);
  EXPECT_TRUE(terminal.script.empty());
}

TEST_F(ListsTest, DevicesAreChosenOnlyByEnter) {
  const struct {
    const char* keys;  // d Down, u Up, e Enter, x Esc
    int chosen;
  } cases[] = {{"ddx", 20}, {"dde", 22}, {"uuue", 17}, {"dux", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    block = BuiltInConfigurationBlock();
    terminal.script.clear();
    for (const char* k = c.keys; *k != '\0'; ++k) {
      terminal.Type(*k == 'd'   ? bios::kDown
                    : *k == 'u' ? bios::kUp
                    : *k == 'e' ? bios::kEnter
                                : bios::kEsc);
    }
    lists.EditGroup('F', 1);
    EXPECT_EQ(Chosen('F'), c.chosen);
    // Every other line of the group lost its mark; the records after the group kept theirs.
    EXPECT_EQ(Chosen('a'), 97);
  }
}

TEST_F(ListsTest, PagesEndsAndLettersMoveThroughALongList) {
  // The 82 device lines 15..96, VGA (20) chosen. PgUp/PgDn move a page of 15 lines, Home
  // and End to the ends, a letter to the next line that starts with it.
  const struct {
    const char* what;
    std::vector<uint16_t> keys;  // Enter is added
    int chosen;
  } cases[] = {
      {"two pages down", {bios::kPgDn, bios::kPgDn}, 50},
      {"a page up stops at the first line", {bios::kPgUp}, 15},
      {"End", {bios::kPgUp, bios::kEnd}, 96},
      {"Home", {bios::kPgUp, 'h', bios::kHome}, 15},
      {"a letter", {bios::kPgUp, 'h'}, 18},
      {"the same letter again", {bios::kPgUp, 'h', 'H'}, 51},
      {"a letter no line starts with", {bios::kPgUp, 'q', 'j'}, 83},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    block = BuiltInConfigurationBlock();
    terminal.script.clear();
    for (uint16_t k : c.keys) terminal.Type(k);
    terminal.Type(bios::kEnter);
    lists.EditGroup('F', 1);
    EXPECT_EQ(Chosen('F'), c.chosen);
    EXPECT_TRUE(terminal.script.empty());
  }
}

TEST_F(ListsTest, LongListOpensWithTheChosenLineInTheMiddle) {
  testing_support::Choose(block, 60);  // HP LaserJet 3, of the 82 device lines 15..96
  lists.EditGroup('F', 0);
  // Seven lines above it: records 53 to 67 on rows 10 to 24, arrows at both ends.
  EXPECT_EQ(terminal.RowText(17).substr(0, 13), "HP LaserJet 3");
  EXPECT_EQ(terminal.RowText(10).substr(0, 15), "HP DeskJet 500C");
  EXPECT_EQ(terminal.At(10, 40).character, 0x18);
  EXPECT_EQ(terminal.At(24, 40).character, 0x19);
  EXPECT_EQ(terminal.RowText(24).substr(0, 12), "HP-RTL color");
  EXPECT_EQ(terminal.At(17, 1).attribute, screen.colours.bottomHighlight);
  EXPECT_EQ(terminal.At(16, 1).attribute, screen.colours.bottomText);
  EXPECT_EQ(Chosen('F'), 60);

  // Near the start of the group the view starts at its first line, with no up arrow.
  testing_support::Choose(block, 20);
  lists.EditGroup('F', 0);
  EXPECT_EQ(terminal.RowText(10).substr(0, 3), "CGA");
  EXPECT_EQ(terminal.At(10, 40).character, ' ');
  EXPECT_EQ(terminal.At(24, 40).character, 0x19);
}

TEST_F(ListsTest, FieldsShowTheirValuesAndFailedPicturesTheirArrow) {
  SetFileEntry(1,
               "/p  \x1A"
               "cat.gif");
  lists.EditFileList(0);
  EXPECT_EQ(terminal.RowText(10).substr(0, 15), "clear file list");
  // " 1: " then the value in the column after "<": the failure mark, then the name.
  EXPECT_EQ(terminal.RowText(11).substr(0, 14),
            " 1:  \x1A"
            "cat.gif ");
  EXPECT_EQ(terminal.RowText(12).substr(0, 6), " 2:   ");

  lists.EditGroup('a', 0);
  EXPECT_EQ(terminal.RowText(13).substr(0, 40),
            "brightness: " + std::string(" 50") + std::string(25, ' '));
}

TEST_F(ListsTest, ClearFileListRefillsFromTheMasks) {
  SetOptionText(block, 9, " y  *.pcx");
  for (int entry = 1; entry <= 6; ++entry)
    SetFileEntry(entry, " p  old" + std::to_string(entry) + ".gif");
  SetFileEntry(1, "/p  old1.gif");
  // Up leaves entry 1's field for "clear file list"; Enter there clears; Enter on entry 1
  // (a mask matching nothing here) leaves the list.
  for (uint16_t k : {bios::kUp, bios::kEnter, bios::kEnter}) terminal.Type(k);
  lists.EditFileList(1);
  EXPECT_EQ(lists.FileListValue(1), "*.gif");
  EXPECT_EQ(lists.FileListValue(2), "*.pcx");
  for (int entry = 3; entry <= 99; ++entry) EXPECT_EQ(lists.FileListValue(entry), "") << entry;
  EXPECT_EQ(CurrentFileEntry(), 1);
  // No picker was drawn beside the list.
  for (int row = kListTop; row <= kListBottom; ++row) {
    EXPECT_EQ(terminal.RowText(row).substr(kPickerColumn - 1), std::string(22, ' ')) << row;
  }
}

TEST_F(ListsTest, PickedNamesFillOnlyTheEmptyEntriesThatFollow) {
  HostFile("b.gif");
  HostFile("a.gif");
  HostFile("c.gif");
  HostFile("notes.txt");
  std::filesystem::create_directory(dir + "/sub.gif");
  // Entries 1 to 96 hold names; the mask goes into 97, so only 98 and 99 are free.
  for (int entry = 1; entry <= 96; ++entry)
    SetFileEntry(entry, " p  x" + std::to_string(entry) + ".gif");
  SetFileEntry(1, " p  x1.gif");
  SetFileEntry(97, "/p  ");
  terminal.Type("*.gif");
  terminal.Type(bios::kEnter);
  // The picker lists the directory first, then a, b, c; Space marks each file.
  for (uint16_t k : {bios::kDown, uint16_t{' '}, bios::kDown, uint16_t{' '}, bios::kDown,
                     uint16_t{' '}, bios::kEnter}) {
    terminal.Type(k);
  }
  terminal.Type(bios::kEnter);  // the list stays open on the first name; Enter leaves it
  lists.EditFileList(1);
  EXPECT_EQ(lists.FileListValue(97), "*.gif");
  EXPECT_EQ(lists.FileListValue(98), "a.gif");
  EXPECT_EQ(lists.FileListValue(99), "b.gif");
  EXPECT_EQ(lists.FileListValue(96), "x96.gif");
  EXPECT_EQ(CurrentFileEntry(), 98);
}

TEST_F(ListsTest, PickerSortsDirectoriesFirstAndStoresThePath) {
  std::filesystem::create_directory(dir + "/Pics");
  std::ofstream(dir + "/Pics/Zebra.GIF") << "GIF89a";
  std::ofstream(dir + "/Pics/apple.gif") << "GIF89a";
  std::ofstream(dir + "/Pics/.hidden.gif") << "GIF89a";
  std::ofstream(dir + "/Pics/A very long name.gif") << "GIF89a";
  std::filesystem::create_directory(dir + "/Pics/older");

  std::vector<uint8_t> pickList;
  ASSERT_EQ(lists.PickFiles("PICS\\*.*", pickList), 4);
  const ListRecords picks{pickList.data(), kPickWidth, kPickOptionSize};
  EXPECT_EQ(picks.Display(0), std::string(" older\\*.*") + std::string(10, ' '));
  EXPECT_EQ(picks.Display(1), std::string(" apple.gif") + std::string(10, ' '));
  EXPECT_EQ(picks.Display(2), std::string(" averyl~1.gif") + std::string(7, ' '));
  EXPECT_EQ(picks.Display(3), std::string(" zebra.gif") + std::string(10, ' '));
  EXPECT_EQ(picks.Option(0), "/x");
  EXPECT_EQ(picks.Option(1), " x");
  EXPECT_EQ(picks.Option(4), "  ");

  // Long names show as their aliases. Enter with nothing marked picks the current line;
  // its name gets the mask's path.
  SetFileEntry(1, "/p  ");
  terminal.Type("pics\\*.gif");
  terminal.Type(bios::kEnter);
  terminal.Type(bios::kDown);  // apple, averyl~1, zebra: the directory does not match
  terminal.Type(bios::kDown);
  terminal.Type(bios::kEnter);
  terminal.Type(bios::kEnter);
  lists.EditFileList(1);
  EXPECT_EQ(lists.FileListValue(2), "pics\\zebra.gif");
  EXPECT_EQ(lists.FileListValue(3), "");

  // A mask that matches nothing opens no picker and stores nothing.
  EXPECT_EQ(lists.PickFiles("*.xyz", pickList), 0);
}

TEST_F(ListsTest, AnyNameOnDiskShowsAsAValidShortName) {
  const std::string odd[] = {"\xC3\xA9t\xC3\xA9 photo.gif",  "a;b.gif",      "tab\there.gif",
                             std::string(200, 'n') + ".gif", "two.dots.gif", "UPPER.GIF"};
  for (const std::string& name : odd) HostFile(name);
  std::vector<uint8_t> pickList;
  ASSERT_EQ(lists.PickFiles("*.*", pickList), 6);
  const ListRecords picks{pickList.data(), kPickWidth, kPickOptionSize};
  for (int i = 0; i < 6; ++i) {
    std::string name(picks.Display(i).substr(1));
    TrimText(name, 't');
    EXPECT_EQ(CheckFileName(name), kPlainFileName) << name;
    // The name opens the file it stands for.
    const uint16_t handle = files.OpenForReading(name);
    EXPECT_NE(handle, 0) << name;
    if (handle != 0) files.Close(handle);
  }
}

}  // namespace
}  // namespace quillet::menu
