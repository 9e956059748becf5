// Whole print jobs on a scripted machine: a small GIF in a temporary directory printed on
// a LaserJet into a file, with the stop keys, the paper pause, the console switches, a
// machine without extended memory and the elapsed-time line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/run_job.h"
#include "job/job_status.h"
#include "platform/scripted.h"
#include "tests/input/gif_recipe.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using platform::keys::kCtrlB;
using platform::keys::kEsc;

// LaserJet page bytes: the init string and the end string with its form feed.
const std::string kLaserStart = "\r\x1B&a-84V";
const std::string kLaserEnd = "\x1B&a+84V\f";
const std::string kRasterStart = "\x1B*r1A";

// Keys that arrive at a chosen moment of the band progress: the first key poll of band
// `band` (counted from 1) in `phase` ("Processing", "ed  " once processed, "Writing"
// while the band is being sent) hands out `key`. Keys in `waitKeys` are never seen by a
// poll, only read by a wait.
class ProgressKeyboard : public platform::Keyboard {
 public:
  explicit ProgressKeyboard(const std::string& console) : console_(console) {}
  bool KeyWaiting() override {
    if (key == 0 || Bands() != band) return false;
    size_t processing = console_.rfind("\rProcessing ");
    size_t processed = console_.rfind("ed  ");
    size_t writing = console_.rfind("Writing ");
    size_t last = std::max({processing, processed, writing}, [](size_t a, size_t b) {
      return (a == std::string::npos ? 0 : a + 1) < (b == std::string::npos ? 0 : b + 1);
    });
    std::string now = last == processing ? "Processing" : last == processed ? "ed  " : "Writing";
    return now == phase;
  }
  uint16_t ReadKey() override {
    if (!waitKeys.empty()) {
      uint16_t k = waitKeys.front();
      waitKeys.erase(waitKeys.begin());
      return k;
    }
    uint16_t k = key;
    key = 0;
    return k != 0 ? k : kEsc;
  }
  int Bands() const {
    int n = 0;
    for (size_t at = console_.find("\rProcessing"); at != std::string::npos;
         at = console_.find("\rProcessing", at + 1)) {
      ++n;
    }
    return n;
  }

  int band = 0;
  std::string phase;
  uint16_t key = 0;
  std::vector<uint16_t> waitKeys;

 private:
  const std::string& console_;
};

// The first reading is the start; every later one is 2 minutes 5 seconds on.
class TwoMinuteClock : public platform::TickCounter {
 public:
  uint32_t ReadTicks() override { return reads++ == 0 ? 1000 : 1000 + 2276; }
  int reads = 0;
};

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("job");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    WritePicture("pic.gif", false);
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // 64 x 32 pixels of four colours in stripes.
  void WritePicture(const std::string& name, bool interlaced) {
    std::vector<uint8_t> pixels(64 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 8) % 4);
    testing::GifImageRecipe image{64, 32, interlaced,
                                  0,  2,  testing::SubBlocks(testing::LiteralStream(pixels, 2))};
    std::ofstream(dir + "/" + name, std::ios::binary)
        << testing::GifHeader(2) << testing::GifImage(image) << ";";
  }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }

  uint16_t Run(const std::string& options) {
    platform::Platform services = machine.Services();
    services.keyboard = &keyboard;
    uint16_t result = 99;
    RunJob(services, options, result);
    return result;
  }

  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  ProgressKeyboard keyboard{machine.output.text};
};

// A 2 x 1 inch picture at 300 dpi: 600 x 300 dots, eight bands of 40 rows.
const std::string kJob = "/GPIC.GIF /FL /L2,1 /DOUT.PRN";

TEST_F(PrintJobTest, PrintsEveryBand) {
  ASSERT_EQ(Run(kJob), 0) << machine.output.text;
  std::string bytes = Read("out.prn");
  EXPECT_TRUE(bytes.starts_with(kLaserStart));
  EXPECT_TRUE(bytes.ends_with(kLaserEnd));
  EXPECT_EQ(Count(bytes, kRasterStart), 8);  // one raster block per band of stripes
  EXPECT_NE(machine.output.text.find("Output size: 600x300    monochrome"), std::string::npos);
  EXPECT_NE(machine.output.text.find("Writing file OUT.PRN\r\n\r\n"), std::string::npos);
  EXPECT_NE(machine.output.text.find("Processing 100% "), std::string::npos);
}

TEST_F(PrintJobTest, TwoJobsInOneProcessAreAlike) {
  ASSERT_EQ(Run(kJob + " /XZ /B80"), 0);
  std::string first = Read("out.prn");
  std::string firstText = machine.output.text;
  machine.output.text.clear();
  std::filesystem::remove(dir + "/out.prn");
  ASSERT_EQ(Run(kJob + " /XZ /B80"), 0);
  EXPECT_EQ(Read("out.prn"), first);
  EXPECT_EQ(machine.output.text, firstText);
}

TEST_F(PrintJobTest, StopKeys) {
  const std::string whole = [this] {
    EXPECT_EQ(Run(kJob), 0);
    return Read("out.prn");
  }();
  struct Case {
    int band;
    std::string phase;
    uint16_t key;
    int blocks;    // raster blocks sent
    bool pageEnd;  // the page is still ejected
  };
  const Case cases[] = {
      {2, "Processing", kEsc, 1, true},  // Esc after band 1: no further band
      {1, "ed  ", kEsc, 0, true},        // Esc before band 1 was written
      {2, "Writing", kEsc, 2, true},     // Esc while band 2 goes out: it is sent whole
      {2, "Writing", kCtrlB, 1, false},  // Ctrl-B: band 2 stops unsent, at once
  };
  for (const Case& c : cases) {
    machine.output.text.clear();
    keyboard.band = c.band;
    keyboard.phase = c.phase;
    keyboard.key = c.key;
    std::filesystem::remove(dir + "/out.prn");
    EXPECT_EQ(Run(kJob), 2) << c.phase << " " << c.band;
    EXPECT_EQ(keyboard.key, 0) << "the key was never read: " << c.phase << " " << c.band;
    std::string bytes = Read("out.prn");
    EXPECT_EQ(Count(bytes, kRasterStart), c.blocks) << c.phase << " " << c.band;
    EXPECT_EQ(bytes.ends_with(kLaserEnd), c.pageEnd) << c.phase << " " << c.band;
    if (c.pageEnd) {
      // What was sent is the whole job's start, then the page end.
      size_t sent = bytes.size() - kLaserEnd.size();
      EXPECT_EQ(bytes.substr(0, sent), whole.substr(0, sent));
    } else {
      EXPECT_TRUE(whole.starts_with(bytes));
      EXPECT_LT(bytes.size(), whole.size() * 2 / 8);  // band 2 was cut short
      EXPECT_GT(bytes.size(), whole.size() / 8);      // band 1 went out whole
    }
  }
}

TEST_F(PrintJobTest, PressEnter) {
  // Esc while "Press Enter" is shown counts as Enter: the job goes on.
  keyboard.waitKeys = {'x', kEsc};
  EXPECT_EQ(Run(kJob + " /XP"), 0);
  EXPECT_NE(machine.output.text.find("\rPress Enter\r"), std::string::npos);
  EXPECT_TRUE(Read("out.prn").ends_with(kLaserEnd));

  // Ctrl-B there stops the job before the page starts.
  keyboard.waitKeys = {kCtrlB};
  std::filesystem::remove(dir + "/out.prn");
  EXPECT_EQ(Run(kJob + " /XP"), 2);
  EXPECT_EQ(Read("out.prn"), "");
}

TEST_F(PrintJobTest, ConsoleSwitches) {
  ASSERT_EQ(Run(kJob + " /XS"), 0);
  const std::string& quiet = machine.output.text;
  EXPECT_EQ(quiet.find("Input size"), std::string::npos);
  EXPECT_EQ(quiet.find("Writing file"), std::string::npos);
  EXPECT_EQ(quiet.find("Elapsed time"), std::string::npos);
  EXPECT_NE(quiet.find("\rProcessing 100% \b\b\b\b\b\b\b\b\bed  100%    Writing 100% "
                       "\b\b\b\b\b\b\b\b\bten 100% "),
            std::string::npos);

  machine.output.text.clear();
  std::filesystem::remove(dir + "/out.prn");  // else the job would ask to overwrite it
  ASSERT_EQ(Run(kJob + " /XA"), 0);
  EXPECT_EQ(machine.output.text, "");
}

TEST_F(PrintJobTest, InterlacedPictureWithoutExtendedMemory) {
  WritePicture("lace.gif", true);
  machine.xms = platform::ExtendedMemory(0);
  EXPECT_EQ(Run("/GLACE.GIF /FL /L2,1 /DOUT.PRN"), 1);
  EXPECT_NE(machine.output.text.find("XMS memory is not available\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir + "/out.prn"));
  EXPECT_EQ(Read("out.prn"), "");

  // With extended memory the same picture prints.
  machine.xms = platform::ExtendedMemory(1024);
  std::filesystem::remove(dir + "/out.prn");
  EXPECT_EQ(Run("/GLACE.GIF /FL /L2,1 /DOUT.PRN"), 0);
  EXPECT_TRUE(Read("out.prn").ends_with(kLaserEnd));
}

TEST_F(PrintJobTest, ElapsedTime) {
  TwoMinuteClock clock;
  platform::Platform services = machine.Services();
  services.keyboard = &keyboard;
  services.ticks = &clock;
  uint16_t result = 0;
  RunJob(services, kJob, result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(machine.output.text.find("ten 100%            Elapsed time (M:S) 2:05 "),
            std::string::npos);
}

// Every encoder family through the whole job: the page opens and closes with the device's
// strings (form-feed init, init; end, form feed, form-feed end) around the bands.
TEST_F(PrintJobTest, EveryFamilyPrintsAPage) {
  using namespace std::string_literals;
  struct Case {
    std::string device;
    std::string start;
    std::string end;
  };
  const Case cases[] = {
      // Colour column printers select an ink first and end on black ink.
      {"/FN", "\r\x1Br", "\x1Br\x00\f"s},                   // nine-pin
      {"/FT", "\r\x1Br", "\x1Br\x00\f"s},                   // 24-pin
      {"/F2", "\r\x1B[\\\x04\x00\x00\x00\xF0\x00"s, "\f"},  // Quietwriter
      {"/FD", "\x1B;\x1B[2 I", "\x1B[84e\x1B[11l\f"},       // CaPSL laser
      {"/FS", "%!PS-Adobe-3.0\r\n/XC { /#copies exch def } def\r\n", "showpage\r\n"},  // PostScript
      {"/FZ", "\x0A\x02\x01\x01\x00\x00\x00\x00"s, ""},                                // PCX file
      {"/F8",
       "\x1B\x00\xFF"
       "1\x33"s,
       "\x87"},                                                                // Primera, 3 panels
      {"/F:", "\r\x1B\x1A \x1B\x1C@\x1B*b2M\x1B*t1R", "\x1B*b0M\f\x1B\x1CR"},  // Star
      {"/F&", "\x1B[K\x02\x00\x00\x0F"s, "\x1B(A\x01\x00K\f\x1B@"s},           // Canon native
      {"/FR", "\x1B#$1", "\x1B#*0\f"},                                         // Tektronix
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "/out.prn");
    machine.output.text.clear();
    EXPECT_EQ(Run("/GPIC.GIF " + c.device + " /L2,1 /DOUT.PRN"), 0)
        << c.device << ": " << machine.output.text;
    std::string bytes = Read("out.prn");
    EXPECT_TRUE(bytes.starts_with(c.start)) << c.device;
    EXPECT_TRUE(bytes.ends_with(c.end)) << c.device;
    EXPECT_GT(bytes.size(), c.start.size() + c.end.size() + 100) << c.device << ": no bands";
  }
}

// The shade pattern's rows are red, green and blue bytes (grey, then red, green, blue,
// cyan, magenta and yellow ramps from black through the full colour to white). Sent at its
// own size, 4 x 7 pixels: every row starts black and ends white; past the grey ramp, a
// row's second pixel holds only its colours and its third holds them at full strength with
// the others lit.
TEST_F(PrintJobTest, ShadePatternRowsAreColours) {
  ASSERT_EQ(Run("/GSHADE4 /FS /L2,1 /DOUT.PRN"), 0) << machine.output.text;
  const std::string bytes = Read("out.prn");
  const size_t at = bytes.find("\nIM ");
  ASSERT_NE(at, std::string::npos) << bytes;
  const std::string hex = bytes.substr(at + 4, 7 * 4 * 6);
  auto component = [&](int row, int pixel, int channel) {
    return std::stoi(hex.substr(static_cast<size_t>((row * 4 + pixel) * 6 + channel * 2), 2),
                     nullptr, 16);
  };
  const int masks[7] = {7, 1, 2, 4, 6, 5, 3};  // bit 0 red, bit 1 green, bit 2 blue
  for (int row = 0; row < 7; ++row) {
    for (int channel = 0; channel < 3; ++channel) {
      const bool lit = (masks[row] >> channel & 1) != 0;
      EXPECT_EQ(component(row, 0, channel), 0) << "row " << row;
      EXPECT_EQ(component(row, 3, channel), 255) << "row " << row;
      if (row == 0) {  // the grey ramp: equal components, climbing
        EXPECT_EQ(component(0, 1, channel), component(0, 1, 0));
        EXPECT_EQ(component(0, 2, channel), component(0, 2, 0));
        EXPECT_GT(component(0, 1, channel), 0);
        EXPECT_GT(component(0, 2, channel), component(0, 1, channel));
        EXPECT_LT(component(0, 2, channel), 255);
        continue;
      }
      EXPECT_EQ(component(row, 1, channel) != 0, lit) << "row " << row << " channel " << channel;
      if (lit) {
        EXPECT_EQ(component(row, 2, channel), 255) << "row " << row;
      } else {
        EXPECT_GT(component(row, 2, channel), 0) << "row " << row;
        EXPECT_LT(component(row, 2, channel), 255) << "row " << row;
      }
    }
  }
}

}  // namespace
}  // namespace quillet
