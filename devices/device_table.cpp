// The device table with its escape strings and colour select strings, the "/F" device
// selection that turns a device code into the job's device parameters, and the bytes
// that open and close every printed page.
#include "devices/device_table.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "devices/screen_display.h"
#include "job/job.h"
#include "job/value_list.h"
#include "platform/desktop.h"

namespace quillet {
namespace {

using namespace std::string_view_literals;

// Band layout of a row (byte 18).
constexpr uint8_t kColumnBytes = 0;  // 8 vertically adjacent dots per byte, top dot in bit 7
constexpr uint8_t kRowBits = 1;      // 8 horizontally adjacent dots per byte, left dot in bit 7

// One row in the order its columns are usually listed: horizontal before vertical dpi,
// the two device codes as letter plus resolution variant ("  " = no second code).
constexpr DeviceEntry Row(uint16_t horizontalDpi, uint16_t verticalDpi, uint8_t bandHeight,
                          uint8_t initString, uint8_t endString, uint8_t lineHeader,
                          uint8_t formFeedInit, uint8_t formFeedEnd, const char (&code1)[3],
                          const char (&code2)[3], uint16_t feedUnitsPerInch, uint8_t topMarginStep,
                          uint8_t columnStep, uint8_t layout, uint8_t colourByte,
                          uint8_t encoderFamily) {
  DeviceEntry row;
  row.verticalDpi = verticalDpi;
  row.horizontalDpi = horizontalDpi;
  row.bandHeight = bandHeight;
  row.initString = initString;
  row.endString = endString;
  row.lineHeader = lineHeader;
  row.formFeedInit = formFeedInit;
  row.formFeedEnd = formFeedEnd;
  row.code1[0] = code1[0];
  row.code1[1] = code1[1];
  row.code2[0] = code2[0];
  row.code2[1] = code2[1];
  row.feedUnitsPerInch = feedUnitsPerInch;
  row.topMarginStep = topMarginStep;
  row.columnStep = columnStep;
  row.layout = layout;
  row.colourByte = colourByte;
  row.encoderFamily = encoderFamily;
  return row;
}

// Colour byte: bits 0-1 colour command set and bits 4-5 model-variant rule of the first
// code, bits 2-3 and 6-7 of the second. Encoder family: 1 nine-pin, 2 24-pin and ink-jet
// columns, 3 Quietwriter, 4 raster (PCL, RTL, CaPSL, PPDS), 5 Primera, 6 Star, Canon
// native, Tektronix, 7 PostScript; on screen rows the BIOS video mode (1 = VESA, 0 =
// Hercules). Searched in order; the first row whose code matches wins.
// clang-format off
constexpr std::array<DeviceEntry, kDeviceRowCount> kDeviceRows = {
    //    H    V band  in end  hd ffi ffe  codes      feed top col  layout      colour  fam
    Row(100, 100,   8, 44,  1, 46,  1,  1, "Z ", "  ",   1,  1,  8, kRowBits,     0x01,  0),  // ZSoft PCX file
    Row( 72,  72,   8, 63, 25,  1,  1,  1, "S-", "S ",  72,  1,  8, kRowBits,     0x55,  7),  // PostScript
    Row(300, 300,   8,  1, 66,  1, 64, 65, "0 ", "  ", 300,  1,  8, kRowBits,     0x01,  4),  // HP-RTL
    Row( 80,  33,   8,  1,  1,  1,  1,  1, "C ", "  ",  33,  2,  8, kRowBits,     0x00,  6),  // CGA 640x200
    Row( 80,  58,   8,  1,  1,  1,  1,  1, "E ", "M ",  58,  1,  8, kRowBits,     0x01, 16),  // EGA 16 colour; EGA mono
    Row( 80,  80,   8,  1,  1,  1,  1,  1, "V ", "  ",  80,  1,  8, kRowBits,     0x05, 18),  // VGA 16 colour; MCGA with "~"
    Row(100, 100,   8,  1,  1,  1,  1,  1, "V+", "  ", 100,  1,  8, kRowBits,     0x05,  1),  // VESA 800x600 16 colour
    Row(128, 128,   8,  1,  1,  1,  1,  1, "V*", "  ", 128,  1,  8, kRowBits,     0x05,  1),  // VESA 1024x768 16 colour
    Row(160, 170,   8,  1,  1,  1,  1,  1, "V^", "  ", 170,  1,  8, kRowBits,     0x05,  1),  // VESA 1280x1024 16 colour
    Row( 40,  33,   2,  1,  1,  1,  1,  1, "U-", "  ",  33,  1,  1, kRowBits,     0x05, 19),  // VGA/VESA 320x200 256+ colour
    Row( 80,  80,   2,  1,  1,  1,  1,  1, "U ", "  ",  80,  1,  1, kRowBits,     0x05,  1),  // VESA 640x480 256+ colour
    Row(100, 100,   2,  1,  1,  1,  1,  1, "U+", "  ", 100,  1,  1, kRowBits,     0x05,  1),  // VESA 800x600 256+ colour
    Row(128, 128,   2,  1,  1,  1,  1,  1, "U*", "  ", 128,  1,  1, kRowBits,     0x05,  1),  // VESA 1024x768 256+ colour
    Row(160, 170,   2,  1,  1,  1,  1,  1, "U^", "  ", 170,  1,  1, kRowBits,     0x05,  1),  // VESA 1280x1024 256+ colour
    Row( 90,  58,   8,  1,  1,  1,  1,  1, "H ", "  ",  58,  4,  8, kRowBits,     0x00,  0),  // Hercules HGC
    Row(203, 203,   1, 61,  1, 62,  1,  1, "8 ", "8+", 203,  1,  8, kRowBits,     0x05,  5),  // Fargo Primera; Primera PR
    Row(120,  72,   8,  3,  1, 27,  1,  1, "N ", "1 ", 216,  3,  1, kColumnBytes, 0x05,  1),  // Epson 9; IBM 9
    Row(120,  72,   8,  3, 17, 27,  1,  1, "W ", "  ", 216,  3,  1, kColumnBytes, 0x01,  1),  // Epson 9 alt
    Row(180, 180,  24,  3,  1, 29,  1,  1, "T ", "9 ", 180,  3,  3, kColumnBytes, 0x55,  2),  // Epson 24; NEC 24
    Row(180, 180,  24,  3,  1, 39,  1,  1, "F ", "  ", 180,  3,  3, kColumnBytes, 0x11,  2),  // Fujitsu 24
    Row(360, 360,  48,  3, 21, 30,  1,  1, "T*", "9*", 180,  3,  6, kColumnBytes, 0x55,  2),  // Epson 24 four pass; NEC 24
    Row(180, 182,  24,  9,  1, 31,  1,  1, "6 ", "  ", 216,  3,  3, kColumnBytes, 0x10,  2),  // IBM X24
    Row(180, 180,  24,  8, 19, 31,  1,  1, "5 ", "7-", 180,  3,  3, kColumnBytes, 0x91,  2),  // IBM 24 alt 1; Canon BJ IBM, ExecJet
    Row(180, 180,  24,  7, 18, 31,  1,  1, "X ", "  ", 180,  3,  3, kColumnBytes, 0x11,  2),  // IBM 24 alt 2
    Row(240, 240,  40, 10, 20, 28,  1,  1, "2 ", "3 ", 240,  4,  2, kColumnBytes, 0x00,  3),  // IBM Quietwriter 2; Quietwriter 3
    Row(150, 150,  40,  6, 15,  1,  1,  1, "4-", "  ", 300,  5,  8, kRowBits,     0x30,  4),  // IBM LaserPrinter PPDS
    Row(300, 300,  40,  6, 15,  1,  1,  1, "4 ", "  ", 300,  5,  8, kRowBits,     0x30,  4),  // IBM LaserPrinter PPDS
    Row(600, 600,  40,  6, 15,  1,  1,  1, "4+", "  ", 600, 10,  8, kRowBits,     0x30,  4),  // IBM LaserPrinter PPDS
    Row(180, 180,  24,  3,  1, 29,  1,  1, "#-", "  ", 180,  3,  3, kColumnBytes, 0x20,  2),  // JRL J bubblejet
    Row(360, 360,  48,  3, 21, 30,  1,  1, "# ", "  ", 180,  3,  6, kColumnBytes, 0x20,  2),  // JRL J bubblejet
    Row(360, 360,  48, 48,  1, 36,  1,  1, "J ", "  ", 360,  6, 36, kColumnBytes, 0x20,  2),  // Canon BJ BJ130
    Row(360, 360, 144, 67, 68,  1, 69, 70, ": ", ":+", 360,  4,  8, kRowBits,     0x05,  6),  // Star SJ-144; SJ-144 2 pass
    Row(180, 180,  24, 48,  1, 60,  1,  1, "J-", "  ", 360,  6, 18, kColumnBytes, 0x20,  2),  // Canon BJ BJ130
    Row(360, 360,  48,  8, 19, 34,  1,  1, "7 ", "  ", 180,  3,  3, kColumnBytes, 0xA0,  2),  // Canon BJ IBM, IBM ExecJet 4072
    Row(360, 360,  48,  3,  1, 40,  1,  1, "B ", "  ", 180,  3,  6, kColumnBytes, 0x21,  2),  // Canon BJ Epson, Epson Stylus
    Row(180, 180,  24,  3,  1, 29,  1,  1, "B-", "  ", 180,  3,  3, kColumnBytes, 0x21,  2),  // Canon BJ Epson, Epson Stylus
    Row(360, 360,  16, 11, 12,  1, 53, 54, "@ ", "  ", 360,  6,  8, kRowBits,     0x01,  4),  // Canon BJ CaPSL
    Row(180, 180,  16, 11, 12,  1, 53, 54, "@-", "  ", 180,  3,  8, kRowBits,     0x01,  4),  // Canon BJ CaPSL
    Row(360, 360,  16, 57, 56,  1, 55, 58, "& ", "  ", 360,  4,  8, kRowBits,     0x01,  6),  // Canon BJ native, IBM 4079
    Row(180, 180,  16, 59, 56,  1, 55, 58, "&-", "  ", 180,  2,  8, kRowBits,     0x01,  6),  // Canon BJ native, IBM 4079
    Row(360, 360,  64,  3,  0, 35,  1,  1, "G ", "  ", 360,  6,  2, kColumnBytes, 0x20,  2),  // PDP Protracer IBM
    Row(150, 150,  40, 11, 12,  1, 33,  1, "D-", "  ", 300,  5, 40, kRowBits,     0x30,  4),  // Canon LBP CaPSL
    Row(300, 300,  40, 11, 12,  1, 33,  1, "D ", "  ", 300,  5, 40, kRowBits,     0x30,  4),  // Canon LBP CaPSL
    Row(600, 600,  40, 11, 12,  1, 53, 54, "D+", "  ", 600, 10, 40, kRowBits,     0x30,  4),  // Canon LBP CaPSL
    Row(192, 192,  24,  4, 13,  1,  1,  1, "Q ", "  ", 192,  4, 16, kRowBits,     0x00,  4),  // HP QuietJet
    Row(150, 150,  40,  5, 16,  1,  1,  1, "L-", "  ", 300,  5, 40, kRowBits,     0x30,  4),  // HP LaserJet
    Row(300, 300,  40,  5, 16,  1,  1,  1, "L ", "  ", 300,  5, 40, kRowBits,     0x30,  4),  // HP LaserJet; LaserJet 2 "!"
    Row(150, 150,  40,  5, 14,  1,  1,  1, "A-", "I-", 300,  5,  8, kRowBits,     0x11,  4),  // DeskJet 500C, MT92C; HP DeskJet
    Row(300, 300,  40,  5, 14,  1,  1,  1, "A ", "I ", 300,  5,  8, kRowBits,     0x11,  4),  // DeskJet 500C, MT92C; DeskJet, LJ 3
    Row(600, 600,  40,  5, 14,  1,  1,  1, "A+", "I+", 600, 10,  8, kRowBits,     0x11,  4),  // HP LaserJet 4 (FI+)
    Row(180, 180,  40,  5, 14,  1,  1,  1, "P ", "  ", 180,  3, 16, kRowBits,     0x11,  4),  // HP PaintJet; PaintJet XL "!"
    Row(192, 192,  32,  4, 38,  1,  1,  1, "K ", "  ", 192,  4, 16, kRowBits,     0x01,  4),  // Kodak Color 4
    Row(180, 180,  24,  3, 22, 37,  1,  1, "O ", "  ", 240, 10,  3, kColumnBytes, 0x1A,  2),  // Toshiba 24
    Row(216, 216,   8, 50, 51,  1,  1,  1, "R ", "  ",  54,  1,  8, kRowBits,     0x01,  6),  // Tektronix ColorQuick
};
// clang-format on

constexpr bool DeviceCodesAreUnique() {
  std::array<std::pair<char, char>, 2 * kDeviceRowCount> codes{};
  size_t count = 0;
  for (const DeviceEntry& row : kDeviceRows) {
    codes[count++] = {row.code1[0], row.code1[1]};
    if (row.code2[0] != ' ') codes[count++] = {row.code2[0], row.code2[1]};
  }
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      if (codes[i] == codes[j]) return false;
    }
  }
  return true;
}

static_assert(kDeviceRows.size() == 54, "the device table holds 54 rows");
static_assert(DeviceCodesAreUnique(), "a device code names one row only");

// Escape-table entries by number (index 0 stands for the empty entry 1). Entries no row
// names are empty; the numbering of the others is fixed, since rows refer to them.
// Hex escapes are closed off by splitting the literal before a following hex digit.
constexpr std::array<std::string_view, kEscapeEntryCount + 1> kEscapeStrings = {
    ""sv,              // 0: behaves as entry 1
    ""sv,              // 1: nothing
    ""sv,              // 2
    "\r"sv,            // 3: CR: dot-matrix and ink-jet column printers
    "\r\x1b&a-75V"sv,  // 4: QuietJet, Kodak start: CR, up 75 decipoints
    "\r\x1b&a-84V"sv,  // 5: LaserJet, DeskJet, PaintJet start: CR, up 84 decipoints
    "\r\x1b[Q\x06\x00\x03\x04\x00\x00\xff\xdd"sv,  // 6: PPDS start
    "\r\x1b[\x5c\x04\x00\x00\x00\x00\xb4"sv,       // 7: IBM 24 alt 2 start: CR, vertical units
    "\r\x1b[\x5c\x04\x00\x00\x00\xb4\x00"sv,       // 8: IBM 24 alt 1, Canon BJ IBM start
    "\r\x1b[\x5c\x04\x00\x00\x00\xd8\x00"sv,       // 9: IBM X24 start: CR, vertical units
    "\r\x1b[\x5c\x04\x00\x00\x00\xf0\x00\x1b"      // 10: Quietwriter start: CR, vertical units,
    "3\x08\x1b"                                    //     line spacing,
    "n\x02"sv,                                     //     Quietwriter mode 2
    "\x1b[2 I\x1b[11h\x1b[84k\r"sv,                // 11: CaPSL start
    "\x1b[84e\x1b[11l"sv,                          // 12: CaPSL end
    "\x1b&a+75V"sv,                                // 13: QuietJet end: down 75 decipoints
    "\x1b*rB\r\x1b*b0M\x1b&a+84V"sv,               // 14: DeskJet, PaintJet end: end raster, down 84
    "\x1b[Q\x06\x00\x03\x04\x00\x00\x00\x23"sv,    // 15: PPDS end
    "\x1b&a+84V"sv,                                // 16: LaserJet end: down 84 decipoints
    "\x1b"
    "3$"sv,                                  // 17: Epson 9 alt end: line spacing
    "\x1b[\x5c\x04\x00\x00\x00\x00\xd8"sv,   // 18: IBM 24 alt 2 end: vertical units
    "\x1b[\x5c\x04\x00\x00\x00\xd8\x00"sv,   // 19: IBM 24 alt 1, Canon BJ IBM end
    "\x1b[\x5c\x04\x00\x00\x00\xd8\x00\x1b"  // 20: Quietwriter end: vertical units,
    "3$\x1b"                                 //     line spacing,
    "n\x01"sv,                               //     Quietwriter mode 1
    "\x1b"
    "3\x1e"sv,                        // 21: 24-pin 360 dpi end: line spacing
    "\x1bL08"sv,                      // 22: Toshiba end: line spacing
    ""sv,                             // 23
    ""sv,                             // 24
    "\r\n"sv,                         // 25: PostScript end: CR LF
    ""sv,                             // 26
    "\x1bL"sv,                        // 27: 9-pin line: 120 dpi graphics
    "\x1bZ"sv,                        // 28: Quietwriter line: graphics
    "\x1b$\x03\x01\x1b*'\x00\x00"sv,  // 29: 24-pin 180 dpi line: position, graphics
    "\x1b$\x06\x01\x1b*(\x00\x00"sv,  // 30: 24-pin 360 dpi line: position, graphics
    "\x1b"
    "d\x03\x02\x1b[g\x00\x00\x0b"sv,  // 31: IBM 24-pin line: position, graphics
    ""sv,                             // 32
    "\x1b;"sv,                        // 33: CaPSL LBP form-feed start
    "\x1b"
    "d\x03\x01\x1b[g\x00\x00\x10"sv,  // 34: Canon BJ IBM 360 dpi line
    "[g\x01\x08"
    "2\x1b[g\x00\x00\x11"sv,  // 35: PDP Protracer line
    "  $\x01 \x1c"
    "CB\x04\x04\x00\x00"sv,                // 36: BJ130 360 dpi line
    "\x1bH\x03\x02\x00\x1b;"sv,            // 37: Toshiba line
    "\x1b*rB\r\x1b*b0M\x1b&a+75V"sv,       // 38: Kodak end: end raster, down 75
    "\x1b$\x01\x02\x1b*'\x00\x00"sv,       // 39: Fujitsu line: position, graphics
    "\x1b$\x06\x01\x1b*I\x00\x00"sv,       // 40: Epson mode 360 dpi line: position, graphics
    ""sv,                                  // 41
    ""sv,                                  // 42
    ""sv,                                  // 43
    "\x0a\x02\x01\x01\x00\x00\x00\x00"sv,  // 44: PCX header: maker, version, RLE, 1 bit
    ""sv,                                  // 45
    "\x00\x00\x00\x00\x00\xc0\x00\xc0\x00\x00\xc0\xc0"  // 46: PCX 16-colour palette,
    "\xc0\x00\x00\xc0\x00\xc0\xc0\xc0\x00\xc0\xc0\xc0"  //     16 RGB triples and
    "\x40\x40\x40\x00\x00\xfe\x00\xfe\x00\x00\xfe\xfe"  //     one reserved byte
    "\xfe\x00\x00\xfe\x00\xfe\xfe\xfe\x00\xfe\xfe\xfe"
    "\x00"sv,
    ""sv,                                               // 47
    "\x1bW\x00\x12\r"sv,                                // 48: BJ130 start
    ""sv,                                               // 49
    "\x1b#$1"sv,                                        // 50: Tektronix start
    "\x1b#*0"sv,                                        // 51: Tektronix end
    ""sv,                                               // 52
    "\x1b%@\x1bP40J\x1b\x5c\x1b[0\x22p\x1b<"sv,         // 53: CaPSL form-feed start: job start
    "\x1bP0J\x1b\x5c"sv,                                // 54: CaPSL form-feed end: job end
    "\x1b[K\x02\x00\x00\x0f\x1b(g\x03\x00\xdb\x01r"sv,  // 55: Canon native form-feed start
    "\x1b(A\x01\x00K"sv,                                // 56: Canon native end
    "\x1b(b\x01\x00\x01\x1b(d\x02\x00\x01h"sv,          // 57: Canon native 360 dpi start
    "\x1b@"sv,                                          // 58: Canon native form-feed end: reset
    "\x1b(b\x01\x00\x01\x1b(d\x02\x00\x00\xb4"sv,       // 59: Canon native 180 dpi start
    "  $\x01 \x1c"
    "CB\x00\x00\x00\x00"sv,  // 60: BJ130 180 dpi line
    "\x1b\x00\xff"
    "40"sv,                              // 61: Primera start: ribbon and heat patched
    "\x88\x89\x8a\x8b"sv,                // 62: Primera PR line codes, one per heat bit
    "/XC { /#copies exch def } def\r\n"  // 63: PostScript start: copies and
    "/XP { statusdict begin setpapertray end } def\r\n"sv,  //     paper tray procedures
    "\x1b"
    "E\x1b%0A\x1b&a1N"sv,  // 64: RTL form-feed start: reset, enter RTL
    "\x1b"
    "E"sv,                     // 65: RTL form-feed end: reset
    "\x1b*rC\x1b*b0M"sv,       // 66: RTL end: end raster, no compression
    "\x1b*b2M\x1b*t1R"sv,      // 67: Star start: packed bits
    "\x1b*b0M"sv,              // 68: Star end: no compression
    "\r\x1b\x1a \x1b\x1c@"sv,  // 69: Star form-feed start
    "\x1b\x1cR"sv,             // 70: Star form-feed end
};

// Colour select strings: block 1 ESC "r" n, block 2 ESC and the ink letter, block 3
// ESC "c" and a digit; entry 4 (black) also returns to black ink at page end.
constexpr std::array<std::array<std::string_view, 4>, 3> kColourSelect = {{
    // magenta, cyan, yellow, black
    {"\x1br\x01"sv, "\x1br\x02"sv, "\x1br\x04"sv, "\x1br\x00"sv},
    {"\x1bm"sv,
     "\x1b"
     "c"sv,
     "\x1by"sv,
     "\x1b"
     "b"sv},
    {"\x1b"
     "c2"sv,
     "\x1b"
     "c1"sv,
     "\x1b"
     "c3"sv,
     "\x1b"
     "c0"sv},
}};

constexpr char kNoVariant = ' ';
constexpr char kSoftHyphen = '\xAD';  // model variant: column printers without segments
constexpr char kGrave = '\x60';       // colour variant: add a black plane

// What the number after the device letter means.
enum class DeviceNumber : uint8_t {
  kNone,               // no number
  kDpiAndFeed,         // one dpi for both directions, also the paper feed unit (RTL)
  kDpiPair,            // one dpi, or horizontal and vertical dpi (PCX, PostScript)
  kHeat,               // the ribbon heat, 0 to 96 (Primera)
  kVideoModeWithPlus,  // with "+" only: the BIOS video mode of the 800x600 screen
};

// How a colour selection becomes colour components and ink planes.
enum class ColourPlanes : uint8_t {
  kInk,              // magenta, cyan and yellow; "`" adds a black plane
  kInkWithoutBlack,  // magenta, cyan and yellow; "`" is dropped
  kLightPlanes,      // four planes, the fourth intensity; "`" leaves it dark
  kPostScript,       // three planes with "-", one RGB plane otherwise; no colour variant
  kPrimera,          // one pass per component; "`" adds a black panel, "+" is grey only
  kScreenDepth,      // one plane of the deepest pixel format the adapter offers
};

// What the encoders do differently for one model variant ("!" or none).
struct ModelQuirks {
  RasterDialect rasterDialect = RasterDialect::kOwnCommands;
  uint8_t rasterCompression = 0;
  uint16_t gapSkipWidth = 0;     // white run worth skipping, in bytes; 0 never
  uint16_t columnStep = 0;       // 0: the row's
  uint8_t colourCommandSet = 0;  // 0: the one the row names
};

// The quirks of one device letter that its table row does not hold.
struct LetterQuirks {
  char letter = ' ';
  DeviceNumber number = DeviceNumber::kNone;
  ColourPlanes colour = ColourPlanes::kInk;
  bool isScreen = false;
  bool inWindow = false;  // marked "%", drawn into the windowed edition's console window
  bool isPcxFile = false;
  bool primera = false;              // heat, passes per ink, the PR model with "+"
  bool keepsPictureSize = false;     // without "-" the picture keeps its own pixel size
  ModelQuirks plain = {};            // no model variant (a soft hyphen also drops the gap skip)
  ModelQuirks bang = {};             // "!"
  char overlapVariant = kNoVariant;  // the resolution variant whose bands overlap
  uint16_t bandHeight = 0;           // 0: the row's
  uint16_t overlapBandHeight = 0;    // 0: as without the overlap
};

constexpr uint16_t kOverlapRows = 8;

constexpr ModelQuirks kSkipGaps60{.gapSkipWidth = 60};
constexpr ModelQuirks kSkipGaps108{.gapSkipWidth = 108};
constexpr ModelQuirks kSkipGaps120{.gapSkipWidth = 120};
constexpr ModelQuirks kPackedRows{.rasterCompression = 2};
constexpr ModelQuirks kDeskJet{.rasterDialect = RasterDialect::kDeskJet, .rasterCompression = 2};
constexpr ModelQuirks kLaserJet{.rasterDialect = RasterDialect::kLaserJet, .gapSkipWidth = 120};
constexpr ModelQuirks kQuietJet{.rasterDialect = RasterDialect::kQuietJet,
                                .columnStep = 32000};  // one segment a line

// One entry per device letter of the table, in the table's order.
constexpr std::array kLetterQuirks = {
    LetterQuirks{.letter = 'Z',
                 .number = DeviceNumber::kDpiPair,
                 .colour = ColourPlanes::kLightPlanes,
                 .isPcxFile = true,
                 .plain = {.rasterCompression = 3},
                 .bang = {.rasterCompression = 3}},
    LetterQuirks{.letter = 'S',
                 .number = DeviceNumber::kDpiPair,
                 .colour = ColourPlanes::kPostScript,
                 .keepsPictureSize = true,
                 .bang = {.gapSkipWidth = 1024}},  // raw data instead of hexadecimal
    LetterQuirks{.letter = '0',
                 .number = DeviceNumber::kDpiAndFeed,
                 .colour = ColourPlanes::kInkWithoutBlack,
                 .plain = kDeskJet,
                 .bang = kDeskJet},
    LetterQuirks{.letter = 'C', .isScreen = true},
    LetterQuirks{.letter = 'E', .colour = ColourPlanes::kLightPlanes, .isScreen = true},
    LetterQuirks{.letter = 'M', .isScreen = true},
    LetterQuirks{.letter = 'V',
                 .number = DeviceNumber::kVideoModeWithPlus,
                 .colour = ColourPlanes::kLightPlanes,
                 .isScreen = true,
                 .inWindow = true},
    LetterQuirks{
        .letter = 'U', .colour = ColourPlanes::kScreenDepth, .isScreen = true, .inWindow = true},
    LetterQuirks{.letter = 'H', .isScreen = true},
    LetterQuirks{.letter = '8',
                 .number = DeviceNumber::kHeat,
                 .colour = ColourPlanes::kPrimera,
                 .primera = true},
    LetterQuirks{.letter = 'N', .bang = kSkipGaps120},
    LetterQuirks{.letter = '1', .bang = kSkipGaps120},
    LetterQuirks{.letter = 'W', .bang = kSkipGaps120},
    LetterQuirks{.letter = 'T', .bang = kSkipGaps120},
    LetterQuirks{.letter = '9', .bang = kSkipGaps120},
    LetterQuirks{.letter = 'F', .bang = kSkipGaps120},
    LetterQuirks{.letter = '6', .bang = kSkipGaps120, .overlapVariant = '*'},
    LetterQuirks{.letter = '5', .bang = kSkipGaps120},
    LetterQuirks{.letter = '7', .plain = kSkipGaps60, .bang = kSkipGaps60, .overlapVariant = '+'},
    LetterQuirks{.letter = 'X', .bang = kSkipGaps120},
    LetterQuirks{.letter = '2', .bang = kSkipGaps120},
    LetterQuirks{.letter = '3', .bandHeight = 32},
    LetterQuirks{.letter = '4', .plain = kSkipGaps120, .bang = kPackedRows},
    LetterQuirks{.letter = '#', .bang = kSkipGaps120},
    LetterQuirks{.letter = 'J', .plain = kSkipGaps108, .bang = kSkipGaps108},
    LetterQuirks{.letter = ':', .plain = kPackedRows, .bang = kPackedRows},
    LetterQuirks{.letter = 'B',
                 .plain = kSkipGaps60,
                 .bang = kSkipGaps60,
                 .overlapVariant = '+',
                 .overlapBandHeight = 40},
    LetterQuirks{.letter = '@',
                 .colour = ColourPlanes::kInkWithoutBlack,
                 .plain = kPackedRows,
                 .bang = kPackedRows},
    LetterQuirks{.letter = '&', .plain = kPackedRows, .bang = kPackedRows},
    LetterQuirks{.letter = 'G', .plain = kSkipGaps60, .bang = kSkipGaps60, .overlapVariant = '+'},
    LetterQuirks{.letter = 'D', .plain = kSkipGaps120, .bang = kPackedRows},
    LetterQuirks{.letter = 'Q', .plain = kQuietJet, .bang = kQuietJet},
    LetterQuirks{
        .letter = 'L',
        .plain = kLaserJet,
        .bang = {.rasterDialect = RasterDialect::kLaserJet, .gapSkipWidth = 120, .columnStep = 8}},
    LetterQuirks{.letter = 'A',
                 .plain = kDeskJet,
                 .bang = {.rasterDialect = RasterDialect::kDeskJet,
                          .rasterCompression = 2,
                          .colourCommandSet = 2}},
    LetterQuirks{.letter = 'I',
                 .plain = kDeskJet,
                 .bang = {.rasterDialect = RasterDialect::kDeskJet,
                          .rasterCompression = 2,
                          .colourCommandSet = 2}},
    LetterQuirks{.letter = 'P',
                 .colour = ColourPlanes::kInkWithoutBlack,
                 .plain = {.rasterDialect = RasterDialect::kPaintJet, .rasterCompression = 1},
                 .bang = {.rasterDialect = RasterDialect::kDeskJet, .rasterCompression = 2}},
    LetterQuirks{.letter = 'K',
                 .colour = ColourPlanes::kInkWithoutBlack,
                 .plain = {.rasterDialect = RasterDialect::kPaintJet, .rasterCompression = 1},
                 .bang = {.rasterDialect = RasterDialect::kDeskJet, .rasterCompression = 2}},
    LetterQuirks{.letter = 'O', .bang = kSkipGaps120, .overlapVariant = '*'},
    LetterQuirks{.letter = 'R', .bang = kSkipGaps120},
};

constexpr LetterQuirks kNoQuirks{};

// The entry of a letter; a letter the table lacks has no quirks (and finds no row).
constexpr const LetterQuirks& QuirksOf(char letter) {
  for (const LetterQuirks& quirks : kLetterQuirks) {
    if (quirks.letter == letter) return quirks;
  }
  return kNoQuirks;
}

constexpr bool EveryLetterHasOneQuirksEntry() {
  for (const DeviceEntry& row : kDeviceRows) {
    for (char letter : {row.code1[0], row.code2[0]}) {
      if (letter == ' ') continue;
      int entries = 0;
      for (const LetterQuirks& quirks : kLetterQuirks) entries += quirks.letter == letter ? 1 : 0;
      if (entries != 1) return false;
    }
  }
  return true;
}

static_assert(EveryLetterHasOneQuirksEntry(), "each device letter has one quirks entry");
constexpr bool EveryQuirksEntryHasARow() {
  for (const LetterQuirks& quirks : kLetterQuirks) {
    bool found = false;
    for (const DeviceEntry& row : kDeviceRows) {
      found = found || row.code1[0] == quirks.letter || row.code2[0] == quirks.letter;
    }
    if (!found) return false;
  }
  return true;
}

static_assert(EveryQuirksEntryHasARow(), "a quirks entry names a letter of the table");

// Where a resolution variant goes when no row has it.
char FallbackVariant(char variant) {
  switch (variant) {
    case '*':
      return '+';
    case '^':
      return '*';
    default:
      return kNoVariant;  // "+" and "-"
  }
}

// Scans the rows in order for letter and variant; returns the row index and which of the
// row's two codes matched (0 first, 1 second), or -1.
int FindRow(char letter, char variant, int& whichCode) {
  for (int i = 0; i < kDeviceRowCount; ++i) {
    const DeviceEntry& row = kDeviceRows[i];
    if (row.code1[0] == letter && row.code1[1] == variant) {
      whichCode = 0;
      return i;
    }
    if (row.code2[0] == letter && row.code2[1] == variant) {
      whichCode = 1;
      return i;
    }
  }
  return -1;
}

bool IsWhole(double value) {
  return value == std::floor(value);
}

// A leading "$" marks a hexadecimal number: that word is rewritten as its decimal value
// before the number list is read. False when the digits are not hexadecimal.
bool RewriteHexNumber(std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos || text[start] != '$') return true;
  size_t end = text.find(' ', start);
  if (end == std::string::npos) end = text.size();
  std::string_view digits(text.data() + start + 1, end - start - 1);
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  text.replace(start, end - start, std::to_string(value));
  return true;
}

// Whether the depth of the job's colour variant can be shown. The console window takes
// only 32K colours (drawn as 24-bit rows) and has no adapter to ask.
bool DepthShown(Job& job) {
  if (job.display.windowDisplay) return job.settings.colourVariant == '2';
  return ProbeVesaMode(job) != 0;
}

// The 256-colour and high-colour screens take the deepest pixel format the adapter
// offers, 16M before 32K before 64K before 256 colours; one "_" leaves out 16M, two
// leave out 32K and 64K as well. The depth ends as the colour variant.
void ChooseScreenDepth(int underscores, Job& job, int& familyOverride) {
  JobSettings& s = job.settings;
  s.colourComponents = 3;
  s.planeCount = 1;
  bool found = false;
  if (underscores < 1) {
    s.colourVariant = '4';
    found = DepthShown(job);
  }
  if (!found) {
    s.colourVariant = '2';
    if (underscores < 2) found = DepthShown(job);
  }
  if (!found) {
    s.colourVariant = '3';
    if (underscores < 2) found = DepthShown(job);
  }
  if (!found) {
    // 256 colours; whether its mode exists is settled when the row's mode is searched.
    s.colourVariant = kNoVariant;
    if (!job.display.windowDisplay) (void)ProbeVesaMode(job);
  }
  // 320x200 has no BIOS mode beyond 256 colours: the deeper formats are VESA modes.
  if (s.resolutionVariant == '-' && s.colourVariant != kNoVariant) familyOverride = kVesaMode;
}

// The number after the letter as the letter reads it.
struct DeviceNumbers {
  int count = 0;
  bool dpiGiven = false;
  double horizontalDpi = 0;
  double verticalDpi = 0;
  uint8_t heat = 20;
  int videoMode = -1;  // -1: the row's encoder family stands
};

// The number: dpi for PCX, RTL and PostScript, heat for the Primera, a video mode for the
// 800x600 screen. False when the letter takes no such number or its value is out of range.
bool ReadNumbers(std::string& text, const LetterQuirks& quirks, char resolution,
                 DeviceNumbers& read) {
  if (!RewriteHexNumber(text)) return false;
  double numbers[4] = {0, 0, 0, 0};
  read.count = ParseValueList(text, numbers, "r.5 4096");
  if (read.count > 2) return false;  // also a malformed or out-of-range number
  if (read.count == 0) return true;
  switch (quirks.number) {
    case DeviceNumber::kDpiPair:
      read.dpiGiven = true;
      read.horizontalDpi = numbers[0];
      read.verticalDpi = read.count == 2 ? numbers[1] : numbers[0];
      return true;
    case DeviceNumber::kDpiAndFeed:
      read.dpiGiven = true;
      read.horizontalDpi = numbers[0];
      read.verticalDpi = numbers[0];
      return read.count == 1;
    case DeviceNumber::kHeat:
      if (read.count != 1 || !IsWhole(numbers[0]) || numbers[0] >= 97) return false;
      read.heat = static_cast<uint8_t>(numbers[0]);
      return true;
    case DeviceNumber::kVideoModeWithPlus:
      if (read.count != 1 || resolution != '+') return false;
      if (!IsWhole(numbers[0]) || numbers[0] > 255) return false;
      read.videoMode = static_cast<int>(numbers[0]);
      return true;
    case DeviceNumber::kNone:
      break;
  }
  return false;
}

// Colour: the number of components the picture is reduced to and the ink planes of the
// band buffer. A colour set of 0 means the matched code prints in black only.
void SetColour(const LetterQuirks& quirks, int colourSet, int underscores, Job& job,
               int& familyOverride) {
  JobSettings& s = job.settings;
  s.colourComponents = 1;
  s.planeCount = 1;
  s.screenPlanes = 4;
  if (colourSet == 0) {
    s.colourVariant = kNoVariant;
    return;
  }
  if (s.colourVariant == '~') return;  // grey on a colour device
  s.colourComponents = 3;
  const bool addBlack = s.colourVariant == kGrave;
  switch (quirks.colour) {
    case ColourPlanes::kInk:
      s.planeCount = addBlack ? 4 : 3;
      break;
    case ColourPlanes::kInkWithoutBlack:
      s.planeCount = 3;
      if (addBlack) s.colourVariant = kNoVariant;
      break;
    case ColourPlanes::kLightPlanes:
      s.planeCount = 4;
      if (addBlack) {
        s.screenPlanes = 3;  // the intensity plane stays dark
        s.colourVariant = kNoVariant;
      }
      break;
    case ColourPlanes::kPostScript:
      s.planeCount = s.resolutionVariant == '-' ? 3 : 1;
      s.colourVariant = kNoVariant;
      break;
    case ColourPlanes::kPrimera:
      if (s.resolutionVariant == '+') {
        s.colourVariant = kNoVariant;
      } else if (addBlack) {
        s.planeCount = 4;
      }
      break;
    case ColourPlanes::kScreenDepth:
      ChooseScreenDepth(underscores, job, familyOverride);
      break;
  }
}

// The Primera prints one panel per ink, yellow, magenta, cyan and black with "`"; the
// other devices print every ink in one pass.
void SetPasses(const LetterQuirks& quirks, JobSettings& s) {
  s.separatePassFlag = false;
  s.passCount = 1;
  if (!quirks.primera) return;
  if (s.colourVariant == kGrave) {
    s.passCount = 4;
  } else {
    s.separatePassFlag = s.colourComponents != 1;
    s.passCount = static_cast<uint8_t>(s.colourComponents);
  }
}

// The band height: the overlap mode's own, else the letter's, else the row's.
uint16_t BandHeight(const LetterQuirks& quirks, const DeviceEntry& row, bool overlap) {
  if (overlap && quirks.overlapBandHeight != 0) return quirks.overlapBandHeight;
  if (quirks.bandHeight != 0) return quirks.bandHeight;
  return row.bandHeight;
}

// What the encoders do with the device's quirks. The resolution variant is the one as
// written: the overlap modes of the 360-dpi column printers are not rows of their own.
void SetEncoderQuirks(const LetterQuirks& quirks, const DeviceEntry& row, char model, int colourSet,
                      JobSettings& s) {
  const ModelQuirks& forModel = model == '!' ? quirks.bang : quirks.plain;
  const bool overlap =
      quirks.overlapVariant != kNoVariant && s.resolutionVariant == quirks.overlapVariant;
  s.isScreen = quirks.isScreen;
  s.isPcxFile = quirks.isPcxFile;
  s.primeraPr = quirks.primera && s.resolutionVariant == '+';
  s.nativeSize = quirks.keepsPictureSize && s.resolutionVariant != '-';
  s.rasterDialect = forModel.rasterDialect;
  s.rasterCompression = forModel.rasterCompression;
  s.gapSkipWidth = model == kSoftHyphen ? 0 : forModel.gapSkipWidth;
  s.columnStep = forModel.columnStep != 0 ? forModel.columnStep : row.columnStep;
  s.bandOverlapRows = overlap ? kOverlapRows : 0;
  s.bandHeight = BandHeight(quirks, row, overlap);
  SetPasses(quirks, s);
  s.colourCommandSet =
      static_cast<uint8_t>(forModel.colourCommandSet != 0 ? forModel.colourCommandSet : colourSet);
}

// Resolution and paper feed: the row's, a dpi given with the code, or the picture's own
// size. 33 and 170 dpi screens are really 33 1/3 and 170 2/3 lines an inch.
void SetResolution(const LetterQuirks& quirks, const DeviceEntry& row, const DeviceNumbers& numbers,
                   JobSettings& s) {
  s.horizontalDpi = row.horizontalDpi;
  s.verticalDpi = row.verticalDpi;
  s.feedUnitsPerInch = row.feedUnitsPerInch;
  if (numbers.count == 0) {
    if (row.verticalDpi == 33) s.verticalDpi = 33.33;
    if (row.verticalDpi == 170) s.verticalDpi = 170.67;
  }
  if (numbers.dpiGiven) {
    s.horizontalDpi = std::round(numbers.horizontalDpi);
    s.verticalDpi = std::round(numbers.verticalDpi);
    if (quirks.number == DeviceNumber::kDpiAndFeed) {
      s.feedUnitsPerInch = static_cast<uint16_t>(s.verticalDpi);
    }
  } else if (s.nativeSize) {
    s.horizontalDpi = 9999;  // the picture keeps its own pixel size
    s.verticalDpi = 9999;
  }
}

}  // namespace

std::span<const DeviceEntry, kDeviceRowCount> DeviceRows() {
  return kDeviceRows;
}

std::string_view EscapeString(int number) {
  if (number < 0 || number > kEscapeEntryCount) return {};
  return kEscapeStrings[static_cast<size_t>(number)];
}

std::string_view ColourSelectString(int commandSet, int plane) {
  if (commandSet < 1 || commandSet > 3 || plane < 1 || plane > 4) return {};
  return kColourSelect[static_cast<size_t>(commandSet - 1)][static_cast<size_t>(plane - 1)];
}

bool SelectDevice(std::string argument, Job& job) {
  JobSettings& s = job.settings;

  // The variant characters may stand anywhere in the text; each kind is taken once.
  char resolution = TakeChoice(argument, " ^*+-");
  char model = TakeChoice(argument, " \xAD!");
  char colour = TakeChoice(argument, " \x60~");
  int underscores = 0;
  while (underscores < 2 && TakeFlag(argument, '_')) ++underscores;
  const bool inWindow = TakeFlag(argument, '%');

  size_t letterAt = argument.find_first_not_of(' ');
  if (letterAt == std::string::npos) return false;
  const char letter = argument[letterAt];
  std::string rest = argument.substr(letterAt + 1);
  const LetterQuirks& quirks = QuirksOf(letter);

  DeviceNumbers numbers;
  if (!ReadNumbers(rest, quirks, resolution, numbers)) return false;

  // "%" asks for the picture in the console window: only the windowed edition has one,
  // and only the 16-colour and high-colour screens are drawn there.
  const platform::Desktop* desktop = job.platform.desktop;
  if (inWindow && !(quirks.inWindow && desktop != nullptr && desktop->window != nullptr)) {
    return false;
  }

  // A variant no row has falls back: "^" to "*", "*" to "+", "+" and "-" to none. The
  // variant as written stays the job's.
  int whichCode = 0;
  char searched = resolution;
  int index = FindRow(letter, searched, whichCode);
  while (index < 0 && searched != kNoVariant) {
    searched = FallbackVariant(searched);
    index = FindRow(letter, searched, whichCode);
  }
  if (index < 0) return false;
  // In the console window the picture is drawn at 95 % of the screen's resolution, so
  // that it and the window's frame fit on the desktop.
  DeviceEntry row = kDeviceRows[static_cast<size_t>(index)];
  if (inWindow) {
    row.horizontalDpi = static_cast<uint16_t>(std::lround(row.horizontalDpi * 0.95));
    row.verticalDpi = static_cast<uint16_t>(std::lround(row.verticalDpi * 0.95));
  }

  // Which model variants the matched code knows: 0 none, 1 "!" only, 2 soft hyphen only,
  // 3 both.
  const int shift = whichCode == 0 ? 0 : 2;
  const int colourSet = (row.colourByte >> shift) & 3;
  const int modelRule = (row.colourByte >> (shift + 4)) & 3;
  if (modelRule == 0 || (modelRule == 1 && model == kSoftHyphen) ||
      (modelRule == 2 && model == '!')) {
    model = kNoVariant;
  }

  s.device = row;
  s.deviceLetter = letter;
  s.resolutionVariant = resolution;
  s.modelVariant = model;
  s.colourVariant = colour;
  job.display.windowDisplay = inWindow;

  int familyOverride = numbers.videoMode;
  SetColour(quirks, colourSet, underscores, job, familyOverride);
  SetEncoderQuirks(quirks, row, model, colourSet, s);
  SetResolution(quirks, row, numbers, s);
  s.primeraHeat = numbers.heat;
  s.rowBitLayout = row.layout != 0;

  // A screen row's byte names its video mode; a printer row's, its encoder.
  const int rowByte = familyOverride >= 0 ? familyOverride : row.encoderFamily;
  if (s.isScreen) {
    s.videoMode = static_cast<uint8_t>(rowByte);
    s.encoderFamily = EncoderFamily::kNone;
  } else {
    // The PCX file has its own writer; every other printer row names its encoder.
    const bool named = rowByte >= static_cast<int>(EncoderFamily::kNinePin) &&
                       rowByte <= static_cast<int>(EncoderFamily::kPostScript);
    if (!named && !(s.isPcxFile && rowByte == 0)) return false;
    s.encoderFamily = static_cast<EncoderFamily>(rowByte);
  }
  s.deviceCode = "F";
  for (char c : {letter, s.resolutionVariant, s.modelVariant, s.colourVariant}) {
    if (c != ' ') s.deviceCode.push_back(c);
  }

  if (inWindow) {
    // No video mode is set for the window; letter U in colour is drawn in 32K colours only.
    return s.deviceLetter != 'U' || s.colourComponents == 1 || s.colourVariant == '2';
  }
  if (s.isScreen && s.videoMode == kVesaMode && ProbeVesaMode(job) == 0) return false;
  return true;
}

void SendPageStart(const JobSettings& settings, ByteSink& sink, const PageStartHooks& hooks) {
  if (settings.isScreen) return;
  auto send = [&sink](std::string_view bytes) {
    if (!bytes.empty()) sink.Send(bytes);
  };
  if (settings.primeraPr && hooks.copyRomCode) hooks.copyRomCode(sink);
  if (settings.formFeed) send(settings.formFeedStartCodes);
  // PostScript sends the prefix codes after its drawing procedure, inside the program.
  if (settings.deviceLetter != 'S') send(settings.prefixCodes);
  send(settings.pageStartCodes);
  // PCX files, RTL, the Primera and PostScript place the picture themselves.
  const bool placesItself = settings.isPcxFile || settings.deviceLetter == '0' ||
                            settings.encoderFamily == EncoderFamily::kPrimera ||
                            settings.encoderFamily == EncoderFamily::kPostScript;
  if (!placesItself && hooks.moveTopMargin) hooks.moveTopMargin(sink);
}

void SendPageEnd(const JobSettings& settings, ByteSink& sink) {
  if (settings.isScreen) return;
  auto send = [&sink](std::string_view bytes) {
    if (!bytes.empty()) sink.Send(bytes);
  };
  // Column printers keep the last ink selected; leave them on black for the next job.
  if (settings.colourComponents != 1 && (settings.encoderFamily == EncoderFamily::kNinePin ||
                                         settings.encoderFamily == EncoderFamily::kTwentyFourPin)) {
    send(ColourSelectString(settings.colourCommandSet, 4));
  }
  send(settings.pageEndCodes);
  if (settings.formFeed && settings.deviceLetter != '0') {
    if (settings.encoderFamily == EncoderFamily::kPrimera) {
      send("\x87"sv);  // Primera: eject the page
    } else if (settings.encoderFamily == EncoderFamily::kPostScript) {
      send("showpage\r\n"sv);
    } else {
      send("\f"sv);  // form feed
    }
  }
  send(settings.suffixCodes);
  if (settings.formFeed) send(settings.formFeedEndCodes);
}

}  // namespace quillet
