// Command-line mode: the arguments become one option text ("/G" and the picture first),
// a configuration selector "/1" to "/5" picks the configuration, the user's "/X" letters
// are checked, and the job reads the configuration's options followed by the command line.
#include "menu/command_line.h"

#include <algorithm>
#include <string>

#include "job/text_utils.h"
#include "menu/configurations.h"
#include "menu/menu_loop.h"
#include "platform/desktop.h"
#include "platform/dos_files.h"
#include "platform/handle_registry.h"

namespace quillet::menu {
namespace {

// The longest picture name a job takes.
constexpr size_t kMaxNameLength = 80;

// A Linux name that exists is written in DOS form: with "\" separators, so that the engine
// does not take its "/" for the start of an option, every part that is no 8.3 name by its
// alias, and from the current directory when that is shorter. The first argument is the
// picture: with a "/" it is translated even when it names nothing, so that a mistyped path
// is a missing picture; only a text that starts with an option (its first part naming
// nothing, as in "/FL/Gcat.gif" from a BAT file) stays as it was. False when an existing
// name does not fit into a picture name.
bool DosName(const std::string& argument, bool first, const PathProbe& pathExists,
             platform::DosFiles* files, std::string& name) {
  if (files != nullptr) {
    name = files->DosNameOfHostPath(argument);
    if (!name.empty()) return name.size() <= kMaxNameLength;
  }
  name = argument;
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return true;
  bool translate = pathExists(argument);
  if (!translate && first) {
    translate = slash != 0 || pathExists(name.substr(0, name.find('/', 1)));
  }
  if (translate) std::replace(name.begin(), name.end(), '/', '\\');
  return true;
}

// An option "/D" (also "/D+") or "/I" whose text is a Linux path in an existing directory
// ("/D/tmp/out dir/page.prn", "/I~/spool.tmp") takes the path to the end of its argument;
// the path goes to the job as the file layer's alias of it. Any other text is read as
// options, as in "/FL/Gcat.gif".
std::string WithPathOptions(const std::string& argument, platform::DosFiles* files) {
  if (files == nullptr) return argument;
  for (size_t at = argument.find('/'); at != std::string::npos && at + 1 < argument.size();
       at = argument.find('/', at + 1)) {
    const char letter = argument[at + 1];
    if (letter != 'D' && letter != 'd' && letter != 'I' && letter != 'i') continue;
    size_t start = at + 2;
    if ((letter == 'D' || letter == 'd') && start < argument.size() && argument[start] == '+') {
      ++start;
    }
    const std::string path = argument.substr(start);
    if (!platform::LooksLikeLinuxPath(path)) continue;
    const std::string alias = files->AliasOfLinuxPath(path);
    if (!alias.empty()) return argument.substr(0, start) + alias;
  }
  return argument;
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

// What "--help" shows: how to call the program, its main options and where the manual is.
constexpr std::string_view kUsage =
    "Usage: quillet PICTURE [OPTION]...   print or show one picture\n"
    "       quillet                       the menu, in a terminal\n"
    "       quillet --help | -h | --version\n"
    "\n"
    "The first argument is the picture (a GIF, or any other format with /E); every further\n"
    "argument is an option: a slash, a letter and its argument. The options override those\n"
    "of configuration 1, or of the configuration that /1 to /5 names.\n"
    "\n"
    "  /Fcode       device: /FL HP LaserJet, /FI+ LaserJet 4, /FS PostScript, /FN Epson\n"
    "               nine-pin, /FZ PCX file, /FV the screen (the default)\n"
    "  /Dname       destination: 1 to 3 printer ports, a device such as LPT1, or a file;\n"
    "               /D- standard output, /D+name appends to the file\n"
    "  /D/path      a Linux path (/D/tmp/out.prn, /D~/out.prn, /D./out.prn) runs to the\n"
    "               end of its argument: quote it when it holds blanks; /I takes one too\n"
    "  /Lw,h,x,y    picture size and left and top margins in inches (default 8,6)\n"
    "  /Bb  /Cc     brightness 0 to 200, contrast -200 to 200\n"
    "  /E           read the picture through the image interpreter (JPEG, PNG, TIFF, ...)\n"
    "  /Nn          page of a multi-page file\n"
    "  /1 ... /5    the configuration to start from\n"
    "  /Xletters    console: A silent, S short messages, P pause for paper\n"
    "\n"
    "Examples:\n"
    "  quillet cat.gif                            show the picture on the screen\n"
    "  quillet cat.gif /FL /Dcat.prn              HP LaserJet output into cat.prn\n"
    "  quillet photo.jpg /E /FS /L6,4 /DLPT1      a photograph, 6 x 4 inches, in PostScript\n"
    "  quillet cat.gif /3 /B70                    configuration 3, a little brighter\n"
    "  quillet ~/cat.gif /FL \"/D/tmp/out dir/cat.prn\"   Linux paths, with a blank\n"
    "  quillet cat.gif /FL /D- | lp -o raw        HP LaserJet output to a print queue\n"
    "  quillet cat.gif /FL /Dcat.prn >cat.log 2>&1 &   in the background: the job leaves\n"
    "                                             the terminal alone; fg brings it back\n"
    "\n"
    "Exit code: 0 done, 1 error, 2 stopped.\n"
    "The manual, with every option, device and message: QUILLET.DOC in the program's\n"
    "directory (doc/QUILLET.DOC in the source tree); the menu shows it with F1.\n";

// True when the last "/D" option of `options` names standard output ("-").
bool DestinationIsStandardOutput(std::string_view options) {
  size_t at = std::string_view::npos;
  for (size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] == '/' && (options[i + 1] == 'D' || options[i + 1] == 'd')) at = i;
  }
  if (at == std::string_view::npos) return false;
  const size_t end = std::min(options.find('/', at + 2), options.size());
  std::string argument(options.substr(at + 2, end - at - 2));
  TrimText(argument, 'b');
  return argument == "-";
}

}  // namespace

int StartProgram(std::span<const std::string> arguments, const platform::Platform& machine,
                 ConfigurationBlock& block, const PathProbe& pathExists, const JobRunner& runJob,
                 platform::TextScreen* terminal) {
  // Only a first argument of its own asks for the usage or the version.
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    machine.output->Write(std::string(kUsage));
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    std::string title = TitleLine(machine.desktop != nullptr);
    TrimText(title, 'b');
    machine.output->Write(title + "\n");
    return 0;
  }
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
  std::string title = TitleLine(machine.desktop != nullptr);
  TrimText(title, 'b');
  // A job that sends its printer stream to standard output writes all its console text,
  // the title included, to standard error, so that the stream stays clean. Which it is,
  // the options tell once the command line is read; the title waits until then.
  std::string text = "/G";
  bool titled = false;
  auto out = [&](std::string_view message) {
    const std::string options = BuildOptionString(block) + text;
    platform::StandardOutput* console =
        DestinationIsStandardOutput(options) && machine.errorOutput != nullptr ? machine.errorOutput
                                                                               : machine.output;
    if (!titled) console->Write("\r\n" + title + "\r\n");
    titled = true;
    console->Write(message);
  };

  // The first argument is always the picture: it follows "/G" directly. The variable
  // QUILLET, in which a long BAT file keeps the tail of its options, is read last, as one
  // more argument, so that the options keep their saved order.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    // An existing file goes to the job as the file layer's alias, so that the job's
    // messages show it as it was written.
    std::string name;
    if (machine.files != nullptr && !machine.files->DosNameOfHostPath(arguments[i]).empty()) {
      name = machine.files->AliasOfLinuxPath(arguments[i]);
    }
    if (name.empty()) {
      if (!DosName(arguments[i], i == 0, pathExists, machine.files, name)) {
        out("\r\nInput file error\r\n");
        return 1;
      }
      if (name == arguments[i]) name = WithPathOptions(name, machine.files);
    }
    text += name;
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
      out(std::string("\r\nConfiguration ") + digit + " not found\r\n");
      return 1;
    }
    text.erase(at, 2);
    break;
  }

  const std::string configuration = BuildOptionString(block, machine.files);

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
      out("\r\nIncorrect option: " + xOption + "\r\n");
      return 1;
    }
  }
  if (!crGiven) xOption += "CR";
  xOption += 'T';
  text.insert(0, xOption);

  // The handle registry keeps 255 characters, as a length byte would; a longer command
  // line would lose its end without a word.
  if (text.size() > kMaxOptionString) {
    out("\r\nCommand line too long\r\n");
    return 1;
  }

  // The job reads "/@D" (console edition), "/XCRT" and the configuration's options first, then,
  // through
  // "/&", the command line, whose options override the stored ones.
  platform::HandleRegistry& handles = *machine.handles;
  const platform::FarAddress address = handles.RegisterOptionText(text);
  // The windowed edition takes no memory from its caller.
  const std::string memory = machine.desktop != nullptr ? "" : "/@D";
  const std::string options = memory + "/XCRT" + configuration + "/&" +
                              std::to_string(address.segment) + "," +
                              std::to_string(address.offset);
  out("");
  uint16_t result = 0;
  runJob(machine, options, result);
  handles.Unregister(address);
  EndSpoolRun(machine);
  return result;
}

}  // namespace quillet::menu
