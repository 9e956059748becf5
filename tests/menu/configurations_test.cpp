// The five configurations and the option string built from the current one.
#include "menu/configurations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu_test_support.h"

namespace quillet::menu {
namespace {

using testing_support::Choose;
using testing_support::Type;

// One step of a case. The empty string is the marker for choosing, so a row cannot use an Edit to
// type an empty text into a record.
struct Edit {
  int record;
  std::string value;  // empty: choose the record
};

// Edits run in list order on a single block, and order counts: choosing record 44 gives "/FT~",
// and typing Y into it afterwards turns that into "/FT". The name serves only to identify the row
// in a failure message.
struct BuildCase {
  std::string name;
  std::vector<Edit> edits;
  std::string want;
};

// Records: 44 Epson 24, 46 Epson Stylus 180, 48 Fargo Primera, 53 DeskJet 500C 150, 56
// DeskJet 550C 300, 61 LaserJet 4, 41 Canon LBP 600; 97 CMY/CMYK, 98 heat, 100
// brightness, 101 contrast, 103 gamma, 105/106 gray balance, 108-111 quality; 112 page,
// 114 area, 116-118 landscape, mirror, stretch; 119 form feed, 121 pause, 123/124 prefix,
// 126 suffix, 129 intermediate; 131 image interpreter; 132-139 destinations; 143 8x10.
TEST(BuildOptionString, WritesWhatDiffersFromTheEngineDefaults) {
  // A wanted string starts with the device switch and its suffixes, followed by a switch for each
  // group of settings that differs from the defaults. With record 44 chosen, 100 set to 60, 119 to
  // N and 143 chosen, the parts are "/FT~", "/B60" and "/LN8,10,0,0", where form feed and size
  // share one switch. Values equal to a default leave no trace, even when spelled out: brightness
  // "50,50,50" still gives plain "/FV". Settings the device cannot use vanish too, such as CMYK on
  // a grey Epson 24 or heat without a Primera.
  const BuildCase cases[] = {
      {"built-in", {}, "/FV"},
      {"LaserJet 4", {{61, ""}}, "/FI+"},
      {"Epson 24 in grey", {{44, ""}}, "/FT~"},
      {"Epson 24 in colour", {{44, ""}, {44, "Y"}}, "/FT"},
      {"DeskJet 500C 150 dpi", {{53, ""}}, "/FA-!"},
      {"DeskJet 500C 150 dpi in grey", {{53, ""}, {53, "N"}}, "/FA-~!"},
      {"Canon LBP 600 dpi", {{41, ""}}, "/FD+!"},
      {"Epson Stylus 180 dpi", {{46, ""}}, "/FB-~"},
      {"HP-RTL at 600 dpi", {{66, ""}, {66, "600"}}, "/F0~600"},
      {"landscape and mirror", {{116, "Y"}, {117, "Y"}}, "/FV/ALM"},
      {"stretch", {{118, "Y"}}, "/FV/AS"},
      {"area alone", {{114, "10,10,80"}}, "/FV/A10,10,80"},
      {"area with a height and landscape", {{114, "10,10,80,60"}, {116, "Y"}}, "/FV/A10,10,80,60L"},
      {"whole area given with a height", {{114, "50,50,100,100"}}, "/FV"},
      {"quality", {{108, "4"}, {109, "S"}, {110, "Y"}, {111, "2"}}, "/FV/Q4SCD"},
      {"blur 1 alone", {{111, "1"}}, "/FV/QB"},
      {"quality defaults", {{108, "1"}, {109, "R"}, {110, "N"}, {111, "0"}}, "/FV"},
      {"prefix codes in two items", {{123, "27,64"}, {124, "13"}}, "/FV/J27,64,13"},
      {"prefix codes in the second item only", {{124, "13"}}, "/FV/J13"},
      {"suffix codes", {{126, "12"}}, "/FV/K12"},
      {"gray balance 1, type R", {{105, "1"}, {106, "R"}}, "/FV"},
      {"gray balance 0.9, type H", {{105, "0.9"}, {106, "H"}}, "/FV/YH0.9"},
      {"gray balance type H alone", {{106, "H"}}, "/FV/YH"},
      {"gray balance of three, type R", {{105, "0.9,1,0.8"}}, "/FV/Y0.9,1,0.8"},
      {"Epson 24, brightness, no form feed, 8 x 10",
       {{44, ""}, {100, "60"}, {119, "N"}, {143, ""}},
       "/FT~/B60/LN8,10,0,0"},
      {"8 x 10 with form feed", {{143, ""}}, "/FV/L8,10,0,0"},
      {"brightness 50 in three", {{100, "50,50,50"}}, "/FV"},
      {"contrast in two", {{101, "50,60"}}, "/FV/C50,60"},
      {"gamma", {{103, "2.2"}}, "/FV/Z2.2"},
      {"page 2", {{112, "2"}}, "/FV/N2"},
      {"pause for paper", {{121, "Y"}}, "/FV/XP"},
      {"intermediate file", {{129, "tmp.prn"}}, "/FV/Itmp.prn"},
      {"image interpreter", {{131, ""}}, "/FV/E"},
      {"file", {{132, ""}}, "/FV/Doutput.bin"},
      {"append to file", {{133, ""}}, "/FV/D+output.bin"},
      {"BIOS printer 2", {{134, "2"}}, "/FV/D2"},
      {"printer port", {{135, ""}}, "/FV/Dp1"},
      {"LPT line", {{138, ""}}, "/FV/Dlpt1"},
      {"COM line", {{139, ""}, {139, "2"}}, "/FV/Dcom2"},
      {"CMYK on Epson 24 in colour", {{44, ""}, {44, "Y"}, {97, "4"}}, "/FT`"},
      {"CMYK on Epson 24 in grey", {{44, ""}, {97, "4"}}, "/FT~"},
      {"CMYK on LaserJet 4 (no black ink choice)", {{61, ""}, {97, "4"}}, "/FI+"},
      {"DeskJet 550C prints as 500C", {{56, ""}}, "/FA!"},
      {"DeskJet 550C in CMYK", {{56, ""}, {97, "4"}}, "/FA!`"},
      {"Primera heat", {{48, ""}, {98, "30"}}, "/F830"},
      {"Primera heat 20", {{48, ""}}, "/F8"},
      {"heat without a Primera", {{98, "30"}}, "/FV"},
  };
  for (const BuildCase& c : cases) {
    // A fresh copy for each row keeps the edits of one case from reaching the next.
    ConfigurationBlock block = BuiltInConfigurationBlock();
    for (const Edit& e : c.edits) {
      if (e.value.empty()) {
        Choose(block, e.record);
      } else {
        Type(block, e.record, e.value);
      }
    }
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
    EXPECT_EQ(BuildOptionString(block), c.want) << c.name;
  }
}

// Numbering an empty store leaves the current configuration as 1 and fills the four slots with 2
// to 5. The test checks the packed bytes first, then reads the same data back by turning through
// the configurations.
TEST(Configurations, FirstStartNumbersFiveCopies) {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  ASSERT_TRUE(StoreIsEmpty(block));
  NumberFirstStart(block);
  EXPECT_FALSE(StoreIsEmpty(block));
  EXPECT_EQ(OptionText(block, 0), "/y  1");

  // Each slot: the 147 texts with their length bytes; the first is "/y  n".
  const ConfigurationBlock& builtIn = BuiltInConfigurationBlock();
  // Each text takes one length byte plus its characters. A slot differs from the built-in texts
  // only in its one-character number, so a single sum fits all four slots, and what lies beyond it
  // must be zero.
  size_t packedSize = 0;
  for (int r = 0; r < kItemCount; ++r) packedSize += 1 + OptionText(builtIn, r).size();
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* bytes = block.store.slots[slot];
    const char number = static_cast<char>('2' + slot);
    // Byte 0 holds the length 5 and bytes 1 to 5 the text, so the next length byte is at 6 and its
    // text starts at 7.
    EXPECT_EQ(bytes[0], 5) << "slot " << slot;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 1), 5),
              std::string("/y  ") + number)
        << "slot " << slot;
    // Item 1 follows at once: length 3, " y ".
    EXPECT_EQ(bytes[6], 3) << "slot " << slot;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 7), 3), " y ") << "slot " << slot;
    // ASSERT ends the test at the first stray byte instead of reporting the rest of the slot one
    // by one.
    for (size_t i = packedSize; i < kSlotSize; ++i) ASSERT_EQ(bytes[i], 0) << "slot " << slot;
  }

  // Apart from the number, every configuration holds the built-in values.
  for (char want : {'2', '3', '4', '5', '1'}) {
    // A turn loads the first slot and puts the current configuration last, hence the order 2, 3,
    // 4, 5 and then 1 again.
    NextConfiguration(block);
    EXPECT_EQ(ConfigurationNumber(block), want);
    // Starts at 1 because record 0 holds the configuration number, which is meant to differ.
    for (int r = 1; r < kItemCount; ++r) {
      ASSERT_EQ(OptionText(block, r), OptionText(builtIn, r)) << "configuration " << want;
    }
  }

  // Started again from the saved block, nothing is renumbered.
  SetConfigurationNumber(block, '7');
  // 7 lies outside 1 to 5, so any renumbering would show. The slots are filled by now, which is
  // what makes this call leave the block alone.
  NumberFirstStart(block);
  EXPECT_EQ(ConfigurationNumber(block), '7');
}

TEST(Configurations, FiveTurnsComeBackToTheStart) {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  NumberFirstStart(block);
  // Make the five differ by more than their number: a device each.
  const int devices[5] = {61, 44, 53, 20, 66};
  const std::string options[5] = {"/FI+", "/FT~", "/FA-!", "/FV", "/F0~300"};
  // Each pass changes the current configuration and then turns, so after five passes configuration
  // 1 is current again, with device 61, and options[i] belongs to devices[i].
  for (int i = 0; i < 5; ++i) {
    Choose(block, devices[i]);
    NextConfiguration(block);
  }
  // The copy is taken only after all five devices are set, as the state that a full round must
  // restore.
  const ConfigurationBlock start = block;
  const char numbers[5] = {'1', '2', '3', '4', '5'};
  for (int turn = 0; turn < 5; ++turn) {
    EXPECT_EQ(ConfigurationNumber(block), numbers[turn]);
    EXPECT_EQ(BuildOptionString(block), options[turn]) << "turn " << turn;
    NextConfiguration(block);
  }
  for (int r = 0; r < kItemCount; ++r) {
    EXPECT_EQ(OptionText(block, r), OptionText(start, r)) << "record " << r;
  }
  // Compares raw bytes, not just texts: anything left behind the packed texts by a longer
  // configuration that used the slot earlier would fail here.
  EXPECT_EQ(std::memcmp(&block.store, &start.store, sizeof(ConfigurationStore)), 0);
}

// NumberFirstStart is left out on purpose, so the turn meets a first slot with nothing to load.
TEST(Configurations, AnEmptyFirstSlotKeepsTheCurrentOne) {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  Choose(block, 61);
  NextConfiguration(block);
  // Nothing was stored: the table keeps its texts; they now also wait in the last slot.
  EXPECT_EQ(BuildOptionString(block), "/FI+");
  // Still true although the last slot has just been filled, so StoreIsEmpty cannot mean that all
  // four slots are blank.
  EXPECT_TRUE(StoreIsEmpty(block));
  // 5 is the length byte of the first text, which shows that the current configuration was packed
  // into the last slot.
  EXPECT_EQ(block.store.slots[3][0], 5);
}

}  // namespace
}  // namespace quillet::menu
