// The windowed edition's machine for tests that run its menu in process: a scripted machine
// whose desktop is a real console window in menu mode (also its keyboard) and a scripted
// print manager, with the edition's own configuration block.
#pragma once

#include <QApplication>

#include "menu/item_table.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"
#include "tests/windowed/qt_test_application.h"
#include "windowed/console_window.h"

namespace quillet::windowed::testing {

struct WindowedMenuMachine {
  WindowedMenuMachine() {
    desktop.printManager = &printManager;
    desktop.window = &window;
    services.desktop = &desktop;
    services.keyboard = &window.Keyboard();
  }

  QApplication& application = TestApplication();  // before the window
  platform::ScriptedPlatform machine;
  platform::ScriptedPrintManager printManager;
  ConsoleWindow window{ConsoleMode::kMenu};
  platform::Desktop desktop;
  platform::Platform services = machine.Services();
  menu::ConfigurationBlock block = menu::WindowedConfigurationBlock();
};

}  // namespace quillet::windowed::testing
