// The built-in menu items of both editions and the ConfigurationBlock built from them at
// compile time. Each edition's block lives in a source file of its own, so a program holds
// exactly one block (and one marker) in its initialised data.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "menu/item_table.h"

namespace quillet::menu::builtin {

struct BuiltInItem {
  std::string_view display;  // trailing blanks left off; padded with blanks when stored
  std::string_view option;   // exact, with its blanks; bytes above 7Fh are variant codes
};

// Groups by the second option character: y menu configuration, F output format, a print
// quality, b page/area, q other output, E interpreter, D destination, w window/margins. A
// blank there ends the table. In every group one record carries "/" in front: the chosen
// line, or the line the list cursor was on. The variant bytes of the devices: F1h "+" with
// "!", F3h "-" with "!", AEh "-" with "~".
inline constexpr std::array<BuiltInItem, kItemCount> kBuiltInItems = {{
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
    {"Canon BJ IBM                   180x180", " F7- "},      // 29
    {"Canon BJ IBM                   360x360", " F7  "},      // 30
    {"Canon BJ BJ130                 180x180", " FJ- "},      // 31
    {"Canon BJ BJ130                 360x360", " FJ  "},      // 32
    {"Canon BJ Epson       clr: <y>  180x180", " FB-Y"},      // 33
    {"Canon BJ Epson       clr: <y>  360x360", " FB Y"},      // 34
    {"Canon BJ native      clr: <y>  180x180", " F&-Y"},      // 35
    {"Canon BJ native      clr: <y>  360x360", " F& Y"},      // 36
    {"Canon BJ CaPSL       clr: <y>  180x180", " F@-Y"},      // 37
    {"Canon BJ CaPSL       clr: <y>  360x360", " F@ Y"},      // 38
    {"Canon LBP CaPSL                150x150", " FD- "},      // 39
    {"Canon LBP CaPSL                300x300", " FD  "},      // 40
    {"Canon LBP CaPSL                600x600",
     " FD"
     "\xF1"
     " "},                                                // 41
    {"Epson 9              clr: <y>  120x72", " FN N"},   // 42
    {"Epson 9 alt          clr: <y>  120x72", " FW N"},   // 43
    {"Epson 24             clr: <y>  180x180", " FT N"},  // 44
    {"Epson 24 four pass   clr: <y>  360x360", " FT*N"},  // 45
    {"Epson Stylus                   180x180",
     " FB"
     "\xAE"},                                             // 46
    {"Epson Stylus                   360x360", " FB~"},   // 47
    {"Fargo Primera        clr: <y>  203x203", " F8 Y"},  // 48
    {"Fargo Primera PR     clr: <y>  203x203", " F8+Y"},  // 49
    {"Fujitsu 24           clr: <y>  180x180", " FF N"},  // 50
    {"HP DeskJet                     150x150", " FI- "},  // 51
    {"HP DeskJet                     300x300", " FI  "},  // 52
    {"HP DeskJet 500C      clr: <y>  150x150",
     " FA"
     "\xF3"
     "Y"},                                                // 53
    {"HP DeskJet 500C      clr: <y>  300x300", " FA!Y"},  // 54
    {"HP DeskJet 550C      clr: <y>  150x150",
     " FY"
     "\xF3"
     "Y"},                                                  // 55
    {"HP DeskJet 550C      clr: <y>  300x300", " FY!Y"},    // 56
    {"HP LaserJet                    150x150", " FL- "},    // 57
    {"HP LaserJet                    300x300", " FL  "},    // 58
    {"HP LaserJet 2                  300x300", " FL! "},    // 59
    {"HP LaserJet 3                  300x300", " FI  "},    // 60
    {"HP LaserJet 4                  600x600", " FI+ "},    // 61
    {"HP PaintJet          clr: <y>  180x180", " FP Y"},    // 62
    {"HP PaintJet XL       clr: <y>  180x180", " FP!Y"},    // 63
    {"HP PaintJet XL300    clr: <y>  300x300", " FA!Y"},    // 64
    {"HP QuietJet                    192x192", " FQ  "},    // 65
    {"HP-RTL b/w             dpi: <i75,600 >", " F0~300"},  // 66
    {"HP-RTL color           dpi: <i75,600 >", " F0 300"},  // 67
    {"IBM 4079 ASCII       clr: <y>  180x180", " F&-Y"},    // 68
    {"IBM 4079 ASCII       clr: <y>  360x360", " F& Y"},    // 69
    {"IBM ExecJet 4072               180x180", " F7- "},    // 70
    {"IBM ExecJet 4072               360x360", " F7  "},    // 71
    {"IBM ExecJet II 4076            150x150", " FI- "},    // 72
    {"IBM ExecJet II 4076            300x300", " FI  "},    // 73
    {"IBM LaserPrinter PPDS          150x150", " F4- "},    // 74
    {"IBM LaserPrinter PPDS          300x300", " F4  "},    // 75
    {"IBM LaserPrinter PPDS          600x600",
     " F4"
     "\xF1"
     " "},                                                                      // 76
    {"IBM 9                clr: <y>  120x72", " F1 N"},                         // 77
    {"IBM Quietwriter 2              240x240", " F2  "},                        // 78
    {"IBM Quietwriter 3              240x240", " F3  "},                        // 79
    {"IBM X24                        180x182", " F6  "},                        // 80
    {"IBM 24 alt 1         clr: <y>  180x180", " F5 N"},                        // 81
    {"IBM 24 alt 2         clr: <y>  180x180", " FX N"},                        // 82
    {"JRL J bubblejet                180x180", " F#- "},                        // 83
    {"JRL J bubblejet                360x360", " F#  "},                        // 84
    {"Kodak Color 4        clr: <y>  192x192", " FK Y"},                        // 85
    {"MT MT92C             clr: <y>  150x150", " FA-Y"},                        // 86
    {"MT MT92C             clr: <y>  300x300", " FA Y"},                        // 87
    {"NEC 24               clr: <y>  180x180", " F9 N"},                        // 88
    {"PDP Protracer IBM              360x360", " FG  "},                        // 89
    {"PostScript           clr: <y>", " FS N"},                                 // 90
    {"Star SJ-144          clr: <y>  360x360", " F: Y"},                        // 91
    {"Star SJ-144 2 pass   clr: <y>  360x360", " F: Y"},                        // 92
    {"Tektronix ColorQuick clr: <y>  216x216", " FR Y"},                        // 93
    {"Toshiba 24           clr: <y>  180x180", " FO N"},                        // 94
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
}};

constexpr bool TextsFit() {
  for (size_t i = 0; i < kBuiltInItems.size(); ++i) {
    size_t width = i < kMenuItemCount ? sizeof(MenuItem::display) : sizeof(WideMenuItem::display);
    if (kBuiltInItems[i].display.size() > width) return false;
    if (kBuiltInItems[i].option.size() > kOptionTextLength) return false;
  }
  return true;
}
static_assert(TextsFit());

template <size_t N>
constexpr void FillRecord(char (&display)[N], uint8_t& optionLength,
                          char (&option)[kOptionTextLength], const BuiltInItem& item) {
  for (size_t i = 0; i < N; ++i) display[i] = i < item.display.size() ? item.display[i] : ' ';
  optionLength = static_cast<uint8_t>(item.option.size());
  for (size_t i = 0; i < kOptionTextLength; ++i) {
    option[i] = i < item.option.size() ? item.option[i] : '\0';
  }
}

// The windowed edition's block: its screen models draw on the full display (VGA and the
// 256+ colour models) or into the console window ("Windows" models, which the option string
// marks with "%"; the 640x480 16-colour window is the default), and its last destination is
// the desktop's print manager. Its colour items are blank.
inline constexpr int kFirstScreenItem = 15;
inline constexpr int kPrintManagerItem = 139;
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
static_assert(std::size(kWindowedScreenItems) == 14);  // records 15 to 28

constexpr std::array<BuiltInItem, kItemCount> WindowedItems() {
  std::array<BuiltInItem, kItemCount> items = kBuiltInItems;
  for (size_t i = 0; i < std::size(kWindowedScreenItems); ++i) {
    items[kFirstScreenItem + i] = kWindowedScreenItems[i];
  }
  items[kPrintManagerItem] = {"Windows print manager", " D  W"};
  // The colour items start blank: the desktop's own colours.
  for (int item = 2; item <= 6; ++item) items[item].option = " y  ";
  return items;
}

constexpr ConfigurationBlock MakeBuiltInBlock(const std::array<BuiltInItem, kItemCount>& table) {
  ConfigurationBlock block{};
  constexpr std::string_view kMarker = "marn  velqis";
  static_assert(kMarker.size() == kMarkerLength);
  for (size_t i = 0; i < kMarkerLength; ++i) block.marker[i] = kMarker[i];
  for (int r = 0; r < kMenuItemCount; ++r) {
    MenuItem& item = block.items[r];
    FillRecord(item.display, item.optionLength, item.option, table[r]);
  }
  for (int r = 0; r < kWideItemCount; ++r) {
    WideMenuItem& item = block.wideItems[r];
    FillRecord(item.display, item.optionLength, item.option, table[kFirstWindowItem + r]);
  }
  // The store stays zero: no configuration was ever saved.
  constexpr uint8_t kClosing[6] = {0x0C, 'M', 'a', 'r', 'n', ' '};
  for (size_t i = 0; i < 6; ++i) block.closing[i] = kClosing[i];
  return block;
}

}  // namespace quillet::menu::builtin
