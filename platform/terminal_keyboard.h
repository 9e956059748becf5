// The BIOS keyboard over a terminal: the controlling terminal (/dev/tty) in the program,
// or a given descriptor. A terminal is switched to raw, non-blocking input for the length
// of a job; other input (a pipe, a file) is read byte by byte as keys until it ends, after
// which no key is waiting and a waiting read gives Esc. Ctrl-C (byte 3) is Ctrl-B, and so
// is a stop signal the break handlers caught.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <memory>

#include "platform/key_decoder.h"
#include "platform/platform.h"

namespace quillet::platform {

// True when `fd` is a terminal whose foreground process group is another one: a job
// started with "&" or sent there with "bg". Such a process must leave the terminal alone:
// changing its modes or reading from it would stop the process (SIGTTOU, SIGTTIN).
bool InBackgroundOf(int fd);

class TerminalKeyboard : public Keyboard {
 public:
  // `fd` is not owned; it must stay open for the keyboard's life. `stop`, when given, is a
  // flag set by signal handlers: while it is non-zero a key is waiting and it reads as
  // Ctrl-B.
  explicit TerminalKeyboard(int fd = 0, const volatile sig_atomic_t* stop = nullptr);
  // The keyboard of the controlling terminal: /dev/tty, opened when first needed. Standard
  // input is never read. Without a controlling terminal no key is ever waiting and a
  // read gives Esc.
  static std::unique_ptr<TerminalKeyboard> ControllingTerminal(
      const volatile sig_atomic_t* stop = nullptr);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // A terminal's modes are saved and raw input is set; EndJob (or destruction) puts the
  // saved modes back. Keys typed ahead stay in the queue either way. While the process is
  // in the terminal's background it is as if there were no terminal: modes are not
  // touched, no key is waiting and a waiting read gives Esc; once it is brought to the
  // foreground, raw input is set and keys are read again.
  void BeginJob() override;
  void EndJob() override;

  bool KeyWaiting() override;   // never blocks
  uint16_t ReadKey() override;  // waits for a key or a stop signal; Esc once the input has ended

  // How long an ESC from a terminal waits for the rest of its sequence.
  static constexpr int kEscapeDelayMs = 50;

 private:
  enum class Fill { kNothing, kRead, kEnded };

  // The controlling terminal's keyboard; `Open` opens it.
  explicit TerminalKeyboard(const volatile sig_atomic_t* stop);
  // Opens the controlling terminal once, if this keyboard reads it; false when there is
  // no input at all.
  bool Open();
  // False while the process is in the terminal's background; in the foreground during a
  // job, sets raw input if it is not set yet.
  bool UsableTerminal();
  void EnterRaw();
  bool StopCaught() const { return stop_ != nullptr && *stop_ != 0; }
  // Waits up to `timeoutMs` (-1: no limit) for input and feeds one read of it to the
  // decoder. A stop signal ends the wait early.
  Fill ReadInput(int timeoutMs);
  void InputEnded();
  // On a terminal, a pending ESC whose delay has run out becomes the Esc key.
  void ExpireEscape();
  int EscapeDelayLeftMs() const;

  int fd_;
  bool ownsFd_ = false;         // the controlling terminal, once opened
  bool opensTerminal_ = false;  // /dev/tty is still to be opened
  const volatile sig_atomic_t* stop_;
  bool isTerminal_ = false;
  bool ended_ = false;
  bool raw_ = false;
  bool inJob_ = false;  // between BeginJob and EndJob
  termios saved_{};
  int64_t lastByteMs_ = 0;  // monotonic time of the last byte read
  KeyDecoder decoder_;
};

}  // namespace quillet::platform
