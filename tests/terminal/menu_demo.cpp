// A small program for the real-terminal test of the menu's screen: it draws the main
// menu, opens the print quality list ("a") or the file list ("f") for editing, shows the
// manual on F1, and ends on "x" (or Esc in the main menu). Its argument names a folder:
// it writes its process number into "pid" there at the start, and the brightness and the
// first file list entry into "results" at the end, so the test can see what was edited.
#include <unistd.h>

#include <fstream>
#include <string>

#include "menu/document_viewer.h"
#include "menu/item_table.h"
#include "menu/memory_blocks.h"
#include "menu/menu_layout.h"
#include "menu/menu_lists.h"
#include "menu/screen.h"
#include "platform/curses_screen.h"
#include "platform/linux_platform.h"

using namespace quillet;

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  std::ofstream(folder + "/pid") << getpid() << "\n";
  platform::LinuxPlatform machine;
  const platform::Platform services = machine.Services();
  platform::CursesScreen terminal;
  menu::MenuScreen screen(terminal, *services.ticks);
  menu::ProgramMemory memory(*services.dosMemory);
  menu::ConfigurationBlock block = menu::BuiltInConfigurationBlock();
  if (!menu::CheckStartup(screen, services, memory, block)) return 0;

  menu::DocumentViewer viewer(screen, *services.files, *services.program);
  screen.help = [&] { viewer.ViewDocument(); };
  menu::MenuLists lists(screen, block, memory, *services.files);
  lists.ResetFileList(0);
  menu::DrawMenuScreen(screen);
  menu::MarkCell(screen, 1, 0, screen.colours.cursor);
  lists.EditFileList(0);

  for (;;) {
    const uint16_t key = screen.ReadKey(menu::read_key::kTranslated);
    if (key == 'x' || key == menu::key::kEsc) break;
    if (key == menu::key::kF1) screen.ShowHelp();
    if (key == 'a' || key == 'f') {
      menu::DrawTitleRule(screen, true);
      key == 'a' ? lists.EditGroup('a', 1) : lists.EditFileList(1);
      menu::DrawTitleRule(screen, false);
      screen.ShowHelpLine(menu::kMainHelpLine);
      screen.ClearRows(screen.colours.bottomText, menu::kRows, menu::kRows);
      screen.WriteText(menu::kRows, 1, std::string(menu::kColumns, menu::glyph::kSingleLine));
      key == 'a' ? lists.EditGroup('a', 0) : lists.EditFileList(0);
    }
  }
  screen.RestoreScreen();
  std::ofstream(folder + "/results")
      << "brightness " << menu::OptionText(block, 100).substr(4) << "\n"
      << "file 1 " << lists.FileListValue(1) << "\n";
  return 0;
}
