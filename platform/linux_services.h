// The Linux implementations of the small platform services: standard output on a file
// descriptor, the clock as the BIOS tick counter, the DOS version, signals as the quiet
// break handlers and /proc/self/exe as the program file.
#pragma once

#include <signal.h>

#include <iterator>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace quillet::platform {

// Writes everything it is given to `fd` (not owned), retrying interrupted and partial
// writes; errors end the write quietly.
class FdOutput : public StandardOutput {
 public:
  explicit FdOutput(int fd = 1) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Ticks since local midnight: floor(seconds since midnight * 1573040 / 86400).
class ClockTickCounter : public TickCounter {
 public:
  ClockTickCounter();
  uint32_t ReadTicks() override;
};

// The process environment stands for the DOS environment.
class LinuxDos : public Dos {
 public:
  DosVersion Version() override { return DosVersion{6, 22}; }
  std::string EnvironmentVariable(std::string_view name) override;
};

// While installed, SIGINT, SIGTERM and SIGHUP only note that they came (the keyboard then
// reads Ctrl-B, so the job stops cleanly; one that was ignored when the program started,
// as under "nohup", stays ignored), and SIGQUIT and SIGPIPE are ignored (a write to
// a closed pipe then fails with an error instead of ending the program). Restore puts the
// previous actions back; destruction restores too. A signal handler can reach nothing but
// process-wide state, so the note is one flag for the whole process.
class SignalBreakHandlers : public BreakHandlers {
 public:
  SignalBreakHandlers() = default;
  ~SignalBreakHandlers() override;
  SignalBreakHandlers(const SignalBreakHandlers&) = delete;
  SignalBreakHandlers& operator=(const SignalBreakHandlers&) = delete;

  // Clears the flag, then installs the handlers.
  void Install() override;
  void Restore() override;

  // The number of the last stop signal caught since Install, 0 for none; it stays set
  // after Restore, so that the program can end after a SIGTERM or SIGHUP.
  static const volatile sig_atomic_t* StopFlag() { return &caught_; }
  bool EndRequested() const override { return caught_ == SIGTERM || caught_ == SIGHUP; }

 private:
  static void Catch(int signal);

  static constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
  static constexpr int kIgnored[] = {SIGQUIT, SIGPIPE};
  static inline volatile sig_atomic_t caught_ = 0;
  struct sigaction saved_[std::size(kCaught) + std::size(kIgnored)] = {};
  bool installed_ = false;
};

// The running program's file from /proc/self/exe, or the file at a given path; its name
// with "/" turned into "\", empty when the link cannot be read. A running program's file
// cannot be written in place, so it is replaced whole: a complete copy is written beside
// the real file (behind any symbolic link), flushed, given the old file's owner and mode,
// and renamed over it. A replacement cut short leaves the old file whole.
class ProcProgramFile : public ProgramFile {
 public:
  ProcProgramFile() = default;
  explicit ProcProgramFile(std::string path) : path_(std::move(path)) {}
  std::string FullName() override;
  bool ReadWhole(std::vector<uint8_t>& bytes) override;
  bool ReplaceWhole(std::span<const uint8_t> bytes) override;

 private:
  // The Linux name: the given path, or where /proc/self/exe leads; empty on error.
  std::string LinuxName() const;
  std::string HostName() override { return LinuxName(); }
  std::string path_;
};

}  // namespace quillet::platform
