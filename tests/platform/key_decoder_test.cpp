// Terminal bytes to BIOS key words: each recognised sequence, the Enter and Backspace
// variants, sequences that must be dropped, a lone ESC and sequences arriving in pieces.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillet::platform {
namespace {

using Keys = std::vector<uint16_t>;

Keys Drain(KeyDecoder& decoder) {
  Keys keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

std::string Show(const Keys& keys) {
  std::string text;
  char word[8];
  for (uint16_t key : keys) {
    snprintf(word, sizeof word, "%04Xh ", key);
    text += word;
  }
  return text.empty() ? "(none)" : text;
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (char c : bytes) text += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return text;
}

struct Case {
  std::string bytes;
  Keys keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // cursor keys, normal and application mode
      {"\x1b[A", {keys::kUp}},
      {"\x1b[B", {keys::kDown}},
      {"\x1b[C", {keys::kRight}},
      {"\x1b[D", {keys::kLeft}},
      {"\x1bOA", {keys::kUp}},
      {"\x1bOB", {keys::kDown}},
      {"\x1bOC", {keys::kRight}},
      {"\x1bOD", {keys::kLeft}},
      // Home and End in their letter forms
      {"\x1b[H", {keys::kHome}},
      {"\x1b[F", {keys::kEnd}},
      {"\x1bOH", {keys::kHome}},
      {"\x1bOF", {keys::kEnd}},
      // the editing block as VT220 numbers
      {"\x1b[1~", {keys::kHome}},
      {"\x1b[7~", {keys::kHome}},
      {"\x1b[4~", {keys::kEnd}},
      {"\x1b[8~", {keys::kEnd}},
      {"\x1b[2~", {keys::kIns}},
      {"\x1b[3~", {keys::kDel}},
      {"\x1b[5~", {keys::kPgUp}},
      {"\x1b[6~", {keys::kPgDn}},
      // F1: xterm, VT220 and the Linux console
      {"\x1bOP", {keys::kF1}},
      {"\x1b[11~", {keys::kF1}},
      {"\x1b[[A", {keys::kF1}},
      // Ctrl-End in the xterm, VT220, rxvt and old xterm forms
      {"\x1b[1;5F", {keys::kCtrlEnd}},
      {"\x1b[4;5~", {keys::kCtrlEnd}},
      {"\x1b[8;5~", {keys::kCtrlEnd}},
      {"\x1b[8^", {keys::kCtrlEnd}},
      {"\x1bO5F", {keys::kCtrlEnd}},
      // Shift gives the plain key
      {"\x1b[1;2A", {keys::kUp}},
      {"\x1b[6;2~", {keys::kPgDn}},
      // single bytes
      {"\r", {keys::kEnter}},
      {"\n", {keys::kEnter}},
      {"\r\n", {keys::kEnter}},
      {"\n\r", {keys::kEnter, keys::kEnter}},
      {"\r\r\n\n", {keys::kEnter, keys::kEnter, keys::kEnter}},
      {"\x7f", {keys::kBackspace}},
      {"\b", {keys::kBackspace}},
      {"\x02", {keys::kCtrlB}},
      {"\x03", {3}},
      {"aZ5 ", {'a', 'Z', '5', ' '}},
      {"\xe9", {0xE9}},
      // sequences with no key of their own are dropped
      {"\x1b[1;5A", {}},      // Ctrl-Up
      {"\x1b[1;3F", {}},      // Alt-End
      {"\x1b[Z", {}},         // Shift-Tab
      {"\x1b[15~", {}},       // F5
      {"\x1b[[B", {}},        // Linux console F2
      {"\x1bOQ", {}},         // F2
      {"\x1b[?1;2c", {}},     // a terminal's identification
      {"\x1b[200~q", {'q'}},  // bracketed paste: the marker goes, the text stays
      {"\x1b[1;2;3;4;5;6~", {}},
      {"\x1b[99999999999999999999~", {}},
      {"\x1b[P", {}},
      // ESC that starts no sequence is Esc, and the next byte counts on its own
      {"\x1bx", {keys::kEsc, 'x'}},
      {"\x1b\r", {keys::kEsc, keys::kEnter}},
      {"\x1b\x1b[A", {keys::kEsc, keys::kUp}},
      {"\x1b\x1b\x1bq", {keys::kEsc, keys::kEsc, keys::kEsc, 'q'}},
      // a sequence cut off by a control byte is dropped; the byte stays
      {"\x1b[1\x02", {keys::kCtrlB}},
      {"\x1b[2\x1b[3~", {keys::kDel}},
      // keys follow one another
      {"\x1b[Aq\x1b[6~\r", {keys::kUp, 'q', keys::kPgDn, keys::kEnter}},
  };
  return cases;
}

TEST(KeyDecoder, TranslatesByteSequences) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    decoder.Feed(c.bytes);
    EXPECT_EQ(Drain(decoder), c.keys)
        << Printable(c.bytes) << ": have " << Show(Drain(decoder)) << ", want " << Show(c.keys);
    EXPECT_FALSE(decoder.Pending()) << Printable(c.bytes);
  }
}

// Every case again, cut in two at every place, with the keys taken between the pieces.
TEST(KeyDecoder, SequencesArrivingInPiecesGiveTheSameKeys) {
  for (const Case& c : Cases()) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder decoder;
      decoder.Feed(std::string_view(c.bytes).substr(0, cut));
      Keys have = Drain(decoder);
      decoder.Feed(std::string_view(c.bytes).substr(cut));
      Keys rest = Drain(decoder);
      have.insert(have.end(), rest.begin(), rest.end());
      EXPECT_EQ(have, c.keys) << Printable(c.bytes) << " cut after " << cut << ": have "
                              << Show(have) << ", want " << Show(c.keys);
    }
  }
}

TEST(KeyDecoder, LoneEscWaitsUntilFlushed) {
  KeyDecoder decoder;
  decoder.Feed(uint8_t{0x1b});
  EXPECT_FALSE(decoder.HasKey()) << "ESC alone may still start a sequence";
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush();
  EXPECT_EQ(Drain(decoder), Keys{keys::kEsc});
  EXPECT_FALSE(decoder.Pending());

  // After the flush the decoder is back at rest: "[A" is two plain keys.
  decoder.Feed("[A");
  EXPECT_EQ(Drain(decoder), (Keys{'[', 'A'}));
}

TEST(KeyDecoder, FlushDropsAnUnfinishedSequence) {
  for (std::string bytes : {"\x1b[", "\x1bO", "\x1b[1;5", "\x1b[["}) {
    KeyDecoder decoder;
    decoder.Feed(bytes);
    EXPECT_TRUE(decoder.Pending()) << Printable(bytes);
    decoder.Flush();
    EXPECT_EQ(Drain(decoder), Keys{}) << Printable(bytes);
    decoder.Feed("x");
    EXPECT_EQ(Drain(decoder), Keys{'x'}) << Printable(bytes) << " then x";
  }
}

TEST(KeyDecoder, FlushWithNothingPendingAddsNoKey) {
  KeyDecoder decoder;
  decoder.Feed("a");
  decoder.Flush();
  EXPECT_EQ(Drain(decoder), Keys{'a'});
  EXPECT_EQ(decoder.TakeKey(), 0) << "no key left";
}

}  // namespace
}  // namespace quillet::platform
