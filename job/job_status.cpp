// Job status, console output, keys and the elapsed-time clock.
#include "job/job_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "job/job.h"
#include "platform/dos_files.h"
#include "platform/handle_registry.h"

namespace quillet {
namespace {

// Name, version and notice in 78 columns, then CR LF: 80 characters in all.
constexpr std::string_view kBanner =
    "Quillet/D 1.12   Pictures for dot-matrix, ink-jet, laser and colour printers  \r\n";
constexpr std::string_view kWindowedBanner =
    "Quillet/W 1.12   Pictures for dot-matrix, ink-jet, laser and colour printers  \r\n";
// size() leaves out the terminating NUL, so an edit that changes either line's length stops the
// build.
static_assert(kBanner.size() == 80 && kWindowedBanner.size() == 80);

}  // namespace

uint16_t ExitCode(uint8_t jobStatus) {
  if (jobStatus == 0) return 0;
  // Esc on top of status 18 gives 19, so the exit code goes from 1 to 2.
  return (jobStatus & 1) ? 2 : 1;
}

void WriteConsole(Job& job, std::string_view text) {
  if (!job.settings.consoleOutput) return;
  const JobSettings& s = job.settings;
  if (!job.graphicsActive && !s.textCallback.IsNil()) {
    // An address for which no routine is found is no error: the text falls through to the console
    // below.
    if (const auto* routine = job.platform.handles->FindTextRoutine(s.textCallback)) {
      (*routine)(text);
      return;
    }
  }
  // Standard output that carries the printer stream carries nothing else.
  platform::StandardOutput* console = job.platform.output;
  if (s.destinationName == platform::kStandardOutputName && job.platform.errorOutput != nullptr) {
    console = job.platform.errorOutput;
  }
  // The screen shows a NUL (the end of a DOS name) as a blank; a terminal would show
  // nothing, and a following BS would then step back over the last letter.
  if (text.find('\0') == std::string_view::npos) {
    console->Write(text);
    return;
  }
  std::string shown(text);
  std::replace(shown.begin(), shown.end(), '\0', ' ');
  console->Write(shown);
}

void WriteLine(Job& job, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteConsole(job, line);
}

void WriteNewLineText(Job& job, std::string_view text) {
  std::string line = "\r\n";
  line += text;
  WriteConsole(job, line);
}

void WriteNewLine(Job& job) {
  WriteConsole(job, "\r\n");
}

// A width of 0 adds no padding, and a number wider than its field is not cut: 1234 in width 3
// keeps its four digits.
void WriteNumber(Job& job, long value, int width) {
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, "%*ld", width, value);
  WriteConsole(job, std::string_view(buffer, static_cast<size_t>(n)));
}

void WriteReal(Job& job, double value, int width, int decimals) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  WriteConsole(job, std::string_view(buffer, static_cast<size_t>(n)));
}

void WriteChar(Job& job, char c) {
  WriteConsole(job, std::string_view(&c, 1));
}

// A caller's routine replaces the engine's own for every code, events included; the switch is
// reached when the address is nil or finds no routine.
uint16_t CallKeyRoutine(Job& job, uint16_t code) {
  const FarAddress& address = job.settings.keyCallback;
  if (!address.IsNil()) {
    if (const auto* routine = job.platform.handles->FindKeyRoutine(address)) {
      return (*routine)(code);
    }
  }
  // The engine's own routine: the BIOS keyboard for reads, nothing for events.
  switch (code) {
    case key_event::kReadKey:
      return job.platform.keyboard->ReadKey();
    case key_event::kKeyWaiting:
      return job.platform.keyboard->KeyWaiting() ? 1 : 0;
    default:
      return 0;
  }
}

// Ctrl-B ends the loop at once and leaves later keys unread, while Esc lets it go on, so a Ctrl-B
// behind an Esc still turns the status into 255.
void PollKeys(Job& job) {
  while (job.jobStatus != status::kBreak && CallKeyRoutine(job, key_event::kKeyWaiting) != 0) {
    uint16_t key = CallKeyRoutine(job, key_event::kReadKey);
    if (key == platform::keys::kCtrlB) {
      job.jobStatus = status::kBreak;
    } else if (key == platform::keys::kEsc) {
      job.jobStatus |= 1;
    }
  }
}

uint16_t WaitKey(Job& job) {
  PollKeys(job);
  // A status set before the call also ends it here, so a job that has already failed does not wait
  // for a key.
  if (job.jobStatus != 0) return 0;
  uint16_t key = CallKeyRoutine(job, key_event::kReadKey);
  if (key == platform::keys::kCtrlB) {
    job.jobStatus = status::kBreak;
    return platform::keys::kCtrlB;
  }
  // Unlike in PollKeys, Esc leaves the status alone here and just answers the wait.
  if (key == platform::keys::kEsc) return platform::keys::kEnter;
  return key;
}

uint32_t ElapsedSeconds(Job& job, bool restart) {
  uint32_t now = job.platform.ticks->ReadTicks();
  if (restart) job.timerStart = now;
  uint64_t ticks = now;
  // A start 100 ticks before midnight and a reading of 50 after it give 150. One wrap is made
  // good, so a span of a day or more comes out short.
  if (ticks < job.timerStart) ticks += platform::kTicksPerDay;  // midnight passed
  return static_cast<uint32_t>(std::lround((ticks - job.timerStart) / platform::kTicksPerSecond));
}

std::string_view BannerLine(bool windowedEdition) {
  return windowedEdition ? kWindowedBanner : kBanner;
}

void WriteBanner(Job& job) {
  std::string text;
  if (job.settings.showBanner) {
    text = "\r\n";
    text += BannerLine(job.platform.desktop != nullptr);
  }
  if (job.settings.bannerNewline) text += "\r\n";
  // With both switches off nothing is written, not even an empty text to the caller's routine.
  if (!text.empty()) WriteConsole(job, text);
}

}  // namespace quillet
