// Encoder tests: a job on a scripted machine that writes its output to a file in a fresh
// temporary directory, with its device chosen by "/F" as a user would; and a runner for
// the real programs (Ghostscript, netpbm) that read our files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devices/output_channel.h"
#include "engine/finish_settings.h"
#include "engine/option_parser.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"

extern char** environ;

namespace quillet::testing_support {

class EncoderJob {
 public:
  EncoderJob() {
    char pattern[] = "/tmp/quillet-encoder-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir = pattern;
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    machine.program.fullName = "C:\\QUILLET.EXE";  // the program's directory is the root
  }
  ~EncoderJob() {
    channel.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  EncoderJob(const EncoderJob&) = delete;
  EncoderJob& operator=(const EncoderJob&) = delete;

  // Selects the device by its "/F" argument and derives the settings of a picture
  // `outputWidth` dots wide. False when the device is refused.
  bool Select(const std::string& device, int outputWidth) {
    std::string option = "F" + device;
    if (!ParseOption(option, job)) return false;
    // The page option is applied again after all others, as the job setup does.
    std::string page = "L8,6";
    if (!ParseOption(page, job)) return false;
    FinishSettings(job.settings);
    FinishSettingsForOutput(job.settings, static_cast<uint32_t>(outputWidth));
    return true;
  }

  // Opens the file OUT.PRN as the destination.
  OutputChannel& Open() {
    job.settings.destinationName = "OUT.PRN";
    job.settings.appendOutput = false;
    channel = std::make_unique<OutputChannel>(job);
    channel->ChooseDestination();
    return *channel;
  }

  // Closes the destination and returns every byte written.
  std::string Finish() {
    channel->Flush();
    channel->Close();
    return HostRead("out.prn");  // DOS names are created in lower case
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string HostRead(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void HostWrite(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  JobSettings& settings() { return job.settings; }

  std::string dir;
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  std::unique_ptr<OutputChannel> channel;
};

// True when `program` is found on the PATH.
inline bool HaveProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string paths = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    std::string candidate = paths.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs a program found on the PATH, without a shell, with standard output written to
// `outputFile` and standard error to `outputFile` + ".err"; returns its exit status, or
// -1 when it could not be started.
inline int RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const std::string errors = outputFile + ".err";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A binary PNM image (P4 bitmap, P5 grey, P6 colour) as one value per sample: bitmaps
// give 1 for black, grey and colour the sample values.
struct PnmImage {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 or 3
  std::vector<int> samples;
  int At(int x, int y, int channel = 0) const {
    return samples[static_cast<size_t>((y * width + x) * channels + channel)];
  }
};

inline bool ReadPnm(const std::string& bytes, PnmImage& image) {
  size_t pos = 0;
  auto skipSpace = [&]() {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&]() {
    skipSpace();
    int value = 0;
    while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos]))) {
      value = value * 10 + (bytes[pos++] - '0');
    }
    return value;
  };
  if (bytes.size() < 2 || bytes[0] != 'P') return false;
  const char kind = bytes[1];
  pos = 2;
  image.width = number();
  image.height = number();
  int maxValue = kind == '4' ? 1 : number();
  ++pos;  // the single blank before the data
  if (maxValue > 255) return false;
  image.channels = kind == '6' ? 3 : 1;
  image.samples.assign(static_cast<size_t>(image.width * image.height * image.channels), 0);
  if (kind == '4') {
    const int rowBytes = (image.width + 7) / 8;
    if (bytes.size() < pos + static_cast<size_t>(rowBytes * image.height)) return false;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const auto byte =
            static_cast<uint8_t>(bytes[pos + static_cast<size_t>(y * rowBytes + x / 8)]);
        image.samples[static_cast<size_t>(y * image.width + x)] = (byte >> (7 - x % 8)) & 1;
      }
    }
    return true;
  }
  if (bytes.size() < pos + image.samples.size()) return false;
  for (size_t i = 0; i < image.samples.size(); ++i) {
    image.samples[i] = static_cast<uint8_t>(bytes[pos + i]);
  }
  return (kind == '5' || kind == '6');
}

}  // namespace quillet::testing_support
