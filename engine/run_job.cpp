// The job driver: quiet break keys, the DOS check, the options and the derived settings;
// every path ends by restoring what it changed and storing the exit code.
#include "engine/run_job.h"

#include <string>

#include "engine/job.h"
#include "engine/job_status.h"
#include "engine/option_parser.h"

namespace quillet {
namespace {

// Keeps the break keys quiet and the keyboard in job mode for the life of a job.
class JobBracket {
 public:
  explicit JobBracket(const platform::Platform& machine) : machine_(machine) {
    machine_.breakHandlers->Install();
    machine_.keyboard->BeginJob();
  }
  ~JobBracket() {
    machine_.keyboard->EndJob();
    machine_.breakHandlers->Restore();
  }
  JobBracket(const JobBracket&) = delete;
  JobBracket& operator=(const JobBracket&) = delete;

 private:
  const platform::Platform& machine_;
};

void SetUp(Job& job, std::string_view options) {
  JobSettings& s = job.settings;
  s.gammaBlack = false;
  s.savedPageOption.clear();
  s.inputName.clear();
  s.useInterpreter = false;

  GatherOptions(options, job);
  if (job.jobStatus != status::kOk) return;
  FinishSettings(s);
}

}  // namespace

uint16_t RunJob(const platform::Platform& machine, std::string_view options, uint16_t& result) {
  // A fresh job: nothing survives from the one before.
  const std::string optionString(options.substr(0, kMaxOptionString));
  Job job(machine);
  {
    JobBracket bracket(machine);
    ElapsedSeconds(job, true);

    platform::DosVersion version = machine.dos->Version();
    if (version.major < 3) {
      WriteBanner(job);
      WriteConsole(job, "\r\nRequires DOS 3.0 or greater\r\n");
      job.jobStatus = status::kSystemTooSmall;
    } else {
      SetUp(job, optionString);
    }
  }
  result = ExitCode(job.jobStatus);
  job.jobStatus = status::kOk;
  return result;
}

}  // namespace quillet
