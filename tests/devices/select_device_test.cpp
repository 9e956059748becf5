// Device selection for "/F": which row a code finds, the variant rules, the colour and
// per-letter settings, the numbers, the rejections and the screen modes the display
// adapter must offer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_table.h"
#include "job/job.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

using platform::AdapterConfig;
using platform::EmulatedMode;

// 0xAD lies above 127 and is negative where char is signed (-83). The tests compare it char with
// char, which holds either way.
constexpr char kSoftHyphen = '\xAD';
constexpr char kGrave = '\x60';

// A job on a scripted machine whose display adapter offers the given VESA modes.
class Selection {
 public:
  explicit Selection(AdapterConfig adapter = {}) : machine_(std::move(adapter)) {}
  // Repeated calls work on the same job, so a second selection starts from what the first one
  // left.
  bool Select(const std::string& argument) { return SelectDevice(argument, job_); }
  const JobSettings& settings() const { return job_.settings; }
  const DisplayState& display() const { return job_.display; }

 private:
  // Declared before job_, whose initializer calls Services() on it; members are built in
  // declaration order.
  platform::ScriptedPlatform machine_;
  Job job_{machine_.Services()};
};

// Leaves only the screens that are set by a BIOS mode number.
AdapterConfig NoVesa() {
  AdapterConfig config;
  config.hasVesa = false;
  return config;
}

// Every VESA mode except those with the given bits per pixel.
AdapterConfig ModesWithout(std::vector<int> depths) {
  AdapterConfig config;
  for (const EmulatedMode& mode : platform::AllVesaModes()) {
    bool dropped = false;
    // A mode is dropped when it matches any listed depth. 15 and 16 bits are separate depths:
    // dropping 24 and 15 still leaves the 16-bit modes.
    for (int depth : depths) dropped = dropped || mode.bitsPerPixel == depth;
    if (!dropped) config.modes.push_back(mode);
  }
  return config;
}

// Which row of the table a selection copied, by its stored bytes; 0 when none.
int RowNumber(const DeviceEntry& device) {
  auto rows = DeviceRows();
  for (int i = 0; i < kDeviceRowCount; ++i) {
    // Compares the whole stored row, not just its code, and counts from 1. The first equal row
    // wins.
    if (rows[i].ToBytes() == device.ToBytes()) return i + 1;
  }
  // No case expects row 0, so a selection that copied no table row fails the comparison.
  return 0;
}

TEST(SelectDevice, FindsTheRowOfACodeOrOfItsFallback) {
  struct Case {
    const char* argument;
    int row;
    const char* code;
  };
  // The fallback runs from "^" to "*" to "+" to no variant and stops at the first row found. "4^"
  // goes through "*" and "+" to row 28, yet its device code stays "F4^": the code keeps the
  // variant as written, not the one matched.
  const Case cases[] = {
      {"T", 19, "FT"},    {"9", 19, "F9"},   {"T*", 21, "FT*"}, {"9*", 21, "F9*"},
      {"T^", 21, "FT^"},                      // "^" falls back to "*"
      {"L*", 47, "FL*"},                      // "*" to "+", which L lacks, then to none
      {"L-", 46, "FL-"},  {"4^", 28, "F4^"},  // "^", "*", "+"
      {"Q-", 45, "FQ-"},  {"S-", 2, "FS-"},  {"S", 2, "FS"},    {"8+", 16, "F8+"},
      {"1", 17, "F1"},    {"7-", 23, "F7-"}, {"7", 34, "F7"},   {"I+", 50, "FI+"},
      {":+", 32, "F:+"},  {"D+", 44, "FD+"}, {"#-", 29, "F#-"}, {"R", 54, "FR"},
      {"  Z  ", 1, "FZ"}, {"+D", 44, "FD+"},  // variants may stand anywhere
  };
  for (const Case& c : cases) {
    Selection s;
    ASSERT_TRUE(s.Select(c.argument)) << c.argument;
    EXPECT_EQ(RowNumber(s.settings().device), c.row) << c.argument;
    EXPECT_EQ(s.settings().deviceCode, c.code) << c.argument;
    EXPECT_EQ(s.settings().deviceLetter, c.code[1]) << c.argument;
    // Each expected code has at least two characters, so index 2 is either the variant or the
    // terminating zero. For "FT" it is the zero, and a blank is expected; for "FT*" it is "*".
    EXPECT_EQ(s.settings().resolutionVariant, c.code[2] ? c.code[2] : ' ') << c.argument;
  }
}

TEST(SelectDevice, ModelVariantFollowsTheRuleOfTheMatchedCode) {
  struct Case {
    // A std::string, since some arguments are put together at run time by appending kSoftHyphen.
    std::string argument;
    char model;
    int gapSkip;
    int colourSet;
    std::string code;
  };
  // A variant that the matched code does not know is dropped without rejecting the selection: it
  // is missing from the device code, and the gap skip is that of the plain code. "7-!" therefore
  // gives the same result as "7-", with "F7-" and 60.
  const Case cases[] = {
      // Row 23: "5" keeps "!" and drops the soft hyphen; "7-" the other way round.
      {std::string("5") + kSoftHyphen, ' ', 0, 1, "F5"},
      {"5!", '!', 120, 1, "F5!"},
      {"7-", ' ', 60, 0, "F7-"},
      {std::string("7-") + kSoftHyphen, kSoftHyphen, 0, 0, std::string("F7-") + kSoftHyphen},
      {"7-!", ' ', 60, 0, "F7-"},
      // Row 49: "A" keeps "!" and takes the second colour block; "I" knows no variant.
      {"A!", '!', 0, 2, "FA!"},
      {"A", ' ', 0, 1, "FA"},
      {"I!", ' ', 0, 0, "FI"},
      // Rule 3 keeps both, rule 0 neither.
      {"L!", '!', 120, 0, "FL!"},
      {std::string("L") + kSoftHyphen, kSoftHyphen, 0, 0, std::string("FL") + kSoftHyphen},
      {"N!", ' ', 0, 1, "FN"},
      // The second code of a row has its own rule: "9" keeps "!".
      {"9!", '!', 120, 1, "F9!"},
      // BJ130: soft hyphen kept, so the line is never split.
      {std::string("J") + kSoftHyphen, kSoftHyphen, 0, 0, std::string("FJ") + kSoftHyphen},
      {"J", ' ', 108, 0, "FJ"},
      {"G!", ' ', 60, 0, "FG"},
      {"O!", '!', 120, 2, "FO!"},
  };
  for (const Case& c : cases) {
    // A new machine and job for each case, so no setting can come from the case before.
    Selection s;
    ASSERT_TRUE(s.Select(c.argument)) << c.code;
    EXPECT_EQ(s.settings().modelVariant, c.model) << c.code;
    EXPECT_EQ(s.settings().gapSkipWidth, c.gapSkip) << c.code;
    EXPECT_EQ(s.settings().colourCommandSet, c.colourSet) << c.code;
    EXPECT_EQ(s.settings().deviceCode, c.code);
  }
}

TEST(SelectDevice, ColourComponentsAndInkPlanes) {
  struct Case {
    std::string argument;
    int components;
    int planes;
    int screenPlanes;
    char colourVariant;
  };
  const std::string grave(1, kGrave);
  // The grave accent acts in two ways. On some printers it adds a fourth ink plane and is kept:
  // "T`" has 4 planes, 4 screen planes and the variant set. On V, E and Z it lowers the screen
  // planes from 4 to 3 and is then cleared, while the ink planes stay at 4. Elsewhere it is
  // cleared without effect, as in "P`".
  const Case cases[] = {
      {"P", 3, 3, 4, ' '},
      {"P" + grave, 3, 3, 4, ' '},  // PaintJet has no black plane
      {"A" + grave, 3, 4, 4, kGrave},
      {"T" + grave, 3, 4, 4, kGrave},
      {"0" + grave, 3, 3, 4, ' '},
      {"K" + grave, 3, 3, 4, ' '},
      {"@" + grave, 3, 3, 4, ' '},
      {"P~", 1, 1, 4, '~'},
      {"T~", 1, 1, 4, '~'},
      {"L", 1, 1, 4, ' '},
      {"L~", 1, 1, 4, ' '},  // a monochrome printer forgets the colour variant
      {"L" + grave, 1, 1, 4, ' '},
      {"V", 3, 4, 4, ' '},
      {"V" + grave, 3, 4, 3, ' '},
      {"E" + grave, 3, 4, 3, ' '},
      {"V~", 1, 1, 4, '~'},
      {"M", 1, 1, 4, ' '},
      {"C", 1, 1, 4, ' '},
      {"Z", 3, 4, 4, ' '},
      {"Z" + grave, 3, 4, 3, ' '},
      {"S", 3, 1, 4, ' '},
      {"S-", 3, 3, 4, ' '},
      {"S-" + grave, 3, 3, 4, ' '},
      {"8", 3, 1, 4, ' '},
      {"8" + grave, 3, 4, 4, kGrave},
      {"8+" + grave, 3, 1, 4, ' '},
  };
  for (const Case& c : cases) {
    Selection s;
    ASSERT_TRUE(s.Select(c.argument)) << c.argument;
    EXPECT_EQ(s.settings().colourComponents, c.components) << c.argument;
    EXPECT_EQ(s.settings().planeCount, c.planes) << c.argument;
    EXPECT_EQ(s.settings().screenPlanes, c.screenPlanes) << c.argument;
    EXPECT_EQ(s.settings().colourVariant, c.colourVariant) << c.argument;
  }
}

TEST(SelectDevice, PerLetterEncoderSettings) {
  struct Case {
    std::string argument;
    int dialect, compression, gapSkip, overlap, bandHeight, columnStep;
  };
  // No case here has both compression and a gap skip: "4" skips gaps of 120, while "4!" turns that
  // off and uses compression 2. An overlap of 8 rows shortens the band only for "B+", from 48 to
  // 40; "7+" and "G+" keep the 48 and 64 of the plain code.
  const Case cases[] = {
      {"0", 4, 2, 0, 0, 8, 8},
      {"A-", 4, 2, 0, 0, 40, 8},
      {"3", 0, 0, 0, 0, 32, 2},
      {"2", 0, 0, 0, 0, 40, 2},
      {"4", 0, 0, 120, 0, 40, 8},
      {"4!", 0, 2, 0, 0, 40, 8},
      {"D-!", 0, 2, 0, 0, 40, 40},
      {"D", 0, 0, 120, 0, 40, 40},
      {"&", 0, 2, 0, 0, 16, 8},
      {":", 0, 2, 0, 0, 144, 8},
      {"@-", 0, 2, 0, 0, 16, 8},
      {"6!", 0, 0, 120, 0, 24, 3},
      {"7", 0, 0, 60, 0, 48, 3},
      {"B", 0, 0, 60, 0, 48, 6},
      {"G", 0, 0, 60, 0, 64, 2},
      {"J-", 0, 0, 108, 0, 24, 18},
      {"K", 3, 1, 0, 0, 32, 16},
      {"P!", 4, 2, 0, 0, 40, 16},
      {"P", 3, 1, 0, 0, 40, 16},
      {"L", 1, 0, 120, 0, 40, 40},
      {"L!", 1, 0, 120, 0, 40, 8},
      {"Q", 2, 0, 0, 0, 24, 32000},
      {"S!", 0, 0, 1024, 0, 8, 8},
      {"Z", 0, 3, 0, 0, 8, 8},
      {"T!", 0, 0, 120, 0, 24, 3},
      {"W", 0, 0, 0, 0, 8, 1},
      {"T*", 0, 0, 0, 0, 48, 6},
      // The overlap modes: the variant as written, on the row it falls back to.
      {"B+", 0, 0, 60, 8, 40, 6},
      {"7+", 0, 0, 60, 8, 48, 3},
      {"G+", 0, 0, 60, 8, 64, 2},
      {"O*", 0, 0, 0, 8, 24, 3},
      {"6*", 0, 0, 0, 8, 24, 3},
  };
  for (const Case& c : cases) {
    Selection s;
    ASSERT_TRUE(s.Select(c.argument)) << c.argument;
    const JobSettings& j = s.settings();
    // The dialect is converted to int so that it can be compared with the plain number in the
    // table.
    EXPECT_EQ(static_cast<int>(j.rasterDialect), c.dialect) << c.argument;
    EXPECT_EQ(j.rasterCompression, c.compression) << c.argument;
    EXPECT_EQ(j.gapSkipWidth, c.gapSkip) << c.argument;
    EXPECT_EQ(j.bandOverlapRows, c.overlap) << c.argument;
    EXPECT_EQ(j.bandHeight, c.bandHeight) << c.argument;
    EXPECT_EQ(j.columnStep, c.columnStep) << c.argument;
  }
}

TEST(SelectDevice, FlagsAndPasses) {
  struct Case {
    std::string argument;
    bool screen, pcx, primeraPr, separatePasses, nativeSize;
    int passes;
    bool rowBits;
  };
  const std::string grave(1, kGrave);
  // Together with the plane counts tested above, "8" makes 3 separate passes with 1 plane. With
  // the grave accent it makes 4 passes with 4 planes and the separate-pass flag off, and "8~"
  // needs a single pass.
  const Case cases[] = {
      {"C", true, false, false, false, false, 1, true},
      {"E", true, false, false, false, false, 1, true},
      {"H", true, false, false, false, false, 1, true},
      {"M", true, false, false, false, false, 1, true},
      {"U", true, false, false, false, false, 1, true},
      {"V", true, false, false, false, false, 1, true},
      {"Z", false, true, false, false, false, 1, true},
      {"8", false, false, false, true, false, 3, true},
      {"8~", false, false, false, false, false, 1, true},
      {"8" + grave, false, false, false, false, false, 4, true},
      {"8+", false, false, true, true, false, 3, true},
      {"S", false, false, false, false, true, 1, true},
      {"S-", false, false, false, false, false, 1, true},
      {"T", false, false, false, false, false, 1, false},
      {"L", false, false, false, false, false, 1, true},
  };
  for (const Case& c : cases) {
    Selection s;
    ASSERT_TRUE(s.Select(c.argument)) << c.argument;
    const JobSettings& j = s.settings();
    EXPECT_EQ(j.isScreen, c.screen) << c.argument;
    EXPECT_EQ(j.isPcxFile, c.pcx) << c.argument;
    EXPECT_EQ(j.primeraPr, c.primeraPr) << c.argument;
    EXPECT_EQ(j.separatePassFlag, c.separatePasses) << c.argument;
    EXPECT_EQ(j.nativeSize, c.nativeSize) << c.argument;
    EXPECT_EQ(j.passCount, c.passes) << c.argument;
    EXPECT_EQ(j.rowBitLayout, c.rowBits) << c.argument;
  }
}

TEST(SelectDevice, ResolutionAndFeedUnits) {
  struct Case {
    const char* argument;
    double horizontal, vertical;
    int feed;
  };
  // One number sets both directions, two set horizontal and then vertical. The feed unit follows
  // the number for "0" (150 gives 150) but stays at 72 for "S". Fractions are rounded: 99.5
  // becomes 100, 75.4 becomes 75. After "$" the digits are hexadecimal: $96 is 9 x 16 + 6 = 150.
  const Case cases[] = {
      {"C", 80, 33.33, 33},         // CGA: 33 1/3 lines an inch
      {"U-", 40, 33.33, 33},        //
      {"V^", 160, 170.67, 170},     // 1280x1024: 170 2/3
      {"6", 180, 182, 216},         //
      {"T", 180, 180, 180},         //
      {"S", 9999, 9999, 72},        // PostScript at the picture's own size
      {"S-", 72, 72, 72},           //
      {"S 150", 150, 150, 72},      //
      {"S 150 300", 150, 300, 72},  // horizontal, vertical
      {"S- 99.5", 100, 100, 72},    // rounded to whole dots
      {"0", 300, 300, 300},         //
      {"0 150", 150, 150, 150},     // RTL moves in its own dots
      {"0~ 75.4", 75, 75, 75},      //
      {"Z", 100, 100, 1},           //
      {"Z 100 200", 100, 200, 1},   //
      {"S $96", 150, 150, 72},      // hexadecimal
      {"8 20", 203, 203, 203},      // the number is heat, not dpi
  };
  for (const Case& c : cases) {
    Selection s;
    ASSERT_TRUE(s.Select(c.argument)) << c.argument;
    EXPECT_DOUBLE_EQ(s.settings().horizontalDpi, c.horizontal) << c.argument;
    // The comparison allows only a few units in the last place, so the rows must hold exactly
    // 33.33 and 170.67; a computed 33 1/3 would fail.
    EXPECT_DOUBLE_EQ(s.settings().verticalDpi, c.vertical) << c.argument;
    EXPECT_EQ(s.settings().feedUnitsPerInch, c.feed) << c.argument;
  }
}

TEST(SelectDevice, NumbersAndRejections) {
  struct Case {
    const char* argument;
    bool accepted;
  };
  // The limits are tested from both sides. Heat is a whole number up to 96, and a video mode a
  // whole number up to 255. Resolutions are rounded before the range check: 0.4 becomes 0 and is
  // refused, .5 becomes 1 and passes. The upper end is 4096, also written $1000; $1001 is 4097.
  // Exponents are not read, so "1E2" is refused.
  const Case cases[] = {
      {"", false},          {"   ", false},       {"-!~", false},   // no letter
      {"Y", false},         {"%", false},         {"L^", true},     // unknown letter
      {"L 300", false},     {"T 2", false},       {"V 98", false},  // takes no number
      {"S 1 2 3", false},   {"Z 1 2 3 4", false},                   // more than two
      {"0 300 300", false}, {"8 20 20", false},   {"S 72 72", true}, {"8 97", false},
      {"8 96", true},       {"8 20.5", false},    {"8 0.5", false},  {"V+ 256", false},
      {"V+ 255", true},     {"V+ 98.5", false},   {"S 0.4", false},  {"S 4096", true},
      {"S 4097", false},    {"S X", false},       {"S $", false},    {"S $G1", false},
      {"S 1E2", false},     {"S .", false},       {"S .5", true},    {"S $1000", true},
      {"S $1001", false},
  };
  for (const Case& c : cases) {
    Selection s;
    // Does not stop at a failure, so one run reports every wrong case.
    EXPECT_EQ(s.Select(c.argument), c.accepted) << "/F" << c.argument;
  }
}

TEST(SelectDevice, PrimeraHeat) {
  // Without a number the heat is 20. $14 is the same value in hexadecimal, 16 + 4; 1 and 96 are
  // the smallest and largest heats accepted here.
  const std::pair<const char*, int> cases[] = {
      {"8", 20}, {"8 20", 20}, {"8+ 1", 1}, {"8 96", 96}, {"8 $14", 20}};
  for (const auto& [argument, heat] : cases) {
    Selection s;
    ASSERT_TRUE(s.Select(argument)) << argument;
    EXPECT_EQ(s.settings().primeraHeat, heat) << argument;
  }
}

TEST(SelectDevice, VideoModeNumberOfThe800By600Screen) {
  // A BIOS mode needs no VESA BIOS; mode 1 stands for the VESA mode itself.
  Selection bios(NoVesa());
  // Succeeds without a VESA BIOS because 98 goes to the BIOS as it stands and no VESA mode is
  // looked up.
  ASSERT_TRUE(bios.Select("V+98"));
  EXPECT_EQ(bios.settings().videoMode, 98);
  EXPECT_EQ(bios.settings().deviceCode, "FV+");

  Selection missing(NoVesa());
  // The same screen with mode 1 depends on the VESA probe, which finds nothing on this machine, so
  // the whole selection is refused.
  EXPECT_FALSE(missing.Select("V+1"));

  Selection vesa;
  // The number may follow the variant directly, as in "V+1", or after a space.
  ASSERT_TRUE(vesa.Select("V+ 1"));
  EXPECT_EQ(vesa.settings().videoMode, kVesaMode);
  EXPECT_EQ(vesa.display().vesaMode, 0x102);
}

TEST(SelectDevice, VesaScreensNeedTheirMode) {
  struct Case {
    const char* argument;
    bool withVesa;
    bool accepted;
    int mode;
  };
  // "V" and "V-" are accepted without VESA and leave vesaMode at 0, since they are set by BIOS
  // number. The larger V screens and "U" have no such way out and are refused.
  const Case cases[] = {
      {"V*", false, false, 0},   {"V*", true, true, 0x104}, {"V^", true, true, 0x106},
      {"V+", true, true, 0x102}, {"V", false, true, 0},  // BIOS mode 12h
      {"V-", false, true, 0},    {"U", false, false, 0},    {"U^~", true, true, 0x107},
  };
  for (const Case& c : cases) {
    Selection s(c.withVesa ? AdapterConfig{} : NoVesa());
    EXPECT_EQ(s.Select(c.argument), c.accepted) << c.argument;
    // A refused selection promises nothing about the display state, so the mode is compared only
    // after success.
    if (c.accepted) {
      EXPECT_EQ(s.display().vesaMode, c.mode) << c.argument;
    }
  }
  Selection v;
  ASSERT_TRUE(v.Select("V"));
  // 18 is 12h, the BIOS mode number in decimal.
  EXPECT_EQ(v.settings().videoMode, 18);
}

TEST(SelectDevice, DeepestScreenDepthTheAdapterOffers) {
  struct Case {
    const char* argument;
    AdapterConfig adapter;
    char depth;
    int mode;
    int videoMode;
    const char* code;
  };
  // Depths are tried in the order 24, 15, 16 and 8 bits, giving variant 4, 2, 3 or blank. Each
  // underscore skips one stage: the first rules out 24 bits, the second also 15 and 16. "U-_"
  // without 15-bit modes thus skips 24, misses 15 and ends at 16 bits, mode 0x10E. The underscores
  // do not appear in the device code, but the digit of the chosen depth does.
  const Case cases[] = {
      {"U", {}, '4', 0x112, 1, "FU4"},
      {"U", ModesWithout({24}), '2', 0x110, 1, "FU2"},
      {"U", ModesWithout({24, 15}), '3', 0x111, 1, "FU3"},
      {"U", ModesWithout({24, 15, 16}), ' ', 0x101, 1, "FU"},
      {"U_", {}, '2', 0x110, 1, "FU2"},    // one mark: not 16M
      {"U__", {}, ' ', 0x101, 1, "FU"},    // two marks: 256 colours
      {"U*__", {}, ' ', 0x105, 1, "FU*"},  //
      {"U+", {}, '4', 0x115, 1, "FU+4"},   //
      {"U-", {}, '4', 0x10F, 1, "FU-4"},   // 320x200 beyond 256 colours is a VESA mode
      {"U-_", ModesWithout({15}), '3', 0x10E, 1, "FU-3"},
      {"U-__", {}, ' ', 0, 19, "FU-"},      // BIOS mode 13h
      {"U-", NoVesa(), ' ', 0, 19, "FU-"},  //
  };
  for (const Case& c : cases) {
    Selection s(c.adapter);
    ASSERT_TRUE(s.Select(c.argument)) << c.argument;
    EXPECT_EQ(s.settings().colourVariant, c.depth) << c.argument;
    EXPECT_EQ(s.settings().colourComponents, 3) << c.argument;
    // One plane even at full colour, because the bytes of a pixel lie side by side in the row.
    EXPECT_EQ(s.settings().planeCount, 1) << c.argument;
    EXPECT_EQ(s.settings().videoMode, c.videoMode) << c.argument;
    EXPECT_EQ(s.settings().encoderFamily, EncoderFamily::kNone) << c.argument;
    EXPECT_EQ(s.settings().deviceCode, c.code) << c.argument;
    // A 0 in the table means that the VESA mode is not checked; those cases use BIOS mode 19.
    if (c.mode != 0) {
      EXPECT_EQ(s.display().vesaMode, c.mode) << c.argument;
    }
  }
}

TEST(SelectDevice, GreyScreenUsesThe256ColourMode) {
  Selection s;
  ASSERT_TRUE(s.Select("U~"));
  EXPECT_EQ(s.settings().colourComponents, 1);
  EXPECT_EQ(s.settings().planeCount, 1);
  EXPECT_EQ(s.settings().deviceCode, "FU~");
  EXPECT_EQ(s.display().vesaMode, 0x101);

  // The deeper modes are still offered here, but the grey screen does not turn to them: without an
  // 8-bit mode it is refused.
  Selection none(ModesWithout({8}));
  EXPECT_FALSE(none.Select("U~"));
}

TEST(SelectDevice, ReadOnlyWindowADrawsThroughWindowB) {
  AdapterConfig adapter;
  adapter.windowAWritable = false;
  Selection s(adapter);
  ASSERT_TRUE(s.Select("V*"));
  EXPECT_EQ(s.display().vesaWindow, 1);

  // The counter-check: with the default adapter the same code must pick window A, so the 1 above
  // comes from the attribute and not from the device.
  Selection writable;
  ASSERT_TRUE(writable.Select("V*"));
  EXPECT_EQ(writable.display().vesaWindow, 0);
}

TEST(SelectDevice, LastSelectionWins) {
  // Every field is set again by a later "/F", whatever the earlier one left.
  Selection s;
  // Leaves values that differ from what "L!" needs: the Primera flags set, 3 passes and 3 colour
  // components.
  ASSERT_TRUE(s.Select("8+`"));
  ASSERT_TRUE(s.Select("L!"));
  // Taken after both selections; it refers to the job's own settings, so the checks see the final
  // state.
  const JobSettings& j = s.settings();
  EXPECT_EQ(j.deviceCode, "FL!");
  EXPECT_FALSE(j.primeraPr);
  EXPECT_FALSE(j.separatePassFlag);
  EXPECT_EQ(j.passCount, 1);
  EXPECT_EQ(j.colourComponents, 1);
  EXPECT_EQ(j.planeCount, 1);
  EXPECT_EQ(j.primeraHeat, 20);
  EXPECT_EQ(j.encoderFamily, EncoderFamily::kRaster);
  // Plain "L" has a step of 40. The 8 shows that the "!" of the second selection took effect too.
  EXPECT_EQ(j.columnStep, 8);
  EXPECT_DOUBLE_EQ(j.horizontalDpi, 300);
}

}  // namespace
}  // namespace quillet
