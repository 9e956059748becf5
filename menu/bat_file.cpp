// The batch file of the current configuration. DOS keeps a command line to 127 characters,
// so a long option string puts its tail into the environment variable QUILLET, which
// command-line mode reads after the arguments; a shell script has no such limit and
// carries the whole string on its one command line.
#include "menu/bat_file.h"

#include <span>

#include "job/text_utils.h"
#include "menu/configurations.h"
#include "menu/field_editor.h"
#include "platform/dos_files.h"

namespace quillet::menu {
namespace {

constexpr std::string_view kProgramWord = "QUILLET";
constexpr std::string_view kBatArguments = "/G%1 %2 %3 %4 %5 %6 %7 %8 %9";
constexpr int kMessageRow = 12;

// Removes the first "/X" option: from "/X" up to the next "/" or the end.
void RemoveXOption(std::string& options) {
  const size_t at = options.find("/X");
  if (at == std::string::npos) return;
  const size_t end = options.find('/', at + 1);
  options.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

// A text as one single-quoted shell word: a quote inside ends the quoted part, is written
// escaped and starts a new one.
std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Creates (or empties) the file and writes `text` into it.
bool WriteWholeFile(platform::DosFiles& files, const std::string& name, std::string_view text) {
  const uint16_t handle = files.Create(name);
  if (handle == 0) return false;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const long written = files.Write(handle, bytes);
  const bool closed = files.Close(handle);
  return written == static_cast<long>(text.size()) && closed;
}

// An existing file is replaced only when the user answers Y.
bool MayReplace(MenuScreen& screen, platform::DosFiles& files, const std::string& name) {
  const uint16_t existing = files.OpenForReading(name);
  if (existing == 0) return true;
  (void)files.Close(existing);
  constexpr std::string_view kQuestion = "Overwrite file? (Y/N)";
  screen.WriteText(kMessageRow, 1, kQuestion);
  screen.SetCursor(kMessageRow, 1 + static_cast<int>(kQuestion.size()));
  const uint16_t answer = screen.ReadKey(read_key::kTranslated);
  screen.ClearRows(screen.colours.bottomText, kMessageRow, kMessageRow);
  screen.SetCursor(kMessageRow, 1);
  return answer == 'y' || answer == 'Y';
}

// Writes the BAT file, or the shell script for a name ending in ".SH"; false on any
// failure, a refused overwrite included.
bool CreateBatFile(MenuScreen& screen, platform::DosFiles& files, const std::string& name,
                   std::string_view optionString, bool script, size_t pathLength) {
  if (name.empty() || IsPhantomDrive(name) || !MayReplace(screen, files, name)) return false;
  const std::string text =
      script ? ShellScriptText(optionString, pathLength) : BatFileText(optionString, pathLength);
  if (text.empty() || !WriteWholeFile(files, name, text)) return false;
  return !script || files.MakeExecutable(name);
}

}  // namespace

std::string BatFileText(std::string_view optionString, size_t pathLength) {
  const std::string command = "@" + std::string(kProgramWord) + " ";
  if (pathLength != 0) {
    // The path ends its own quoted argument; "/G" and the pictures follow.
    return command + "\"" + std::string(optionString) + "\" " + std::string(kBatArguments);
  }
  if (optionString.size() <= kOneLineOptions) {
    return command + std::string(optionString) + std::string(kBatArguments);
  }
  size_t cut = 0;
  while (cut < optionString.size() &&
         (optionString[cut] != '/' || optionString.size() - cut > kVariableOptions)) {
    ++cut;
  }
  if (cut == optionString.size()) return {};
  const std::string setVariable = "@SET " + std::string(kProgramWord) + "=";
  // The variable is set for the one command and removed again afterwards.
  return setVariable + std::string(optionString.substr(cut)) + "\r\n" + command +
         std::string(optionString.substr(0, cut)) + std::string(kBatArguments) + "\r\n" +
         setVariable;
}

std::string ShellScriptText(std::string_view optionString, size_t pathLength) {
  // "/G" ends the first argument: command-line mode joins the arguments with blanks, and
  // the engine reads the blank in front of the picture's name as part of the "/G" option
  // and drops it.
  // A Linux destination runs to the end of its argument, so "/G" is one of its own.
  const bool pathLast = pathLength != 0;
  return "#!/bin/sh\n"
         "# Prints the pictures named on its command line with options saved from the menu.\n"
         "# quillet is the installed program, found on PATH.\n"
         "exec quillet " +
         (pathLast ? ShellQuoted(optionString) + " /G"
                   : ShellQuoted(std::string(optionString) + "/G")) +
         " \"$@\"\n";
}

bool WriteBatFile(MenuScreen& screen, platform::DosFiles& files, const ConfigurationBlock& block,
                  std::string optionString) {
  const std::string item = OptionText(block, kBatFileItem);
  const std::string typed = item.size() > 4 ? item.substr(4) : std::string();
  std::string name = typed;
  UpperCaseText(name, static_cast<int>(name.size()));
  const bool script = EndsWith(name, ".SH");
  // A name written as a Linux path is created where it says, under the layer's alias.
  const bool linuxName = IsLinuxName(typed);
  if (linuxName) name = files.AliasOfLinuxPath(typed);
  RemoveXOption(optionString);

  screen.ShowHelpLine(7);
  const std::string creating = "creating " + (linuxName ? typed : name);
  screen.WriteText(10, 1, creating);
  screen.SetCursor(10, 1 + static_cast<int>(creating.size()));

  // A destination written as a Linux path ends the option string.
  const std::string destination = LinuxDestinationOption(block);
  const size_t pathLength =
      !destination.empty() && optionString.ends_with(destination) ? destination.size() : 0;
  const bool done = CreateBatFile(screen, files, name, optionString, script, pathLength);
  const std::string_view result = done ? "complete" : "*** failed";
  screen.WriteText(kMessageRow, 1, result);
  screen.SetCursor(kMessageRow, 1 + static_cast<int>(result.size()));
  return done;
}

}  // namespace quillet::menu
