// Scripted stand-ins for a child program and for run-time libraries. The test writes
// what the "child" sends (in chunks, with silences, closing or failing midway) and reads
// back the answers it got, the argument vector, and whether it was killed. No process is
// started, so a fuzz target can drive the engine's side of the channel as well.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/child_program.h"
#include "platform/platform.h"
#include "platform/shared_library.h"

namespace quillet::platform {

class ScriptedChildPrograms : public ChildPrograms {
 public:
  // What the child does next, in order.
  struct Step {
    enum class Kind { kSend, kSilence, kClose, kError };
    Kind kind = Kind::kSend;
    std::vector<uint8_t> bytes;  // kSend: handed out over as many reads as the reader needs
    uint32_t milliseconds = 0;   // kSilence: reads time out until this much time has passed
  };

  void Send(std::span<const uint8_t> bytes) {
    steps.push_back(Step{Step::Kind::kSend, {bytes.begin(), bytes.end()}, 0});
  }
  // The bytes as separate chunks of at most `chunk` bytes each.
  void SendInChunks(std::span<const uint8_t> bytes, size_t chunk) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      Send(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
    }
  }
  void Silence(uint32_t milliseconds) {
    steps.push_back(Step{Step::Kind::kSilence, {}, milliseconds});
  }
  void CloseChannel() { steps.push_back(Step{Step::Kind::kClose, {}, 0}); }
  void Fail() { steps.push_back(Step{Step::Kind::kError, {}, 0}); }

  bool Start(const std::string& path, const std::vector<std::string>& args) override {
    if (running) Kill();
    ++starts;
    program = path;
    arguments = args;
    if (!startable) return false;
    running = true;
    closed = false;
    return true;
  }

  int ChannelNumber() const override { return channelNumber; }

  long Read(std::span<uint8_t> buffer, int timeoutMs) override {
    if (!running || buffer.empty()) return -1;
    ++reads;
    while (!steps.empty()) {
      Step& step = steps.front();
      switch (step.kind) {
        case Step::Kind::kSend: {
          if (step.bytes.empty()) {
            steps.pop_front();
            continue;
          }
          const size_t n = std::min(buffer.size(), step.bytes.size());
          std::copy_n(step.bytes.begin(), n, buffer.begin());
          step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<long>(n));
          if (step.bytes.empty()) steps.pop_front();
          return static_cast<long>(n);
        }
        case Step::Kind::kSilence: {
          if (timeoutMs == kNoLimit || step.milliseconds == 0) {
            Pass(step.milliseconds);
            steps.pop_front();
            continue;
          }
          const uint32_t waited = std::min<uint32_t>(step.milliseconds, timeoutMs);
          Pass(waited);
          step.milliseconds -= waited;
          if (step.milliseconds == 0) steps.pop_front();
          return kTimedOut;
        }
        case Step::Kind::kClose:
          closed = true;
          return 0;
        case Step::Kind::kError:
          steps.pop_front();
          return -1;
      }
    }
    if (!silentAtEnd) {
      closed = true;
      return 0;
    }
    if (timeoutMs > 0) Pass(static_cast<uint32_t>(timeoutMs));
    return kTimedOut;
  }

  long Write(std::span<const uint8_t> bytes, int) override {
    if (!running || closed) return -1;
    answers.insert(answers.end(), bytes.begin(), bytes.end());
    return static_cast<long>(bytes.size());
  }

  void Kill() override {
    if (running) killed = true;
    running = false;
  }

  int Wait(int timeoutMs) override {
    ++waits;
    if (running && keepsRunning) {
      if (timeoutMs > 0) Pass(static_cast<uint32_t>(timeoutMs));
      return kStillRunning;
    }
    running = false;
    return killed ? 255 : exitCode;
  }

  // The script.
  std::deque<Step> steps;
  bool silentAtEnd = false;   // when the steps run out: silence, else the channel closes
  bool keepsRunning = false;  // the child never ends by itself; only Kill ends it
  int exitCode = 0;
  bool startable = true;
  int channelNumber = 3;
  // A tick counter to move on by the time that silent reads and waits take (a scripted
  // clock's `now`), when set.
  uint32_t* clockTicks = nullptr;

  // What happened.
  std::string program;
  std::vector<std::string> arguments;
  std::vector<uint8_t> answers;
  int starts = 0;
  int reads = 0;
  int waits = 0;
  bool running = false;
  bool killed = false;
  bool closed = false;

 private:
  void Pass(uint32_t milliseconds) {
    if (clockTicks == nullptr) return;
    // Whole ticks of the time passed so far, so that short waits add up.
    passedMilliseconds_ += milliseconds;
    const auto ticks = static_cast<uint64_t>(passedMilliseconds_ * kTicksPerSecond / 1000);
    *clockTicks = static_cast<uint32_t>((*clockTicks + (ticks - ticksGiven_)) % kTicksPerDay);
    ticksGiven_ = ticks;
  }

  uint64_t passedMilliseconds_ = 0;
  uint64_t ticksGiven_ = 0;
};

// Libraries registered by the test as tables of names and addresses.
class ScriptedSharedLibraries : public SharedLibraries {
 public:
  using Exports = std::map<std::string, void*, std::less<>>;

  void* Load(const std::string& path) override {
    loadedPaths.push_back(path);
    auto it = libraries.find(path);
    if (it == libraries.end()) return nullptr;
    ++loaded;
    return &it->second;
  }
  void* Lookup(void* library, const char* name) override {
    if (library == nullptr) return nullptr;
    const Exports& exports = *static_cast<Exports*>(library);
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
  }
  void Free(void* library) override {
    if (library != nullptr) ++freed;
  }

  std::map<std::string, Exports, std::less<>> libraries;  // by host path
  std::vector<std::string> loadedPaths;
  int loaded = 0;
  int freed = 0;
};

}  // namespace quillet::platform
