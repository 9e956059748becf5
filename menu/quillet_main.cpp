// The console program: the first argument names the picture, the others are options;
// together they make one option string for a print job, whose exit code ends the program.
#include <string>

#include "engine/run_job.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  std::string options = "/G";
  if (argc > 1) options += argv[1];
  for (int i = 2; i < argc; ++i) {
    options += ' ';
    options += argv[i];
  }

  quillet::platform::LinuxPlatform machine;
  quillet::platform::Platform services = machine.Services();
  // An option string holds 255 characters; a longer command line would be cut short.
  if (options.size() > quillet::kMaxOptionString) {
    services.output->Write("\r\nCommand line too long\r\n");
    return 1;
  }
  uint16_t result = 0;
  quillet::RunJob(services, options, result);
  return result;
}
