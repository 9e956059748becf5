// The CUPS raster filter: reads CUPS raster pages, prints each through the engine on the
// queue's printer model with the job's options, and writes the printer stream to standard
// output, speaking CUPS's conventions ("INFO:", "ERROR:", "PAGE:" lines on standard error,
// exit status 0 or 1, SIGTERM stops the job at once).
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillet::driver {

struct FilterJob {
  // The filter's arguments as CUPS gives them: job id, user, title, copies, options and
  // an optional file name.
  std::vector<std::string> arguments;
  int input = 0;    // the raster stream (standard input or the named file)
  std::string ppd;  // the queue's PPD file
  // Set (by a signal handler) when the job is cancelled; read between rows.
  const volatile sig_atomic_t* stop = nullptr;
};

// Runs the filter; `messages` receives the lines for CUPS (standard error). The printer
// stream goes to standard output. Returns the exit status: 0 printed (or cancelled), 1
// failed.
int RunFilter(const FilterJob& job, platform::StandardOutput& messages);

// The PPD's default choice of each option ("*DefaultKeyword: choice") and its model
// number ("*cupsModelNumber"), read from the PPD text.
struct PpdDefaults {
  int modelNumber = -1;
  std::vector<std::pair<std::string, std::string>> defaults;
  std::string Default(std::string_view keyword) const;
};
PpdDefaults ReadPpdDefaults(std::string_view ppdText);

}  // namespace quillet::driver
