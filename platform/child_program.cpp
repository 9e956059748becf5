// Child programs over posix_spawn and a Unix stream socket pair.
#include "platform/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace quillet::platform {
namespace {

int PollOnce(int fd, short events, int timeoutMs) {
  pollfd request{fd, events, 0};
  int ready;
  do {
    ready = poll(&request, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready;
}

// Owners of the spawn descriptions, so that every path destroys them.
struct SpawnActions {
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  posix_spawn_file_actions_t actions;
};

struct SpawnAttributes {
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  posix_spawnattr_t attributes;
};

}  // namespace

LinuxChildPrograms::~LinuxChildPrograms() {
  Kill();
}

bool LinuxChildPrograms::Start(const std::string& program,
                               const std::vector<std::string>& arguments) {
  Kill();
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  int childEnd = ends[1];
  // A dup2 onto its own number would leave close-on-exec set, so the child's end is
  // moved above the channel number first when it happens to sit there.
  if (childEnd == kChannelNumber) {
    int moved = fcntl(childEnd, F_DUPFD_CLOEXEC, kChannelNumber + 1);
    close(childEnd);
    if (moved < 0) {
      close(ends[0]);
      return false;
    }
    childEnd = moved;
  }

  SpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, childEnd, kChannelNumber);
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, kChannelNumber + 1);
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  // A process group of its own, so that Kill also ends whatever the child has started.
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &spawn.actions, &attributes.attributes,
                                 argv.data(), environ);
  close(childEnd);
  if (failed != 0) {
    close(ends[0]);
    return false;
  }
  pid_ = pid;
  group_ = pid;
  channel_ = ends[0];
  return true;
}

long LinuxChildPrograms::Read(std::span<uint8_t> buffer, int timeoutMs) {
  if (channel_ < 0 || buffer.empty()) return -1;
  const int ready = PollOnce(channel_, POLLIN, timeoutMs);
  if (ready < 0) return -1;
  if (ready == 0) return kTimedOut;
  ssize_t n;
  do {
    n = recv(channel_, buffer.data(), buffer.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kTimedOut : -1;
  return static_cast<long>(n);
}

long LinuxChildPrograms::Write(std::span<const uint8_t> bytes, int timeoutMs) {
  if (channel_ < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a child that has gone away is an error return, never SIGPIPE.
    const ssize_t n =
        send(channel_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = PollOnce(channel_, POLLOUT, timeoutMs);
      if (ready < 0) return -1;
      if (ready == 0) return done == 0 ? kTimedOut : static_cast<long>(done);
      continue;
    }
    return -1;
  }
  return static_cast<long>(done);
}

void LinuxChildPrograms::Kill() {
  CloseChannel();
  // The group outlives a child that has ended; its id is not reused while it has members.
  if (group_ > 0) kill(-group_, SIGKILL);
  group_ = 0;
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int waitStatus = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &waitStatus, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) {
    Reaped(waitStatus);
  } else {
    lastExitCode_ = 255;  // reaped elsewhere (SIGCHLD ignored): no status to be had
  }
  pid_ = 0;
}

int LinuxChildPrograms::Wait(int timeoutMs) {
  if (pid_ <= 0) return lastExitCode_;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int waitStatus = 0;
    const pid_t reaped = waitpid(pid_, &waitStatus, timeoutMs == kNoLimit ? 0 : WNOHANG);
    if (reaped < 0 && errno == EINTR) continue;
    if (reaped == pid_ || reaped < 0) {
      if (reaped == pid_) {
        Reaped(waitStatus);
      } else {
        lastExitCode_ = 255;
      }
      pid_ = 0;
      CloseChannel();
      return lastExitCode_;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (waited.count() >= timeoutMs) return kStillRunning;
    // The child is asked again every 2 ms.
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

void LinuxChildPrograms::CloseChannel() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
}

void LinuxChildPrograms::Reaped(int waitStatus) {
  lastExitCode_ = WIFEXITED(waitStatus) ? (WEXITSTATUS(waitStatus) & 0xFF) : 255;
}

}  // namespace quillet::platform
