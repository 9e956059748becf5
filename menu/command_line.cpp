// Command-line mode: the arguments become one option text ("/G" and the picture first),
// a configuration selector "/1" to "/5" picks the configuration, the user's "/X" letters
// are checked, and the job reads the configuration's options followed by the command line.
#include "menu/command_line.h"

#include <algorithm>
#include <string>

#include "engine/text_utils.h"
#include "menu/configurations.h"
#include "menu/menu_loop.h"
#include "platform/dos_files.h"
#include "platform/handle_registry.h"

namespace quillet::menu {
namespace {

// A Linux name that exists is written in DOS form: with "\" separators, so that the engine
// does not take its "/" for the start of an option, and by its 8.3 alias where it holds a
// blank or a comma, which an option cannot carry.
std::string DosName(const std::string& argument, const PathProbe& pathExists,
                    platform::DosFiles* files) {
  if (files != nullptr && argument.find_first_of(" ,") != std::string::npos) {
    std::string alias = files->DosNameOfHostPath(argument);
    if (!alias.empty()) return alias;
  }
  std::string name = argument;
  if (name.find('/') != std::string::npos && pathExists(argument)) {
    std::replace(name.begin(), name.end(), '/', '\\');
  }
  return name;
}

size_t FindXOption(const std::string& text) {
  return std::min(text.find("/X"), text.find("/x"));
}

// Checks the letters after "/X" against the allowed set: each pair once, and c and r
// together or not at all. Sets `crGiven` when both were there.
bool CheckXLetters(std::string_view option, bool& crGiven) {
  std::string letters(kXLetters);
  for (size_t i = 2; i < option.size(); ++i) {
    size_t found = letters.find(option[i]);
    if (found == std::string::npos) return false;
    if (found >= 3) {
      size_t pair = 3 + (found - 3) / 2 * 2;
      letters[pair] = ' ';
      letters[pair + 1] = ' ';
    }
  }
  const bool c = letters[3] == ' ';
  const bool r = letters[5] == ' ';
  crGiven = c && r;
  return c == r;
}

}  // namespace

int StartProgram(std::span<const std::string> arguments, const platform::Platform& machine,
                 ConfigurationBlock& block, const PathProbe& pathExists, const JobRunner& runJob,
                 platform::TextScreen* terminal) {
  NumberFirstStart(block);
  if (!arguments.empty()) return RunCommandLine(arguments, machine, block, pathExists, runJob);
  if (terminal == nullptr) {
    machine.output->Write("Cannot use display mode\r\n");
    return 0;
  }
  return RunMenu(machine, *terminal, block, runJob);
}

int RunCommandLine(std::span<const std::string> arguments, const platform::Platform& machine,
                   ConfigurationBlock& block, const PathProbe& pathExists,
                   const JobRunner& runJob) {
  platform::StandardOutput& out = *machine.output;
  std::string title = TitleLine();
  TrimText(title, 'b');
  out.Write("\r\n" + title + "\r\n");

  // The first argument is always the picture: it follows "/G" directly. The variable
  // QUILLET, in which a long BAT file keeps the tail of its options, is read last, as one
  // more argument, so that the options keep their saved order.
  std::string text = "/G";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += DosName(arguments[i], pathExists, machine.files);
  }
  const std::string variable =
      machine.dos != nullptr ? machine.dos->EnvironmentVariable("QUILLET") : std::string();
  if (!variable.empty()) text += ' ' + variable;

  // Only the first selector picks a configuration; later ones go to the job as they are.
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    const char digit = text[at + 1];
    if (text[at] != '/' || digit < '1' || digit > '5') continue;
    for (int turns = 0; turns < 5 && ConfigurationNumber(block) != digit; ++turns) {
      NextConfiguration(block);
    }
    if (ConfigurationNumber(block) != digit) {
      out.Write(std::string("\r\nConfiguration ") + digit + " not found\r\n");
      return 1;
    }
    text.erase(at, 2);
    break;
  }

  const std::string configuration = BuildOptionString(block);

  // Every "/X" is taken out and checked; the last one goes in front of the command line,
  // completed so that the job neither shows its banner nor starts with a blank line.
  std::string xOption = "/X";
  bool crGiven = false;
  for (size_t at = FindXOption(text); at != std::string::npos; at = FindXOption(text)) {
    size_t end = std::min(text.find('/', at + 1), text.size());
    xOption = text.substr(at, end - at);
    text.erase(at, end - at);
    TrimText(xOption, 't');
    if (!CheckXLetters(xOption, crGiven)) {
      out.Write("\r\nIncorrect option: " + xOption + "\r\n");
      return 1;
    }
  }
  if (!crGiven) xOption += "CR";
  xOption += 'T';
  text.insert(0, xOption);

  // The handle registry keeps 255 characters, as a length byte would; a longer command
  // line would lose its end without a word.
  if (text.size() > kMaxOptionString) {
    out.Write("\r\nCommand line too long\r\n");
    return 1;
  }

  // The job reads "/@D", "/XCRT" and the configuration's options first, then, through
  // "/&", the command line, whose options override the stored ones.
  platform::HandleRegistry& handles = *machine.handles;
  const platform::FarAddress address = handles.RegisterOptionText(text);
  const std::string options = "/@D/XCRT" + configuration + "/&" + std::to_string(address.segment) +
                              "," + std::to_string(address.offset);
  uint16_t result = 0;
  runJob(machine, options, result);
  handles.Unregister(address);
  return result;
}

}  // namespace quillet::menu
