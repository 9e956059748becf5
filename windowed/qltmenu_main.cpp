// The windowed program. Without arguments it shows the menu in its own window; with
// arguments it prints one picture, its messages in a small window of their own.
#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "windowed/windowed_program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);  // takes the toolkit's own arguments off
  QApplication::setApplicationName("qltmenu");
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return quillet::windowed::RunWindowedProgram(arguments);
}
