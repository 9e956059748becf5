// The services the engine and the menu expect of the machine: console output, the
// keyboard, the tick counter, the DOS version, the break handlers, the caller's far
// addresses, the program's own file, the video BIOS, child programs and run-time
// libraries. Each is an interface with a real implementation over Linux and a scripted
// one for tests; `Platform` bundles them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform {

class HandleRegistry;
class VideoBios;
class ExtendedMemory;
class DosMemory;
class DosFiles;
class PrinterPorts;
class SerialPorts;
class ChildPrograms;
class SharedLibraries;
struct Desktop;

// Standard output (DOS handle 1). Errors are ignored, as DOS programs did.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// BIOS key words: the character code, or the scan code times 256 for keys without one.
namespace keys {
inline constexpr uint16_t kCtrlB = 2;
inline constexpr uint16_t kBackspace = 8;
inline constexpr uint16_t kEnter = 13;
inline constexpr uint16_t kEsc = 27;
inline constexpr uint16_t kF1 = 0x3B00;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200;
inline constexpr uint16_t kDel = 0x5300;
inline constexpr uint16_t kCtrlEnd = 0x7500;
}  // namespace keys

// The BIOS keyboard. `BeginJob` and `EndJob` bracket a job (a terminal is put in raw,
// non-blocking mode between them). Once the input has ended no key is ever waiting and
// `ReadKey` returns Esc.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual void BeginJob() {}
  virtual void EndJob() {}
  virtual bool KeyWaiting() = 0;
  virtual uint16_t ReadKey() = 0;  // waits for a key
};

// The BIOS tick counter: ticks since local midnight, about 18.2065 a second.
inline constexpr uint32_t kTicksPerDay = 1573040;
inline constexpr double kTicksPerSecond = 18.20648;

class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual uint32_t ReadTicks() = 0;  // 0 .. kTicksPerDay - 1
};

struct DosVersion {
  uint8_t major = 6;
  uint8_t minor = 22;
};

// DOS services that are not files.
class Dos {
 public:
  virtual ~Dos() = default;
  virtual DosVersion Version() = 0;
  // The value of a variable of the DOS environment (set with "SET name=value"); empty
  // when the variable is not set.
  virtual std::string EnvironmentVariable(std::string_view name) = 0;
};

// Ctrl-Break, Ctrl-C and critical errors are quiet during a job: installed at its
// start, restored at its end.
class BreakHandlers {
 public:
  virtual ~BreakHandlers() = default;
  virtual void Install() = 0;
  virtual void Restore() = 0;
  // True once a signal has asked the whole program to end, not only the job.
  virtual bool EndRequested() const { return false; }
};

// The running program's own file, which carries the menu's saved configurations.
class ProgramFile {
 public:
  virtual ~ProgramFile() = default;
  // Full name of the program in DOS form ("\" between directories).
  virtual std::string FullName() = 0;
  // The program's path as the host names it, to show the user; empty where the program
  // has no host path.
  virtual std::string HostName() { return {}; }
  // The whole file as it is on disk now; false when it cannot be read.
  [[nodiscard]] virtual bool ReadWhole(std::vector<uint8_t>& bytes) = 0;
  // Puts `bytes` in the place of the whole file, keeping its mode. Either the new file is
  // complete or the old one stays as it was; false in the second case.
  [[nodiscard]] virtual bool ReplaceWhole(std::span<const uint8_t> bytes) = 0;
};

// Every service a job or the menu may call on. The pointers are not owned.
struct Platform {
  StandardOutput* output = nullptr;
  Keyboard* keyboard = nullptr;
  TickCounter* ticks = nullptr;
  Dos* dos = nullptr;
  BreakHandlers* breakHandlers = nullptr;
  HandleRegistry* handles = nullptr;
  ProgramFile* program = nullptr;
  VideoBios* video = nullptr;
  ExtendedMemory* xms = nullptr;         // the XMS driver
  DosMemory* dosMemory = nullptr;        // conventional and upper memory arenas
  DosFiles* files = nullptr;             // DOS files and devices
  PrinterPorts* printerPorts = nullptr;  // BIOS printer service and port registers
  SerialPorts* serialPorts = nullptr;    // UART registers of COM1..COM4
  // How the image interpreter is reached: a run-time library when `libraries` is set (the
  // windowed edition), else a child program (the console edition).
  ChildPrograms* children = nullptr;
  SharedLibraries* libraries = nullptr;
  // Standard error: the console of a job whose printer stream goes to standard output.
  StandardOutput* errorOutput = nullptr;
  // The windowed edition's desktop (print manager, console window); none in the console
  // edition.
  Desktop* desktop = nullptr;
};

}  // namespace quillet::platform
