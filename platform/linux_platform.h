// The real platform services over Linux: standard output, the terminal (or piped input)
// as the BIOS keyboard, the clock as the tick counter, signals as the break handlers,
// /proc/self/exe as the program file, the emulated display adapter shown in the
// terminal, and child programs started with posix_spawn.
#pragma once

#include <memory>

#include "platform/child_program.h"
#include "platform/dos_memory.h"
#include "platform/extended_memory.h"
#include "platform/handle_registry.h"
#include "platform/platform.h"
#include "platform/terminal_presenter.h"
#include "platform/video_bios.h"

namespace quillet::platform {

class LinuxPlatform {
 public:
  LinuxPlatform();
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform Services();
  HandleRegistry& Handles() { return handles_; }
  // The emulated display adapter, for a program that shows its pictures elsewhere.
  EmulatedAdapter& Video() { return video_; }

 private:
  std::unique_ptr<StandardOutput> output_;
  std::unique_ptr<StandardOutput> errorOutput_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<TickCounter> ticks_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<BreakHandlers> breakHandlers_;
  std::unique_ptr<ProgramFile> program_;
  std::unique_ptr<DosFiles> files_;
  std::unique_ptr<PrinterPorts> printerPorts_;
  std::unique_ptr<SerialPorts> serialPorts_;
  LinuxChildPrograms children_;  // the interpreter program; the console edition has no library
  EmulatedAdapter video_;
  std::unique_ptr<TerminalPresenter> presenter_;  // when standard output is a terminal
  HandleRegistry handles_;
  ExtendedMemory xms_;
  DosMemory dosMemory_;
};

}  // namespace quillet::platform
