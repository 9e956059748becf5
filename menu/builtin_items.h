// The built-in menu items of both editions and the ConfigurationBlock built from them at
// compile time. Each edition's block lives in a source file of its own, so a program holds
// exactly one block (and one marker) in its initialised data.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "devices/printer_models.h"
#include "menu/item_table.h"

namespace quillet::menu::builtin {

// One row of the source tables. Both views point at text with static lifetime and own nothing;
// FillRecord copies the characters into the fixed-size records of the block.
struct BuiltInItem {
  std::string_view display;  // trailing blanks left off; padded with blanks when stored
  std::string_view option;   // exact, with its blanks; bytes above 7Fh are variant codes
};

// Groups by the second option character: y menu configuration, F output format, a print
// quality, b page/area, q other output, E interpreter, D destination, w window/margins. A
// blank there ends the table. In every group one record carries "/" in front: the chosen
// line, or the line the list cursor was on. The variant bytes of the devices: F1h "+" with
// "!", F3h "-" with "!", AEh "-" with "~".
inline constexpr BuiltInItem kItemsBeforePrinters[] = {
    {"title: <a                     >", "/y  2"},             // 0
    {"", " y "},                                              // 1
    {"top, bottom text:           <c       >", " y  w,w"},    // 2
    {"top, bottom highlight text: <c       >", " y  w+,w+"},  // 3
    {"top, bottom background:     <c       >", " y  k,k"},    // 4
    {"cursor text, background:    <c       >", " y  k,w"},    // 5
    {"help text, background:      <c       >", " y  w,k"},    // 6
    {"", " y "},                                              // 7
    {"file mask: <g                     >", " y  *.gif"},     // 8
    {"file mask: <g                     >", " y  "},          // 9
    {"file mask: <g                     >", " y  "},          // 10
    {"file mask: <g                     >", " y  "},          // 11
    {"file mask: <g                     >", " y  "},          // 12
    {"", " y "},                                              // 13
    {"BAT file:  <g                     >", " y  qlt.bat"},   // 14
    {"CGA      640x200", " FC  "},                            // 15
    {"EGA      640x350 16 color     clr: <y>", " FE Y"},      // 16
    {"EGA mono 640x350", " FM  "},                            // 17
    {"HGC      730x348", " FH  "},                            // 18
    {"MCGA     640x480", " FV~ "},                            // 19
    {"VGA      640x480  16 color    clr: <y>", "/FV Y"},      // 20
    {"VESA     800x600  16 color    clr: <y>", " FV+Y"},      // 21
    {"VESA    1024x768  16 color    clr: <y>", " FV*Y"},      // 22
    {"VESA    1280x1024 16 color    clr: <y>", " FV^Y"},      // 23
    {"VGA/VESA 320x200  256+ color  clr: <y>", " FU-Y"},      // 24
    {"VESA     640x480  256+ color  clr: <y>", " FU Y"},      // 25
    {"VESA     800x600  256+ color  clr: <y>", " FU+Y"},      // 26
    {"VESA    1024x768  256+ color  clr: <y>", " FU*Y"},      // 27
    {"VESA    1280x1024 256+ color  clr: <y>", " FU^Y"},      // 28
};

// A row's place is its record number, and other code relies on it: WindowedItems replaces record
// 139 by number. Inserting or moving a row shifts the ones after it, which the size checks below
// do not notice when the total stays the same.
inline constexpr BuiltInItem kItemsAfterPrinters[] = {
    {"ZSoft PCX b/w      h,v dpi: <j10,600 >", " FZ~100,100"},                  // 95
    {"ZSoft PCX color    h,v dpi: <j10,600 >", " FZ 100,100"},                  // 96
    {"CMY (3) or CMYK (4) color: <z34      >", "/aV 3"},                        // 97
    {"Primera heat (1..96):      <i1,96    >", " aW 20"},                       // 98
    {"", " ao"},                                                                // 99
    {"brightness: <o0,200                  >", " aB 50"},                       // 100
    {"contrast:   <o-200,200               >", " aC 50"},                       // 101
    {"", " ao"},                                                                // 102
    {"gamma correction (r,g,b): <f0.1,10.0 >", " aZ "},                         // 103
    {"", " ao"},                                                                // 104
    {"gray balance (c,m,y):     <v0.0,1.0  >", " aY 1"},                        // 105
    {"gray balance type (H|R):  <zHR       >", " aY R"},                        // 106
    {"", " ao"},                                                                // 107
    {"dither pattern (1|2|4|8):    <x1248  >", " aQ 1"},                        // 108
    {"error diffusion (F|P|R|S|X): <pFPRSX >", " aQ R"},                        // 109
    {"edge smoothing (Y|N):        <y      >", " aQ N"},                        // 110
    {"blur level (0|1|2):          <w012   >", " aQ 0"},                        // 111
    {"GIF page number: <i1,100>", " bN 1"},                                     // 112
    {"", " bo"},                                                                // 113
    {"picture area:    <q0,100             >", "/bA 50,50,100"},                // 114
    {"", " bo"},                                                                // 115
    {"landscape:             <y>", " bA N"},                                    // 116
    {"mirror:                <y>", " bA N"},                                    // 117
    {"stretch to fit window: <y>", " bA N"},                                    // 118
    {"form feed:           <y>", "/qL Y"},                                      // 119
    {"", " qo"},                                                                // 120
    {"pause to load paper: <y>", " qX N"},                                      // 121
    {"", " qo"},                                                                // 122
    {"prefix codes: <e                     >", " qJ "},                         // 123
    {"prefix codes: <e                     >", " qJ "},                         // 124
    {"", " qo"},                                                                // 125
    {"suffix codes: <e                     >", " qK "},                         // 126
    {"suffix codes: <e                     >", " qK "},                         // 127
    {"", " qo"},                                                                // 128
    {"intermediate file: <l                >", " qI "},                         // 129
    {"use Quillet GIF interpreter", "/E "},                                     // 130
    {"use GraphicsMagick image interpreter", " EE"},                            // 131
    {"file/device:  <h                     >", " D  output.bin"},               // 132
    {"append file:  <h                     >", " D+ output.bin"},               // 133
    {"BIOS printer:              <i1,3>", "/D  1"},                             // 134
    {"printer port:              <i1,3>", " D p1"},                             // 135
    {"serial port (xon/xoff hs): <i1,4>", " D x1"},                             // 136
    {"serial port (hardware hs): <i1,4>", " D h1"},                             // 137
    {"LPT:                       <i1,3>", " Dpt1"},                             // 138
    {"COM:                       <i1,4>", " Dom1"},                             // 139
    {"", "  "},                                                                 // 140
    {"default (8,6,0,0)", "/w  "},                                              // 141
    {"width,height,left mar,top mar: <u0,48              >", " w  8,6,0,0"},    // 142
    {"width,height,left mar,top mar: <u0,48              >", " w  8,10,0,0"},   // 143
    {"width,height,left mar,top mar: <u0,48              >", " w  8,13,0,0"},   // 144
    {"width,height,left mar,top mar: <u0,48              >", " w  10,16,0,0"},  // 145
    {"", "  "},                                                                 // 146
};

// Between them, records 29 to 94: the lines of the printers, as the model table lists them.
constexpr std::array<BuiltInItem, kItemCount> AllItems() {
  // The array starts out with empty texts, so a table that came out too short would leave empty
  // records at its end. The size assertion below rules that out.
  std::array<BuiltInItem, kItemCount> items{};
  // One index runs through all three loops, which makes the printer lines start directly behind
  // the first table and the last table directly behind the printers. Running past the array during
  // compile-time evaluation is a compile error.
  size_t next = 0;
  for (const BuiltInItem& item : kItemsBeforePrinters) items[next++] = item;
  for (const PrinterModel& model : kPrinterModels) {
    for (const MenuLine& line : model.MenuLines()) items[next++] = {line.display, line.option};
  }
  for (const BuiltInItem& item : kItemsAfterPrinters) items[next++] = item;
  return items;
}

// Adds up the line counts the models declare, so that the assertion below can compare the total
// with kItemCount. AllItems itself walks MenuLines().
constexpr size_t PrinterLineCount() {
  size_t count = 0;
  for (const PrinterModel& model : kPrinterModels) count += model.menuLineCount;
  return count;
}
// Pins the first printer line to record 29. A row added to the first table would move the printers
// and everything behind them.
static_assert(std::size(kItemsBeforePrinters) == 29);
// The three parts must fill the table exactly: 29 rows, then the printer lines, then 52 rows. A
// printer model that gains or loses a menu line therefore needs kItemCount and the numbers of the
// later records adjusted too.
static_assert(std::size(kItemsBeforePrinters) + PrinterLineCount() +
                  std::size(kItemsAfterPrinters) ==
              kItemCount);

// Evaluated once at compile time. It is the table of the console block and the starting point that
// WindowedItems copies.
inline constexpr std::array<BuiltInItem, kItemCount> kBuiltInItems = AllItems();

// FillRecord cuts an over-long text without a word, so the lengths in kBuiltInItems are checked
// here and a text that is too long stops the build.
constexpr bool TextsFit() {
  for (size_t i = 0; i < kBuiltInItems.size(); ++i) {
    // The permitted display width depends on the record number: records below kMenuItemCount are
    // stored as MenuItem, the rest as WideMenuItem. Taking the sizes from the members keeps this
    // check in step with the record layout.
    size_t width = i < kMenuItemCount ? sizeof(MenuItem::display) : sizeof(WideMenuItem::display);
    if (kBuiltInItems[i].display.size() > width) return false;
    if (kBuiltInItems[i].option.size() > kOptionTextLength) return false;
  }
  return true;
}
static_assert(TextsFit());

// The display width N is deduced from the array passed in, so one function fills both record
// kinds. The arrays must be passed by reference; as plain pointers they would lose their size.
template <size_t N>
constexpr void FillRecord(char (&display)[N], uint8_t& optionLength,
                          char (&option)[kOptionTextLength], const BuiltInItem& item) {
  // The display text fills its field with blanks up to the full width and gets no terminating NUL,
  // so it must be read by width.
  for (size_t i = 0; i < N; ++i) display[i] = i < item.display.size() ? item.display[i] : ' ';
  // The length is stored apart from the text because blanks at the end of an option count: "/E "
  // has length 3. It is the full length of the source text, so it describes the stored bytes
  // correctly as long as the option fits in kOptionTextLength.
  optionLength = static_cast<uint8_t>(item.option.size());
  for (size_t i = 0; i < kOptionTextLength; ++i) {
    // Unlike the display, the unused rest of the option is filled with NUL bytes.
    option[i] = i < item.option.size() ? item.option[i] : '\0';
  }
}

// The windowed edition's block: its screen models draw on the full display (VGA and the
// 256+ colour models) or into the console window ("Windows" models, which the option string
// marks with "%"; the 640x480 16-colour window is the default), and its last destination is
// the desktop's print manager. Its colour items are blank.
inline constexpr int kFirstScreenItem = 15;
// In the console table this record is the "COM:" line, which the windowed edition gives up for the
// print manager.
inline constexpr int kPrintManagerItem = 139;
// The option codes alone do not tell full-display lines from window lines: " FU Y" stands in
// record 17 for the VESA screen and again in record 25 for the window. What differs is the display
// text and the position. The "/" of the chosen screen line moves from record 20 to record 21.
inline constexpr BuiltInItem kWindowedScreenItems[] = {
    {"VGA      640x480  16 color    clr: <y>", " FV Y"},
    {"VGA/VESA 320x200  256+ color  clr: <y>", " FU-Y"},
    {"VESA     640x480  256+ color  clr: <y>", " FU Y"},
    {"VESA     800x600  256+ color  clr: <y>", " FU+Y"},
    {"VESA    1024x768  256+ color  clr: <y>", " FU*Y"},
    {"VESA    1280x1024 256+ color  clr: <y>", " FU^Y"},
    {"Windows  640x480  16 color    clr: <y>", "/FV Y"},
    {"Windows  800x600  16 color    clr: <y>", " FV+Y"},
    {"Windows 1024x768  16 color    clr: <y>", " FV*Y"},
    {"Windows 1280x1024 16 color    clr: <y>", " FV^Y"},
    {"Windows  640x480  32K color   clr: <y>", " FU Y"},
    {"Windows  800x600  32K color   clr: <y>", " FU+Y"},
    {"Windows 1024x768  32K color   clr: <y>", " FU*Y"},
    {"Windows 1280x1024 32K color   clr: <y>", " FU^Y"},
};
// Fewer rows would leave console screen lines standing at the end of the range; more would
// overwrite the first printer line at record 29.
static_assert(std::size(kWindowedScreenItems) == 14);  // records 15 to 28

// Works on a copy of the finished console table, so whatever is not replaced here, the printer
// lines included, is the same in both editions. The replacements keep the number of records
// unchanged.
constexpr std::array<BuiltInItem, kItemCount> WindowedItems() {
  std::array<BuiltInItem, kItemCount> items = kBuiltInItems;
  for (size_t i = 0; i < std::size(kWindowedScreenItems); ++i) {
    // The first row goes to record 15 and the fourteenth to 15 + 13 = 28, the last one in front of
    // the printers.
    items[kFirstScreenItem + i] = kWindowedScreenItems[i];
  }
  // The option has a blank in front, not "/", so the BIOS printer in record 134 remains the chosen
  // destination.
  items[kPrintManagerItem] = {"Windows print manager", " D  W"};
  // The colour items start blank: the desktop's own colours.
  for (int item = 2; item <= 6; ++item) items[item].option = " y  ";
  return items;
}

// Turns a finished table into the stored form of the block. The table is a parameter so that both
// editions share this code, and the function must remain usable in constant expressions because
// the console block is declared constinit.
constexpr ConfigurationBlock MakeBuiltInBlock(const std::array<BuiltInItem, kItemCount>& table) {
  // Value initialisation zeroes the whole block, so a member that is not filled below holds zero
  // bytes.
  ConfigurationBlock block{};
  constexpr std::string_view kMarker = "marn  velqis";
  // The copy below reads kMarkerLength characters from the literal, so the two lengths must agree;
  // a change to the marker text has to keep its twelve characters or change the constant with it.
  static_assert(kMarker.size() == kMarkerLength);
  // Copied character by character, without a terminating NUL.
  for (size_t i = 0; i < kMarkerLength; ++i) block.marker[i] = kMarker[i];
  for (int r = 0; r < kMenuItemCount; ++r) {
    MenuItem& item = block.items[r];
    FillRecord(item.display, item.optionLength, item.option, table[r]);
  }
  // The record index starts again at 0 for the wide records, while the table index continues from
  // kFirstWindowItem; the sum converts one to the other.
  for (int r = 0; r < kWideItemCount; ++r) {
    WideMenuItem& item = block.wideItems[r];
    FillRecord(item.display, item.optionLength, item.option, table[kFirstWindowItem + r]);
  }
  // The store stays zero: no configuration was ever saved.
  constexpr uint8_t kClosing[6] = {0x0C, 'M', 'a', 'r', 'n', ' '};
  // These six bytes are stored exactly as listed, with no terminator behind them.
  for (size_t i = 0; i < 6; ++i) block.closing[i] = kClosing[i];
  return block;
}

}  // namespace quillet::menu::builtin
