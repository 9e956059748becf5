// The configuration block as the program carries it: its layout byte for byte, its
// markers, and the built-in items.
#include "menu/item_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quillet::menu {
namespace {

const uint8_t* Bytes(const ConfigurationBlock& block) {
  return reinterpret_cast<const uint8_t*>(&block);
}

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

TEST(ConfigurationBlock, MarkersAndReservedBytes) {
  const ConfigurationBlock& block = BuiltInConfigurationBlock();
  const uint8_t* bytes = Bytes(block);
  EXPECT_EQ(sizeof(ConfigurationBlock), 16249u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 12), "marn  velqis");
  for (int i = 12; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
  const uint8_t closing[6] = {0x0C, 'M', 'a', 'r', 'n', ' '};
  EXPECT_EQ(std::memcmp(bytes + 16243, closing, 6), 0);
  // A fresh program file has no stored configuration.
  for (int i = 10243; i < 16243; ++i) ASSERT_EQ(bytes[i], 0) << "store byte " << i;
}

// Records by their offsets in the block: 69-byte records from 16, 83-byte ones from 9745;
// each a blank-padded display text, a length byte, 28 option characters zero beyond it.
TEST(ConfigurationBlock, RecordsLieAtTheirOffsets) {
  struct Case {
    size_t offset;
    size_t displayWidth;
    std::string display;
    std::string option;
  };
  const Case cases[] = {
      {16, 40, "title: <a                     >", "/y  2"},                      // record 0
      {16 + 69, 40, "", " y "},                                                  // record 1
      {16 + 41 * 69, 40, "Canon LBP CaPSL                600x600", " FD\xF1 "},  // record 41
      {16 + 140 * 69, 40, "", "  "},                                             // record 140
      {9745, 54, "default (8,6,0,0)", "/w  "},                                   // record 141
      {9745 + 4 * 83, 54, "width,height,left mar,top mar: <u0,48              >",
       " w  10,16,0,0"},              // record 145
      {9745 + 5 * 83, 54, "", "  "},  // record 146
  };
  const uint8_t* bytes = Bytes(BuiltInConfigurationBlock());
  for (const Case& c : cases) {
    const char* record = reinterpret_cast<const char*>(bytes + c.offset);
    EXPECT_EQ(std::string(record, c.displayWidth), Padded(c.display, c.displayWidth))
        << "at " << c.offset;
    EXPECT_EQ(bytes[c.offset + c.displayWidth], c.option.size()) << "at " << c.offset;
    EXPECT_EQ(std::string(record + c.displayWidth + 1, c.option.size()), c.option)
        << "at " << c.offset;
    for (size_t i = c.option.size(); i < 28; ++i) {
      EXPECT_EQ(bytes[c.offset + c.displayWidth + 1 + i], 0) << "at " << c.offset << " + " << i;
    }
  }
  EXPECT_EQ(16 + 141 * 69, 9745);
  EXPECT_EQ(9745 + 6 * 83, 10243);
}

TEST(ItemTable, BuiltInRecords) {
  struct Case {
    int record;
    std::string display;
    std::string option;
  };
  const Case cases[] = {
      {0, "title: <a                     >", "/y  2"},
      {3, "top, bottom highlight text: <c       >", " y  w+,w+"},
      {8, "file mask: <g                     >", " y  *.gif"},
      {9, "file mask: <g                     >", " y  "},
      {14, "BAT file:  <g                     >", " y  qlt.bat"},
      {15, "CGA      640x200", " FC  "},
      {19, "MCGA     640x480", " FV~ "},
      {20, "VGA      640x480  16 color    clr: <y>", "/FV Y"},
      {23, "VESA    1280x1024 16 color    clr: <y>", " FV^Y"},
      {44, "Epson 24             clr: <y>  180x180", " FT N"},
      {46, "Epson Stylus                   180x180", " FB\xAE"},
      {47, "Epson Stylus                   360x360", " FB~"},
      {53, "HP DeskJet 500C      clr: <y>  150x150", " FA\xF3Y"},
      {55, "HP DeskJet 550C      clr: <y>  150x150", " FY\xF3Y"},
      {61, "HP LaserJet 4                  600x600", " FI+ "},
      {66, "HP-RTL b/w             dpi: <i75,600 >", " F0~300"},
      {76, "IBM LaserPrinter PPDS          600x600", " F4\xF1 "},
      {90, "PostScript           clr: <y>", " FS N"},
      {91, "Star SJ-144          clr: <y>  360x360", " F: Y"},
      {95, "ZSoft PCX b/w      h,v dpi: <j10,600 >", " FZ~100,100"},
      {97, "CMY (3) or CMYK (4) color: <z34      >", "/aV 3"},
      {98, "Primera heat (1..96):      <i1,96    >", " aW 20"},
      {99, "", " ao"},
      {101, "contrast:   <o-200,200               >", " aC 50"},
      {103, "gamma correction (r,g,b): <f0.1,10.0 >", " aZ "},
      {106, "gray balance type (H|R):  <zHR       >", " aY R"},
      {109, "error diffusion (F|P|R|S|X): <pFPRSX >", " aQ R"},
      {112, "GIF page number: <i1,100>", " bN 1"},
      {114, "picture area:    <q0,100             >", "/bA 50,50,100"},
      {118, "stretch to fit window: <y>", " bA N"},
      {119, "form feed:           <y>", "/qL Y"},
      {121, "pause to load paper: <y>", " qX N"},
      {129, "intermediate file: <l                >", " qI "},
      {130, "use Quillet GIF interpreter", "/E "},
      {131, "use GraphicsMagick image interpreter", " EE"},
      {133, "append file:  <h                     >", " D+ output.bin"},
      {134, "BIOS printer:              <i1,3>", "/D  1"},
      {138, "LPT:                       <i1,3>", " Dpt1"},
      {139, "COM:                       <i1,4>", " Dom1"},
      {140, "", "  "},
      {143, "width,height,left mar,top mar: <u0,48              >", " w  8,10,0,0"},
  };
  const ConfigurationBlock& block = BuiltInConfigurationBlock();
  for (const Case& c : cases) {
    size_t width = c.record < 141 ? 40 : 54;
    EXPECT_EQ(DisplayText(block, c.record), Padded(c.display, width)) << "record " << c.record;
    EXPECT_EQ(OptionText(block, c.record), c.option) << "record " << c.record;
  }
}

// Each group is one run of records with exactly one chosen (or cursor) line; the device
// list has 82 lines.
TEST(ItemTable, GroupsHaveOneMarkedLine) {
  struct Group {
    char letter;
    int first;
    int last;
    int marked;
  };
  const Group groups[] = {
      {'y', 0, 14, 0},      {'F', 15, 96, 20},    {'a', 97, 111, 97},   {'b', 112, 118, 114},
      {'q', 119, 129, 119}, {'E', 130, 131, 130}, {'D', 132, 139, 134}, {'w', 141, 145, 141},
  };
  const ConfigurationBlock& block = BuiltInConfigurationBlock();
  for (const Group& g : groups) {
    for (int r = g.first; r <= g.last; ++r) {
      std::string option = OptionText(block, r);
      ASSERT_GE(option.size(), 2u) << "record " << r;
      EXPECT_EQ(option[1], g.letter) << "record " << r;
      EXPECT_EQ(option[0], r == g.marked ? '/' : ' ') << "record " << r;
    }
  }
  EXPECT_EQ(96 - 15 + 1, 82);
}

TEST(ItemTable, SetOptionTextKeepsOldCharactersBeyondTheLength) {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  SetOptionText(block, 14, " y  a.bat");
  EXPECT_EQ(OptionText(block, 14), " y  a.bat");
  // The rest of the old " y  qlt.bat" stays behind the new length.
  EXPECT_EQ(std::string(block.items[14].option, 11), " y  a.batat");
  SetOptionText(block, 142, " w  " + std::string(40, '9'));
  EXPECT_EQ(OptionText(block, 142), " w  " + std::string(24, '9'));
}

TEST(ItemTable, TitleLine) {
  std::string line = TitleLine();
  ASSERT_EQ(line.size(), 80u);
  EXPECT_EQ(line, std::string(33, ' ') + "Quillet/D 1.12" + std::string(33, ' '));
}

}  // namespace
}  // namespace quillet::menu
