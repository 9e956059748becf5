// What an engine job inside the printer application has instead of a keyboard and a
// terminal: cancellation read as Ctrl-B, and no break handlers of its own.
#pragma once

#include <functional>
#include <utility>

#include "platform/platform.h"

namespace quillet::printer_app {

// No keyboard: a cancelled job reads as Ctrl-B, which stops it at once.
class CancelKeyboard : public platform::Keyboard {
 public:
  explicit CancelKeyboard(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)) {}
  bool KeyWaiting() override { return cancelled_ && cancelled_(); }
  uint16_t ReadKey() override { return platform::keys::kCtrlB; }

 private:
  std::function<bool()> cancelled_;
};

// The server keeps its own signal handling; a job installs nothing.
class NoBreakHandlers : public platform::BreakHandlers {
 public:
  void Install() override {}
  void Restore() override {}
};

}  // namespace quillet::printer_app
