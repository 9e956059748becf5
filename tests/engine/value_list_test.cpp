// Value lists, flags and choices.
#include "job/value_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quillet {
namespace {

// The shape is a type letter, optionally followed by the lowest and highest value allowed: "i0
// 200" takes integers from 0 to 200. For a list that must be refused, count is kBadValueList and
// values stays empty.
struct ListCase {
  std::string text;
  std::string shape;
  int count;
  std::vector<double> values;  // expected slots, in order, when count is not 100
};

// Without a range, "i" still keeps to 16 bits: 32767 passes and 32768 is refused. For "c" the
// modifier may stand on either side of the letter: y is 6 and "+" adds 8, so "Y+" and "+y" both
// give 14.
TEST(ParseValueList, ReadsByTypeAndRange) {
  const ListCase cases[] = {
      {"25", "i0 200", 1, {25}},
      {"1 2 3", "i0 200", 3, {1, 2, 3}},
      {"1,2,,3", "i0 200", 3, {1, 2, 3}},
      {"  7  ", "i", 1, {7}},
      {"", "i0 200", 0, {}},
      {"250", "i0 200", kBadValueList, {}},
      {"-200", "i-200 200", 1, {-200}},
      {"+5", "i-200 200", kBadValueList, {}},
      {"1.5", "i", kBadValueList, {}},
      {"32767", "i", 1, {32767}},
      {"32768", "i", kBadValueList, {}},
      {"-32769", "i", kBadValueList, {}},
      {"99999999999", "i", kBadValueList, {}},
      {"1E1", "r.1 10", kBadValueList, {}},
      {".", "r", kBadValueList, {}},
      {".5", "r.5 4096", 1, {0.5}},
      {"0.4", "r.5 4096", kBadValueList, {}},
      {"2.25 -3", "r", 2, {2.25, -3}},
      {"1..2", "r", kBadValueList, {}},
      {"-", "r", kBadValueList, {}},
      {"inf", "r", kBadValueList, {}},
      {"$1B", "b", 1, {27}},
      {"$ff", "b", 1, {255}},
      {"$100", "b", kBadValueList, {}},
      {"256", "b", kBadValueList, {}},
      {"-1", "b", kBadValueList, {}},
      {"$", "b", kBadValueList, {}},
      {"1 2 3 4 5", "i", 5, {1, 2, 3, 5}},  // later values land in the fourth slot
      {"r", "c", 1, {4}},
      {"Y+", "c", 1, {14}},
      {"+y", "c", 1, {14}},
      {"k*", "c", 1, {7}},
      {"*b", "c", 1, {9}},
      {"w-", "c", 1, {7}},
      {"x", "c", kBadValueList, {}},
      {"r!", "c", kBadValueList, {}},
      {"rgb", "c", kBadValueList, {}},
  };
  for (const ListCase& c : cases) {
    std::string text = c.text;
    // No case expects -9, so a slot the parser failed to write shows up as a mismatch.
    std::array<double, 4> slots = {-9, -9, -9, -9};
    int count = ParseValueList(text, slots, c.shape);
    EXPECT_EQ(count, c.count) << "text \"" << c.text << "\" shape " << c.shape;
    // A wrong count is already reported above, and a refused list has no slots to compare.
    if (count != c.count || count == kBadValueList) continue;
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_DOUBLE_EQ(slots[i], c.values[i]) << "slot " << i << " of \"" << c.text << "\"";
    }
  }
}

// Values are stored as they are read, so 10 and 20 are already in place when 300 breaks the limit
// of 200. Callers must go by the returned count, not by the slots.
TEST(ParseValueList, KeepsValuesBeforeTheBadOne) {
  std::string text = "10 20 300";
  std::array<double, 4> slots = {0, 0, 0, 0};
  EXPECT_EQ(ParseValueList(text, slots, "i0 200"), kBadValueList);
  EXPECT_EQ(slots[0], 10);
  EXPECT_EQ(slots[1], 20);
  EXPECT_EQ(slots[2], 0);
}

// The text is edited in place: leading blanks disappear and each run of blanks or commas shrinks
// to one comma.
TEST(ParseValueList, RewritesSeparatorsAsCommas) {
  std::string text = " 1   2,,3";
  std::array<double, 4> slots{};
  ASSERT_EQ(ParseValueList(text, slots, "i"), 3);
  EXPECT_EQ(text, "1,2,3");
}

// The letter is overwritten with a blank, not removed, so the rest of the text keeps its
// positions. A flag that is absent leaves the text unchanged.
TEST(TakeFlag, BlanksTheFirstOccurrenceOnly) {
  std::string text = "LML";
  EXPECT_TRUE(TakeFlag(text, 'L'));
  EXPECT_EQ(text, " ML");
  EXPECT_FALSE(TakeFlag(text, 'S'));
  EXPECT_EQ(text, " ML");
}

// The first character of the set is the default, returned with the text untouched when no choice
// is found. In "SX" the X wins although S comes first, because X stands later in the set "RSFPRX".
TEST(TakeChoice, SearchesFromTheLastChoiceBack) {
  struct Case {
    std::string text;
    std::string set;
    char want;
    std::string left;
  };
  const Case cases[] = {
      {"", "RSFPRX", 'R', ""},      {"F", "RSFPRX", 'F', " "},
      {"SX", "RSFPRX", 'X', "S "},  // only one choice is taken
      {"D8", "NBDN", 'D', " 8"},    {"8", "11248", '8', " "},
      {"H", "RHR", 'H', " "},       {"Z", "RHR", 'R', "Z"},
      {"9", "012345678", '0', "9"},  // choices past the eighth are not looked at
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TakeChoice(text, c.set), c.want) << c.text << " in " << c.set;
    EXPECT_EQ(text, c.left) << c.text << " in " << c.set;
  }
}

}  // namespace
}  // namespace quillet
