// rastertoquillet: the CUPS filter that prints CUPS raster pages through Quillet.
//   rastertoquillet job-id user title copies options [file]
// The printer stream goes to standard output, messages for CUPS to standard error.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/raster_filter.h"
#include "platform/linux_services.h"

namespace {

volatile sig_atomic_t cancelled = 0;

void Cancel(int) {
  cancelled = 1;
}

}  // namespace

int main(int argc, char** argv) {
  quillet::platform::FdOutput messages(STDERR_FILENO);
  if (argc != 6 && argc != 7) {
    messages.Write("Usage: rastertoquillet job-id user title copies options [file]\n");
    return 1;
  }
  // SIGTERM cancels the job: the engine stops between two rows without another byte.
  struct sigaction action {};
  action.sa_handler = Cancel;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);

  quillet::driver::FilterJob job;
  job.arguments.assign(argv + 1, argv + argc);
  job.stop = &cancelled;
  const char* ppd = getenv("PPD");
  job.ppd = ppd != nullptr ? ppd : "";
  if (argc == 7) {
    job.input = open(argv[6], O_RDONLY | O_CLOEXEC);
    if (job.input < 0) {
      messages.Write("ERROR: Unable to open raster file " + std::string(argv[6]) + "\n");
      return 1;
    }
  }
  const int status = quillet::driver::RunFilter(job, messages);
  if (argc == 7) close(job.input);
  return status;
}
