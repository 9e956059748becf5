// The configuration block as the program carries it: its layout byte for byte, its
// markers, and the built-in items.
#include "menu/item_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quillet::menu {
namespace {

// Pins the program's configuration block down to single bytes, so that a change in layout, record
// text or markers fails a test. The first two tests view the block as raw bytes and read it at
// computed offsets, while the later ones ask DisplayText and OptionText for a record by number,
// which checks the accessors against the same data. Expected display texts are written without
// their trailing blanks and widened by Padded, but option texts are compared exactly, trailing
// blanks included. The tests need no particular order: the one that edits a block works on its own
// copy.
const uint8_t* Bytes(const ConfigurationBlock& block) {
  // Indexing from this pointer gives offsets counted from the start of the block, which match the
  // arithmetic in the tests only while the struct has no padding between its fields.
  return reinterpret_cast<const uint8_t*>(&block);
}

// Takes the text by value so that it can resize its own copy. Since resize also cuts, an expected
// text longer than the width would lose its end here and be compared only up to the field width.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

TEST(ConfigurationBlock, MarkersAndReservedBytes) {
  const ConfigurationBlock& block = BuiltInConfigurationBlock();
  const uint8_t* bytes = Bytes(block);
  // The size is the sum of the parts: 16 bytes of header, 141 * 69 = 9729 and 6 * 83 = 498 for the
  // records, 6000 for the store and 6 for the closing marker, together 16249.
  EXPECT_EQ(sizeof(ConfigurationBlock), 16249u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 12), "marn  velqis");
  // The 12 marker characters and these 4 zero bytes fill the 16 bytes in front of record 0.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
  const uint8_t closing[6] = {0x0C, 'M', 'a', 'r', 'n', ' '};
  // The array has no terminating zero, so exactly 6 bytes are compared. They are the last of the
  // block: 16243 + 6 = 16249.
  EXPECT_EQ(std::memcmp(bytes + 16243, closing, 6), 0);
  // A fresh program file has no stored configuration.
  for (int i = 10243; i < 16243; ++i) ASSERT_EQ(bytes[i], 0) << "store byte " << i;
}

// Records by their offsets in the block: 69-byte records from 16, 83-byte ones from 9745;
// each a blank-padded display text, a length byte, 28 option characters zero beyond it.
TEST(ConfigurationBlock, RecordsLieAtTheirOffsets) {
  // One record given by its raw position. The width is stored with each case because it also
  // locates the length byte, which directly follows the display text.
  struct Case {
    size_t offset;
    size_t displayWidth;
    std::string display;
    std::string option;
  };
  // The cases take the first and last record of both sizes along with some between them, so a
  // wrong record size shows up as a growing shift. Record 41, for example, starts at 16 + 41 * 69
  // = 2845.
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
  // The pointer is used long after this statement, so BuiltInConfigurationBlock has to return a
  // reference to a block that stays alive. A block returned by value would be destroyed at the end
  // of this line.
  const uint8_t* bytes = Bytes(BuiltInConfigurationBlock());
  for (const Case& c : cases) {
    const char* record = reinterpret_cast<const char*>(bytes + c.offset);
    EXPECT_EQ(std::string(record, c.displayWidth), Padded(c.display, c.displayWidth))
        << "at " << c.offset;
    // For a 40-character display the length byte is at record offset 40 and the options run from
    // 41 to 68, which gives the 69 bytes. For a 54-character display they are at 54 and 55 to 82,
    // which gives 83.
    EXPECT_EQ(bytes[c.offset + c.displayWidth], c.option.size()) << "at " << c.offset;
    // The string is built with an explicit length because the option field need not end in a zero:
    // one that uses all 28 characters has none.
    EXPECT_EQ(std::string(record + c.displayWidth + 1, c.option.size()), c.option)
        << "at " << c.offset;
    // Zeros beyond the length hold for the built-in block only. Once SetOptionText has stored a
    // shorter text, old characters remain there.
    for (size_t i = c.option.size(); i < 28; ++i) {
      EXPECT_EQ(bytes[c.offset + c.displayWidth + 1 + i], 0) << "at " << c.offset << " + " << i;
    }
  }
  // These two sums check the offsets used in this test, not the block: the long records start
  // where record 140 ends, and the store starts where record 146 ends.
  EXPECT_EQ(16 + 141 * 69, 9745);
  EXPECT_EQ(9745 + 6 * 83, 10243);
}

// Samples records from the different groups through the accessors. It includes record 143, so that
// the lookup is also tried on the wider records that begin at 141.
TEST(ItemTable, BuiltInRecords) {
  struct Case {
    int record;
    std::string display;
    std::string option;
  };
  // A hex escape takes in every hex digit that follows it. "\xF3Y" works because Y is not one, but
  // a digit or a letter from A to F after the escape would need a split literal.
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
    // Records 0 to 140 have 40-character displays and those from 141 on have 54. The wrong width
    // would fail even where the visible text matches, because the padding is compared too.
    size_t width = c.record < 141 ? 40 : 54;
    EXPECT_EQ(DisplayText(block, c.record), Padded(c.display, width)) << "record " << c.record;
    EXPECT_EQ(OptionText(block, c.record), c.option) << "record " << c.record;
  }
}

// The whole output-format list, line by line in its order: the screens, every printer's
// lines and the PCX file. The windowed edition lists the same printers in the same records.
TEST(ItemTable, OutputFormatLines) {
  // The record number could be derived from the position in the list. Writing it out lets the loop
  // catch a line that is missing, doubled or out of place.
  struct Case {
    int record;
    std::string display;
    std::string option;
  };
  // An option text does not identify a record: 52, 60 and 73 all hold " FI  ", and 91 and 92 both
  // hold " F: Y". Lines that look like duplicates therefore have to stay, each under its own
  // number.
  const Case cases[] = {
      {15, "CGA      640x200", " FC  "},
      {16, "EGA      640x350 16 color     clr: <y>", " FE Y"},
      {17, "EGA mono 640x350", " FM  "},
      {18, "HGC      730x348", " FH  "},
      {19, "MCGA     640x480", " FV~ "},
      {20, "VGA      640x480  16 color    clr: <y>", "/FV Y"},
      {21, "VESA     800x600  16 color    clr: <y>", " FV+Y"},
      {22, "VESA    1024x768  16 color    clr: <y>", " FV*Y"},
      {23, "VESA    1280x1024 16 color    clr: <y>", " FV^Y"},
      {24, "VGA/VESA 320x200  256+ color  clr: <y>", " FU-Y"},
      {25, "VESA     640x480  256+ color  clr: <y>", " FU Y"},
      {26, "VESA     800x600  256+ color  clr: <y>", " FU+Y"},
      {27, "VESA    1024x768  256+ color  clr: <y>", " FU*Y"},
      {28, "VESA    1280x1024 256+ color  clr: <y>", " FU^Y"},
      {29, "Canon BJ IBM                   180x180", " F7- "},
      {30, "Canon BJ IBM                   360x360", " F7  "},
      {31, "Canon BJ BJ130                 180x180", " FJ- "},
      {32, "Canon BJ BJ130                 360x360", " FJ  "},
      {33, "Canon BJ Epson       clr: <y>  180x180", " FB-Y"},
      {34, "Canon BJ Epson       clr: <y>  360x360", " FB Y"},
      {35, "Canon BJ native      clr: <y>  180x180", " F&-Y"},
      {36, "Canon BJ native      clr: <y>  360x360", " F& Y"},
      {37, "Canon BJ CaPSL       clr: <y>  180x180", " F@-Y"},
      {38, "Canon BJ CaPSL       clr: <y>  360x360", " F@ Y"},
      {39, "Canon LBP CaPSL                150x150", " FD- "},
      {40, "Canon LBP CaPSL                300x300", " FD  "},
      {41, "Canon LBP CaPSL                600x600", " FD\xF1 "},
      {42, "Epson 9              clr: <y>  120x72", " FN N"},
      {43, "Epson 9 alt          clr: <y>  120x72", " FW N"},
      {44, "Epson 24             clr: <y>  180x180", " FT N"},
      {45, "Epson 24 four pass   clr: <y>  360x360", " FT*N"},
      {46, "Epson Stylus                   180x180", " FB\xAE"},
      {47, "Epson Stylus                   360x360", " FB~"},
      {48, "Fargo Primera        clr: <y>  203x203", " F8 Y"},
      {49, "Fargo Primera PR     clr: <y>  203x203", " F8+Y"},
      {50, "Fujitsu 24           clr: <y>  180x180", " FF N"},
      {51, "HP DeskJet                     150x150", " FI- "},
      {52, "HP DeskJet                     300x300", " FI  "},
      {53, "HP DeskJet 500C      clr: <y>  150x150", " FA\xF3Y"},
      {54, "HP DeskJet 500C      clr: <y>  300x300", " FA!Y"},
      {55, "HP DeskJet 550C      clr: <y>  150x150", " FY\xF3Y"},
      {56, "HP DeskJet 550C      clr: <y>  300x300", " FY!Y"},
      {57, "HP LaserJet                    150x150", " FL- "},
      {58, "HP LaserJet                    300x300", " FL  "},
      {59, "HP LaserJet 2                  300x300", " FL! "},
      {60, "HP LaserJet 3                  300x300", " FI  "},
      {61, "HP LaserJet 4                  600x600", " FI+ "},
      {62, "HP PaintJet          clr: <y>  180x180", " FP Y"},
      {63, "HP PaintJet XL       clr: <y>  180x180", " FP!Y"},
      {64, "HP PaintJet XL300    clr: <y>  300x300", " FA!Y"},
      {65, "HP QuietJet                    192x192", " FQ  "},
      {66, "HP-RTL b/w             dpi: <i75,600 >", " F0~300"},
      {67, "HP-RTL color           dpi: <i75,600 >", " F0 300"},
      {68, "IBM 4079 ASCII       clr: <y>  180x180", " F&-Y"},
      {69, "IBM 4079 ASCII       clr: <y>  360x360", " F& Y"},
      {70, "IBM ExecJet 4072               180x180", " F7- "},
      {71, "IBM ExecJet 4072               360x360", " F7  "},
      {72, "IBM ExecJet II 4076            150x150", " FI- "},
      {73, "IBM ExecJet II 4076            300x300", " FI  "},
      {74, "IBM LaserPrinter PPDS          150x150", " F4- "},
      {75, "IBM LaserPrinter PPDS          300x300", " F4  "},
      {76, "IBM LaserPrinter PPDS          600x600", " F4\xF1 "},
      {77, "IBM 9                clr: <y>  120x72", " F1 N"},
      {78, "IBM Quietwriter 2              240x240", " F2  "},
      {79, "IBM Quietwriter 3              240x240", " F3  "},
      {80, "IBM X24                        180x182", " F6  "},
      {81, "IBM 24 alt 1         clr: <y>  180x180", " F5 N"},
      {82, "IBM 24 alt 2         clr: <y>  180x180", " FX N"},
      {83, "JRL J bubblejet                180x180", " F#- "},
      {84, "JRL J bubblejet                360x360", " F#  "},
      {85, "Kodak Color 4        clr: <y>  192x192", " FK Y"},
      {86, "MT MT92C             clr: <y>  150x150", " FA-Y"},
      {87, "MT MT92C             clr: <y>  300x300", " FA Y"},
      {88, "NEC 24               clr: <y>  180x180", " F9 N"},
      {89, "PDP Protracer IBM              360x360", " FG  "},
      {90, "PostScript           clr: <y>", " FS N"},
      {91, "Star SJ-144          clr: <y>  360x360", " F: Y"},
      {92, "Star SJ-144 2 pass   clr: <y>  360x360", " F: Y"},
      {93, "Tektronix ColorQuick clr: <y>  216x216", " FR Y"},
      {94, "Toshiba 24           clr: <y>  180x180", " FO N"},
      {95, "ZSoft PCX b/w      h,v dpi: <j10,600 >", " FZ~100,100"},
      {96, "ZSoft PCX color    h,v dpi: <j10,600 >", " FZ 100,100"},
  };
  // Records 15 to 96 make 82 lines. The loop's own check would not notice lines missing at the end
  // of the list, but this count does.
  ASSERT_EQ(std::size(cases), 82u);
  const ConfigurationBlock& console = BuiltInConfigurationBlock();
  const ConfigurationBlock& windowed = WindowedConfigurationBlock();
  int record = 15;
  for (const Case& c : cases) {
    // The counter starts at 15 and moves on with each case. A mismatch ends the test at once,
    // since every later line would be out of step as well.
    ASSERT_EQ(c.record, record++);
    EXPECT_EQ(DisplayText(console, c.record), Padded(c.display, 40)) << "record " << c.record;
    EXPECT_EQ(OptionText(console, c.record), c.option) << "record " << c.record;
    // Only records 29 to 94, the printers, are compared with the windowed block; the screens
    // before them and the PCX lines after them are skipped. A check meant for all lines has to
    // stand above this one.
    if (c.record < 29 || c.record > 94) continue;
    EXPECT_EQ(DisplayText(windowed, c.record), Padded(c.display, 40)) << "record " << c.record;
    EXPECT_EQ(OptionText(windowed, c.record), c.option) << "record " << c.record;
  }
}

// Each group is one run of records with exactly one chosen (or cursor) line; the device
// list has 82 lines.
TEST(ItemTable, GroupsHaveOneMarkedLine) {
  // Both first and last belong to the group, and marked is a record number within that range, not
  // an index into the group.
  struct Group {
    char letter;
    int first;
    int last;
    int marked;
  };
  // Records 140 and 146 belong to no group. Their option text is two blanks, so they have neither
  // a letter nor a mark.
  const Group groups[] = {
      {'y', 0, 14, 0},      {'F', 15, 96, 20},    {'a', 97, 111, 97},   {'b', 112, 118, 114},
      {'q', 119, 129, 119}, {'E', 130, 131, 130}, {'D', 132, 139, 134}, {'w', 141, 145, 141},
  };
  const ConfigurationBlock& block = BuiltInConfigurationBlock();
  for (const Group& g : groups) {
    for (int r = g.first; r <= g.last; ++r) {
      std::string option = OptionText(block, r);
      // Stops before option[1] is read, which would be out of range for an empty option text.
      ASSERT_GE(option.size(), 2u) << "record " << r;
      EXPECT_EQ(option[1], g.letter) << "record " << r;
      // The mark is the first character of the option text: record 20 holds "/FV Y" and its
      // neighbour 19 holds " FV~ ". Comparing every line with either a slash or a blank proves
      // that there is one mark and no second.
      EXPECT_EQ(option[0], r == g.marked ? '/' : ' ') << "record " << r;
    }
  }
  EXPECT_EQ(96 - 15 + 1, 82);
}

TEST(ItemTable, SetOptionTextKeepsOldCharactersBeyondTheLength) {
  // A copy, so that the edits below do not reach the block the other tests read.
  ConfigurationBlock block = BuiltInConfigurationBlock();
  // The new text has 9 characters and the old one 11, so the characters at 9 and 10, "at", are not
  // overwritten.
  SetOptionText(block, 14, " y  a.bat");
  EXPECT_EQ(OptionText(block, 14), " y  a.bat");
  // The rest of the old " y  qlt.bat" stays behind the new length.
  EXPECT_EQ(std::string(block.items[14].option, 11), " y  a.batat");
  // These 4 + 40 = 44 characters exceed the 28 of the option field. The text is cut and not
  // refused, which leaves the 4 leading characters and 24 nines.
  SetOptionText(block, 142, " w  " + std::string(40, '9'));
  EXPECT_EQ(OptionText(block, 142), " w  " + std::string(24, '9'));
}

TEST(ItemTable, TitleLine) {
  std::string line = TitleLine();
  ASSERT_EQ(line.size(), 80u);
  // The name and version take 14 characters, so 33 blanks on either side fill the line to 80. A
  // version text of another length changes the padding expected here.
  EXPECT_EQ(line, std::string(33, ' ') + "Quillet/D 1.12" + std::string(33, ' '));
}

}  // namespace
}  // namespace quillet::menu
