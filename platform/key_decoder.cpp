// Terminal input to BIOS key words. Recognised are the forms xterm, the VT220 family, rxvt
// and the Linux console send for the cursor block, the editing block and F1:
//   ESC [ A..D, ESC O A..D      cursor keys (normal and application mode)
//   ESC [ H/F, ESC O H/F        Home, End
//   ESC [ n ~                   1/7 Home, 2 Ins, 3 Del, 4/8 End, 5 PgUp, 6 PgDn, 11 F1
//   ESC O P, ESC [ [ A          F1
//   ESC [ 1 ; m X, ESC [ n ; m ~, ESC [ n ^   with a modifier: Shift gives the plain
//                                 key, Ctrl-End gives 7500h, other combinations are dropped
// Any other complete sequence is dropped. ESC followed by a byte that starts no sequence
// is the Esc key, and the byte is read again on its own.
#include "platform/key_decoder.h"

#include "platform/platform.h"

namespace quillet::platform {
namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kDelByte = 0x7F;

// xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
constexpr int kNoModifier = 1;
constexpr int kShift = 2;
constexpr int kCtrl = 5;

uint16_t LetterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    case 'P':
      return keys::kF1;
    default:
      return 0;
  }
}

uint16_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kIns;
    case 3:
      return keys::kDel;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPgUp;
    case 6:
      return keys::kPgDn;
    case 11:
      return keys::kF1;
    default:
      return 0;
  }
}

// 0 when the combination has no BIOS key word of its own.
uint16_t WithModifier(uint16_t key, int modifier) {
  if (modifier <= kNoModifier || modifier == kShift) return key;
  if (modifier == kCtrl && key == keys::kEnd) return keys::kCtrlEnd;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c));
}

void KeyDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      break;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        Reset();
        state_ = State::kSequence;
        ss3_ = byte == 'O';
      } else {
        // ESC then anything else: the Esc key, and the byte counts on its own (a second
        // ESC starts a new wait).
        keys_.push_back(keys::kEsc);
        state_ = State::kGround;
        Ground(byte);
      }
      break;
    case State::kSequence:
      Sequence(byte);
      break;
  }
}

void KeyDecoder::Flush() {
  if (state_ == State::kEscape) keys_.push_back(keys::kEsc);
  state_ = State::kGround;
}

uint16_t KeyDecoder::TakeKey() {
  if (keys_.empty()) return 0;
  uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Ground(uint8_t byte) {
  bool lfEndsCrLf = byte == kLf && afterCr_;
  afterCr_ = byte == kCr;
  if (lfEndsCrLf) return;
  switch (byte) {
    case kEscByte:
      state_ = State::kEscape;
      break;
    case kCr:
    case kLf:
      keys_.push_back(keys::kEnter);
      break;
    case kDelByte:
      keys_.push_back(keys::kBackspace);
      break;
    default:
      keys_.push_back(byte);
      break;
  }
}

void KeyDecoder::Reset() {
  ss3_ = false;
  bracket_ = false;
  malformed_ = false;
  parameterCount_ = 0;
  parameterStarted_ = false;
  for (int& parameter : parameters_) parameter = 0;
}

void KeyDecoder::Sequence(uint8_t byte) {
  bool first = parameterCount_ == 0 && !parameterStarted_ && !bracket_ && !malformed_;
  if (byte == '[' && first && !ss3_) {
    bracket_ = true;
  } else if (byte >= '0' && byte <= '9') {
    if (!parameterStarted_) {
      parameterStarted_ = true;
      ++parameterCount_;
    }
    if (parameterCount_ <= kMaxParameters) {
      int& value = parameters_[parameterCount_ - 1];
      value = value * 10 + (byte - '0');
      if (value > kMaxParameterValue) value = kMaxParameterValue;
    }
  } else if (byte == ';') {
    // An empty parameter counts as one too ("ESC [ ; 5 F").
    if (!parameterStarted_) ++parameterCount_;
    parameterStarted_ = false;
    if (parameterCount_ > kMaxParameters) parameterCount_ = kMaxParameters + 1;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    // Private markers (< = > ?), ':' sub-parameters and intermediate bytes: no key here
    // uses them, so the sequence is read to its end and dropped.
    malformed_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Finish(byte);
    state_ = State::kGround;
  } else {
    // A control byte (or 80h and above) cannot occur inside a sequence: the sequence was
    // cut off. Drop it and read the byte afresh.
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::Finish(uint8_t final) {
  if (malformed_) return;
  if (bracket_) {
    // The Linux console's F1..F5 are ESC [ [ A..E.
    if (final == 'A' && parameterCount_ == 0) keys_.push_back(keys::kF1);
    return;
  }
  auto parameter = [this](int index) {
    return index < parameterCount_ && index < kMaxParameters ? parameters_[index] : 0;
  };
  uint16_t key = 0;
  int modifier = kNoModifier;
  if (final == '~' || final == '^') {
    if (ss3_) return;
    key = TildeKey(parameter(0));
    // rxvt ends a Ctrl-modified editing key with "^" instead of "~".
    modifier = final == '^' ? kCtrl : parameter(1);
    if (final == '^' && parameterCount_ > 1) return;
  } else {
    key = LetterKey(final);
    // ESC O 5 F carries its modifier alone; ESC [ 1 ; 5 F as the second parameter.
    modifier = ss3_ ? parameter(0) : parameter(1);
    if (final == 'P' && !ss3_ && parameterCount_ == 0) return;  // not a key
  }
  if (parameterCount_ > 2) return;
  key = key != 0 ? WithModifier(key, modifier) : 0;
  if (key != 0) keys_.push_back(key);
}

}  // namespace quillet::platform
