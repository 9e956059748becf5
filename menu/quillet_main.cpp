// The console program. With arguments it prints one picture from the command line, using
// the configurations saved in the program; without, it shows the menu in the terminal.
#include <string>
#include <vector>

#include "menu/command_line.h"
#include "menu/item_table.h"
#include "platform/curses_screen.h"
#include "platform/linux_platform.h"
#include "platform/path_probe.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  quillet::platform::LinuxPlatform machine;
  // Each run starts from the block as the program file holds it.
  quillet::menu::ConfigurationBlock block = quillet::menu::BuiltInConfigurationBlock();
  quillet::platform::CursesScreen terminal;
  return quillet::menu::StartProgram(arguments, machine.Services(), block,
                                     quillet::platform::PathExists, quillet::RunJob, &terminal);
}
