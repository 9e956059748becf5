// The device table, the escape strings and the colour select strings read back against
// the printed device list, and the bytes that open and close a page.
#include "devices/device_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "job/job.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

// Bytes written piece by piece: a number is one byte, a text its characters.
struct Piece {
  // A bare 0 lands here and not in the text constructor, because an exact match on int beats the
  // conversion to a null pointer; that is what lets zero bytes be written plainly in the lists
  // below. Only the low eight bits of the number are kept.
  Piece(int byte) : bytes(1, static_cast<char>(byte)) {}
  // The text ends at its first zero character, so a zero byte within a sequence has to be given as
  // a number of its own.
  Piece(const char* text) : bytes(text) {}
  std::string bytes;
};

// Joins the pieces in the order given. Keeping numbers apart from text also avoids a trap of C++
// literals, where "\x1Bd" would take the d as a further hex digit.
std::string Bytes(std::initializer_list<Piece> pieces) {
  std::string result;
  for (const Piece& piece : pieces) result += piece.bytes;
  return result;
}

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kFf = 0x0C;
constexpr int kEsc = 0x1B;
constexpr int kSub = 0x1A;
constexpr int kFs = 0x1C;

// "1B 26 61" style, for failure messages.
std::string Hex(std::string_view bytes) {
  // The position of each character is the value of the digit it stands for, so half a byte serves
  // directly as the index.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed, and the
    // shift below would index before the start of the digits.
    auto b = static_cast<uint8_t>(c);
    if (!text.empty()) text += ' ';
    // The high half goes first: 0x9B gives index 9 and then index 11, printed as "9B".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// The device table as printed in the device list: codes, H x V dpi, band, the five escape
// numbers, feed units, top step, column step, layout, colour byte, encoder family.

constexpr int kRow = 1;
// kRow and kColumn are compared as raw numbers with the layout byte of a stored row, so their
// values are part of the table format and cannot be renumbered freely.
constexpr int kColumn = 0;

// One line of the printed list, held in plain ints so that the numbers can be typed as printed.
// The test below splits or narrows them to the stored byte widths.
struct PrintedRow {
  // Counts from 1, so the matching stored row is found at number - 1.
  int number;
  const char* codes;  // "F" + letter + variant, a second code after ", "
  // The order here has to follow the columns of the initialisers below. Since all of these are
  // ints, swapping two names would still compile and would compare the wrong values.
  int h, v, band, init, end, header, ffInit, ffEnd, feed, top, column, layout, colour, family;
};

// The five numbers after the band height are entries of the escape table, where 0 and 1 both give
// an empty string. Row 47, for example, starts a page with entry 5 and ends it with entry 16,
// while its other three numbers are 1 and add nothing.
const PrintedRow kPrintedRows[] = {
    {1, "FZ", 100, 100, 8, 44, 1, 46, 1, 1, 1, 1, 8, kRow, 0x01, 0},
    {2, "FS-, FS", 72, 72, 8, 63, 25, 1, 1, 1, 72, 1, 8, kRow, 0x55, 7},
    {3, "F0", 300, 300, 8, 1, 66, 1, 64, 65, 300, 1, 8, kRow, 0x01, 4},
    {4, "FC", 80, 33, 8, 1, 1, 1, 1, 1, 33, 2, 8, kRow, 0x00, 6},
    {5, "FE, FM", 80, 58, 8, 1, 1, 1, 1, 1, 58, 1, 8, kRow, 0x01, 16},
    {6, "FV", 80, 80, 8, 1, 1, 1, 1, 1, 80, 1, 8, kRow, 0x05, 18},
    {7, "FV+", 100, 100, 8, 1, 1, 1, 1, 1, 100, 1, 8, kRow, 0x05, 1},
    {8, "FV*", 128, 128, 8, 1, 1, 1, 1, 1, 128, 1, 8, kRow, 0x05, 1},
    {9, "FV^", 160, 170, 8, 1, 1, 1, 1, 1, 170, 1, 8, kRow, 0x05, 1},
    {10, "FU-", 40, 33, 2, 1, 1, 1, 1, 1, 33, 1, 1, kRow, 0x05, 19},
    {11, "FU", 80, 80, 2, 1, 1, 1, 1, 1, 80, 1, 1, kRow, 0x05, 1},
    {12, "FU+", 100, 100, 2, 1, 1, 1, 1, 1, 100, 1, 1, kRow, 0x05, 1},
    {13, "FU*", 128, 128, 2, 1, 1, 1, 1, 1, 128, 1, 1, kRow, 0x05, 1},
    {14, "FU^", 160, 170, 2, 1, 1, 1, 1, 1, 170, 1, 1, kRow, 0x05, 1},
    {15, "FH", 90, 58, 8, 1, 1, 1, 1, 1, 58, 4, 8, kRow, 0x00, 0},
    {16, "F8, F8+", 203, 203, 1, 61, 1, 62, 1, 1, 203, 1, 8, kRow, 0x05, 5},
    {17, "FN, F1", 120, 72, 8, 3, 1, 27, 1, 1, 216, 3, 1, kColumn, 0x05, 1},
    {18, "FW", 120, 72, 8, 3, 17, 27, 1, 1, 216, 3, 1, kColumn, 0x01, 1},
    {19, "FT, F9", 180, 180, 24, 3, 1, 29, 1, 1, 180, 3, 3, kColumn, 0x55, 2},
    {20, "FF", 180, 180, 24, 3, 1, 39, 1, 1, 180, 3, 3, kColumn, 0x11, 2},
    {21, "FT*, F9*", 360, 360, 48, 3, 21, 30, 1, 1, 180, 3, 6, kColumn, 0x55, 2},
    {22, "F6", 180, 182, 24, 9, 1, 31, 1, 1, 216, 3, 3, kColumn, 0x10, 2},
    {23, "F5, F7-", 180, 180, 24, 8, 19, 31, 1, 1, 180, 3, 3, kColumn, 0x91, 2},
    {24, "FX", 180, 180, 24, 7, 18, 31, 1, 1, 180, 3, 3, kColumn, 0x11, 2},
    {25, "F2, F3", 240, 240, 40, 10, 20, 28, 1, 1, 240, 4, 2, kColumn, 0x00, 3},
    {26, "F4-", 150, 150, 40, 6, 15, 1, 1, 1, 300, 5, 8, kRow, 0x30, 4},
    {27, "F4", 300, 300, 40, 6, 15, 1, 1, 1, 300, 5, 8, kRow, 0x30, 4},
    {28, "F4+", 600, 600, 40, 6, 15, 1, 1, 1, 600, 10, 8, kRow, 0x30, 4},
    {29, "F#-", 180, 180, 24, 3, 1, 29, 1, 1, 180, 3, 3, kColumn, 0x20, 2},
    {30, "F#", 360, 360, 48, 3, 21, 30, 1, 1, 180, 3, 6, kColumn, 0x20, 2},
    {31, "FJ", 360, 360, 48, 48, 1, 36, 1, 1, 360, 6, 36, kColumn, 0x20, 2},
    {32, "F:, F:+", 360, 360, 144, 67, 68, 1, 69, 70, 360, 4, 8, kRow, 0x05, 6},
    {33, "FJ-", 180, 180, 24, 48, 1, 60, 1, 1, 360, 6, 18, kColumn, 0x20, 2},
    {34, "F7", 360, 360, 48, 8, 19, 34, 1, 1, 180, 3, 3, kColumn, 0xA0, 2},
    {35, "FB", 360, 360, 48, 3, 1, 40, 1, 1, 180, 3, 6, kColumn, 0x21, 2},
    {36, "FB-", 180, 180, 24, 3, 1, 29, 1, 1, 180, 3, 3, kColumn, 0x21, 2},
    {37, "F@", 360, 360, 16, 11, 12, 1, 53, 54, 360, 6, 8, kRow, 0x01, 4},
    {38, "F@-", 180, 180, 16, 11, 12, 1, 53, 54, 180, 3, 8, kRow, 0x01, 4},
    {39, "F&", 360, 360, 16, 57, 56, 1, 55, 58, 360, 4, 8, kRow, 0x01, 6},
    {40, "F&-", 180, 180, 16, 59, 56, 1, 55, 58, 180, 2, 8, kRow, 0x01, 6},
    {41, "FG", 360, 360, 64, 3, 0, 35, 1, 1, 360, 6, 2, kColumn, 0x20, 2},
    {42, "FD-", 150, 150, 40, 11, 12, 1, 33, 1, 300, 5, 40, kRow, 0x30, 4},
    {43, "FD", 300, 300, 40, 11, 12, 1, 33, 1, 300, 5, 40, kRow, 0x30, 4},
    {44, "FD+", 600, 600, 40, 11, 12, 1, 53, 54, 600, 10, 40, kRow, 0x30, 4},
    {45, "FQ", 192, 192, 24, 4, 13, 1, 1, 1, 192, 4, 16, kRow, 0x00, 4},
    {46, "FL-", 150, 150, 40, 5, 16, 1, 1, 1, 300, 5, 40, kRow, 0x30, 4},
    {47, "FL", 300, 300, 40, 5, 16, 1, 1, 1, 300, 5, 40, kRow, 0x30, 4},
    {48, "FA-, FI-", 150, 150, 40, 5, 14, 1, 1, 1, 300, 5, 8, kRow, 0x11, 4},
    {49, "FA, FI", 300, 300, 40, 5, 14, 1, 1, 1, 300, 5, 8, kRow, 0x11, 4},
    {50, "FA+, FI+", 600, 600, 40, 5, 14, 1, 1, 1, 600, 10, 8, kRow, 0x11, 4},
    {51, "FP", 180, 180, 40, 5, 14, 1, 1, 1, 180, 3, 16, kRow, 0x11, 4},
    {52, "FK", 192, 192, 32, 4, 38, 1, 1, 1, 192, 4, 16, kRow, 0x01, 4},
    {53, "FO", 180, 180, 24, 3, 22, 37, 1, 1, 240, 10, 3, kColumn, 0x1A, 2},
    {54, "FR", 216, 216, 8, 50, 51, 1, 1, 1, 54, 1, 8, kRow, 0x01, 6},
};

// The two stored code pairs of a printed "FS-, FS" entry: letter and variant each.
std::string CodePairs(std::string_view codes) {
  // "FS-, FS" becomes "S-S ": the first code gives S and -, the second gives S and a filling
  // space. A single code such as "FZ" becomes Z followed by three spaces.
  std::string pairs;
  size_t start = 0;
  while (start < codes.size()) {
    size_t end = codes.find(", ", start);
    // The last code has no separator after it, so it runs to the end of the text.
    if (end == std::string_view::npos) end = codes.size();
    std::string_view code = codes.substr(start + 1, end - start - 1);  // after the "F"
    pairs += code[0];
    // A code without a variant stores a space in its second place, so both codes keep a fixed
    // width of two.
    pairs += code.size() > 1 ? code[1] : ' ';
    // Steps over the comma and the space. After the last code this lands beyond the end of the
    // text, which stops the loop.
    start = end + 2;
  }
  while (pairs.size() < 4) pairs += ' ';
  // The padding ensures at least four characters, which the row test relies on when it reads
  // positions 0 to 3.
  return pairs;
}

// Rebuilds the stored form of each row from the printed numbers and compares it byte by byte, then
// checks some of the named fields separately, so that both the layout and its interpretation are
// covered.
TEST(DeviceTable, EveryRowMatchesThePrintedList) {
  // Stops the build if a printed row is dropped or added by accident; the loop itself would just
  // check fewer or more rows.
  static_assert(std::size(kPrintedRows) == 54);
  auto rows = DeviceRows();
  for (const PrintedRow& p : kPrintedRows) {
    SCOPED_TRACE("row " + std::to_string(p.number) + " " + p.codes);
    // The row is looked up by its printed number and not by its place in the list, so a wrong
    // number shows up as a mismatch.
    const DeviceEntry& row = rows[p.number - 1];
    std::string codes = CodePairs(p.codes);
    // Vertical dpi comes before horizontal, and the two-byte values have their low byte first. Row
    // 9, at 160 by 170 dpi, therefore starts AA 00 A0 00, and a value of 600 is stored as 58 02.
    const uint8_t want[21] = {
        static_cast<uint8_t>(p.v & 0xFF),    static_cast<uint8_t>(p.v >> 8),
        static_cast<uint8_t>(p.h & 0xFF),    static_cast<uint8_t>(p.h >> 8),
        static_cast<uint8_t>(p.band),        static_cast<uint8_t>(p.init),
        static_cast<uint8_t>(p.end),         static_cast<uint8_t>(p.header),
        static_cast<uint8_t>(p.ffInit),      static_cast<uint8_t>(p.ffEnd),
        static_cast<uint8_t>(codes[0]),      static_cast<uint8_t>(codes[1]),
        static_cast<uint8_t>(codes[2]),      static_cast<uint8_t>(codes[3]),
        static_cast<uint8_t>(p.feed & 0xFF), static_cast<uint8_t>(p.feed >> 8),
        static_cast<uint8_t>(p.top),         static_cast<uint8_t>(p.column),
        static_cast<uint8_t>(p.layout),      static_cast<uint8_t>(p.colour),
        static_cast<uint8_t>(p.family)};
    auto have = row.ToBytes();
    for (int i = 0; i < 21; ++i) {
      // The casts to int make the message show numbers; a uint8_t would be printed as a character.
      EXPECT_EQ(have[i], want[i]) << "byte " << i << ": have " << int(have[i]) << ", want "
                                  << int(want[i]);
    }
    // The named fields carry the same values as the stored bytes.
    EXPECT_EQ(row.horizontalDpi, p.h);
    // Rows with unequal resolutions, such as 80 by 33, are the ones that would expose the two dpi
    // fields being swapped.
    EXPECT_EQ(row.verticalDpi, p.v);
    // Feed units are separate from the dot resolution: row 17 prints 72 dpi down the page but
    // feeds in units of 1/216 inch.
    EXPECT_EQ(row.feedUnitsPerInch, p.feed);
    EXPECT_EQ(row.encoderFamily, p.family);
  }
}

// ---------------------------------------------------------------------------------------
// Escape strings.

struct PrintedEscape {
  // Entries are looked up by this number, so the list need not be in order; 44 and 62 stand at its
  // end.
  int number;
  std::string bytes;
};

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid.
const std::vector<PrintedEscape>& PrintedEscapes() {
  // Of the numbers 0 to 70, those absent here are covered by the other tests: 46 by the palette
  // test and the rest by the test for empty entries. An entry that gains bytes has to move from
  // that test to this list.
  static const std::vector<PrintedEscape> kEscapes = {
      {3, Bytes({kCr})},
      {4, Bytes({kCr, kEsc, "&a-75V"})},
      {5, Bytes({kCr, kEsc, "&a-84V"})},
      {6, Bytes({kCr, kEsc, "[Q", 0x06, 0x00, 0x03, 0x04, 0x00, 0x00, 0xFF, 0xDD})},
      {7, Bytes({kCr, kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0x00, 0xB4})},
      {8, Bytes({kCr, kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0xB4, 0x00})},
      {9, Bytes({kCr, kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0xD8, 0x00})},
      {10, Bytes({kCr, kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0xF0, 0x00, kEsc, "3", 0x08, kEsc,
                  "n", 0x02})},
      {11, Bytes({kEsc, "[2 I", kEsc, "[11h", kEsc, "[84k", kCr})},
      {12, Bytes({kEsc, "[84e", kEsc, "[11l"})},
      {13, Bytes({kEsc, "&a+75V"})},
      {14, Bytes({kEsc, "*rB", kCr, kEsc, "*b0M", kEsc, "&a+84V"})},
      {15, Bytes({kEsc, "[Q", 0x06, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x23})},
      {16, Bytes({kEsc, "&a+84V"})},
      {17, Bytes({kEsc, "3$"})},
      {18, Bytes({kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0x00, 0xD8})},
      {19, Bytes({kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0xD8, 0x00})},
      {20,
       Bytes({kEsc, "[", 0x5C, 0x04, 0x00, 0x00, 0x00, 0xD8, 0x00, kEsc, "3$", kEsc, "n", 0x01})},
      {21, Bytes({kEsc, "3", 0x1E})},
      {22, Bytes({kEsc, "L08"})},
      {25, Bytes({kCr, kLf})},
      {27, Bytes({kEsc, "L"})},
      {28, Bytes({kEsc, "Z"})},
      {29, Bytes({kEsc, "$", 0x03, 0x01, kEsc, "*'", 0x00, 0x00})},
      {30, Bytes({kEsc, "$", 0x06, 0x01, kEsc, "*(", 0x00, 0x00})},
      {31, Bytes({kEsc, "d", 0x03, 0x02, kEsc, "[g", 0x00, 0x00, 0x0B})},
      {33, Bytes({kEsc, ";"})},
      {34, Bytes({kEsc, "d", 0x03, 0x01, kEsc, "[g", 0x00, 0x00, 0x10})},
      {35, Bytes({"[g", 0x01, 0x08, "2", kEsc, "[g", 0x00, 0x00, 0x11})},
      {36, Bytes({"  $", 0x01, " ", kFs, "CB", 0x04, 0x04, 0x00, 0x00})},
      {37, Bytes({kEsc, "H", 0x03, 0x02, 0x00, kEsc, ";"})},
      {38, Bytes({kEsc, "*rB", kCr, kEsc, "*b0M", kEsc, "&a+75V"})},
      {39, Bytes({kEsc, "$", 0x01, 0x02, kEsc, "*'", 0x00, 0x00})},
      {40, Bytes({kEsc, "$", 0x06, 0x01, kEsc, "*I", 0x00, 0x00})},
      {48, Bytes({kEsc, "W", 0x00, 0x12, kCr})},
      {50, Bytes({kEsc, "#$1"})},
      {51, Bytes({kEsc, "#*0"})},
      {53, Bytes({kEsc, "%@", kEsc, "P40J", kEsc, 0x5C, kEsc, "[0", 0x22, "p", kEsc, "<"})},
      {54, Bytes({kEsc, "P0J", kEsc, 0x5C})},
      {55, Bytes({kEsc, "[K", 0x02, 0x00, 0x00, 0x0F, kEsc, "(g", 0x03, 0x00, 0xDB, 0x01, "r"})},
      {56, Bytes({kEsc, "(A", 0x01, 0x00, "K"})},
      {57, Bytes({kEsc, "(b", 0x01, 0x00, 0x01, kEsc, "(d", 0x02, 0x00, 0x01, "h"})},
      {58, Bytes({kEsc, "@"})},
      {59, Bytes({kEsc, "(b", 0x01, 0x00, 0x01, kEsc, "(d", 0x02, 0x00, 0x00, 0xB4})},
      {60, Bytes({"  $", 0x01, " ", kFs, "CB", 0x00, 0x00, 0x00, 0x00})},
      {61, Bytes({kEsc, 0x00, 0xFF, "40"})},
      {63, Bytes({"/XC { /#copies exch def } def", kCr, kLf,
                  "/XP { statusdict begin setpapertray end } def", kCr, kLf})},
      {64, Bytes({kEsc, "E", kEsc, "%0A", kEsc, "&a1N"})},
      {65, Bytes({kEsc, "E"})},
      {66, Bytes({kEsc, "*rC", kEsc, "*b0M"})},
      {67, Bytes({kEsc, "*b2M", kEsc, "*t1R"})},
      {68, Bytes({kEsc, "*b0M"})},
      {69, Bytes({kCr, kEsc, kSub, " ", kEsc, kFs, "@"})},
      {70, Bytes({kEsc, kFs, "R"})},
      {44, Bytes({0x0A, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00})},
      {62, Bytes({0x88, 0x89, 0x8A, 0x8B})},
  };
  return kEscapes;
}

TEST(EscapeTable, EntriesHoldTheirPrintedBytes) {
  for (const PrintedEscape& e : PrintedEscapes()) {
    // The copy keeps its length, so zero bytes inside an entry and at its end take part in the
    // comparison instead of cutting it short.
    std::string have(EscapeString(e.number));
    EXPECT_EQ(have, e.bytes) << "entry " << e.number << ": have " << Hex(have) << ", want "
                             << Hex(e.bytes);
  }
}

// Entry 46 is tested apart from the others because its bytes are easier to check as whole colours
// than as one long run.
TEST(EscapeTable, PcxPaletteIsSixteenTriplesAndAReservedByte) {
  const int triples[16] = {0x000000, 0x0000C0, 0x00C000, 0x00C0C0, 0xC00000, 0xC000C0,
                           0xC0C000, 0xC0C0C0, 0x404040, 0x0000FE, 0x00FE00, 0x00FEFE,
                           0xFE0000, 0xFE00FE, 0xFEFE00, 0xFEFEFE};
  std::string want;
  // Each colour is split from its highest byte down, so 0xFE00FE gives FE 00 FE. The first shift
  // needs no mask because no value here exceeds 24 bits.
  for (int rgb : triples) want += Bytes({rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF});
  want += Bytes({0x00});
  std::string have(EscapeString(46));
  // Sixteen colours of three bytes plus the closing zero make 49. A wrong length ends the test
  // here, before the contents are compared.
  ASSERT_EQ(have.size(), 49u);
  EXPECT_EQ(have, want) << "have " << Hex(have) << ", want " << Hex(want);
}

// Device rows use 1, and in one case 0, to say that there is nothing to send, so these two entries
// must stay empty or many printers would receive stray bytes.
TEST(EscapeTable, EntriesNoRowNamesAreEmptyAndEntryZeroIsEntryOne) {
  for (int n : {0, 1, 2, 23, 24, 26, 32, 41, 42, 43, 45, 47, 49, 52}) {
    EXPECT_TRUE(EscapeString(n).empty()) << "entry " << n << ": have " << Hex(EscapeString(n));
  }
  // 71 is one past the highest entry tested and -1 is below the first; both must give an empty
  // string and not read outside the table.
  EXPECT_TRUE(EscapeString(71).empty());
  EXPECT_TRUE(EscapeString(-1).empty());
}

// Goes through the stored rows themselves and follows their escape numbers, which catches a row
// pointing at an entry that has no bytes.
TEST(EscapeTable, EveryStringARowNamesHasBytes) {
  for (const DeviceEntry& row : DeviceRows()) {
    for (int n :
         {row.initString, row.endString, row.lineHeader, row.formFeedInit, row.formFeedEnd}) {
      // 0 and 1 are the two ways a row says "no string", so they are left out of the check.
      if (n > 1) {
        EXPECT_FALSE(EscapeString(n).empty())
            << "entry " << n << " of row " << row.code1[0] << row.code1[1];
      }
    }
  }
}

// Sets and planes count from 1 while the array counts from 0. Plane 4 is black in each set, and it
// is the string that the page end cases below expect from colour printers: ESC r 0 for set 1 and
// ESC b for set 2.
TEST(ColourSelect, ThreeBlocksOfFourInks) {
  const std::string want[3][4] = {
      {Bytes({kEsc, "r", 0x01}), Bytes({kEsc, "r", 0x02}), Bytes({kEsc, "r", 0x04}),
       Bytes({kEsc, "r", 0x00})},
      {Bytes({kEsc, "m"}), Bytes({kEsc, "c"}), Bytes({kEsc, "y"}), Bytes({kEsc, "b"})},
      {Bytes({kEsc, "c2"}), Bytes({kEsc, "c1"}), Bytes({kEsc, "c3"}), Bytes({kEsc, "c0"})},
  };
  for (int set = 1; set <= 3; ++set) {
    for (int plane = 1; plane <= 4; ++plane) {
      std::string have(ColourSelectString(set, plane));
      EXPECT_EQ(have, want[set - 1][plane - 1])
          << "set " << set << " plane " << plane << ": have " << Hex(have);
    }
  }
  // Set 0 and a plane above 4 have no select string, and asking for one gives an empty result.
  EXPECT_TRUE(ColourSelectString(0, 4).empty());
  EXPECT_TRUE(ColourSelectString(1, 5).empty());
}

// ---------------------------------------------------------------------------------------
// Page start and page end.

class StringSink : public ByteSink {
 public:
  // Successive sends run together into one text, so the tests check the order of the bytes but not
  // how they were divided into calls.
  void Send(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// A device selected as the option parser would, with the row's strings copied in as job
// setup does; the encoders' parts of the page start leave markers in the stream.
class PageBytes : public ::testing::Test {
 protected:
  // Call this before Start or End. It overwrites all six code strings on each call, so none is
  // carried over when one test goes through several devices.
  void Select(const std::string& argument) {
    // A failed ASSERT leaves only this function; the test that called Select carries on after it.
    ASSERT_TRUE(SelectDevice(argument, job_)) << argument;
    JobSettings& s = job_.settings;
    // The escape numbers are read from the device just selected, so these copies have to follow
    // SelectDevice.
    s.pageStartCodes = EscapeString(s.device.initString);
    s.pageEndCodes = EscapeString(s.device.endString);
    s.formFeedStartCodes = EscapeString(s.device.formFeedInit);
    s.formFeedEndCodes = EscapeString(s.device.formFeedEnd);
    // Visible markers in place of real prefix and suffix codes show where those codes fall among
    // the device's own bytes, and whether they are sent at all.
    s.prefixCodes = "<pre>";
    s.suffixCodes = "<suf>";
  }
  std::string Start() {
    StringSink sink;
    // Each hook writes a marker at the moment it is called, so the stream shows both whether and
    // when the page start calls it. "8+" yields <rom> before anything else, while "8" yields none.
    PageStartHooks hooks;
    hooks.copyRomCode = [](ByteSink& out) { out.Send("<rom>"); };
    hooks.moveTopMargin = [](ByteSink& out) { out.Send("<move>"); };
    SendPageStart(job_.settings, sink, hooks);
    return sink.text;
  }
  // Uses the same settings as Start but a fresh sink, so the two results never mix.
  std::string End() {
    StringSink sink;
    SendPageEnd(job_.settings, sink);
    return sink.text;
  }

  // Must be declared before job_, which is built from its services: members are constructed in the
  // order of declaration and destroyed in reverse, so the machine also outlives the job.
  platform::ScriptedPlatform machine_;
  Job job_{machine_.Services()};
};

// Both expected strings are complete streams, markers included, so an extra byte fails a case just
// as a missing one does.
struct PageCase {
  const char* argument;
  bool formFeed;
  std::string start;
  std::string end;
};

TEST_F(PageBytes, StartAndEndSequences) {
  // The expected bytes can be traced through the tables above. "0" is row 3: entry 64 opens the
  // page ahead of the prefix, and entries 66 and 65 close it on either side of the suffix. "T" is
  // row 19, whose end string is entry 1 and thus empty, so its ESC r 0 comes from the colour
  // select strings instead.
  const PageCase cases[] = {
      // LaserJet: init CR ESC "&a-84V", then the top margin; end ESC "&a+84V" and FF.
      {"L", true, Bytes({"<pre>", kCr, kEsc, "&a-84V", "<move>"}),
       Bytes({kEsc, "&a+84V", kFf, "<suf>"})},
      {"L", false, Bytes({"<pre>", kCr, kEsc, "&a-84V", "<move>"}),
       Bytes({kEsc, "&a+84V", "<suf>"})},
      // PostScript: its procedures without the prefix codes and without a move.
      {"S", true,
       Bytes({"/XC { /#copies exch def } def", kCr, kLf,
              "/XP { statusdict begin setpapertray end } def", kCr, kLf}),
       Bytes({kCr, kLf, "showpage\r\n", "<suf>"})},
      {"S-", false,
       Bytes({"/XC { /#copies exch def } def", kCr, kLf,
              "/XP { statusdict begin setpapertray end } def", kCr, kLf}),
       Bytes({kCr, kLf, "<suf>"})},
      // HP-RTL: form-feed strings around the page, no move and no FF of its own.
      {"0", true, Bytes({kEsc, "E", kEsc, "%0A", kEsc, "&a1N", "<pre>"}),
       Bytes({kEsc, "*rC", kEsc, "*b0M", "<suf>", kEsc, "E"})},
      // Colour 24-pin printers return to black ink; block 1 for Epson, block 2 Toshiba.
      {"T", true, Bytes({"<pre>", kCr, "<move>"}), Bytes({kEsc, "r", 0x00, kFf, "<suf>"})},
      {"T~", true, Bytes({"<pre>", kCr, "<move>"}), Bytes({kFf, "<suf>"})},
      {"O", true, Bytes({"<pre>", kCr, "<move>"}), Bytes({kEsc, "b", kEsc, "L08", kFf, "<suf>"})},
      // Nine-pin colour: family 1 returns to black as well.
      {"N", true, Bytes({"<pre>", kCr, "<move>"}), Bytes({kEsc, "r", 0x00, kFf, "<suf>"})},
      // A raster colour printer does not.
      {"A", true, Bytes({"<pre>", kCr, kEsc, "&a-84V", "<move>"}),
       Bytes({kEsc, "*rB", kCr, kEsc, "*b0M", kEsc, "&a+84V", kFf, "<suf>"})},
      // PDP Protracer: end string number 0 sends nothing.
      {"G", true, Bytes({"<pre>", kCr, "<move>"}), Bytes({kFf, "<suf>"})},
      // Canon BJ CaPSL: job start and end around the page when form feed is on.
      {"@", true,
       Bytes({kEsc, "%@",    kEsc, "P40J", kEsc, 0x5C,   kEsc, "[0",   0x22, "p",     kEsc,
              "<",  "<pre>", kEsc, "[2 I", kEsc, "[11h", kEsc, "[84k", kCr,  "<move>"}),
       Bytes({kEsc, "[84e", kEsc, "[11l", kFf, "<suf>", kEsc, "P0J", kEsc, 0x5C})},
      {"@", false, Bytes({"<pre>", kEsc, "[2 I", kEsc, "[11h", kEsc, "[84k", kCr, "<move>"}),
       Bytes({kEsc, "[84e", kEsc, "[11l", "<suf>"})},
      // Primera PR: the ROM code first, no move, 0x87 ejects the page.
      {"8+", true, Bytes({"<rom>", "<pre>", kEsc, 0x00, 0xFF, "40"}), Bytes({0x87, "<suf>"})},
      {"8", true, Bytes({"<pre>", kEsc, 0x00, 0xFF, "40"}), Bytes({0x87, "<suf>"})},
      // PCX file: header start, no move.
      {"Z", false, Bytes({"<pre>", 0x0A, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}),
       Bytes({"<suf>"})},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::string("/F") + c.argument + (c.formFeed ? " with" : " without") +
                 " form feed");
    Select(c.argument);
    // Set after Select, so that the value of the case holds whatever selecting a device does to
    // this flag.
    job_.settings.formFeed = c.formFeed;
    std::string start = Start();
    std::string end = End();
    // Plain text comparison would be hard to read with control bytes in it, so both sides are also
    // shown in hex.
    EXPECT_EQ(start, c.start) << "start: have " << Hex(start) << ", want " << Hex(c.start);
    EXPECT_EQ(end, c.end) << "end: have " << Hex(end) << ", want " << Hex(c.end);
  }
}

// The row of "8+" names entry 1 for both form-feed strings, so markers are put in by hand. This
// device also sends <rom>, which settles the order between the ROM code and the form-feed start
// string. The formFeed flag stays as Select leaves it.
TEST_F(PageBytes, FormFeedStringsComeFirstAtStartAndLastAtEnd) {
  Select("8+");
  job_.settings.formFeedStartCodes = "<ffs>";
  job_.settings.formFeedEndCodes = "<ffe>";
  EXPECT_EQ(Start(), Bytes({"<rom>", "<ffs>", "<pre>", kEsc, 0x00, 0xFF, "40"}));
  // The closing string comes after the suffix, mirroring the start, where the opening string comes
  // before the prefix.
  EXPECT_EQ(End(), Bytes({0x87, "<suf>", "<ffe>"}));
}

// Row 6 has no strings of its own, but Select still sets the prefix and suffix markers and Start
// still supplies the hooks. Empty results therefore show that the page functions hold all of these
// back for a screen.
TEST_F(PageBytes, ScreensHaveNoPageBytes) {
  Select("V");
  EXPECT_EQ(Start(), "");
  EXPECT_EQ(End(), "");
}

}  // namespace
}  // namespace quillet
