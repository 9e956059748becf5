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

#include "engine/option_parser.h"
#include "job/job.h"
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
  paths.existing = {"pics/cat.gif", "/home", "/home/Xavier/dog.gif", "/srv", "/srv/pictures/"};
  const Case cases[] = {
      {{"pics/cat.gif", "/FL", "/Dcat.prn"},
       0,
       "/@D/XCRT/FV",
       "/XCRT/Gpics\\cat.gif /FL /Dcat.prn",
       ""},
      // Left as it was, "/Xavier" would be read as an "/X" option.
      {{"/home/Xavier/dog.gif"}, 0, "/@D/XCRT/FV", "/XCRT/G\\home\\Xavier\\dog.gif", ""},
      {{"/srv/pictures/"}, 0, "/@D/XCRT/FV", "/XCRT/G\\srv\\pictures\\", ""},
      // The picture is a picture even when it names nothing: the job will not find it.
      {{"lost/cat.gif"}, 0, "/@D/XCRT/FV", "/XCRT/Glost\\cat.gif", ""},
      {{"/home/Xavier/cat.gif"}, 0, "/@D/XCRT/FV", "/XCRT/G\\home\\Xavier\\cat.gif", ""},
      // Unless it starts with an option, as a BAT file's first argument does: "/FL" is no
      // directory.
      {{"/FL/Gpics/cat.gif"}, 0, "/@D/XCRT/FV", "/XCRT/G/FL/Gpics/cat.gif", ""},
      {{"/3"}, 0, "/@D/XCRT/FI+/B60", "/XCRT/G", ""},
      // A later argument that names nothing keeps its slashes.
      {{"a.gif", "lost/b.gif"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif lost/b.gif", ""},
      {{"a.gif", "/home/Xavier/b.gif"}, 1, "", "", "\r\nIncorrect option: /Xavier\r\n"},
  };
  RunCases(std::begin(cases), std::end(cases), paths);
}

// After "/D", "/D+" and "/I", a Linux path in an existing directory runs to the end of its
// argument and reaches the job as a name an option carries, which the file layer shows as
// written; text that is no such path is read as options.
TEST(CommandLine, LinuxPathsAfterDestinationAndIntermediate) {
  char pattern[] = "/tmp/quillet-cmdpaths-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::create_directories(dir + "/out dir/été");
  struct PathCase {
    std::vector<std::string> arguments;
    std::string option;  // the option letters before the path in the job's text
    std::string written;
  };
  const std::string deep = dir + "/out dir/été/" + std::string(120, 'x') + ".prn";
  const PathCase cases[] = {
      {{"a.gif", "/FL", "/D" + dir + "/out dir/page.prn"}, "/D", dir + "/out dir/page.prn"},
      {{"a.gif", "/FL/D+" + deep}, "/D+", deep},
      {{"a.gif", "/D1", "/i" + dir + "/out dir/spool file.tmp"},
       "/i",
       dir + "/out dir/spool file.tmp"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.written);
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    EXPECT_EQ(StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{},
                           Recorder(seen)),
              0);
    const size_t at = seen.chained.rfind(c.option);
    ASSERT_NE(at, std::string::npos) << seen.chained;
    const std::string name = seen.chained.substr(at + c.option.size());
    EXPECT_LE(name.size(), 79u) << name;
    EXPECT_EQ(name.find_first_of(" /,+abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;
    EXPECT_EQ(machine.files.ShownName(name), c.written);
  }
  // Not a path in an existing directory: read as options, as before.
  for (const std::string& argument : std::vector<std::string>{
           "/FL/Gcat.gif", "/D" + dir + "/missing/page.prn", "/Dout.prn", "/Dnowhere/Gcat.gif"}) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    StartProgram(std::vector<std::string>{"a.gif", argument}, machine.Services(), block,
                 platform::ScriptedPaths{}, Recorder(seen));
    EXPECT_NE(seen.chained.find(" " + argument), std::string::npos)
        << argument << " in " << seen.chained;
  }
  std::filesystem::remove_all(dir);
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

TEST(CommandLine, TitleGoesWithTheConsoleToStandardErrorForStandardOutput) {
  const struct {
    std::vector<std::string> arguments;
    bool toStandardError;
  } cases[] = {
      {{"a.gif", "/FL", "/D-"}, true},
      {{"a.gif", "/d -"}, true},
      {{"a.gif", "/D-", "/Dout.prn"}, false},  // the last destination counts
      {{"a.gif", "/D-x"}, false},
      {{"a.gif"}, false},
  };
  for (const auto& c : cases) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = BuiltInConfigurationBlock();
    JobSeen seen;
    StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{}, Recorder(seen));
    const std::string title = kTitle;
    EXPECT_EQ(machine.errorOutput.text, c.toStandardError ? title : "") << c.arguments.back();
    EXPECT_EQ(machine.output.text, c.toStandardError ? "" : title) << c.arguments.back();
    EXPECT_EQ(seen.calls, 1);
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

// A directory of its own under /tmp, whose name is a valid 8.3 name; removed at the end.
struct ShortTemporaryDirectory {
  ShortTemporaryDirectory() {
    char pattern[] = "/tmp/qbXXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
    dos = std::string(pattern).replace(0, 1, "\\").replace(4, 1, "\\");
  }
  ~ShortTemporaryDirectory() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
  std::string dos;  // "\tmp\qb...."
};

// The one-pixel GIF: a 1 x 1 screen with a two-colour table, one image whose LZW data is a
// clear code, colour 0 and the end code.
void WriteTinyGif(const std::filesystem::path& name) {
  const unsigned char bytes[] = {'G', 'I', 'F', '8', '7',  'a',  1,    0,    1,    0, 0x80, 0,
                                 0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0x2C, 0,    0, 0,    0,
                                 1,   0,   1,   0,   0,    2,    2,    0x44, 0x01, 0, 0x3B};
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A picture written the Linux way (a long name, a blank or a comma, which no option can
// carry, from the root or relative, ".." included) is handed over by the file layer's alias:
// a short name that opens the same file and shows as it was written.
TEST(CommandLine, LinuxNamesGoByTheLayersAliases) {
  ShortTemporaryDirectory temp;
  ASSERT_FALSE(temp.path.empty());
  const std::filesystem::path& dir = temp.path;
  const std::filesystem::path pictures = dir / "my pictures";
  std::filesystem::create_directories(pictures);
  std::ofstream(pictures / "a b.gif") << "GIF89a 1";
  std::ofstream(pictures / "c,d.gif") << "GIF89a 2";
  std::ofstream(dir / "photograph.jpeg") << "JFIF 3";
  std::ofstream(dir / "plain.gif") << "GIF89a 4";
  struct Alias {
    std::string argument;
    std::string currentDirectory;  // of the DOS file layer; empty: far from the pictures
    std::string contents;          // of the file the name opens; empty: a directory
  };
  const Alias cases[] = {
      {pictures / "a b.gif", "", "GIF89a 1"},
      {pictures / "c,d.gif", "", "GIF89a 2"},
      {pictures, "", ""},
      {dir / "photograph.jpeg", "", "JFIF 3"},
      {dir / "plain.gif", "", "GIF89a 4"},
      {"my pictures/a b.gif", dir, "GIF89a 1"},
      {"../photograph.jpeg", pictures, "JFIF 3"},
  };
  for (const Alias& c : cases) {
    SCOPED_TRACE(c.argument + " from " + c.currentDirectory);
    platform::ScriptedPlatform machine;
    machine.files.SetCurrentDirectory(c.currentDirectory.empty() ? "/usr/share/doc"
                                                                 : c.currentDirectory);
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    std::vector<std::string> arguments = {c.argument, "/FL"};
    EXPECT_EQ(
        StartProgram(arguments, machine.Services(), block, platform::PathExists, Recorder(seen)),
        0);
    ASSERT_TRUE(seen.chained.starts_with("/XCRT/G")) << seen.chained;
    ASSERT_TRUE(seen.chained.ends_with(" /FL")) << seen.chained;
    const std::string name = seen.chained.substr(7, seen.chained.size() - 7 - 4);
    EXPECT_LE(name.size(), 79u) << name;
    EXPECT_EQ(name.find_first_of(" ,/abcdefghijklmnopqrstuvwxyz"), std::string::npos) << name;
    EXPECT_EQ(machine.files.ShownName(name), c.argument);
    if (c.contents.empty()) continue;
    const uint16_t handle = machine.files.OpenForReading(name);
    ASSERT_NE(handle, 0) << name;
    std::array<uint8_t, 32> bytes{};
    const long count = machine.files.Read(handle, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::max(count, 0L)), c.contents);
    EXPECT_TRUE(machine.files.Close(handle));
  }
  // A name that does not exist is translated as it was written: the job will not find it.
  platform::ScriptedPlatform machine;
  ConfigurationBlock block = SavedBlock();
  JobSeen seen;
  std::vector<std::string> arguments = {(pictures / "e.gif").string(), "/FL"};
  EXPECT_EQ(
      StartProgram(arguments, machine.Services(), block, platform::PathExists, Recorder(seen)), 0);
  EXPECT_EQ(seen.chained, "/XCRT/G" + temp.dos + "\\my pictures\\e.gif /FL");
}

// Deep directories with blanks: the picture prints whatever the length of its path.
TEST(CommandLine, PicturesInDeepDirectoriesWithBlanks) {
  ShortTemporaryDirectory temp;
  ASSERT_FALSE(temp.path.empty());
  std::filesystem::path deep = temp.path;
  for (int level = 1; deep.string().size() < 150; ++level) {
    deep /= "a directory with blanks, level " + std::to_string(level);
  }
  std::filesystem::create_directories(deep);
  WriteTinyGif(deep / "my picture.gif");
  ASSERT_GE((deep / "my picture.gif").string().size(), 150u);

  // Five levels of "ADIREC~1" after "\tmp\qb......": well under 80 characters.
  platform::ScriptedPlatform machine;
  ConfigurationBlock block = SavedBlock();
  const std::string destination = temp.dos + "\\out.prn";
  std::vector<std::string> arguments = {(deep / "my picture.gif").string(), "/FL",
                                        "/D" + destination, "/XS"};
  EXPECT_EQ(StartProgram(arguments, machine.Services(), block, platform::PathExists), 0)
      << machine.output.text;
  std::ifstream printed(temp.path / "out.prn", std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(printed)),
                           std::istreambuf_iterator<char>());
  ASSERT_FALSE(stream.empty());
  // PCL raster rows: "ESC * b" count "W" and the row's bytes.
  EXPECT_NE(stream.find("\x1b*b"), std::string::npos) << "no raster row in the LaserJet stream";

  // Twelve levels would need 12 x 9 characters as DOS names from the root; the file
  // layer's alias is short wherever the picture lies, so the job gets it from anywhere.
  std::filesystem::path deeper = temp.path;
  for (int level = 1; level <= 12; ++level) deeper /= "directory " + std::to_string(level);
  std::filesystem::create_directories(deeper);
  WriteTinyGif(deeper / "picture.gif");
  const std::vector<std::string> far = {(deeper / "picture.gif").string(), "/FL"};
  JobSeen seen;
  platform::ScriptedPlatform anywhere;
  EXPECT_EQ(StartProgram(far, anywhere.Services(), block, platform::PathExists, Recorder(seen)), 0);
  EXPECT_EQ(seen.calls, 1);
  ASSERT_TRUE(seen.chained.starts_with("/XCRT/G")) << seen.chained;
  const std::string name = seen.chained.substr(7, seen.chained.find(' ') - 7);
  EXPECT_LE(name.size(), 79u);
  EXPECT_EQ(anywhere.files.ShownName(name), far[0]);
}

// A mistyped path is a missing picture, not an option.
TEST(CommandLine, AMistypedPathIsAMissingPicture) {
  platform::ScriptedPlatform machine;
  ConfigurationBlock block = SavedBlock();
  std::vector<std::string> arguments = {"/tmp/no-such-directory-here/Xcat.gif", "/FL"};
  EXPECT_EQ(StartProgram(arguments, machine.Services(), block, platform::PathExists), 1);
  EXPECT_EQ(machine.output.text, kTitle + "\r\nInput file error\r\n");
}

// "--help", "-h" and "--version" as the first argument answer and end with 0; nothing else
// changes meaning.
TEST(CommandLine, HelpAndVersion) {
  struct Asked {
    std::vector<std::string> arguments;
    bool usage;
  };
  const Asked cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--help", "/FL"}, true},
      {{"--version"}, false},
  };
  for (const Asked& c : cases) {
    platform::ScriptedPlatform machine;
    ConfigurationBlock block = SavedBlock();
    JobSeen seen;
    EXPECT_EQ(StartProgram(c.arguments, machine.Services(), block, platform::ScriptedPaths{},
                           Recorder(seen, 1)),
              0)
        << c.arguments[0];
    EXPECT_EQ(seen.calls, 0) << c.arguments[0];
    const std::string& text = machine.output.text;
    if (!c.usage) {
      EXPECT_EQ(text, "Quillet/D 1.12\n");
      continue;
    }
    EXPECT_EQ(text.rfind("Usage: quillet PICTURE", 0), 0u) << text;
    for (const char* part : {"/FL", "/D", "/E", "/1", "QUILLET.DOC in the program's",
                             "doc/QUILLET.DOC", "quillet cat.gif /FL /Dcat.prn",
                             // The Linux forms: a path after /D, standard output, "&".
                             "/D/tmp/out.prn", "/D~/out.prn", "/D-", "2>&1 &", "fg"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part;
    }
  }
  // Anywhere else they are what they always were: a picture name or an option's text.
  const Case others[] = {
      {{"a.gif", "--help"}, 0, "/@D/XCRT/FV", "/XCRT/Ga.gif --help", ""},
      {{"--HELP"}, 0, "/@D/XCRT/FV", "/XCRT/G--HELP", ""},
      {{"-version"}, 0, "/@D/XCRT/FV", "/XCRT/G-version", ""},
  };
  RunCases(std::begin(others), std::end(others), {});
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
