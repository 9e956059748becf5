// Whole jobs to the desktop's print manager ("/DW") on a scripted windowed machine: the
// spool jobs a run makes and their titles, the bytes they carry against the same job
// written to a file, the print manager that has no default printer or refuses a write,
// the stop keys, and the names that are not the print manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run_job.h"
#include "job/job_status.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"
#include "platform/video_bios.h"
#include "tests/input/gif_recipe.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using platform::keys::kCtrlB;
using platform::keys::kEsc;

// LaserJet page bytes: the init string, and the end string with its form feed.
const std::string kLaserStart = "\r\x1B&a-84V";
const std::string kLaserEnd = "\x1B&a+84V\f";
const std::string kLaserEndWithoutFeed = "\x1B&a+84V";
const std::string kRasterStart = "\x1B*r1A";

// Keeps every picture it is shown.
class CapturingPresenter : public platform::Presenter {
 public:
  void ShowPicture(const platform::ScreenPicture& picture) override { pictures.push_back(picture); }
  void ShowText() override {}
  void MoveCursor(int, int) override {}
  std::vector<platform::ScreenPicture> pictures;
};

// Hands out `key` at the first key poll of band `band` (counted from 1 by the console's
// "Processing" lines); no other key is ever waiting.
class BandKeyboard : public platform::Keyboard {
 public:
  explicit BandKeyboard(const std::string& console) : console_(console) {}
  bool KeyWaiting() override { return key != 0 && Bands() == band; }
  uint16_t ReadKey() override {
    uint16_t k = key;
    key = 0;
    return k != 0 ? k : kEsc;
  }
  int band = 0;
  uint16_t key = 0;

 private:
  int Bands() const {
    int n = 0;
    for (size_t at = console_.find("\rProcessing"); at != std::string::npos;
         at = console_.find("\rProcessing", at + 1)) {
      ++n;
    }
    return n;
  }
  const std::string& console_;
};

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SpoolDestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("spool");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    std::ofstream(dir + "/pic.gif", std::ios::binary) << testing::FourColourStripesGif();
    desktop.printManager = &printManager;
    machine.video.SetPresenter(&presenter);
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // Runs a job on the windowed edition's machine (with a desktop) or the console
  // edition's (none); the exit code. The console holds this job's messages only.
  uint16_t Run(const std::string& options, bool windowed = true) {
    machine.output.text.clear();
    platform::Platform services = machine.Services();
    services.keyboard = &keyboard;
    if (windowed) services.desktop = &desktop;
    uint16_t result = 99;
    RunJob(services, options, result);
    return result;
  }

  // The bytes the same job leaves in a file (the file is removed again).
  std::string FileJob(const std::string& options, uint16_t exitCode = 0) {
    std::filesystem::remove(dir + "/file.prn");
    EXPECT_EQ(Run(options + " /DFILE.PRN"), exitCode) << machine.output.text;
    std::string bytes = testing_support::ReadWholeFile(dir + "/file.prn");
    std::filesystem::remove(dir + "/file.prn");
    return bytes;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  platform::ScriptedPrintManager printManager;
  CapturingPresenter presenter;
  platform::Desktop desktop;
  BandKeyboard keyboard{machine.output.text};
};

// A 2 x 1 inch picture at 300 dpi: 600 x 300 dots, eight bands of 40 rows.
const std::string kJob = "/GPIC.GIF /FL /L2,1";

TEST_F(SpoolDestinationTest, EachPageIsAJobTitledKorvathW) {
  // Two pages of a run: with form feed each is a spool job of its own, printed whole.
  const std::string wanted = FileJob(kJob);
  ASSERT_TRUE(wanted.starts_with(kLaserStart));
  ASSERT_TRUE(wanted.ends_with(kLaserEnd));
  ASSERT_GT(wanted.size(), 2 * 2048u) << "the job should take several writes";
  for (int page = 1; page <= 2; ++page) {
    ASSERT_EQ(Run(kJob + " /DW"), 0) << machine.output.text;
    EXPECT_NE(machine.output.text.find("Writing to device W\r\n\r\n"), std::string::npos);
    EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos);
  }
  ASSERT_EQ(printManager.jobs.size(), 2u);
  for (const auto& job : printManager.jobs) {
    EXPECT_EQ(job.title, "Korvath/W");
    EXPECT_TRUE(job.closed);
    EXPECT_FALSE(job.deleted);
    EXPECT_EQ(Text(job.bytes), wanted);
  }
  // The buffer goes out in 2048-byte writes and the flushes at the bands' ends.
  EXPECT_GE(printManager.writeCalls, 2 * static_cast<int>(wanted.size() / 2048));
}

TEST_F(SpoolDestinationTest, WithoutFormFeedTheRunsPagesShareOneJob) {
  const std::string wanted = FileJob("/GPIC.GIF /FL /LN2,1");
  ASSERT_TRUE(wanted.ends_with(kLaserEndWithoutFeed));
  ASSERT_FALSE(wanted.ends_with(kLaserEnd));
  // Two pages of a run: the first leaves its spool job open, the second goes on with it.
  ASSERT_EQ(Run("/GPIC.GIF /FL /LN2,1 /Dw"), 0) << machine.output.text;
  ASSERT_EQ(printManager.jobs.size(), 1u);
  EXPECT_EQ(printManager.jobs[0].title, "Korvath/W");
  EXPECT_FALSE(printManager.jobs[0].closed);
  ASSERT_EQ(Run("/GPIC.GIF /FL /LN2,1 /DW"), 0) << machine.output.text;
  ASSERT_EQ(printManager.jobs.size(), 1u);
  EXPECT_EQ(printManager.openCalls, 1);
  EXPECT_EQ(Text(printManager.jobs[0].bytes), wanted + wanted);
  // The end of the run (the menu's or the command line's) prints it.
  printManager.CloseJob();
  EXPECT_TRUE(printManager.jobs[0].closed);
  EXPECT_FALSE(printManager.jobs[0].deleted);

  // A page that fails takes the run's job out of the queue with it.
  ASSERT_EQ(Run("/GPIC.GIF /FL /LN2,1 /DW"), 0);
  printManager.writesAccepted = 0;
  EXPECT_EQ(Run("/GPIC.GIF /FL /LN2,1 /DW"), 1);
  ASSERT_EQ(printManager.jobs.size(), 2u);
  EXPECT_TRUE(printManager.jobs[1].deleted);
}

// Every encoder family's stream reaches the print manager as it reaches a file.
TEST_F(SpoolDestinationTest, TheSpoolJobHoldsTheFileBytes) {
  for (const std::string device : {"/FN", "/FD", "/FS", "/F&", "/FR"}) {
    const std::string options = "/GPIC.GIF " + device + " /L2,1";
    const std::string wanted = FileJob(options);
    printManager.jobs.clear();
    ASSERT_EQ(Run(options + " /DW"), 0) << device << ": " << machine.output.text;
    ASSERT_EQ(printManager.jobs.size(), 1u) << device;
    EXPECT_TRUE(printManager.jobs[0].closed) << device;
    EXPECT_EQ(Text(printManager.jobs[0].bytes), wanted) << device;
  }
}

TEST_F(SpoolDestinationTest, NoDefaultPrinterFailsWithoutAMessage) {
  printManager.hasDefaultPrinter = false;
  EXPECT_EQ(Run(kJob + " /DW"), 1) << machine.output.text;
  EXPECT_TRUE(printManager.jobs.empty());
  // The page start's flush found no printer: no band was processed, and only that one
  // attempt was made.
  EXPECT_EQ(printManager.openCalls, 1);
  EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos) << machine.output.text;
  EXPECT_EQ(machine.output.text.find("\rProcessing"), std::string::npos) << machine.output.text;
  EXPECT_NE(machine.output.text.find("Writing to device W"), std::string::npos);
}

TEST_F(SpoolDestinationTest, ARefusedWriteEndsTheJobAndRemovesIt) {
  const std::string whole = FileJob(kJob);
  printManager.writesAccepted = 1;  // the page start goes, band 1 is refused
  EXPECT_EQ(Run(kJob + " /DW"), 1) << machine.output.text;
  ASSERT_EQ(printManager.jobs.size(), 1u);
  EXPECT_TRUE(printManager.jobs[0].deleted);
  EXPECT_FALSE(printManager.jobs[0].closed);
  EXPECT_EQ(printManager.writeCalls, 2) << "a write after the refused one";
  const std::string taken = Text(printManager.jobs[0].bytes);
  EXPECT_TRUE(taken.starts_with(kLaserStart));
  EXPECT_TRUE(whole.starts_with(taken));
  EXPECT_EQ(taken.find(kRasterStart), std::string::npos) << "band 1 was refused";
  EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos) << machine.output.text;
  // Band 1 was refused while it went out: it is never reported written.
  EXPECT_EQ(machine.output.text.find("ten "), std::string::npos) << machine.output.text;
}

TEST_F(SpoolDestinationTest, EscPrintsWhatWasSentCtrlBRemovesTheJob) {
  struct Case {
    uint16_t key;
    bool closed;
    bool deleted;
  };
  const Case cases[] = {{kEsc, true, false}, {kCtrlB, false, true}};
  for (const Case& c : cases) {
    // The key comes at band 3: two bands have gone to the print manager.
    keyboard.band = 3;
    keyboard.key = c.key;
    const std::string wanted = FileJob(kJob, 2);
    ASSERT_EQ(keyboard.key, 0) << "the file job never read the key";
    printManager.jobs.clear();
    keyboard.band = 3;
    keyboard.key = c.key;
    EXPECT_EQ(Run(kJob + " /DW"), 2) << c.key;
    ASSERT_EQ(keyboard.key, 0) << c.key;
    ASSERT_EQ(printManager.jobs.size(), 1u) << c.key;
    const auto& job = printManager.jobs[0];
    EXPECT_EQ(job.closed, c.closed) << c.key;
    EXPECT_EQ(job.deleted, c.deleted) << c.key;
    EXPECT_EQ(Count(Text(job.bytes), kRasterStart), 2) << c.key;
    // Esc still ends the page; the print manager took what a file would hold.
    if (c.key == kEsc) {
      EXPECT_TRUE(Text(job.bytes).ends_with(kLaserEnd));
      EXPECT_EQ(Text(job.bytes), wanted);
    }
  }
}

TEST_F(SpoolDestinationTest, NamesThatAreNotThePrintManager) {
  struct Case {
    std::string name;  // the "/D" text
    bool windowed;
    std::string file;  // the host file the job writes
  };
  const Case cases[] = {
      {"WX", true, "wx"},  // longer names beginning with W are files
      {"W.PRN", true, "w.prn"},
      {"W", false, "w"},  // the console edition has no print manager
  };
  const std::string wanted = FileJob(kJob);
  for (const Case& c : cases) {
    ASSERT_EQ(Run(kJob + " /D" + c.name, c.windowed), 0) << c.name << ": " << machine.output.text;
    EXPECT_EQ(testing_support::ReadWholeFile(dir + "/" + c.file), wanted) << c.name;
    std::filesystem::remove(dir + "/" + c.file);
  }
  EXPECT_EQ(printManager.openCalls, 0);
  EXPECT_TRUE(printManager.jobs.empty());
}

TEST_F(SpoolDestinationTest, AScreenDeviceDrawsAndMakesNoJob) {
  // No key for the preview: Esc leaves it like Enter.
  ASSERT_EQ(Run("/GPIC.GIF /FV /DW"), 0) << machine.output.text;
  EXPECT_EQ(printManager.openCalls, 0);
  EXPECT_TRUE(printManager.jobs.empty());
  EXPECT_FALSE(std::filesystem::exists(dir + "/w"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/W"));
  EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos);
  // The picture was drawn: 640 x 480, with both the white and the black stripes in it.
  ASSERT_EQ(presenter.pictures.size(), 1u);
  const platform::ScreenPicture& shown = presenter.pictures[0];
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 480);
  int lit = 0;
  for (uint8_t component : shown.rgb) lit += component != 0;
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, static_cast<int>(shown.rgb.size()));
}

}  // namespace
}  // namespace quillet
