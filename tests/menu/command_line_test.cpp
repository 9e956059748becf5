// Command-line mode: what the job is given (its option string and the chained command
// line), the messages and the exit codes, on a scripted machine.
#include "menu/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/option_parser.h"
#include "menu/configurations.h"
#include "menu_test_support.h"
#include "platform/handle_registry.h"
#include "platform/path_probe.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"

namespace quillet::menu {
namespace {

const std::string kTitle = "\r\nQuillet/D 1.12\r\n";

// What one job was handed: the option string up to "/&", and the text found at the
// address after it, read while the job runs.
struct JobSeen {
  int calls = 0;
  std::string options;
  std::string chained;
  bool chainResolved = false;
  platform::FarAddress chain;
};

JobRunner Recorder(JobSeen& seen, uint16_t exitCode = 0) {
  return [&seen, exitCode](const platform::Platform& machine, std::string_view options,
                           uint16_t& result) -> uint16_t {
    ++seen.calls;
    size_t at = options.find("/&");
    seen.options = std::string(options.substr(0, at));
    if (at != std::string_view::npos) {
      unsigned segment = 0;
      unsigned offset = 0;
      std::string address(options.substr(at + 2));
      if (std::sscanf(address.c_str(), "%u,%u", &segment, &offset) == 2) {
        seen.chain = {static_cast<uint16_t>(segment), static_cast<uint16_t>(offset)};
        const std::string* text = machine.handles->FindOptionText(seen.chain);
        seen.chainResolved = text != nullptr;
        if (text) seen.chained = *text;
      }
    }
    result = exitCode;
    return exitCode;
  };
}

using testing_support::Choose;
using testing_support::Type;

// Five numbered configurations, of which 3 prints on a LaserJet 4 (record 61) with
// brightness 60 (record 100); 1 is current and keeps the built-in values.
ConfigurationBlock SavedBlock() {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  NumberFirstStart(block);
  NextConfiguration(block);
  NextConfiguration(block);
  Choose(block, 61);
  Type(block, 100, "60");
  for (int i = 0; i < 3; ++i) NextConfiguration(block);
  return block;
}

struct Case {
  std::vector<std::string> arguments;
  int exitCode;
  std::string options;  // up to "/&"; empty when no job runs
  std::string chained;
  std::string messages;  // after the title line
};

void RunCases(const Case* begin, const Case* end, const platform::ScriptedPaths& paths) {
  for (const Case* c = begin; c != end; ++c) {
    std::string name;
    for (const std::string& a : c->arguments) name += "[" + a + "]";
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    int exitCode = StartProgram(c->arguments, machine.Services(), block, paths, Recorder(seen));
    EXPECT_EQ(exitCode, c->exitCode) << name;
    EXPECT_EQ(machine.output.text, kTitle + c->messages) << name;
    if (c->options.empty()) {
      EXPECT_EQ(seen.calls, 0) << name;
      continue;
    }
    EXPECT_EQ(seen.calls, 1) << name;
    EXPECT_EQ(seen.options, c->options) << name;
    EXPECT_TRUE(seen.chainResolved) << name << ": have \"/&\" to nothing";
    EXPECT_EQ(seen.chained, c->chained) << name;
    // The command line is registered only for the run of the job.
    EXPECT_EQ(machine.handles.FindOptionText(seen.chain), nullptr) << name;
  }
}

TEST(CommandLine, SelectorsAndXLetters) {
  const Case cases[] = {
      {{"a.gif"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif", ""},
      {{"a.gif", "/FL", "/B60"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif /FL /B60", ""},
      // The selector picks configuration 3 and leaves the text.
      {{"a.gif", "/3"}, 0, "/@D/XCRT/FI+/B60", "/XCRT/Ga.gif ", ""},
      {{"/3", "a.gif"}, 0, "/@D/XCRT/FI+/B60", "/XCRT/G a.gif", ""},
      {{"a.gif", "/3", "/2"}, 0, "/@D/XCRT/FI+/B60", "/XCRT/Ga.gif  /2", ""},
      {{"a.gif", "/1"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif ", ""},
      {{"a.gif", "/6"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif /6", ""},
      // "/X": checked, taken out and put in front, with "CR" unless given, and "T".
      {{"a.gif", "/xmm"}, 1, "", "", "\r\nIncorrect option: /xmm\r\n"},
      {{"a.gif", "/XC"}, 1, "", "", "\r\nIncorrect option: /XC\r\n"},
      {{"a.gif", "/XR"}, 1, "", "", "\r\nIncorrect option: /XR\r\n"},
      {{"a.gif", "/XcC"}, 1, "", "", "\r\nIncorrect option: /XcC\r\n"},
      {{"a.gif", "/X1"}, 1, "", "", "\r\nIncorrect option: /X1\r\n"},
      {{"a.gif", "/XCR"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif ", ""},
      {{"a.gif", "/XRC"}, 0, "/@D/XCRT/FV", "/XRCT/Ga.gif ", ""},
      {{"a.gif", "/XA"}, 0, "/@D/XCRT/FV", "/XACRT/Ga.gif ", ""},
      {{"a.gif", "/xa"}, 0, "/@D/XCRT/FV", "/xaCRT/Ga.gif ", ""},
      {{"a.gif", "/XA,s"}, 0, "/@D/XCRT/FV", "/XA,sCRT/Ga.gif ", ""},
      {{"a.gif", "/XA", "/FL"}, 0, "/@D/XCRT/FV", "/XACRT/Ga.gif /FL", ""},
      // Every "/X" is checked; the last one goes on.
      {{"a.gif", "/XA", "/XS"}, 0, "/@D/XCRT/FV", "/XSCRT/Ga.gif ", ""},
      {{"a.gif", "/XA", "/xmm"}, 1, "", "", "\r\nIncorrect option: /xmm\r\n"},
      {{"a.gif", "/3", "/XC"}, 1, "", "", "\r\nIncorrect option: /XC\r\n"},
  };
  RunCases(std::begin(cases), std::end(cases), {});
}

TEST(CommandLine, LinuxPathsOfExistingFiles) {
  platform::ScriptedPaths paths;
  paths.existing = {"pics/cat.gif", "/home/Xavier/dog.gif", "/srv/pictures/"};
  const Case cases[] = {
      {{"pics/cat.gif", "/FL", "/Dcat.prn"},
       0,
       "/@D/XCRT/FV",
       "/XCRT/Gpics\\cat.gif /FL /Dcat.prn",
       ""},
      // Left as it was, "/Xavier" would be read as an "/X" option.
      {{"/home/Xavier/dog.gif"}, 0, "/@D/XCRT/FV", "/XCRT/G\\home\\Xavier\\dog.gif", ""},
      {{"/srv/pictures/"}, 0, "/@D/XCRT/FV", "/XCRT/G\\srv\\pictures\\", ""},
      // A name that does not exist keeps its slashes.
      {{"lost/cat.gif"}, 0, "/@D/XCRT/FV", "/XCRT/Glost/cat.gif", ""},
      {{"/home/Xavier/cat.gif"}, 1, "", "", "\r\nIncorrect option: /Xavier\r\n"},
  };
  RunCases(std::begin(cases), std::end(cases), paths);
}

TEST(CommandLine, ConfigurationNotFoundAfterATitleEdit) {
  struct NotFound {
    std::string selector;
    int exitCode;
    std::string messages;
  };
  const NotFound cases[] = {
      {"/1", 1, "\r\nConfiguration 1 not found\r\n"},
      {"/2", 0, ""},
      {"/5", 0, ""},
  };
  for (const NotFound& c : cases) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    SetOptionText(block, kTitleItem, "/y  9 my own");  // configuration 1 renamed
    JobSeen seen;
    std::vector<std::string> arguments = {"a.gif", c.selector};
    EXPECT_EQ(StartProgram(arguments, machine.Services(), block, platform::ScriptedPaths{},
                           Recorder(seen)),
              c.exitCode)
        << c.selector;
    EXPECT_EQ(machine.output.text, kTitle + c.messages) << c.selector;
    EXPECT_EQ(seen.calls, c.exitCode == 0 ? 1 : 0) << c.selector;
    if (c.exitCode == 0) {
      EXPECT_EQ(ConfigurationNumber(block), c.selector[1]);
    }
  }
}

TEST(CommandLine, FirstStartNumbersTheBuiltInBlock) {
  for (char digit : {'1', '2', '3', '4', '5'}) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = BuiltInConfigurationBlock();
    JobSeen seen;
    std::vector<std::string> arguments = {"a.gif", std::string("/") + digit};
    EXPECT_EQ(StartProgram(arguments, machine.Services(), block, platform::ScriptedPaths{},
                           Recorder(seen)),
              0);
    EXPECT_EQ(ConfigurationNumber(block), digit);
    EXPECT_EQ(seen.options, "/@D/XCRT/FV") << digit;
    EXPECT_EQ(seen.chained, "/XCRT/Ga.gif ") << digit;
  }
}

TEST(CommandLine, ExitCodeIsTheJobs) {
  for (uint16_t code : {0, 1, 2}) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    std::vector<std::string> arguments = {"a.gif"};
    EXPECT_EQ(StartProgram(arguments, machine.Services(), block, platform::ScriptedPaths{},
                           Recorder(seen, code)),
              code);
  }
}

TEST(CommandLine, NoArgumentsStartsTheMenu) {
  platform::ScriptedPlatform machine;
  ConfigurationBlock block = BuiltInConfigurationBlock();
  JobSeen seen;
  // No screen to show it on: the startup message, and exit code 0.
  EXPECT_EQ(StartProgram({}, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen)),
            0);
  EXPECT_EQ(machine.output.text, "Cannot use display mode\r\n");
  // The first start's numbering happens before the mode is chosen.
  EXPECT_EQ(ConfigurationNumber(block), '1');

  // On a screen the menu runs until "x" and gives the screen back.
  platform::ScriptedTextScreen terminal;
  terminal.Type('x');
  machine.output.text.clear();
  EXPECT_EQ(StartProgram({}, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen),
                         &terminal),
            0);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(machine.output.text, "");
  EXPECT_EQ(terminal.begun, 1);
  EXPECT_EQ(terminal.ended, 1);
}

TEST(CommandLine, TooLongForOneOptionText) {
  platform::ScriptedPlatform machine;
  ConfigurationBlock block = SavedBlock();
  JobSeen seen;
  // "/XCRT/G" + 248 characters is 255: still one option text; one more is not.
  std::vector<std::string> fits = {std::string(248, 'a')};
  EXPECT_EQ(
      StartProgram(fits, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen)), 0);
  EXPECT_EQ(seen.chained.size(), 255u);
  std::vector<std::string> tooLong = {std::string(249, 'a')};
  machine.output.text.clear();
  EXPECT_EQ(
      StartProgram(tooLong, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen)),
      1);
  EXPECT_EQ(machine.output.text, kTitle + "\r\nCommand line too long\r\n");
  EXPECT_EQ(seen.calls, 1);
}

// A job that only reads its options, as the engine does, and keeps the settings and the
// status they left.
JobRunner Gather(JobSettings& settings, uint8_t& status) {
  return [&settings, &status](const platform::Platform& services, std::string_view options,
                              uint16_t& result) -> uint16_t {
    Job job(services);
    GatherOptions(options, job);
    settings = job.settings;
    status = job.jobStatus;
    result = 0;
    return 0;
  };
}

// The engine's own reading of what the command line hands it: the chain is followed and
// the user's options override the configuration's.
TEST(CommandLine, TheEngineReadsConfigurationThenCommandLine) {
  struct Read {
    std::vector<std::string> arguments;
    char deviceLetter;
    int16_t brightness;
    bool consoleOutput;
    std::string inputName;
  };
  const Read cases[] = {
      {{"a.gif"}, 'V', 50, true, "A.GIF"},
      {{"a.gif", "/3"}, 'I', 60, true, "A.GIF"},
      {{"/3", "a.gif"}, 'I', 60, true, "A.GIF"},
      {{"a.gif", "/3", "/B70", "/FL"}, 'L', 70, true, "A.GIF"},
      {{"a.gif", "/XA"}, 'V', 50, false, "A.GIF"},
  };
  // The engine upper-cases every option, the picture's name included.
  for (const Read& c : cases) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSettings settings;
    uint8_t status = 255;
    const JobRunner gather = Gather(settings, status);
    StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{}, gather);
    std::string name = c.arguments.back();
    EXPECT_EQ(status, 0) << name << ": " << machine.output.text;
    EXPECT_EQ(settings.deviceLetter, c.deviceLetter) << name;
    EXPECT_EQ(settings.brightness[0], c.brightness) << name;
    EXPECT_EQ(settings.brightness[2], c.brightness) << name;
    EXPECT_EQ(settings.consoleOutput, c.consoleOutput) << name;
    EXPECT_EQ(settings.inputName, c.inputName) << name;
    EXPECT_FALSE(settings.showBanner) << name;
    EXPECT_FALSE(settings.bannerNewline) << name;
    EXPECT_EQ(settings.memorySize, 1) << name << ": \"/@D\" asks DOS for the memory";
  }
}

TEST(CommandLine, RunsTheJobAndEndsWithItsResult) {
  struct Run {
    std::vector<std::string> arguments;
    int exitCode;
    std::string messages;
  };
  const Run cases[] = {
      {{"a.gif", "/FL"}, 1, "\r\nInput file error\r\n"},  // no such picture
      {{"a.gif", "/B250"}, 1, "\r\nIncorrect option: /B250\r\n"},
      {{"a.gif", "/3", "/Q3"}, 1, "\r\nIncorrect option: /Q3\r\n"},
      {{"a.gif", "/XA", "/B250"}, 1, ""},  // console output off
  };
  for (const Run& c : cases) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    EXPECT_EQ(StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{}),
              c.exitCode)
        << c.arguments.back();
    EXPECT_EQ(machine.output.text, kTitle + c.messages) << c.arguments.back();
  }
}

// A long BAT file keeps the tail of its options in the variable QUILLET; it is read after
// the arguments, as one more of them, and only when it holds something.
TEST(CommandLine, TheVariableQuilletIsReadLast) {
  struct Variable {
    std::vector<std::string> arguments;
    bool set;
    std::string value;
    std::string chained;
  };
  const Variable cases[] = {
      {{"a.gif"}, true, "/B70", "/XCRT/Ga.gif /B70"},
      {{"a.gif", "/FL"}, true, "/B70/D2", "/XCRT/Ga.gif /FL /B70/D2"},
      {{"a.gif"}, true, "", "/XCRT/Ga.gif"},
      {{"a.gif"}, false, "", "/XCRT/Ga.gif"},
      // What "@QUILLET /FL/G%1 ..." hands over, with the tail set around it.
      {{"/FL/Ga.gif"}, true, "/B70/Dout.prn", "/XCRT/G/FL/Ga.gif /B70/Dout.prn"},
      // The variable is part of the command line: its "/X" and selector count as well.
      {{"a.gif"}, true, "/XA/3", "/XACRT/Ga.gif "},
  };
  for (const Variable& c : cases) {
    platform::ScriptedPlatform machine;
    if (c.set) machine.dos.environment["QUILLET"] = c.value;
    machine.dos.environment["QUILLET2"] = "/B10";  // another variable is never read
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    EXPECT_EQ(StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{},
                           Recorder(seen)),
              0)
        << c.value;
    EXPECT_EQ(seen.chained, c.chained) << c.value;
  }
  platform::ScriptedPlatform machine;
  machine.dos.environment["QUILLET"] = "/XA/3";
  ConfigurationBlock block = SavedBlock();
  JobSeen seen;
  std::vector<std::string> arguments = {"a.gif"};
  StartProgram(arguments, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen));
  EXPECT_EQ(seen.options, "/@D/XCRT/FI+/B60")
      << "have configuration " << ConfigurationNumber(block);
}

// The engine's reading of a three-line BAT file's command: the configuration, then the
// head of the saved options with the picture, then the tail from the variable.
TEST(CommandLine, TheVariableQuilletReachesTheEngine) {
  struct Read {
    std::vector<std::string> arguments;
    std::string variable;
    char deviceLetter;
    int16_t brightness;
    std::string destination;
  };
  const Read cases[] = {
      {{"/FL/Ga.gif"}, "/B70/Dout.prn", 'L', 70, "OUT.PRN"},
      {{"/FL/B30/Ga.gif"}, "/Dout.prn", 'L', 30, "OUT.PRN"},
      // Read after the user's own options, the saved tail has the last word.
      {{"/FL/Ga.gif", "/B20"}, "/B70", 'L', 70, "1"},
      {{"a.gif"}, "", 'V', 50, "1"},
  };
  for (const Read& c : cases) {
    platform::ScriptedPlatform machine;
    machine.dos.environment["QUILLET"] = c.variable;
    ConfigurationBlock block = SavedBlock();
    JobSettings settings;
    uint8_t status = 255;
    const JobRunner gather = Gather(settings, status);
    StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{}, gather);
    EXPECT_EQ(status, 0) << c.variable << ": " << machine.output.text;
    EXPECT_EQ(settings.inputName, "A.GIF") << c.variable;
    EXPECT_EQ(settings.deviceLetter, c.deviceLetter) << c.variable;
    EXPECT_EQ(settings.brightness[0], c.brightness) << c.variable;
    EXPECT_EQ(settings.destinationName, c.destination) << c.variable;
  }
}

// A picture whose Linux name holds a blank or a comma, which no option can carry, is
// handed over by the 8.3 alias that opens it.
TEST(CommandLine, NamesWithBlanksGoByTheirShortName) {
  char pattern[] = "/tmp/quillet_blanks_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "my pictures");
  std::ofstream(dir / "my pictures" / "a b.gif") << "GIF89a";
  std::ofstream(dir / "my pictures" / "c,d.gif") << "GIF89a";
  std::ofstream(dir / "plain.gif") << "GIF89a";
  const std::string dosDir = std::string(pattern).replace(0, 1, "\\").replace(4, 1, "\\");
  struct Alias {
    std::string argument;
    std::string chained;
  };
  const Alias cases[] = {
      {dir / "my pictures" / "a b.gif", "/XCRT/G" + dosDir + "\\MYPICT~1\\AB~1.GIF"},
      {dir / "my pictures" / "c,d.gif", "/XCRT/G" + dosDir + "\\MYPICT~1\\CD~1.GIF"},
      {dir / "my pictures", "/XCRT/G" + dosDir + "\\MYPICT~1"},
      // A name that does not exist stays as it was given.
      {dir / "my pictures" / "e f.gif", "/XCRT/G" + (dir / "my pictures" / "e f.gif").string()},
  };
  for (const Alias& c : cases) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    std::vector<std::string> arguments = {c.argument};
    StartProgram(arguments, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen));
    EXPECT_EQ(seen.chained, c.chained) << c.argument;
  }
  // The alias opens the picture.
  platform::ScriptedPlatform machine;
  const std::string alias = dosDir + "\\MYPICT~1\\AB~1.GIF";
  const uint16_t handle = machine.files.OpenForReading(alias);
  EXPECT_NE(handle, 0) << alias;
  if (handle != 0) {
    EXPECT_TRUE(machine.files.Close(handle));
  }
  std::filesystem::remove_all(dir);
}

TEST(PathExists, FilesAndDirectoriesOfTheLinuxSide) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillet_paths_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "pics");
  std::ofstream(dir / "pics" / "cat.gif") << "GIF89a";
  EXPECT_TRUE(platform::PathExists((dir / "pics").string()));
  EXPECT_TRUE(platform::PathExists((dir / "pics" / "cat.gif").string()));
  EXPECT_FALSE(platform::PathExists((dir / "pics" / "dog.gif").string()));
  EXPECT_FALSE(platform::PathExists(""));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillet::menu
