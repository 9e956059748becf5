// The windowed edition as a program: the machine's services with the desktop in place of
// the terminal (the console window for text, keys and pictures, the print queue for "/DW",
// the interpreter as a run-time library), then the same entry as the console edition.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace quillet::windowed {

class ConsoleWindow;

// What the print manager asks while the print queue keeps a job waiting: the window goes on
// painting and taking keys, and a Ctrl-B typed meanwhile gives the wait up (the job then
// reads it and stops).
std::function<bool()> WaitWithWindow(ConsoleWindow& window);

// Runs the windowed edition with the program's arguments (its name and the toolkit's own
// arguments already taken off). A QApplication must exist. Returns the exit code.
int RunWindowedProgram(std::span<const std::string> arguments);

// "--help" (or "-h") and "--version" as the first argument: this edition's usage or its
// name and version, which need no display. Empty for any other arguments.
std::string AnswerWithoutDisplay(std::span<const std::string> arguments);

}  // namespace quillet::windowed
