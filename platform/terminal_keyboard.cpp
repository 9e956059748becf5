// Keys from a terminal or a pipe. Input is read only when the decoder has no key left,
// so a long pipe is never swallowed whole; waits use poll(), never a busy loop.
#include "platform/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillet::platform {
namespace {

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Bytes taken per read: a burst of typed keys or escape sequences fits at once.
constexpr int kChunk = 64;
// KeyWaiting reads at most this many chunks that yield no key (dropped sequences),
// so a flood of them cannot hold it up.
constexpr int kMaxReadsPerPeek = 16;

// Ctrl-C as a raw terminal sends it.
constexpr uint16_t kCtrlC = 3;

// The signals that stop a job; a wait for input lets them in and ends when one arrives.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

bool InBackgroundOf(int fd) {
  if (fd < 0 || isatty(fd) != 1) return false;
  const pid_t foreground = tcgetpgrp(fd);
  // No foreground group, or a terminal that is not ours: nobody else is reading it.
  return foreground > 0 && foreground != getpgrp();
}

TerminalKeyboard::TerminalKeyboard(int fd, const volatile sig_atomic_t* stop)
    : fd_(fd), stop_(stop), isTerminal_(isatty(fd) == 1) {}

TerminalKeyboard::TerminalKeyboard(const volatile sig_atomic_t* stop)
    : fd_(-1), opensTerminal_(true), stop_(stop) {}

std::unique_ptr<TerminalKeyboard> TerminalKeyboard::ControllingTerminal(
    const volatile sig_atomic_t* stop) {
  return std::unique_ptr<TerminalKeyboard>(new TerminalKeyboard(stop));
}

TerminalKeyboard::~TerminalKeyboard() {
  EndJob();
  if (ownsFd_) close(fd_);
}

bool TerminalKeyboard::Open() {
  if (opensTerminal_) {
    opensTerminal_ = false;
    // Pagers read their keys here too, so that piped data is never taken for keys. A
    // process without a controlling terminal gets ENXIO: it has no keyboard at all.
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
      ownsFd_ = true;
      isTerminal_ = isatty(fd_) == 1;
    } else {
      InputEnded();
    }
  }
  return fd_ >= 0;
}

void TerminalKeyboard::BeginJob() {
  inJob_ = true;
  EnterRaw();
}

bool TerminalKeyboard::UsableTerminal() {
  if (!isTerminal_) return true;
  if (InBackgroundOf(fd_)) return false;
  if (inJob_ && !raw_) EnterRaw();
  return true;
}

void TerminalKeyboard::EnterRaw() {
  if (!Open() || !isTerminal_ || raw_ || InBackgroundOf(fd_)) return;
  if (tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  // Every key arrives at once and unechoed; Ctrl-C, Ctrl-S and Ctrl-Q are keys too.
  // VMIN and VTIME 0 make a read return at once with what is there. Output processing
  // and the line settings are left as they were, so the job's messages come out as
  // before.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) raw_ = true;
}

void TerminalKeyboard::EndJob() {
  inJob_ = false;
  if (!raw_) return;
  // Sent to the background in the middle of a job (stopped and continued with "bg"): the
  // shell has put its own modes back and owns the terminal now.
  if (!InBackgroundOf(fd_)) tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = false;
}

void TerminalKeyboard::InputEnded() {
  ended_ = true;
  decoder_.Flush();
}

TerminalKeyboard::Fill TerminalKeyboard::ReadInput(int timeoutMs) {
  if (!Open() || ended_ || !UsableTerminal()) return Fill::kEnded;
  pollfd request{fd_, POLLIN, 0};
  int ready = 0;
  if (stop_ == nullptr) {
    ready = poll(&request, 1, timeoutMs);
  } else {
    // The stop signals are held back while the flag is looked at and let in only inside
    // the wait, so one that comes just before the wait still ends it.
    const sigset_t stops = StopSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    if (StopCaught()) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      return Fill::kNothing;
    }
    sigset_t during = previous;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&during, signal);
    timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
    ready = ppoll(&request, 1, timeoutMs < 0 ? nullptr : &timeout, &during);
    const int waitError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = waitError;
  }
  if (ready == 0 || (ready < 0 && errno == EINTR)) return Fill::kNothing;
  if (ready < 0) {
    InputEnded();
    return Fill::kEnded;
  }
  if ((request.revents & POLLNVAL) != 0) {
    InputEnded();
    return Fill::kEnded;
  }
  char bytes[kChunk];
  ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count > 0) {
    lastByteMs_ = NowMs();
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
    return Fill::kRead;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return Fill::kNothing;
  }
  // A pipe or file at its end, or a read error. A terminal gives an empty read without
  // ending (Ctrl-D in line mode, a raw read that found nothing) unless it hung up.
  if (count == 0 && isTerminal_ && (request.revents & (POLLHUP | POLLERR)) == 0) {
    return Fill::kNothing;
  }
  InputEnded();
  return Fill::kEnded;
}

int TerminalKeyboard::EscapeDelayLeftMs() const {
  int64_t left = lastByteMs_ + kEscapeDelayMs - NowMs();
  return static_cast<int>(std::clamp<int64_t>(left, 0, kEscapeDelayMs));
}

void TerminalKeyboard::ExpireEscape() {
  if (isTerminal_ && decoder_.Pending() && EscapeDelayLeftMs() == 0) decoder_.Flush();
}

bool TerminalKeyboard::KeyWaiting() {
  if (StopCaught()) return true;
  for (int reads = 0; !decoder_.HasKey() && reads < kMaxReadsPerPeek; ++reads) {
    if (ReadInput(0) != Fill::kRead) break;
  }
  if (!decoder_.HasKey()) ExpireEscape();
  return decoder_.HasKey();
}

uint16_t TerminalKeyboard::ReadKey() {
  // A caught stop signal goes before any key typed ahead, and stays until the break
  // handlers are installed again for the next job.
  if (StopCaught()) return keys::kCtrlB;
  while (!decoder_.HasKey()) {
    if (StopCaught()) return keys::kCtrlB;
    if (!Open() || ended_ || !UsableTerminal()) return keys::kEsc;
    // A terminal's pending ESC waits only for the rest of its delay; piped input
    // waits for its next byte or its end.
    bool escapeWaits = isTerminal_ && decoder_.Pending();
    int timeoutMs = escapeWaits ? EscapeDelayLeftMs() : -1;
    if (ReadInput(timeoutMs) == Fill::kNothing && escapeWaits) ExpireEscape();
  }
  const uint16_t key = decoder_.TakeKey();
  // In raw mode Ctrl-C is a byte, not a signal; it stops the job as Ctrl-B does.
  return key == kCtrlC ? keys::kCtrlB : key;
}

}  // namespace quillet::platform
