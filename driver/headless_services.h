// The services of an engine job that runs with no one at a terminal (the CUPS filter, the
// printer application): a clock, DOS, memory and handles of its own and no break handlers;
// the console, the keyboard (the job's cancellation), the files, the program's file and the
// interpreter library are the caller's.
#pragma once

#include <functional>
#include <utility>

#include "platform/dos_memory.h"
#include "platform/extended_memory.h"
#include "platform/handle_registry.h"
#include "platform/linux_services.h"
#include "platform/platform.h"

namespace quillet::driver {

// No keyboard: the only "key" is the job's cancellation, read as Ctrl-B, which stops the job
// at once without another byte to the printer.
class CancelKeyboard : public platform::Keyboard {
 public:
  explicit CancelKeyboard(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)) {}
  bool KeyWaiting() override { return cancelled_ && cancelled_(); }
  uint16_t ReadKey() override { return platform::keys::kCtrlB; }

 private:
  std::function<bool()> cancelled_;
};

// The caller keeps its own signal handling; a job installs nothing.
class NoBreakHandlers : public platform::BreakHandlers {
 public:
  void Install() override {}
  void Restore() override {}
};

class HeadlessServices {
 public:
  struct Parts {
    platform::StandardOutput& console;  // messages, and the printer stream's neighbour
    platform::Keyboard& keyboard;
    platform::DosFiles& files;
    platform::ProgramFile& program;
    platform::SharedLibraries* libraries = nullptr;
  };

  explicit HeadlessServices(const Parts& parts) {
    services_.output = &parts.console;
    services_.errorOutput = &parts.console;
    services_.keyboard = &parts.keyboard;
    services_.ticks = &ticks_;
    services_.dos = &dos_;
    services_.breakHandlers = &breaks_;
    services_.handles = &handles_;
    services_.program = &parts.program;
    services_.xms = &xms_;
    services_.dosMemory = &dosMemory_;
    services_.files = &parts.files;
    services_.libraries = parts.libraries;
  }
  HeadlessServices(const HeadlessServices&) = delete;
  HeadlessServices& operator=(const HeadlessServices&) = delete;

  const platform::Platform& services() const { return services_; }

 private:
  platform::ClockTickCounter ticks_;
  platform::LinuxDos dos_;
  NoBreakHandlers breaks_;
  platform::HandleRegistry handles_;
  platform::ExtendedMemory xms_;
  platform::DosMemory dosMemory_;
  platform::Platform services_;
};

}  // namespace quillet::driver
