// Scripted stand-ins for the platform services, for tests: output captured in a string,
// keys from a list, a clock that reads what the test sets, a chosen DOS version, a child
// program that sends what the test scripts.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>

#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/extended_memory.h"
#include "platform/handle_registry.h"
#include "platform/platform.h"
#include "platform/scripted_child.h"
#include "platform/scripted_ports.h"
#include "platform/video_bios.h"

namespace quillet::platform {

class ScriptedOutput : public StandardOutput {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Keys are handed out in order; when they run out no key is waiting and a read that
// waits returns Esc, as with a closed input.
class ScriptedKeyboard : public Keyboard {
 public:
  void BeginJob() override { ++jobsBegun; }
  void EndJob() override { ++jobsEnded; }
  bool KeyWaiting() override { return !keys.empty(); }
  uint16_t ReadKey() override {
    ++reads;
    if (keys.empty()) return keys::kEsc;
    uint16_t key = keys.front();
    keys.pop_front();
    return key;
  }
  std::deque<uint16_t> keys;
  int reads = 0;
  int jobsBegun = 0;
  int jobsEnded = 0;
};

// Returns `now`, then adds `step` for the next reading (wrapping at midnight).
class ScriptedClock : public TickCounter {
 public:
  uint32_t ReadTicks() override {
    uint32_t value = now;
    now = (now + step) % kTicksPerDay;
    return value;
  }
  uint32_t now = 0;
  uint32_t step = 0;
};

// The version and the environment are what the test sets.
class ScriptedDos : public Dos {
 public:
  DosVersion Version() override { return version; }
  std::string EnvironmentVariable(std::string_view name) override {
    auto found = environment.find(name);
    return found != environment.end() ? found->second : std::string();
  }
  DosVersion version;
  std::map<std::string, std::string, std::less<>> environment;
};

class ScriptedBreakHandlers : public BreakHandlers {
 public:
  void Install() override {
    ++installs;
    installed = true;
  }
  void Restore() override {
    ++restores;
    installed = false;
  }
  bool EndRequested() const override { return endRequested; }
  bool installed = false;
  bool endRequested = false;  // as after SIGTERM or SIGHUP
  int installs = 0;
  int restores = 0;
};

// The program file's bytes held in memory; `readable` and `replaceable` cleared make
// reading or replacing fail. Every replacement is counted.
class ScriptedProgramFile : public ProgramFile {
 public:
  std::string FullName() override { return fullName; }
  bool ReadWhole(std::vector<uint8_t>& out) override {
    if (!readable) return false;
    out = bytes;
    return true;
  }
  bool ReplaceWhole(std::span<const uint8_t> in) override {
    if (!replaceable) return false;
    bytes.assign(in.begin(), in.end());
    ++replacements;
    return true;
  }
  std::string fullName = "C:\\QUILLET\\QUILLET.EXE";
  std::vector<uint8_t> bytes;
  bool readable = true;
  bool replaceable = true;
  int replacements = 0;
};

// A whole scripted machine; `Services()` hands out the bundle a job runs on.
class ScriptedPlatform {
 public:
  explicit ScriptedPlatform(AdapterConfig adapter = {}) : video(std::move(adapter)) {}

  Platform Services() {
    Platform services{&output, &keyboard, &clock, &dos, &breakHandlers, &handles, &program, &video};
    services.files = &files;
    services.printerPorts = &printerPorts;
    services.serialPorts = &serialPorts;
    services.xms = &xms;
    services.dosMemory = &dosMemory;
    services.children = &children;
    services.errorOutput = &errorOutput;
    return services;
  }

  ScriptedOutput output;
  ScriptedOutput errorOutput;
  ScriptedKeyboard keyboard;
  ScriptedClock clock;
  ScriptedDos dos;
  ScriptedBreakHandlers breakHandlers;
  HandleRegistry handles;
  ScriptedProgramFile program;
  EmulatedAdapter video;
  PosixDosFiles files{DevicePaths::Quiet()};  // real files; CON and NUL to /dev/null
  ScriptedPrinterPorts printerPorts;
  ScriptedSerialPorts serialPorts;
  ExtendedMemory xms{16 * 1024};   // 16 MB of extended memory; 0 would be no driver
  DosMemory dosMemory;             // 4 MB conventional, 256 KB upper
  ScriptedChildPrograms children;  // the console edition's interpreter program
};

}  // namespace quillet::platform
