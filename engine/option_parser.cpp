// Gathering and parsing of a job's options. Each option is normalised, its flags and
// choices are taken out, and what is left is read as a value list; an option that
// leaves anything unexplained is refused.
#include "engine/option_parser.h"

#include <array>
#include <cmath>

#include "devices/device_table.h"
#include "job/job.h"
#include "job/job_status.h"
#include "job/text_utils.h"
#include "job/value_list.h"
#include "platform/handle_registry.h"

namespace quillet {
namespace {

using Slots = std::array<double, 4>;

int16_t Round16(double value) {
  return static_cast<int16_t>(std::lround(value));
}
uint16_t RoundU16(double value) {
  return static_cast<uint16_t>(std::lround(value));
}

// Letters to upper case, commas to blanks; control bytes and bytes above 84h (but for
// the soft hyphen ADh, a device variant) make the option unacceptable.
bool Normalise(std::string& option) {
  for (char& c : option) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (byte > 0x84 && byte != 0xAD)) return false;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ',') c = ' ';
  }
  return true;
}

bool IsBlankOnly(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

std::string Limited(std::string_view text, size_t length) {
  return std::string(text.substr(0, length));
}

// Brightness and contrast: one value serves all three channels, two repeat the second.
bool ParseChannels(std::string& argument, std::string_view shape, std::array<int16_t, 3>& out) {
  Slots v{};
  int n = ParseValueList(argument, v, shape);
  if (n < 1 || n > 3) return false;
  if (n == 1) v[1] = v[2] = v[0];
  if (n == 2) v[2] = v[1];
  for (int i = 0; i < 3; ++i) out[i] = Round16(v[i]);
  return true;
}

// Prefix and suffix codes: every blank-separated word is exactly one byte.
bool ParseCodes(const std::string& argument, std::string& codes) {
  codes.clear();
  size_t position = 0;
  while (position < argument.size()) {
    if (argument[position] == ' ') {
      ++position;
      continue;
    }
    size_t end = argument.find(' ', position);
    if (end == std::string::npos) end = argument.size();
    std::string word = argument.substr(position, end - position);
    Slots v{};
    if (ParseValueList(word, v, "b") != 1) return false;
    if (codes.size() < kCodeListLength) codes.push_back(static_cast<char>(std::lround(v[0])));
    position = end;
  }
  return true;
}

bool ParseChain(std::string& argument, Job& job) {
  Slots v{};
  if (ParseValueList(argument, v, "r0 65536") != 2) return false;
  FarAddress address{RoundU16(v[0]), RoundU16(v[1])};
  // Only a registered option text can be read, and one already read would start a loop.
  if (job.platform.handles->FindOptionText(address) == nullptr) return false;
  for (const FarAddress& followed : job.followedOptionTexts) {
    if (followed == address) return false;
  }
  job.settings.moreOptions = address;
  return true;
}

bool ParseMemory(std::string& argument, JobSettings& s) {
  if (TakeFlag(argument, 'D')) {
    if (!IsBlankOnly(argument)) return false;
    s.memorySize = 1;
    return true;
  }
  Slots v{};
  if (ParseValueList(argument, v, "r1 65536") != 2) return false;
  s.memorySegment = RoundU16(v[0]);
  s.memorySize = RoundU16(v[1]);
  return true;
}

bool ParseWindow(std::string& argument, JobSettings& s) {
  bool landscape = TakeFlag(argument, 'L');
  bool mirror = TakeFlag(argument, 'M');
  bool stretch = TakeFlag(argument, 'S');
  Slots v = {50, 50, 100, 100};
  int n = ParseValueList(argument, v, "i0 100");
  if (n == kBadValueList) return false;
  if (n == 0) n = 4;
  if (n == 3) {
    v[3] = v[2];
    n = 4;
  }
  if (v[3] == 0) v[3] = v[2];
  if (n != 4 || v[2] <= 1 || v[3] <= 1) return false;
  s.landscape = landscape;
  s.mirror = mirror;
  s.stretch = stretch;
  s.windowX = Round16(v[0]);
  s.windowY = Round16(v[1]);
  s.windowWidth = Round16(v[2]);
  s.windowHeight = Round16(v[3]);
  s.givenWindow = {s.windowX, s.windowY, s.windowWidth, s.windowHeight};
  return true;
}

bool ParseDestination(std::string& argument, JobSettings& s) {
  bool append = TakeFlag(argument, '+');
  TrimText(argument, 'b');
  if (argument.empty() || argument.find(' ') != std::string::npos) return false;
  s.appendOutput = append;
  s.destinationName = Limited(argument, kNameLength);
  // A DOS device keeps its name whatever drive, directory or extension is written.
  std::string bare = s.destinationName;
  StripPath(bare);
  bare = bare.substr(0, bare.find('.'));
  s.destinationIsDevice = IsDeviceName(bare);
  if (s.destinationIsDevice) s.destinationName = bare;
  return true;
}

bool ParseInput(std::string& argument, JobSettings& s) {
  if (argument.find(' ') != std::string::npos) return false;
  s.inputName = Limited(argument, kNameLength);
  s.shadeLevels = 0;
  if (argument.starts_with("SHADE")) {
    std::string rest = argument.substr(5);
    Slots v{};
    if (ParseValueList(rest, v, "i4 256") == 1) s.shadeLevels = Round16(v[0]);
  }
  return true;
}

bool ParsePage(std::string& argument, Job& job) {
  JobSettings& s = job.settings;
  s.savedPageOption = Limited("L" + argument, kSavedPageOptionLength);
  bool noFormFeed = TakeFlag(argument, 'N');
  Slots v = {8, 6, 0, 0};
  int n = ParseValueList(argument, v, "r0 48");
  if (n == kBadValueList || n == 3) return false;
  if (n == 1) v[1] = 0;
  if (n == 1 || n == 2) v[2] = v[3] = 0;
  if (n <= 2) n = 4;
  if (n != 4 || v[0] < 0.5) return false;
  s.formFeed = !noFormFeed;
  s.pictureWidth = v[0];
  s.pictureHeight = v[1];
  s.leftMargin = v[2];
  s.topMargin = v[3];
  s.topMarginStep = s.device.topMarginStep;
  if (s.isScreen || s.isPcxFile) s.formFeed = false;
  return true;
}

bool ParseHalftoning(std::string& argument, JobSettings& s) {
  bool smoothing = TakeFlag(argument, 'C');
  char kind = TakeChoice(argument, "RSFPRX");
  char blur = TakeChoice(argument, "NBDN");
  char size = TakeChoice(argument, "11248");
  if (!IsBlankOnly(argument)) return false;
  s.edgeSmoothing = smoothing;
  s.diffusionKind = kind;
  s.blurLevel = blur == 'D' ? 2 : blur == 'B' ? 1 : 0;
  s.ditherSize = static_cast<int16_t>(size - '0');
  return true;
}

// Console and memory switches, and the caller's key and text routines.
bool ParseConsole(std::string& argument, Job& job) {
  JobSettings& s = job.settings;
  bool a = TakeFlag(argument, 'A');
  bool m = TakeFlag(argument, 'M');
  bool n = TakeFlag(argument, 'N');
  bool t = TakeFlag(argument, 'T');
  TakeFlag(argument, 'X');
  bool z = TakeFlag(argument, 'Z');
  bool p = TakeFlag(argument, 'P');
  bool r = TakeFlag(argument, 'R');
  bool c = r && TakeFlag(argument, 'C');
  bool quiet = TakeFlag(argument, 'S');
  if (r && !c) return false;
  Slots v{};
  int count = ParseValueList(argument, v, "r0 65535");
  if (count != 0 && count != 2 && count != 4) return false;

  // A routine address must name a routine the embedding program registered.
  FarAddress key{RoundU16(v[0]), RoundU16(v[1])};
  FarAddress text{RoundU16(v[2]), RoundU16(v[3])};
  const platform::HandleRegistry& handles = *job.platform.handles;
  if (count >= 2 && !key.IsNil() && handles.FindKeyRoutine(key) == nullptr) return false;
  if (count == 4 && !text.IsNil() && handles.FindTextRoutine(text) == nullptr) return false;

  s.consoleOutput = !a;
  // The windowed edition reads the memory letters but has no DOS memory for them to steer.
  const bool dosMemory = job.platform.desktop == nullptr;
  s.noUpperMemory = m && dosMemory;
  s.keepLowMemory = n && dosMemory;
  s.showBanner = !t;
  s.negative = z;
  s.pauseForPaper = p;
  s.bannerNewline = !(r && c);
  s.verbose = !quiet;
  if (count >= 2) s.keyCallback = key;
  if (count == 4) s.textCallback = text;
  return true;
}

bool ParseGrayBalance(std::string& argument, JobSettings& s) {
  char type = TakeChoice(argument, "RHR");
  Slots v = {1, 1, 1, 1};
  int n = ParseValueList(argument, v, "r0 1");
  if (n > 3) return false;
  for (int i = 0; i < 3; ++i) s.grayBalance[i] = Round16(v[i] * 256);
  bool neutral = s.grayBalance[0] == 256 && s.grayBalance[1] == 256 && s.grayBalance[2] == 256;
  s.grayBalanceType = neutral ? ' ' : type;
  return true;
}

bool ParseGamma(std::string& argument, JobSettings& s) {
  Slots v{};
  int n = ParseValueList(argument, v, "r.1 10");
  if (n > 4) return false;
  if (n <= 1) v[1] = v[2] = v[0];  // none: red 0, the device default
  if (n == 2) v[2] = v[1];
  if (n < 4) v[3] = 0;
  s.gamma = {v[0], v[1], v[2], v[3]};
  s.gammaBlack = n == 4;
  return true;
}

}  // namespace

bool ParseOption(std::string& option, Job& job) {
  if (!Normalise(option) || option.empty()) return false;
  const char letter = option[0];
  std::string argument = option.substr(1);
  TrimText(argument, 'b');
  JobSettings& s = job.settings;
  Slots v{};

  switch (letter) {
    case '&':
      return ParseChain(argument, job);
    case '@':  // the windowed edition takes no memory from its caller
      return job.platform.desktop == nullptr && ParseMemory(argument, s);
    case 'A':
      return ParseWindow(argument, s);
    case 'B':
      return ParseChannels(argument, "i0 200", s.brightness);
    case 'C':
      return ParseChannels(argument, "i-200 200", s.contrast);
    case 'D':
      return ParseDestination(argument, s);
    case 'E': {
      bool off = TakeFlag(argument, '-');
      if (!IsBlankOnly(argument)) return false;
      s.useInterpreter = !off;
      return true;
    }
    case 'F':
      return SelectDevice(argument, job);
    case 'G':
      return ParseInput(argument, s);
    case 'I':
      if (argument.find(' ') != std::string::npos) return false;
      s.intermediateName = Limited(argument, kNameLength);
      return true;
    case 'J':
      return ParseCodes(argument, s.prefixCodes);
    case 'K':
      return ParseCodes(argument, s.suffixCodes);
    case 'L':
      return ParsePage(argument, job);
    case 'N':
      if (ParseValueList(argument, v, "i1 32767") != 1) return false;
      s.pageNumber = Round16(v[0]);
      return true;
    case 'Q':
      return ParseHalftoning(argument, s);
    case 'X':
      return ParseConsole(argument, job);
    case 'Y':
      return ParseGrayBalance(argument, s);
    case 'Z':
      return ParseGamma(argument, s);
    default:
      return false;
  }
}

namespace {

// Takes the next option off the front of `source` and parses it; false (with the
// complaint written and status 18) stops the gathering.
bool TakeNextOption(std::string& source, Job& job) {
  if (!source.empty() && source[0] == '/') source.erase(0, 1);
  size_t end = source.find('/');
  std::string shown = "/" + source.substr(0, end);
  source.erase(0, end == std::string::npos ? source.size() : end);
  TrimText(shown, 't');

  const char* complaint = nullptr;
  if (shown.size() > kMaxOptionLength) {
    complaint = "Option too long: ";
  } else {
    std::string option = shown.substr(1);
    if (!ParseOption(option, job)) complaint = "Incorrect option: ";
  }
  if (complaint == nullptr) return true;

  WriteBanner(job);
  std::string message = "\r\n";
  message += complaint;
  message += shown;
  message += "\r\n";
  WriteConsole(job, message);
  job.jobStatus = status::kOptionError;
  return false;
}

}  // namespace

void GatherOptions(std::string_view callerOptions, Job& job) {
  JobSettings& s = job.settings;
  s.moreOptions = {};
  job.followedOptionTexts.clear();

  std::string source(kDefaultOptions);
  bool callerRead = false;
  for (;;) {
    while (!source.empty()) {
      if (!TakeNextOption(source, job)) return;
    }
    if (!callerRead) {
      source = "/G";
      source += callerOptions;
      callerRead = true;
      continue;
    }
    if (s.moreOptions.IsNil()) break;
    // The chain was checked when its option was read: registered and not yet followed.
    const std::string* text = job.platform.handles->FindOptionText(s.moreOptions);
    job.followedOptionTexts.push_back(s.moreOptions);
    s.moreOptions = {};
    source = text != nullptr ? *text : std::string();
    TrimText(source, 'l');
  }

  WriteBanner(job);
  if (s.inputName.empty()) {
    WriteConsole(job, "\r\nInput file error\r\n");
    job.jobStatus = status::kOptionError;
    return;
  }
  // The page layout's defaults depend on the device, which may have come after it.
  std::string page = s.savedPageOption;
  (void)ParseOption(page, job);
}

}  // namespace quillet
