// Fuzz target for the option gathering of a job: the input is up to three texts separated
// by line feeds. The first is the caller's option string; the second and third are
// registered as further option texts, at 4096,16 and 4097,16, so that "/&" chains, a text
// that chains to itself and two texts that chain to each other can all be reached.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/finish_settings.h"
#include "engine/option_parser.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"

namespace {

// The next line of `input`, taken off its front.
std::string_view TakeLine(std::string_view& input) {
  size_t end = input.find('\n');
  std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view caller = TakeLine(input);
  std::string_view first = TakeLine(input);
  std::string_view second = input;

  // One machine for the whole run (it is costly to set up); the registry of far
  // addresses and the console are fresh for every input.
  static quillet::platform::ScriptedPlatform machine;
  machine.output.text.clear();
  quillet::platform::HandleRegistry handles;
  handles.RegisterOptionText(first);   // 4096,16
  handles.RegisterOptionText(second);  // 4097,16
  quillet::platform::Platform services = machine.Services();
  services.handles = &handles;
  quillet::Job job{services};
  job.settings.savedPageOption.clear();
  job.settings.inputName.clear();
  job.settings.useInterpreter = false;

  // The caller's string is at most 255 characters, as a length byte allows.
  quillet::GatherOptions(caller.substr(0, 255), job);
  if (job.jobStatus == 0) quillet::FinishSettings(job.settings);
  return 0;
}
