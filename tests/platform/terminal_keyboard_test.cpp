// The keyboard over real descriptors: a pipe as piped input, a pseudo-terminal for raw
// mode during a job and the timing of a lone ESC, stop signals, and the controlling
// terminal against standard input in child processes.
#include "platform/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/linux_services.h"

namespace quillet::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Feeds TerminalKeyboard bytes through real descriptors and checks the keys that KeyWaiting and
// ReadKey report. The pipe tests cover input that can run dry or end; the PseudoTerminal tests
// type on the master, let the keyboard read the slave, and compare the terminal modes with those
// saved in SetUp. There a job has to begin before keys are typed, since line mode would hold them
// back until Enter. The last tests run in child processes, because the controlling terminal and
// standard input belong to a whole process, and they report through exit codes.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0) << strerror(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Owns both ends of a pipe. The keyboard is given only the read descriptor, so the tests declare
// the Pipe first and it outlives the keyboard. The reader sees the end of input only once
// CloseWriter has run.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    CloseWriter();
    close(fds_[0]);
  }
  int reader() const { return fds_[0]; }
  void Write(std::string_view bytes) { WriteAll(fds_[1], bytes); }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    // Marks the end as closed, so the destructor's own call does not close a descriptor number
    // that may since have been reused.
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PipedKeyboard, BytesAreKeysAndTheEndIsEsc) {
  Pipe input;
  // Ten bytes make seven keys: ESC [ A is one Up, and CR LF together are one Enter.
  input.Write("ab\x1b[A\r\n\x7f\x02\x1b");
  input.CloseWriter();
  TerminalKeyboard keyboard(input.reader());

  const uint16_t want[] = {'a',          'b',       keys::kUp, keys::kEnter, keys::kBackspace,
                           keys::kCtrlB, keys::kEsc};  // the trailing ESC ends with the input
  for (uint16_t key : want) {
    ASSERT_TRUE(keyboard.KeyWaiting()) << "want key " << key << " waiting";
    EXPECT_EQ(keyboard.ReadKey(), key);
  }
  // The ESC byte above counted as a waiting key, but the Esc that stands for the end does not:
  // KeyWaiting stays false while ReadKey keeps returning Esc without blocking.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(keyboard.KeyWaiting()) << "no key after the end, read " << i;
    EXPECT_EQ(keyboard.ReadKey(), keys::kEsc) << "read " << i << " after the end";
  }
}

TEST(PipedKeyboard, ReadKeyAloneTakesEveryKeyBeforeTheEnd) {
  // A long input is read in pieces; no byte may be lost between them.
  Pipe input;
  std::string bytes;
  // The letters repeat every 26 keys, so a dropped byte shifts all later ones and the comparison
  // fails at the first wrong index. All 5000 bytes fit in a Linux pipe's default buffer, so
  // writing them before anything reads does not block.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('a' + i % 26);
  input.Write(bytes);
  input.CloseWriter();
  TerminalKeyboard keyboard(input.reader());
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint16_t key = keyboard.ReadKey();
    ASSERT_EQ(key, static_cast<uint8_t>(bytes[i])) << "key " << i;
  }
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), keys::kEsc);
}

TEST(PipedKeyboard, OpenEmptyPipeHasNoKeyWaitingAndDoesNotBlock) {
  Pipe input;
  TerminalKeyboard keyboard(input.reader());
  EXPECT_FALSE(keyboard.KeyWaiting());
  input.Write("k");
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), 'k');
  EXPECT_FALSE(keyboard.KeyWaiting()) << "the pipe is open, only empty";
}

TEST(PipedKeyboard, EscFromAPipeWaitsForTheNextByteNotForAClock) {
  Pipe input;
  TerminalKeyboard keyboard(input.reader());
  input.Write("\x1b");
  EXPECT_FALSE(keyboard.KeyWaiting());
  // Three times the delay after which a terminal's lone ESC becomes a key, so a clock wrongly
  // applied to pipes would show here.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * TerminalKeyboard::kEscapeDelayMs));
  EXPECT_FALSE(keyboard.KeyWaiting()) << "piped ESC must not time out into Esc";
  input.Write("[B");
  ASSERT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), keys::kDown);

  // ESC followed by q starts no known sequence, so both bytes must come out as separate keys.
  input.Write("\x1bq");
  EXPECT_EQ(keyboard.ReadKey(), keys::kEsc);
  EXPECT_EQ(keyboard.ReadKey(), 'q');
}

TEST(PipedKeyboard, ReadKeyWaitsForAKeyAndForTheEnd) {
  Pipe input;
  TerminalKeyboard keyboard(input.reader());
  // The first pause lets ReadKey start waiting on an empty pipe; the second keeps the writer open
  // after z, so the next ReadKey has to wait for the end itself.
  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    input.Write("z");
    std::this_thread::sleep_for(50ms);
    input.CloseWriter();
  });
  EXPECT_EQ(keyboard.ReadKey(), 'z');
  EXPECT_EQ(keyboard.ReadKey(), keys::kEsc) << "the end of the input reads as Esc";
  typist.join();
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(PipedKeyboard, JobBracketsLeaveAPipeAlone) {
  Pipe input;
  input.Write("x");
  TerminalKeyboard keyboard(input.reader());
  keyboard.BeginJob();
  EXPECT_EQ(keyboard.ReadKey(), 'x');
  keyboard.EndJob();
}

// A pseudo-terminal: the keyboard reads the slave side, the test types on the master.
class PseudoTerminal : public ::testing::Test {
 protected:
  // O_NOCTTY keeps the pseudo-terminal from becoming the test program's own controlling terminal.
  // The slave can be opened only after grantpt and unlockpt. The last check makes sure line mode
  // is on at first, or the later checks that it is off would prove nothing.
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0) << strerror(errno);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* name = ptsname(master_);
    ASSERT_NE(name, nullptr);
    slave_ = open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0) << strerror(errno);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    ASSERT_NE(original_.c_lflag & ICANON, 0u) << "a fresh terminal starts in line mode";
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  // Terminal modes belong to the terminal and not to a descriptor, so reading them through slave_
  // shows what the keyboard has set.
  termios Modes() const {
    termios modes{};
    EXPECT_EQ(tcgetattr(slave_, &modes), 0);
    return modes;
  }

  static void ExpectSameModes(const termios& have, const termios& want, const char* when) {
    EXPECT_EQ(have.c_iflag, want.c_iflag) << when;
    EXPECT_EQ(have.c_oflag, want.c_oflag) << when;
    EXPECT_EQ(have.c_cflag, want.c_cflag) << when;
    EXPECT_EQ(have.c_lflag, want.c_lflag) << when;
    EXPECT_EQ(memcmp(have.c_cc, want.c_cc, sizeof have.c_cc), 0) << when << ": control chars";
  }

  void Type(std::string_view bytes) { WriteAll(master_, bytes); }

  // Polls the keyboard (never blocking) for up to a second.
  static bool KeyArrives(TerminalKeyboard& keyboard) {
    auto deadline = Clock::now() + 1s;
    // The pauses between polls also let the ESC delay run out, so a lone ESC can arrive here
    // without a blocking read.
    while (Clock::now() < deadline) {
      if (keyboard.KeyWaiting()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

TEST_F(PseudoTerminal, RawDuringTheJobAndRestoredAfter) {
  TerminalKeyboard keyboard(slave_);
  ExpectSameModes(Modes(), original_, "before the job");

  keyboard.BeginJob();
  termios raw = Modes();
  EXPECT_EQ(raw.c_lflag & ICANON, 0u) << "line mode still on";
  EXPECT_EQ(raw.c_lflag & ECHO, 0u) << "echo still on";
  EXPECT_EQ(raw.c_lflag & ISIG, 0u) << "Ctrl-C still a signal";
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u) << "CR still turned into LF";
  EXPECT_EQ(raw.c_iflag & IXON, 0u) << "Ctrl-S still stops output";
  // With VMIN and VTIME both 0 a read returns at once, with zero bytes if nothing was typed, so on
  // a terminal an empty read does not mean the end of the input.
  EXPECT_EQ(raw.c_cc[VMIN], 0) << "reads would wait for a byte";
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  keyboard.BeginJob();  // a second begin must not save the raw modes as the originals
  keyboard.EndJob();
  ExpectSameModes(Modes(), original_, "after the job");
  keyboard.EndJob();
  ExpectSameModes(Modes(), original_, "after a second end");
}

TEST_F(PseudoTerminal, DestroyedDuringTheJobRestoresTheModes) {
  {
    // The inner scope runs the destructor, with no EndJob, before the modes are compared. That
    // comparison still uses slave_, so the keyboard must leave the descriptor open.
    TerminalKeyboard keyboard(slave_);
    keyboard.BeginJob();
    EXPECT_EQ(Modes().c_lflag & ICANON, 0u);
  }
  ExpectSameModes(Modes(), original_, "after destruction");
}

TEST_F(PseudoTerminal, KeysArriveWithoutEnterDuringTheJob) {
  TerminalKeyboard keyboard(slave_);
  keyboard.BeginJob();
  Type("x");
  ASSERT_TRUE(KeyArrives(keyboard)) << "a typed key must arrive without Enter";
  EXPECT_EQ(keyboard.ReadKey(), 'x');
  Type("\x1b[6~\r\x03");
  EXPECT_EQ(keyboard.ReadKey(), keys::kPgDn);
  EXPECT_EQ(keyboard.ReadKey(), keys::kEnter);
  EXPECT_EQ(keyboard.ReadKey(), keys::kCtrlB) << "Ctrl-C stops the job as Ctrl-B does";
  EXPECT_FALSE(keyboard.KeyWaiting());
  keyboard.EndJob();
}

TEST_F(PseudoTerminal, LoneEscBecomesEscAfterTheDelay) {
  TerminalKeyboard keyboard(slave_);
  keyboard.BeginJob();
  Type("\x1b");
  // Taken after the byte is written, so the measured wait can fall slightly short of the real one;
  // the bound below allows 5 ms for that.
  auto typed = Clock::now();
  EXPECT_EQ(keyboard.ReadKey(), keys::kEsc) << "a lone ESC must not wait for more";
  auto waited = Clock::now() - typed;
  EXPECT_GE(waited, std::chrono::milliseconds(TerminalKeyboard::kEscapeDelayMs - 5))
      << "ESC was taken before a sequence could follow";

  // Polling alone also turns a lone ESC into Esc once the delay is over.
  Type("\x1b");
  ASSERT_TRUE(KeyArrives(keyboard));
  EXPECT_EQ(keyboard.ReadKey(), keys::kEsc);
  keyboard.EndJob();
}

TEST_F(PseudoTerminal, SequenceSplitWithinTheDelayIsOneKey) {
  TerminalKeyboard keyboard(slave_);
  keyboard.BeginJob();
  Type("\x1b");
  // Waits until the ESC has reached the slave; otherwise the false from KeyWaiting could just mean
  // that nothing had arrived. The rest of the sequence must then follow within the escape delay.
  pollfd readable{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&readable, 1, 1000), 1);
  EXPECT_FALSE(keyboard.KeyWaiting()) << "ESC just read: its sequence may follow";
  Type("[D");
  EXPECT_EQ(keyboard.ReadKey(), keys::kLeft);
  EXPECT_FALSE(keyboard.KeyWaiting());
  keyboard.EndJob();
}

TEST_F(PseudoTerminal, HangupEndsTheInput) {
  TerminalKeyboard keyboard(slave_);
  keyboard.BeginJob();
  Type("q");
  // Makes sure q has reached the keyboard before the master closes, which fixes the order: key
  // first, hangup second.
  ASSERT_TRUE(KeyArrives(keyboard));
  close(master_);
  // Keeps TearDown from closing the same descriptor twice.
  master_ = -1;
  EXPECT_EQ(keyboard.ReadKey(), 'q') << "keys typed before the hangup still count";
  EXPECT_EQ(keyboard.ReadKey(), keys::kEsc);
  EXPECT_FALSE(keyboard.KeyWaiting());
  keyboard.EndJob();
}

TEST_F(PseudoTerminal, StopFlagIsCtrlBBeforeKeysTypedAhead) {
  volatile sig_atomic_t stop = 0;
  TerminalKeyboard keyboard(slave_, &stop);
  keyboard.BeginJob();
  EXPECT_FALSE(keyboard.KeyWaiting());
  stop = SIGINT;
  EXPECT_TRUE(keyboard.KeyWaiting()) << "a stop with nothing typed";
  Type("a");
  // Once the poll succeeds the letter is ready to read, so the Ctrl-B that follows shows that the
  // stop takes precedence and not that the key was late.
  pollfd readable{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&readable, 1, 1000), 1);
  EXPECT_EQ(keyboard.ReadKey(), keys::kCtrlB);
  EXPECT_EQ(keyboard.ReadKey(), keys::kCtrlB) << "the stop holds for the rest of the job";
  stop = 0;
  EXPECT_EQ(keyboard.ReadKey(), 'a') << "the key typed ahead is still there";
  keyboard.EndJob();
}

// A read that waits for a key on a silent terminal ends when a stop signal comes, whether
// it came before the wait or during it.
TEST_F(PseudoTerminal, WaitForAKeyEndsOnAStopSignal) {
  SignalBreakHandlers handlers;
  TerminalKeyboard keyboard(slave_, SignalBreakHandlers::StopFlag());
  // The signal is aimed at this thread because it is the one waiting in ReadKey; one sent to the
  // whole process could be handled on the sender thread and leave the wait uninterrupted.
  const pthread_t reader = pthread_self();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool during : {false, true}) {
      // The handlers must be in place before a signal is sent, since the default action of all
      // three signals ends the process.
      handlers.Install();
      keyboard.BeginJob();
      std::thread sender;
      if (during) {
        sender = std::thread([reader, signal] {
          std::this_thread::sleep_for(100ms);
          pthread_kill(reader, signal);
        });
      } else {
        pthread_kill(reader, signal);
      }
      auto start = Clock::now();
      EXPECT_EQ(keyboard.ReadKey(), keys::kCtrlB) << "signal " << signal << " during " << during;
      EXPECT_LT(Clock::now() - start, 2s);
      if (sender.joinable()) sender.join();
      keyboard.EndJob();
      ExpectSameModes(Modes(), original_, "after a stopped job");
      handlers.Restore();
    }
  }
}

// Runs `body` in a child process and returns its exit code (the child's checks).
int InChild(const std::function<int()>& body) {
  pid_t child = fork();
  // _exit skips the exit handlers and buffered output that the child copied from the test program.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives 100 plus its number, for example 111 for signal 11, which
  // cannot be mistaken for the small codes the checks return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Standard input becomes a pipe holding `bytes`; returns false on failure.
bool PipeIntoStandardInput(std::string_view bytes) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  // With the only write end closed, a reader that drains the pipe meets the end instead of
  // waiting.
  close(fds[1]);
  return dup2(fds[0], STDIN_FILENO) == STDIN_FILENO;
}

// What is left in standard input, read without waiting.
std::string LeftInStandardInput() {
  fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
  char bytes[64];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  return count > 0 ? std::string(bytes, static_cast<size_t>(count)) : std::string();
}

TEST(ControllingTerminal, WithoutOneNoKeyWaitsAndAReadIsEsc) {
  // A new session has no controlling terminal; piped keys in standard input stay unread.
  int code = InChild([] {
    // setsid fails for a process group leader, which a freshly forked child is not. Both piped
    // bytes must still be there at the end, so taking even one of them gives code 5.
    if (setsid() < 0 || !PipeIntoStandardInput("y\x02")) return 1;
    auto keyboard = TerminalKeyboard::ControllingTerminal();
    keyboard->BeginJob();
    if (keyboard->KeyWaiting()) return 2;
    if (keyboard->ReadKey() != keys::kEsc) return 3;
    if (keyboard->ReadKey() != keys::kEsc) return 4;
    keyboard->EndJob();
    return LeftInStandardInput() == "y\x02" ? 0 : 5;
  });
  EXPECT_EQ(code, 0) << "1 setup, 2 key waiting, 3/4 read not Esc, 5 standard input read";
}

TEST(ControllingTerminal, KeysComeFromTheTerminalNotFromStandardInput) {
  int master = -1;
  // forkpty gives the child the slave as standard input, output and controlling terminal. The
  // child then swaps standard input for a pipe, so p and k show which source a key came from.
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0) << strerror(errno);
  if (child == 0) {
    // The pseudo-terminal is this session's controlling terminal.
    if (!PipeIntoStandardInput("p")) _exit(1);
    auto keyboard = TerminalKeyboard::ControllingTerminal();
    keyboard->BeginJob();
    // Sent only after BeginJob: in the initial modes a typed Ctrl-C would raise SIGINT and end the
    // child instead of arriving as a key.
    if (write(STDOUT_FILENO, "R", 1) != 1) _exit(1);  // raw now: the test may type
    if (keyboard->ReadKey() != 'k') _exit(2);
    if (keyboard->ReadKey() != keys::kCtrlB) _exit(3);
    keyboard->EndJob();
    _exit(LeftInStandardInput() == "p" ? 0 : 4);
  }
  char ready = 0;
  ASSERT_EQ(read(master, &ready, 1), 1);
  EXPECT_EQ(ready, 'R');
  WriteAll(master, "k\x03");
  int status = 0;
  // The child is awaited before the master closes, since closing it first would hang up the
  // child's terminal.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1 setup, 2 typed key not read, 3 Ctrl-C not Ctrl-B, 4 standard input read";
}

}  // namespace
}  // namespace quillet::platform
