// The BIOS keyboard over a file descriptor: a terminal is switched to raw, non-blocking
// input for the length of a job; any other input (a pipe, a file) is read byte by byte
// as keys until it ends, after which no key is waiting and a waiting read gives Esc.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/key_decoder.h"
#include "platform/platform.h"

namespace quillet::platform {

class TerminalKeyboard : public Keyboard {
 public:
  // `fd` is not owned; it must stay open for the keyboard's life.
  explicit TerminalKeyboard(int fd = 0);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // A terminal's modes are saved and raw input is set; EndJob (or destruction) puts the
  // saved modes back. Keys typed ahead stay in the queue either way.
  void BeginJob() override;
  void EndJob() override;

  bool KeyWaiting() override;   // never blocks
  uint16_t ReadKey() override;  // waits for a key; Esc once the input has ended

  // How long an ESC from a terminal waits for the rest of its sequence.
  static constexpr int kEscapeDelayMs = 50;

 private:
  enum class Fill { kNothing, kRead, kEnded };

  // Waits up to `timeoutMs` (-1: no limit) for input and feeds one read of it to the
  // decoder.
  Fill ReadInput(int timeoutMs);
  void InputEnded();
  // On a terminal, a pending ESC whose delay has run out becomes the Esc key.
  void ExpireEscape();
  int EscapeDelayLeftMs() const;

  int fd_;
  bool isTerminal_;
  bool ended_ = false;
  bool raw_ = false;
  termios saved_{};
  int64_t lastByteMs_ = 0;  // monotonic time of the last byte read
  KeyDecoder decoder_;
};

}  // namespace quillet::platform
