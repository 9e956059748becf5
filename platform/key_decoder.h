// Turns the bytes a terminal or a pipe delivers into BIOS key words: escape sequences
// of the cursor and editing keys become their scan codes times 256, ordinary bytes are
// their own code. The decoder knows nothing of time; its owner says when the input has
// paused or ended, which makes a lone ESC the Esc key.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace quillet::platform {

class KeyDecoder {
 public:
  void Feed(uint8_t byte);
  void Feed(std::string_view bytes);

  // The input paused (nothing more within the escape delay) or ended: a pending lone
  // ESC becomes Esc, an unfinished sequence is dropped.
  void Flush();

  // True while an ESC or an unfinished sequence waits for its next byte.
  bool Pending() const { return state_ != State::kGround; }

  bool HasKey() const { return !keys_.empty(); }
  uint16_t TakeKey();  // 0 when there is none

 private:
  enum class State { kGround, kEscape, kSequence };

  void Ground(uint8_t byte);
  void Sequence(uint8_t byte);
  void Finish(uint8_t final);
  void Reset();

  // A sequence holds at most this many numeric parameters; further ones are ignored.
  static constexpr int kMaxParameters = 4;
  // Parameters are clamped here: no key needs more, and untrusted digits cannot overflow.
  static constexpr int kMaxParameterValue = 9999;

  State state_ = State::kGround;
  bool ss3_ = false;        // ESC O rather than ESC [
  bool bracket_ = false;    // the Linux console's ESC [ [ function keys
  bool malformed_ = false;  // parameter bytes that no key uses: drop at the end
  bool afterCr_ = false;    // a LF right after CR belongs to the same Enter
  int parameterCount_ = 0;
  int parameters_[kMaxParameters] = {};
  bool parameterStarted_ = false;
  std::deque<uint16_t> keys_;
};

}  // namespace quillet::platform
