// Numbers in printer commands against their fields: for each encoder the widest page
// whose every count, width and position still fits, and the next width refused; and
// whole jobs on both sides of the PCL raster width's limit.
#include "devices/command_numbers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/finish_settings.h"
#include "engine/option_parser.h"
#include "engine/run_job.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

class CommandNumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("numbers");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  JobSettings Settings(const std::string& device) {
    Job job{machine.Services()};
    GatherOptions("PIC.GIF /F" + device, job);
    EXPECT_EQ(job.jobStatus, 0) << device;
    FinishSettings(job.settings);
    return job.settings;
  }

  uint16_t Run(const std::string& options) {
    uint16_t result = 99;
    RunJob(machine.Services(), options, result);
    return result;
  }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }

  std::string dir;
  platform::ScriptedPlatform machine;
};

struct WidthCase {
  const char* what;
  const char* device;
  int leftMarginDots;
  int largest;  // dots across that still fit
  int refused;  // the next width the field cannot carry
};

// n is the bytes of a row, ceil(width / 8). Packed bits at worst turns a byte and a pair
// of equal bytes into 4 bytes, so a row of n bytes takes n + ceil(n / 3).
const WidthCase kWidths[] = {
    // ESC*r#S, signed 16-bit: the width rounded up to 8 dots <= 32767, so 32760;
    // 32761 dots round up to 32768.
    {"RTL grey raster width", "0~300", 0, 32760, 32761},
    {"RTL colour raster width", "0 300", 0, 32760, 32761},
    // Kodak: run-length rows of at most 2 x 4095 bytes are far inside; the width binds.
    {"Kodak raster width", "K", 0, 32760, 32761},
    // LaserJet sends no width; ESC*b#W of n raw bytes <= 32767: n = 32767 is 262136
    // dots, one dot more is n = 32768.
    {"LaserJet row byte count", "L", 0, 262136, 262137},
    // DeskJet packed bits: 24575 + 8192 = 32767 (196600 dots); n = 24576 gives 32768.
    {"DeskJet packed row byte count", "I", 0, 196600, 196601},
    // PPDS block length word, 40 rows: 7 + 40 n <= 65535; n = 1638 gives 65527
    // (13104 dots), n = 1639 gives 65567.
    {"PPDS block length", "4", 0, 13104, 13105},
    {"PPDS 600 dpi block length", "4+", 0, 13104, 13105},
    // Compressed: 9 + 40 (n + ceil(n / 3)); n = 1228: 1228 + 410 = 1638, 65529
    // (9824 dots); n = 1229: 1639, 65569.
    {"PPDS packed block length", "4!", 0, 9824, 9825},
    // ESC L count word: margin + width <= 65535.
    {"nine-pin column count", "N", 0, 65535, 65536},
    // ESC * ' count word of columns <= 65535 (the ESC $ position is a third of that).
    {"Epson 24 column count", "T", 0, 65535, 65536},
    // IBM form: 6 bytes a column and the mode byte: 6 x 10922 + 1 = 65533; 10923
    // columns give 65539.
    {"IBM 360 dpi byte count", "7", 0, 10922, 10923},
    // PDP, 8 bytes a column: 8 x 8191 + 1 = 65529; 8192 columns give 65537.
    {"PDP byte count", "G", 0, 8191, 8192},
    // The PDP skip word is 8 per dot plus one: with 100 dots of margin the last column
    // of 8092 dots sits at 8191: 65529; at 8093 dots it sits at 8192: 65537.
    {"PDP skip to the segment", "G", 100, 8092, 8093},
    // Toshiba position, 1/120 inch in three 4-bit characters <= 4095: the last column
    // of 6144 dots is dot 6143, 6143 div 3 x 2 = 4094; of 6145 dots, 2048 x 2 = 4096.
    {"Toshiba position", "O", 0, 6144, 6145},
    // Quietwriter count word: an even column count; 65534 dots count 65534, 65535 dots
    // count 65536.
    {"Quietwriter column count", "2", 0, 65534, 65535},
    // Tektronix: three digits for margin bytes and row bytes: 999 bytes are 7992 dots;
    // 7993 dots take 1000 bytes.
    {"Tektronix byte count", "R", 0, 7992, 7993},
    // With 800 dots (100 bytes) of margin, 899 row bytes: 7192 dots.
    {"Tektronix byte count with margin", "R", 800, 7192, 7193},
    // Star ESC*b#W, signed 16-bit: n + ceil(n / 3) <= 32767, n = 24575 (196600 dots).
    {"Star row byte count", ":", 0, 196600, 196601},
    // 300 margin bytes are three zero runs, 6 bytes: n + ceil(n / 3) <= 32761;
    // n = 24570: 24570 + 8190 = 32760; n = 24571: 24571 + 8191 = 32762.
    {"Star row byte count with margin", ":", 2400, 196560, 196561},
    // Canon native length word, one more for the colour byte: n + ceil(n / 3) <= 65534;
    // n = 49150: 49150 + 16384 = 65534; n = 49151: 65535.
    {"Canon native row length", "&", 0, 393200, 393201},
    // PCX Xmax word, width - 1 <= 65535; the file's widths are multiples of 16.
    {"PCX width", "Z~100,100", 0, 65536, 65552},
    // PostScript reads a row into one string of at most 65535 bytes, width div 8 of
    // them: 524287 dots give 65535, 524288 give 65536.
    {"PostScript row string", "S-", 0, 524287, 524288},
};

TEST_F(CommandNumbersTest, WidestPageEachSideOfTheLimit) {
  for (const WidthCase& c : kWidths) {
    const JobSettings s = Settings(c.device);
    PageExtent page{c.largest, 100, c.leftMarginDots, 0};
    EXPECT_TRUE(PageNumbersFit(s, page)) << c.what << " at " << c.largest;
    page.outputWidth = c.refused;
    EXPECT_FALSE(PageNumbersFit(s, page)) << c.what << " at " << c.refused;
  }
}

TEST_F(CommandNumbersTest, OtherNumbersOfThePage) {
  // RTL skips the top margin as ESC*b#Y, a signed 16-bit decimal.
  const JobSettings rtl = Settings("0~300");
  EXPECT_TRUE(PageNumbersFit(rtl, {800, 100, 0, 32767}));
  EXPECT_FALSE(PageNumbersFit(rtl, {800, 100, 0, 32768}));
  // The PCX Ymax word: height - 1 <= 65535.
  const JobSettings pcx = Settings("Z~100,100");
  EXPECT_TRUE(PageNumbersFit(pcx, {800, 65536, 0, 0}));
  EXPECT_FALSE(PageNumbersFit(pcx, {800, 65537, 0, 0}));
}

TEST_F(CommandNumbersTest, DevicesWithoutCountedFieldsTakeAnyWidth) {
  // CaPSL writes its numbers as decimal text of any length; the Primera sends runs and
  // moves in pieces. 48 inches at 4096 dpi is 196608 dots.
  for (const char* device : {"D", "@", "8", "8+"}) {
    EXPECT_TRUE(PageNumbersFit(Settings(device), {196608, 196608, 196608, 196608})) << device;
  }
}

// 4096 dpi RTL: 7.998 inches are round(32759.8) = 32760 dots, the widest raster; 8
// inches are 32768 dots, which ESC*r#S cannot carry. The dither size 8 keeps the cells
// across (4095 and 4096) well inside the halftoning's limit.
TEST_F(CommandNumbersTest, WholeJobRefusedBeforeAnyByte) {
  ASSERT_EQ(Run("/GSHADE16 /F0~ 4096 /L7.998,0.01 /AS /Q8 /DOUT.PRN"), 0) << machine.output.text;
  EXPECT_NE(Read("out.prn").find("\x1B*r32760S"), std::string::npos);
  std::filesystem::remove(dir + "/out.prn");

  const std::string message =
      "\r\nOutput size exceeds maximum - increase the dither pattern size\r\n";
  for (const std::string layout : {"/L8,0.01", "/L40,0.5"}) {
    machine.output.text.clear();
    EXPECT_EQ(Run("/GSHADE16 /F0~ 4096 " + layout + " /AS /Q8 /DOUT.PRN"), 1) << layout;
    EXPECT_NE(machine.output.text.find(message), std::string::npos) << machine.output.text;
    EXPECT_EQ(machine.output.text.find("Writing file"), std::string::npos) << layout;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.prn")) << "the destination was opened";
  }
}

}  // namespace
}  // namespace quillet
