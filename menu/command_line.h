// The program's entry without the menu screen: the configurations are numbered on a first
// start, and with arguments one print job runs from the current (or selected)
// configuration plus the command line, whose result becomes the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/run_job.h"
#include "menu/item_table.h"
#include "platform/platform.h"
#include "platform/text_screen.h"

namespace quillet::menu {

// Whether a name from the command line is an existing file or directory.
using PathProbe = std::function<bool(std::string_view)>;
// Runs one print job, as RunJob does.
using JobRunner = std::function<uint16_t(const platform::Platform&, std::string_view, uint16_t&)>;

// The 19 characters an "/X" option of the command line may hold after its letter: comma
// and blank as often as wanted, each letter pair once in either case.
inline constexpr std::string_view kXLetters = ",  cCrRmMnNxXaApPsS";

// Program start. `arguments` are the program's arguments without its name; `block` is the
// run's copy of the configuration block. A first argument "--help" or "-h" shows the usage,
// "--version" the program's name and version (exit code 0). Other arguments run one job
// (RunCommandLine); without, the menu runs on `terminal` (none: the display cannot be
// used). Returns the exit code.
int StartProgram(std::span<const std::string> arguments, const platform::Platform& machine,
                 ConfigurationBlock& block, const PathProbe& pathExists,
                 const JobRunner& runJob = RunJob, platform::TextScreen* terminal = nullptr);

// The end of a run in the windowed edition: the print manager's job that the run's jobs
// without form feed shared is ended, so that it prints. Nothing when none is open.
void EndSpoolRun(const platform::Platform& machine);

// Command-line mode: the title, one job, its exit code; 1 for an unknown configuration
// selector, a bad "/X" option or an existing picture whose DOS name is too long. Messages
// go to the machine's standard output; the command-line text reaches the job as a chained
// option text through the handle registry.
int RunCommandLine(std::span<const std::string> arguments, const platform::Platform& machine,
                   ConfigurationBlock& block, const PathProbe& pathExists,
                   const JobRunner& runJob = RunJob);

}  // namespace quillet::menu
