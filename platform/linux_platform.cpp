// The real services over Linux, and the bundle that owns them.
#include "platform/linux_platform.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos_files.h"
#include "platform/linux_services.h"
#include "platform/printer_ports.h"
#include "platform/serial_ports.h"
#include "platform/terminal_keyboard.h"

namespace quillet::platform {

void FdOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

ClockTickCounter::ClockTickCounter() {
  tzset();
}

uint32_t ClockTickCounter::ReadTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  // Wall-clock time of day, as the BIOS counts it; a leap second stays in the last tick.
  uint64_t daySeconds = static_cast<uint64_t>(local.tm_hour) * 3600 +
                        static_cast<uint64_t>(local.tm_min) * 60 +
                        static_cast<uint64_t>(std::min(local.tm_sec, 59));
  uint64_t dayNs = daySeconds * 1000000000 + static_cast<uint64_t>(now.tv_nsec);
  // 1573040 / 86400 = 98315 / 5400; 86400e9 ns * 98315 stays below 2^64.
  uint64_t ticks = dayNs * 98315 / (uint64_t{5400} * 1000000000);
  return static_cast<uint32_t>(std::min<uint64_t>(ticks, kTicksPerDay - 1));
}

std::string LinuxDos::EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

SignalBreakHandlers::~SignalBreakHandlers() {
  Restore();
}

void SignalBreakHandlers::Catch(int signal) {
  // SIGTERM and SIGHUP, which end the program, are not overwritten by a later SIGINT.
  if (caught_ != SIGTERM && caught_ != SIGHUP) caught_ = signal;
}

void SignalBreakHandlers::Install() {
  if (installed_) return;
  caught_ = 0;
  struct sigaction catching {};
  catching.sa_handler = Catch;
  sigemptyset(&catching.sa_mask);
  // The other stop signals wait while one is noted.
  for (int signal : kCaught) sigaddset(&catching.sa_mask, signal);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  size_t slot = 0;
  // A signal the program was started with ignored stays ignored: "nohup" ignores SIGHUP,
  // and a shell without job control starts "&" jobs with SIGINT and SIGQUIT ignored.
  for (int signal : kCaught) {
    struct sigaction& saved = saved_[slot++];
    sigaction(signal, nullptr, &saved);
    if (saved.sa_handler != SIG_IGN) sigaction(signal, &catching, nullptr);
  }
  for (int signal : kIgnored) sigaction(signal, &ignore, &saved_[slot++]);
  installed_ = true;
}

void SignalBreakHandlers::Restore() {
  if (!installed_) return;
  size_t slot = 0;
  for (int signal : kCaught) sigaction(signal, &saved_[slot++], nullptr);
  for (int signal : kIgnored) sigaction(signal, &saved_[slot++], nullptr);
  installed_ = false;
}

std::string ProcProgramFile::LinuxName() const {
  if (!path_.empty()) return path_;
  std::string name(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < name.size()) {
      name.resize(static_cast<size_t>(length));
      break;
    }
    name.resize(name.size() * 2);  // the link may have been cut short
  }
  // Once a save has renamed a new file over the running program, the link names the old
  // file, which has no name left; the new one is where it was.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat running {};
  if (name.ends_with(kDeleted) && stat("/proc/self/exe", &running) == 0 && running.st_nlink == 0) {
    name.resize(name.size() - kDeleted.size());
  }
  return name;
}

std::string ProcProgramFile::FullName() {
  std::string name = LinuxName();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool ProcProgramFile::ReadWhole(std::vector<uint8_t>& bytes) {
  bytes.clear();
  const std::string name = LinuxName();
  if (name.empty()) return false;
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(fd);
  return ok;
}

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

bool ProcProgramFile::ReplaceWhole(std::span<const uint8_t> bytes) {
  const std::string name = LinuxName();
  if (name.empty()) return false;
  // The real file: a symbolic link stays a link and leads to the new file.
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) == nullptr) return false;
  const std::string real = resolved;
  struct stat old {};
  if (stat(real.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return false;
  // A file the user may not write is not replaced either, as DOS would refuse to open it
  // for writing; a program that is running only answers "busy".
  if (access(real.c_str(), W_OK) != 0 && errno != ETXTBSY) return false;

  const size_t slash = real.rfind('/');
  std::string temporary = real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;  // e.g. a directory the user may not write

  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  if (ok) {
    // The owner only where the user may give the file away; the mode always, after the
    // owner, which would clear set-user-ID bits.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temporary.c_str(), real.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const int directory = open(real.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

namespace {
// The program's adapter is seen only through the terminal's presenter.
AdapterConfig ProgramAdapter() {
  AdapterConfig config;
  config.seenWithoutPresenter = false;
  return config;
}
}  // namespace

LinuxPlatform::LinuxPlatform()
    : output_(std::make_unique<FdOutput>(STDOUT_FILENO)),
      errorOutput_(std::make_unique<FdOutput>(STDERR_FILENO)),
      keyboard_(TerminalKeyboard::ControllingTerminal(SignalBreakHandlers::StopFlag())),
      ticks_(std::make_unique<ClockTickCounter>()),
      dos_(std::make_unique<LinuxDos>()),
      breakHandlers_(std::make_unique<SignalBreakHandlers>()),
      program_(std::make_unique<ProcProgramFile>()),
      files_(std::make_unique<PosixDosFiles>()),
      printerPorts_(std::make_unique<LinuxPrinterPorts>()),
      serialPorts_(std::make_unique<LinuxSerialPorts>()),
      video_(ProgramAdapter()) {
  // Pictures on the screen are drawn in the terminal; its keyboard side answers queries.
  if (isatty(STDOUT_FILENO)) {
    presenter_ = std::make_unique<TerminalPresenter>(
        *output_, isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO);
    video_.SetPresenter(presenter_.get());
  }
}

LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::Services() {
  Platform services{output_.get(),        keyboard_.get(), ticks_.get(),   dos_.get(),
                    breakHandlers_.get(), &handles_,       program_.get(), &video_};
  services.files = files_.get();
  services.printerPorts = printerPorts_.get();
  services.serialPorts = serialPorts_.get();
  services.xms = &xms_;
  services.dosMemory = &dosMemory_;
  services.children = &children_;
  services.errorOutput = errorOutput_.get();
  return services;
}

}  // namespace quillet::platform
