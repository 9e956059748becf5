// The main menu on a scripted screen with a scripted engine: hot keys, the selection,
// the configurations going round, and "Run" with its appended, numbered and failed
// outputs.
#include "menu/menu_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "job/job.h"
#include "job/job_status.h"
#include "menu/configurations.h"
#include "menu/memory_blocks.h"
#include "menu/menu_layout.h"
#include "menu/menu_lists.h"
#include "menu/screen.h"
#include "menu_test_support.h"
#include "platform/handle_registry.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"

namespace quillet::menu {
namespace {

namespace bios = platform::keys;

class MenuLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NumberFirstStart(block);
    screen.mouseState = 2;
    screen.ApplyColours(block);
    memory.MemoryBlocks('t');
    ASSERT_TRUE(lists.ResetFileList(0));
  }

  void Files(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      lists.FileList().SetOption(static_cast<int>(i) + 1, (i == 0 ? "/p  " : " p  ") + names[i]);
    }
  }

  // The engine as the menu sees it: records each option string without its routine
  // addresses, counts `pages` pages through the key routine, and answers with the result
  // the test sets for the picture.
  JobRunner Engine() {
    return [this](const platform::Platform& machine, std::string_view options, uint16_t& result) {
      // "/X" key segment "," offset "," text segment "," offset "CRT".
      std::string text(options);
      const size_t at = text.find("/X");
      const size_t end = text.find("CRT", at);
      EXPECT_TRUE(at != std::string::npos && end != std::string::npos) << text;
      if (at == std::string::npos || end == std::string::npos) return result = 1;
      uint16_t numbers[4] = {};
      std::istringstream fields(text.substr(at + 2, end - at - 2));
      std::string field;
      for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) {
        numbers[i] = static_cast<uint16_t>(std::stoi(field));
      }
      const platform::KeyRoutine* routine =
          machine.handles->FindKeyRoutine(platform::FarAddress{numbers[0], numbers[1]});
      EXPECT_NE(routine, nullptr);
      for (int page = 0; page < pages && routine != nullptr; ++page) (*routine)(102);
      const platform::TextRoutine* write =
          machine.handles->FindTextRoutine(platform::FarAddress{numbers[2], numbers[3]});
      if (write != nullptr) (*write)("\r\nprinting");
      jobs.push_back(text.substr(0, at) + "/X..CRT" + text.substr(end + 3));
      const std::string picture = text.substr(0, text.find('/'));
      result = results.count(picture) != 0 ? results[picture] : 0;
      if (picture == endingPicture) this->machine.breakHandlers.endRequested = true;
      return result;
    };
  }

  // Returns whether a signal ended the menu.
  bool RunKeys(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) terminal.Type(k);
    Menu menu(screen, lists, block, memory, machine.Services(), Engine());
    menu.MenuLoop();
    return menu.Ended();
  }

  platform::ScriptedPlatform machine;
  ConfigurationBlock block = BuiltInConfigurationBlock();
  // A scripted screen that lets the test look at it whenever a key is read.
  struct WatchedTextScreen : platform::ScriptedTextScreen {
    uint16_t ReadKey() override {
      if (onRead) onRead();
      return ScriptedTextScreen::ReadKey();
    }
    std::function<void()> onRead;
  };
  WatchedTextScreen terminal;
  std::vector<std::pair<std::string, std::string>> shownAtRead;  // rows 10 to 24, row 25
  MenuScreen screen{terminal, machine.clock};
  ProgramMemory memory{machine.dosMemory};
  MenuLists lists{screen, block, memory, machine.files};
  int pages = 1;
  std::map<std::string, uint16_t> results;
  std::vector<std::string> jobs;
  std::string endingPicture;  // SIGTERM comes while this picture prints
};

TEST_F(MenuLoopTest, LaterPicturesAppendToTheSameFile) {
  testing_support::Choose(block, 132);  // file/device: output.bin
  Files({"a.gif", "b.gif", "*.pcx", "c.gif"});
  RunKeys({'r', 'x'});
  const std::vector<std::string> want = {
      "a.gif/@D/X..CRT/FV/Doutput.bin",
      "b.gif/@D/X..CRT/FV/D+output.bin",
      "c.gif/@D/X..CRT/FV/D+output.bin",
  };
  EXPECT_EQ(jobs, want);
  // The job separators in the text window, then the engine's text below each.
  EXPECT_EQ(lists.FileListValue(4), "c.gif");
}

TEST_F(MenuLoopTest, FirstPictureOfARunOpensTheDestinationAsItSays) {
  // The picker leaves the mask on line 1 and the picked names below it: the first picture
  // printed is on line 2, and only the pictures after it are appended. A run again starts
  // the file afresh.
  testing_support::Choose(block, 132);
  Files({"*.gif", "a.gif", "b.gif"});
  RunKeys({'r', 'r', 'x'});
  const std::vector<std::string> want = {
      "a.gif/@D/X..CRT/FV/Doutput.bin",
      "b.gif/@D/X..CRT/FV/D+output.bin",
      "a.gif/@D/X..CRT/FV/Doutput.bin",
      "b.gif/@D/X..CRT/FV/D+output.bin",
  };
  EXPECT_EQ(jobs, want);

  // The "append file" destination appends from the first picture on.
  jobs.clear();
  testing_support::Choose(block, 133);
  Files({"", "a.gif", ""});
  RunKeys({'r', 'x'});
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], "a.gif/@D/X..CRT/FV/D+output.bin");
}

TEST_F(MenuLoopTest, NumberedOutputsCountThePagesOfEachPicture) {
  testing_support::Choose(block, 132);
  testing_support::Type(block, 132, "out.001");
  Files({"a.gif", "b.gif", "c.gif"});
  RunKeys({'r', 'x'});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_NE(jobs[0].find("/Dout.001"), std::string::npos) << jobs[0];
  EXPECT_NE(jobs[1].find("/Dout.002"), std::string::npos) << jobs[1];
  EXPECT_NE(jobs[2].find("/Dout.003"), std::string::npos) << jobs[2];

  // Two pages a picture, and the number going round after 999.
  jobs.clear();
  pages = 2;
  testing_support::Type(block, 132, "out.997");
  RunKeys({'r', 'x'});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_NE(jobs[1].find("/Dout.999"), std::string::npos) << jobs[1];
  EXPECT_NE(jobs[2].find("/Dout.001"), std::string::npos) << jobs[2];
}

TEST_F(MenuLoopTest, FailedPictureIsMarkedAndTriedAgain) {
  Files({"a.gif", "b.gif", "c.gif"});
  results["b.gif"] = 1;
  RunKeys({'r', bios::kEnter, 'x'});
  EXPECT_EQ(jobs.size(), 3u);
  EXPECT_EQ(lists.FileListValue(1), "a.gif");
  EXPECT_EQ(lists.FileListValue(2),
            "\x1A"
            "b.gif");
  EXPECT_EQ(lists.FileListValue(3), "c.gif");

  jobs.clear();
  results.clear();
  RunKeys({'r', 'x'});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[1].substr(0, 6), "b.gif/");
  EXPECT_EQ(lists.FileListValue(2), "b.gif");
}

TEST_F(MenuLoopTest, StopDuringTheSecondPictureLeavesTheThird) {
  Files({"a.gif", "b.gif", "c.gif"});
  results["b.gif"] = 2;
  RunKeys({'r', bios::kEnter, 'x'});
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(lists.FileListValue(1), "a.gif");
  EXPECT_EQ(lists.FileListValue(2),
            "\x1A"
            "b.gif");
  EXPECT_EQ(lists.FileListValue(3),
            "\x1A"
            "c.gif");
  // The file list is whole again after the run.
  EXPECT_EQ(lists.FileListValue(99), "");
  EXPECT_EQ(lists.FileList().Option(100), "  ");
}

TEST_F(MenuLoopTest, SignalThatEndsTheProgramEndsTheMenu) {
  Files({"a.gif", "b.gif", "c.gif"});
  results["b.gif"] = 2;
  endingPicture = "b.gif";
  // "r" again after the run would print once more if the menu went on.
  EXPECT_TRUE(RunKeys({'r', 'r', 'x'}));
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_EQ(lists.FileListValue(3),
            "\x1A"
            "c.gif");

  // A plain stop (Ctrl-B, Ctrl-C) leaves the menu running.
  jobs.clear();
  terminal.script.clear();
  machine.breakHandlers.endRequested = false;
  endingPicture.clear();
  EXPECT_FALSE(RunKeys({'r', bios::kEnter, 'x'}));
  EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(MenuLoopTest, FailedRunKeepsItsMessagesUntilAKey) {
  // What is on screen while the menu waits after each run: the key read then is the one
  // that takes the run's messages away.
  Files({"a.gif", "b.gif"});
  results["b.gif"] = 1;
  terminal.onRead = [this] {
    std::string lowerArea;
    for (int row = kListTop; row <= kListBottom; ++row) lowerArea += terminal.RowText(row);
    shownAtRead.push_back({lowerArea, terminal.RowText(25)});
  };
  RunKeys({'r', 'a', 'x'});
  ASSERT_EQ(shownAtRead.size(), 3u);
  // The engine's text of the run and the help line saying that a picture failed.
  EXPECT_NE(shownAtRead[1].first.find("printing"), std::string::npos) << shownAtRead[1].first;
  EXPECT_NE(shownAtRead[1].second.find(" a picture failed or was stopped: Enter Esc "),
            std::string::npos)
      << shownAtRead[1].second;
  // The "a" that dismissed the messages did not turn the configurations round.
  EXPECT_EQ(ConfigurationNumber(block), '1');
  // The grid is back for the next key.
  EXPECT_EQ(shownAtRead[2].second, std::string(80, '\xC4'));

  // A run where every picture printed goes back to the grid at once.
  jobs.clear();
  shownAtRead.clear();
  results.clear();
  RunKeys({'r', 'x'});
  ASSERT_EQ(shownAtRead.size(), 2u);
  EXPECT_EQ(shownAtRead[1].second, std::string(80, '\xC4'));
  EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(MenuLoopTest, CtrlCStopsTheRunAsCtrlBDoes) {
  // The engine's own key polling during each picture; Ctrl-C typed while the first prints.
  Files({"a.gif", "b.gif", "c.gif"});
  int polled = 0;
  auto engine = [&](const platform::Platform& services, std::string_view options,
                    uint16_t& result) {
    std::string text(options);
    const size_t at = text.find("/X") + 2;
    const size_t comma = text.find(',', at);
    const size_t second = text.find(',', comma + 1);
    Job job(services);
    job.settings.keyCallback = {
        static_cast<uint16_t>(std::stoi(text.substr(at, comma - at))),
        static_cast<uint16_t>(std::stoi(text.substr(comma + 1, second - comma - 1)))};
    if (polled++ == 0) terminal.Type(3);
    PollKeys(job);
    // Then a key that takes the messages of the stopped run away, and "x".
    terminal.Type(bios::kEnter);
    terminal.Type('x');
    jobs.push_back(text.substr(0, text.find('/')));
    return result = job.jobStatus == status::kBreak ? 2 : 0;
  };
  terminal.Type('r');
  Menu menu(screen, lists, block, memory, machine.Services(), engine);
  menu.MenuLoop();
  EXPECT_EQ(jobs, std::vector<std::string>{"a.gif"});
  EXPECT_EQ(lists.FileListValue(1),
            "\x1A"
            "a.gif");
  EXPECT_EQ(lists.FileListValue(3),
            "\x1A"
            "c.gif");
}

TEST_F(MenuLoopTest, AltConfigurationGoesRoundTheFive) {
  std::string seen;
  for (int press = 0; press < 5; ++press) {
    RunKeys({'a', 'x'});
    seen += ConfigurationNumber(block);
    EXPECT_EQ(terminal.RowText(2).substr(0, 2), std::string(1, ConfigurationNumber(block)) + " ");
  }
  EXPECT_EQ(seen, "23451");
  EXPECT_TRUE(jobs.empty());
}

TEST_F(MenuLoopTest, HotKeysActWithoutMovingTheSelection) {
  Files({"a.gif"});
  // Right, Down: "destination"; R runs from there; "X" (capital) ends.
  terminal.Type(bios::kRight);
  terminal.Type(bios::kDown);
  terminal.Type('R');
  for (uint16_t k : {bios::kDown, bios::kDown, bios::kDown, bios::kDown, bios::kDown, bios::kRight,
                     bios::kRight, bios::kUp}) {
    terminal.Type(k);
  }
  terminal.Type('X');
  Menu menu(screen, lists, block, memory, machine.Services(), Engine());
  menu.MenuLoop();
  EXPECT_EQ(jobs.size(), 1u);
  // Down stops at the last row, Right at the last column.
  EXPECT_EQ(menu.SelectedColumn(), 3);
  EXPECT_EQ(menu.SelectedRow(), 4);
}

TEST_F(MenuLoopTest, EnterOpensTheSelectedListAndItsChoiceBuildsTheOptions) {
  // Right to "output format", Enter opens it; Down to the next device lines, Enter.
  for (uint16_t k : {bios::kRight, bios::kEnter, bios::kUp, bios::kUp, bios::kUp, bios::kEnter}) {
    terminal.Type(k);
  }
  terminal.Type('x');
  Menu menu(screen, lists, block, memory, machine.Services(), Engine());
  menu.MenuLoop();
  EXPECT_EQ(menu.OptionString(), "/FM");  // EGA mono, three lines above VGA
  // The list's help line is gone from row 25 again.
  EXPECT_EQ(terminal.RowText(25), std::string(80, '\xC4'));
}

TEST_F(MenuLoopTest, ClicksSelectACellAndASecondClickOpensIt) {
  screen.mouseState = 1;
  Files({"a.gif"});
  terminal.Click(platform::kLeftButton, 3, 5);  // "Run Quillet": selects it
  terminal.Click(platform::kLeftButton, 3, 5);  // again: runs
  terminal.Click(platform::kLeftButton, 5, 2);  // "eXit"
  terminal.Click(platform::kLeftButton, 5, 2);
  Menu menu(screen, lists, block, memory, machine.Services(), Engine());
  menu.MenuLoop();
  EXPECT_EQ(jobs.size(), 1u);
}

// A blank cell of the grid, reached by arrows or by a click, carries the selection over its
// whole width like any other cell; Enter there starts nothing and changes nothing, and the
// next arrow moves on.
TEST_F(MenuLoopTest, ABlankCellIsSelectedVisiblyAndEnterThereDoesNothing) {
  struct Case {
    const char* name;
    std::vector<uint16_t> reach;  // from "gif file"
    bool click;                   // else a left click on the cell
    int row;                      // the blank cell's screen row and first column
    int column;
    int width;
  };
  const Case cases[] = {
      {"Down twice", {bios::kDown, bios::kDown}, false, 5, 27, 13},
      {"Right, Down three times",
       {bios::kRight, bios::kDown, bios::kDown, bios::kDown},
       false,
       6,
       47,
       13},
      {"a click", {}, true, 8, 1, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.mouseState = 1;
    Files({"a.gif"});
    jobs.clear();
    for (uint16_t k : c.reach) terminal.Type(k);
    if (c.click) terminal.Click(platform::kLeftButton, c.row, c.column + 4);
    terminal.Type(bios::kEnter);
    terminal.Type(bios::kUp);
    terminal.Type('x');
    // What the screen shows at each read: before Enter, after it, after Up.
    struct Seen {
      bool selected = false;     // the blank cell in the cursor's colours, its whole width
      bool othersPlain = false;  // no other grid cell in them
      std::string lowerArea;
    };
    std::vector<Seen> seen;
    const size_t firstWatched = c.reach.size();
    size_t reads = 0;
    terminal.onRead = [&] {
      if (reads++ < firstWatched) return;
      Seen now;
      now.selected = true;
      now.othersPlain = true;
      for (int row = kGridTop; row < kGridTop + kGridRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
          const bool inCell = row == c.row && column >= c.column && column < c.column + c.width;
          const bool cursor = terminal.At(row, column).attribute == screen.colours.cursor;
          if (inCell && !cursor) now.selected = false;
          if (!inCell && cursor) now.othersPlain = false;
        }
      }
      for (int row = 10; row <= 24; ++row) now.lowerArea += terminal.RowText(row);
      seen.push_back(now);
    };
    Menu menu(screen, lists, block, memory, machine.Services(), Engine());
    menu.MenuLoop();
    terminal.onRead = nullptr;
    ASSERT_EQ(seen.size(), 3u);
    const std::string blank(15 * kColumns, ' ');
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(seen[i].selected) << i;
      EXPECT_TRUE(seen[i].othersPlain) << i;
      EXPECT_EQ(seen[i].lowerArea, blank) << i;
    }
    // Up left the blank cell: the selection is on the cell above it.
    EXPECT_FALSE(seen[2].selected);
    EXPECT_EQ(menu.SelectedRow(), c.row - kGridTop - 1);
    EXPECT_TRUE(jobs.empty());
  }
}

}  // namespace
}  // namespace quillet::menu
