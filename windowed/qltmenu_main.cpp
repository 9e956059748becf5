// The windowed program. Without arguments it shows the menu in its own window; with
// arguments it prints one picture, its messages in a small window of their own.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

#include "windowed/windowed_program.h"

int main(int argc, char** argv) {
  // The usage and the version are answered before the toolkit starts, so that they need
  // no display.
  const std::vector<std::string> given(argv + 1, argv + argc);
  const std::string answer = quillet::windowed::AnswerWithoutDisplay(given);
  if (!answer.empty()) {
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    return 0;
  }
  QApplication application(argc, argv);  // takes the toolkit's own arguments off
  QApplication::setApplicationName("qltmenu");
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return quillet::windowed::RunWindowedProgram(arguments);
}
