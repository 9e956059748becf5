// Fuzz target for the engine's side of the interpreter's callback channel: a scripted
// child sends whatever the input holds (well-formed messages, cut-short ones, oversized
// ones, rows before the description, unknown callbacks...), in chunks, then closes its
// channel, falls silent or keeps running. Whatever it sends, the read must end, leave no
// child running, and free the store it made.
//
// Input: byte 0 flags (bit 0 mirror, bit 1 silent at the end, bit 2 never ends by itself,
// bits 3-4 exit code 0, 1, 2 or 7), byte 1 chunk size (0: all at once); the rest is sent.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/interpreter_reader.h"
#include "job/job.h"
#include "platform/scripted.h"

namespace {

constexpr uint32_t kExtendedKilobytes = 64 * 1024;

// One directory with a picture file for the whole run: the engine hands the child the
// file's host path and never starts a child for a missing file.
const std::string& Directory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quillet-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    std::ofstream(std::string(pattern) + "/pic.tif") << "read by the scripted child only";
    return std::string(pattern);
  }();
  return dir;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t chunk = data[1];
  const std::span<const uint8_t> sent(data + 2, size - 2);

  quillet::platform::ScriptedPlatform machine;
  machine.xms = quillet::platform::ExtendedMemory(kExtendedKilobytes);
  machine.files.SetCurrentDirectory(Directory());
  std::string program = Directory() + "/QUILLET.EXE";
  for (char& c : program) c = c == '/' ? '\\' : c;
  machine.program.fullName = program;
  machine.children.clockTicks = &machine.clock.now;
  machine.children.silentAtEnd = (flags & 2) != 0;
  machine.children.keepsRunning = (flags & 4) != 0;
  static constexpr int kExitCodes[4] = {0, 1, 2, 7};
  machine.children.exitCode = kExitCodes[(flags >> 3) & 3];
  if (chunk == 0) {
    machine.children.Send(sent);
  } else {
    machine.children.SendInChunks(sent, chunk);
  }

  quillet::Job job{machine.Services()};
  job.settings.inputName = "pic.tif";
  job.settings.pageNumber = 1;
  job.settings.mirror = (flags & 1) != 0;
  auto reader = std::make_unique<quillet::GifReader>();
  quillet::ImageStore store;
  quillet::ReadWithInterpreter(job, *reader, store);

  Check(!machine.children.running);
  if (job.jobStatus == 0) Check(store.imageStoreHandle > 0);
  quillet::FreeImageStore(job, store);
  Check(machine.xms.FreeKilobytes() == kExtendedKilobytes);
  return 0;
}
