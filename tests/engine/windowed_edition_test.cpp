// What the engine does differently in the windowed edition: its banner, the options it
// refuses or ignores, no quiet break handlers, its colour numbers and the block limits of
// its image store.
#include <gtest/gtest.h>

#include <string>

#include "engine/option_parser.h"
#include "engine/run_job.h"
#include "input/gif_reader.h"
#include "input/image_store.h"
#include "job/job.h"
#include "job/job_status.h"
#include "job/value_list.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"

namespace quillet {
namespace {

// A scripted machine with a desktop: the windowed edition.
struct WindowedMachine {
  WindowedMachine() {
    desktop.printManager = &printManager;
    desktop.window = &window;
  }
  platform::Platform Services() {
    platform::Platform services = machine.Services();
    services.desktop = &desktop;
    return services;
  }
  platform::ScriptedPlatform machine;
  platform::ScriptedPrintManager printManager;
  platform::ScriptedWindowDisplay window;
  platform::Desktop desktop;
};

TEST(WindowedEdition, BannerAndRefusedMemoryOption) {
  WindowedMachine windowed;
  uint16_t result = 0;
  RunJob(windowed.Services(), "/Gx.gif /@D", result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(windowed.machine.output.text,
            "\r\nQuillet/W 1.12   Pictures for dot-matrix, ink-jet, laser and colour printers  "
            "\r\n\r\n\r\nIncorrect option: /@D\r\n");

  // The console edition takes the same option (and fails only on the missing picture).
  platform::ScriptedPlatform console;
  RunJob(console.Services(), "/Gx.gif /@D", result);
  EXPECT_NE(console.output.text.find("Quillet/D 1.12"), std::string::npos);
  EXPECT_NE(console.output.text.find("Input file error"), std::string::npos);
}

TEST(WindowedEdition, MemoryLettersOfXAreReadButIgnored) {
  WindowedMachine windowed;
  Job job{windowed.Services()};
  GatherOptions("PIC.GIF /XMN", job);
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_FALSE(job.settings.noUpperMemory);
  EXPECT_FALSE(job.settings.keepLowMemory);

  platform::ScriptedPlatform console;
  Job consoleJob{console.Services()};
  GatherOptions("PIC.GIF /XMN", consoleJob);
  EXPECT_TRUE(consoleJob.settings.noUpperMemory);
  EXPECT_TRUE(consoleJob.settings.keepLowMemory);
}

TEST(WindowedEdition, NoQuietBreakHandlers) {
  WindowedMachine windowed;
  uint16_t result = 0;
  RunJob(windowed.Services(), "/Gx.gif /B250", result);
  EXPECT_EQ(windowed.machine.breakHandlers.installs, 0);
  EXPECT_EQ(windowed.machine.keyboard.jobsBegun, 1);
  EXPECT_EQ(windowed.machine.keyboard.jobsEnded, 1);
}

TEST(WindowedEdition, ColourNumbersOfTheModifiers) {
  struct Case {
    std::string text;
    double console;
    double windowed;
  };
  // Letters: k 0, b 1, g 2, c 3, r 4, m 5, y 6, w 7.
  const Case cases[] = {
      {"r", 4, 4},  {"r-", 4, 20}, {"r+", 12, 28}, {"r*", 12, 12}, {"k", 0, 0},
      {"k-", 0, 0}, {"k+", 8, 23}, {"k*", 7, 7},   {"+w", 15, 31}, {"-b", 1, 17},
  };
  for (const Case& c : cases) {
    double slots[4] = {};
    std::string text = c.text;
    ASSERT_EQ(ParseValueList(text, std::span<double, 4>(slots), "c"), 1) << c.text;
    EXPECT_EQ(slots[0], c.console) << c.text;
    text = c.text;
    ASSERT_EQ(ParseValueList(text, std::span<double, 4>(slots), "c", ColourNumbers::kWindowed), 1)
        << c.text;
    EXPECT_EQ(slots[0], c.windowed) << c.text;
  }
}

TEST(WindowedEdition, ImageStoreBlocksHoldWholeRows) {
  // 65535 / 4096 = 15 rows a block: 3840 rows fill 256 blocks, one more row needs 257.
  EXPECT_EQ(EmulatedBlockCount(4096, 15), 1u);
  EXPECT_EQ(EmulatedBlockCount(4096, 16), 2u);
  EXPECT_EQ(EmulatedBlockCount(4096, 3840), 256u);
  EXPECT_EQ(EmulatedBlockCount(4096, 3841), 257u);
  // Small rows: one block as high as the picture.
  EXPECT_EQ(EmulatedBlockCount(16, 100), 1u);
  EXPECT_EQ(EmulatedBlockCount(16, 4096), 2u);  // 4095 rows a block

  struct Case {
    uint16_t height;
    bool windowed;
    bool stored;
  };
  const Case cases[] = {
      {3840, true, true},
      {3841, true, false},
      {3841, false, true},  // the console edition's driver has no such limit
  };
  for (const Case& c : cases) {
    WindowedMachine windowed;
    windowed.machine.xms = platform::ExtendedMemory(64 * 1024);
    Job job{c.windowed ? windowed.Services() : windowed.machine.Services()};
    ImageDescription image;
    image.imageWidth = 4096;  // one byte a pixel: a pitch of 4096
    image.imageHeight = c.height;
    image.rowFormat = RowFormat::kByte;
    ImageStore store;
    CreateImageStore(job, store, image);
    EXPECT_EQ(store.imageStoreHandle > 0, c.stored) << c.height << " " << c.windowed;
    if (!c.stored) {
      EXPECT_EQ(store.imageStoreHandle, -1);
    }
    FreeImageStore(job, store);
  }
}

}  // namespace
}  // namespace quillet
