// The menu of the windowed edition: its screen models and print manager, the option string
// it hands the engine, its memory blocks on the heap, clicks from its console window, the
// window's position in the block and the colour classes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menu/configurations.h"
#include "menu/item_table.h"
#include "menu/memory_blocks.h"
#include "menu/menu_lists.h"
#include "menu/menu_loop.h"
#include "menu/screen.h"
#include "menu_test_support.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"
#include "platform/scripted_text_screen.h"

namespace quillet::menu {
namespace {

// A console window as the menu sees it: clicks come in the key queue, cells carry colour
// classes, and it has a place on the desktop.
class ScriptedConsoleWindow : public platform::ScriptedTextScreen {
 public:
  bool DeliversClicks() const override { return true; }
  bool UsesColourClasses() const override { return true; }
  void SetClassColours(int colourClass, std::optional<int> text,
                       std::optional<int> background) override {
    classColours[colourClass] = {text, background};
  }
  void PlaceWindow(int x, int y) override { placed = {x, y}; }
  bool TakeExitRequest() override {
    const bool asked = exitAfterKeys >= 0 && KeyWaitingCount() <= exitAfterKeys;
    if (asked) exitAfterKeys = -1;
    return asked;
  }
  int KeyWaitingCount() const { return static_cast<int>(script.size() + keys.size()); }
  uint16_t ReadKey() override {
    if (onRead) onRead();
    return ScriptedTextScreen::ReadKey();
  }
  std::function<void()> onRead;  // looks at the window whenever a key is read
  int exitAfterKeys = -1;        // the exit item is used once this few keys are left
  bool WindowPosition(int& x, int& y) override {
    x = position.first;
    y = position.second;
    return true;
  }

  struct Colours {
    std::optional<int> text;
    std::optional<int> background;
  };
  Colours classColours[6];
  std::optional<std::pair<int, int>> placed;
  std::pair<int, int> position{0, 0};
};

TEST(WindowedMenu, ScreenModelsAndThePrintManager) {
  using testing_support::Choose;
  const ConfigurationBlock& windowed = WindowedConfigurationBlock();
  EXPECT_EQ(DisplayText(windowed, 15).substr(0, 25), "VGA      640x480  16 colo");
  EXPECT_EQ(DisplayText(windowed, 21).substr(0, 26), "Windows  640x480  16 color");
  EXPECT_EQ(DisplayText(windowed, 28).substr(0, 26), "Windows 1280x1024 32K colo");
  EXPECT_EQ(DisplayText(windowed, 139).substr(0, 21), "Windows print manager");

  struct Case {
    int record;  // the line chosen; 0 none
    std::string want;
  };
  const Case cases[] = {
      {0, "/FV%"},       // the 640x480 16-colour window is the default
      {15, "/FV"},       // VGA on the full display
      {20, "/FU^"},      // 1280x1024 256+ colours on the full display
      {22, "/FV+%"},     // the 800x600 window
      {25, "/FU%"},      // the 640x480 32K-colour window
      {139, "/FV%/DW"},  // the print manager
  };
  for (const Case& c : cases) {
    ConfigurationBlock block = windowed;
    if (c.record != 0) Choose(block, c.record);
    EXPECT_EQ(BuildOptionString(block), c.want) << c.record;
  }
  // The console edition's lists are as they were.
  EXPECT_EQ(BuildOptionString(BuiltInConfigurationBlock()), "/FV");
  EXPECT_EQ(DisplayText(BuiltInConfigurationBlock(), 15).substr(0, 3), "CGA");
}

// The windowed edition's menu on a scripted console window, with a desktop whose print
// manager records its jobs.
class WindowedMenuLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.printManager = &printManager;
    services.desktop = &desktop;
    NumberFirstStart(block);
    window.mouse = false;
    screen.ApplyColours(block);
    ASSERT_TRUE(lists.ResetFileList(0));
  }

  platform::ScriptedPlatform machine;
  platform::ScriptedPrintManager printManager;
  platform::Desktop desktop;
  platform::Platform services = machine.Services();
  ConfigurationBlock block = WindowedConfigurationBlock();
  ScriptedConsoleWindow window;
  MenuScreen screen{window, machine.clock};
  ProgramMemory memory{machine.dosMemory, ProgramMemory::Model::kHeap};
  MenuLists lists{screen, block, memory, machine.files};
};

TEST_F(WindowedMenuLoop, RunHandsOverOnlyTheKeyRoutine) {
  lists.FileList().SetOption(1, "/p  a.gif");
  lists.FileList().SetOption(2, " p  b.gif");

  std::vector<std::string> jobs;
  JobRunner engine = [&](const platform::Platform& m, std::string_view options, uint16_t& result) {
    jobs.emplace_back(options);
    // A page without form feed leaves its spool job open for the next one.
    if (!printManager.JobOpen()) printManager.OpenJob("Korvath/W");
    // "/X" segment "," offset "CRT": the key routine, and no text routine.
    const std::string text(options);
    const size_t at = text.find("/X");
    const size_t comma = text.find(',', at);
    const size_t end = text.find("CRT", at);
    EXPECT_TRUE(at != std::string::npos && comma < end && end != std::string::npos) << text;
    if (at == std::string::npos || comma >= end || end == std::string::npos) return result = 1;
    const platform::FarAddress key{static_cast<uint16_t>(std::stoi(text.substr(at + 2))),
                                   static_cast<uint16_t>(std::stoi(text.substr(comma + 1)))};
    EXPECT_NE(m.handles->FindKeyRoutine(key), nullptr);
    EXPECT_EQ(text.find(',', comma + 1), std::string::npos) << text;
    return result = 0;
  };
  window.Type('r');
  window.Type('x');
  Menu menu(screen, lists, block, memory, services, engine);
  menu.MenuLoop();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].substr(0, 7), "a.gif/X");
  EXPECT_TRUE(jobs[0].ends_with("CRT/FV%")) << jobs[0];
  EXPECT_EQ(jobs[0].find("/@"), std::string::npos) << jobs[0];
  // One spool job for the run, printed when the run was over.
  ASSERT_EQ(printManager.jobs.size(), 1u);
  EXPECT_TRUE(printManager.jobs[0].closed);
  // The file list survived the engine's turns: its block was resized where it stands.
  EXPECT_EQ(lists.FileListValue(2), "b.gif");
}

TEST_F(WindowedMenuLoop, PrintQueueFailuresAreToldAndKeptOnScreen) {
  lists.FileList().SetOption(1, "/p  a.gif");
  lists.FileList().SetOption(2, " p  b.gif");
  lists.FileList().SetOption(3, " p  c.gif");
  printManager.failureOnClose = "Print manager: the queue did not take it";
  // b.gif: the queue refused the job (the engine gave up with no message of its own);
  // c.gif went through, but the queue did not take the run's job when it was closed.
  JobRunner engine = [&](const platform::Platform&, std::string_view options, uint16_t& result) {
    const std::string picture(options.substr(0, 5));
    if (picture == "b.gif") {
      printManager.failure = "Print manager: printer laser refused the job";
      return result = 1;
    }
    if (!printManager.JobOpen()) printManager.OpenJob("Korvath/W");
    return result = 0;
  };
  std::string lowerArea;
  std::string helpRow;
  int reads = 0;
  window.onRead = [&] {
    if (++reads != 2) return;  // the key read after the run
    for (int row = 10; row <= 24; ++row) lowerArea += window.RowText(row) + "\n";
    helpRow = window.RowText(25);
  };
  window.Type('r');
  window.Type(platform::keys::kEnter);
  window.Type('x');
  Menu menu(screen, lists, block, memory, services, engine);
  menu.MenuLoop();
  EXPECT_NE(lowerArea.find("Print manager: printer laser refused the job"), std::string::npos)
      << lowerArea;
  EXPECT_NE(lowerArea.find("Print manager: the queue did not take it"), std::string::npos)
      << lowerArea;
  EXPECT_NE(helpRow.find("a picture failed or was stopped"), std::string::npos) << helpRow;
  EXPECT_EQ(lists.FileListValue(1), "a.gif");
  EXPECT_EQ(lists.FileListValue(2),
            "\x1A"
            "b.gif");
  EXPECT_EQ(reads, 3);
}

TEST_F(WindowedMenuLoop, WindowsExitItemEndsTheMenu) {
  // Right, then the exit item queues Esc: the menu ends there, the key after it unread.
  window.Type(platform::keys::kRight);
  window.Type(platform::keys::kEsc);
  window.Type('a');
  window.exitAfterKeys = 1;
  int jobs = 0;
  Menu menu(screen, lists, block, memory, services,
            [&](const platform::Platform&, std::string_view, uint16_t& result) {
              ++jobs;
              return result = 0;
            });
  menu.MenuLoop();
  EXPECT_FALSE(menu.Ended());
  EXPECT_EQ(window.KeyWaitingCount(), 1);
  EXPECT_EQ(jobs, 0);
}

TEST(WindowedMenu, MemoryBlocksOnTheHeap) {
  platform::DosMemory arena;
  ProgramMemory memory(arena, ProgramMemory::Model::kHeap);
  const uint32_t first = memory.MemoryBlocks('n', 1000);
  ASSERT_NE(first, 0u);
  memory.Address(first)[999] = 0x5A;
  memory.Address(first)[10] = 0xA5;
  const uint32_t second = memory.MemoryBlocks('h', 32);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(memory.BlockCount(), 2);
  EXPECT_EQ(memory.MemoryBlocks('d'), 0u);
  EXPECT_EQ(memory.MemoryBlocks('d'), 0u);
  EXPECT_EQ(memory.BlockCount(), 0);
  // The first block popped and pushed again at a new size: the same place, the same bytes.
  memory.MemoryBlocks('d');
  EXPECT_EQ(memory.MemoryBlocks('n', 1000), first);
  EXPECT_EQ(memory.Address(first)[999], 0x5A);
  // The DOS block's letters answer nothing here.
  EXPECT_EQ(memory.MemoryBlocks('t'), 0u);
  EXPECT_EQ(memory.MemoryBlocks('r'), 0u);
  // Fifteen blocks at most.
  for (int i = 1; i < ProgramMemory::kMaxBlocks; ++i) EXPECT_NE(memory.MemoryBlocks('n', 16), 0u);
  EXPECT_EQ(memory.MemoryBlocks('n', 16), 0u);
}

TEST(WindowedMenu, ClicksFromTheWindowsKeyQueue) {
  platform::ScriptedClock clock;
  ScriptedConsoleWindow window;
  window.mouse = false;
  MenuScreen screen{window, clock};
  screen.mouseState = 2;
  // The top-left cell of the window is screen row 2, column 1.
  window.Type(static_cast<uint16_t>(0x8201));
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), 0x8201);
  // While a picture is shown a click answers like Enter; a right click is dropped.
  screen.pictureOnScreen = true;
  window.Type(static_cast<uint16_t>(0xC305));
  window.Type(static_cast<uint16_t>(0x8305));
  EXPECT_EQ(screen.ReadKey(read_key::kTranslated), key::kEnter);
  window.Type(static_cast<uint16_t>(0x8305));
  EXPECT_EQ(screen.ReadKey(read_key::kRaw), platform::keys::kEnter);
}

TEST(WindowedMenu, WindowPositionKeptInTheBlock) {
  ConfigurationBlock block = WindowedConfigurationBlock();
  int x = 1;
  int y = 1;
  EXPECT_FALSE(ReadWindowPosition(block, x, y));  // none kept yet
  ScriptedConsoleWindow window;
  window.position = {-4, 300};
  KeepWindowPosition(window, block);
  EXPECT_EQ(block.reserved[0], 0xFC);
  EXPECT_EQ(block.reserved[1], 0xFF);
  EXPECT_EQ(block.reserved[2], 0x2C);
  EXPECT_EQ(block.reserved[3], 0x01);
  ASSERT_TRUE(ReadWindowPosition(block, x, y));
  EXPECT_EQ(x, -4);
  EXPECT_EQ(y, 300);

  // Startup opens the window there, and checks no memory, DOS or display.
  platform::ScriptedPlatform machine;
  machine.dos.version = {2, 0};
  platform::Desktop desktop;
  platform::Platform services = machine.Services();
  services.desktop = &desktop;
  ScriptedConsoleWindow opened;
  opened.usable = false;
  MenuScreen screen{opened, machine.clock};
  platform::DosMemory tiny(0x100, 0);
  ProgramMemory memory{tiny, ProgramMemory::Model::kHeap};
  ASSERT_TRUE(CheckStartup(screen, services, memory, block));
  ASSERT_TRUE(opened.placed.has_value());
  EXPECT_EQ(*opened.placed, std::make_pair(-4, 300));
  EXPECT_EQ(opened.begun, 1);
  EXPECT_EQ(machine.output.text, "");
}

TEST(WindowedMenu, ColourItemsSetTheirClasses) {
  platform::ScriptedClock clock;
  ScriptedConsoleWindow window;
  MenuScreen screen{window, clock};
  ConfigurationBlock block = WindowedConfigurationBlock();
  screen.ApplyColours(block);
  // Blank items: every class keeps the desktop's colours; the attributes are the classes.
  for (const auto& c : window.classColours) {
    EXPECT_FALSE(c.text.has_value());
    EXPECT_FALSE(c.background.has_value());
  }
  EXPECT_EQ(screen.colours.topText, 0);
  EXPECT_EQ(screen.colours.bottomText, 1);
  EXPECT_EQ(screen.colours.cursor, 2);
  EXPECT_EQ(screen.colours.topHighlight, 3);
  EXPECT_EQ(screen.colours.bottomHighlight, 4);
  EXPECT_EQ(screen.colours.help, 5);
  EXPECT_EQ(screen.colours.title, 1);

  testing_support::Type(block, 2, "r,g+");   // text colours of classes 0 and 1
  testing_support::Type(block, 4, "b-,k");   // backgrounds of 0 and 3, then 1 and 4
  testing_support::Type(block, 5, "w*,k*");  // class 2
  screen.ApplyColours(block);
  EXPECT_EQ(window.classColours[0].text, 4);
  EXPECT_EQ(window.classColours[1].text, 26);
  EXPECT_EQ(window.classColours[0].background, 17);
  EXPECT_EQ(window.classColours[3].background, 17);
  EXPECT_EQ(window.classColours[1].background, 0);
  EXPECT_EQ(window.classColours[4].background, 0);
  EXPECT_FALSE(window.classColours[3].text.has_value());  // highlight item blank
  EXPECT_EQ(window.classColours[2].text, 15);
  EXPECT_EQ(window.classColours[2].background, 7);
  EXPECT_FALSE(window.classColours[5].text.has_value());
}

}  // namespace
}  // namespace quillet::menu
