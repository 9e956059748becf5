// The spool requests one by one against a scripted print manager: when a job is opened,
// what a refused open or write leaves, and which ends print a job and which remove it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/output_channel.h"
#include "job/job.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"

namespace quillet {
namespace {

class SpoolPrinterTest : public ::testing::Test {
 protected:
  SpoolPrinterTest() {
    desktop.printManager = &manager;
    services = machine.Services();
    services.desktop = &desktop;
  }

  platform::ScriptedPlatform machine;
  platform::ScriptedPrintManager manager;
  platform::Desktop desktop;
  platform::Platform services;
  const std::vector<uint8_t> data{0x1B, 'E', 0x0C};
};

TEST_F(SpoolPrinterTest, TheFirstBytesOpenTheJob) {
  Job job(services);
  SpoolState spool;
  EXPECT_FALSE(SpoolPrinter(job, spool, 'P', {}));
  EXPECT_EQ(manager.openCalls, 0) << "a job opened for no bytes";

  // No default printer: nothing is left open and the next bytes try again.
  manager.hasDefaultPrinter = false;
  EXPECT_FALSE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_FALSE(spool.jobOpen);
  manager.hasDefaultPrinter = true;
  EXPECT_TRUE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_TRUE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_EQ(manager.openCalls, 2);
  ASSERT_EQ(manager.jobs.size(), 1u);
  EXPECT_EQ(manager.jobs[0].title, "Korvath/W");
  EXPECT_EQ(manager.jobs[0].bytes.size(), 2 * data.size());

  // After the close the next bytes are a new job.
  SpoolPrinter(job, spool, 'C');
  EXPECT_TRUE(manager.jobs[0].closed);
  EXPECT_TRUE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_EQ(manager.jobs.size(), 2u);
}

TEST_F(SpoolPrinterTest, ARefusedWriteStopsTheJobUntilTheClose) {
  Job job(services);
  SpoolState spool;
  manager.writesAccepted = 1;
  EXPECT_TRUE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_FALSE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_FALSE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_EQ(manager.writeCalls, 2) << "bytes offered after the refusal";
  EXPECT_EQ(manager.openCalls, 1) << "a second job opened before the close";
  // Even without an abort request the incomplete job does not print.
  SpoolPrinter(job, spool, 'C');
  ASSERT_EQ(manager.jobs.size(), 1u);
  EXPECT_TRUE(manager.jobs[0].deleted);
  EXPECT_FALSE(manager.jobs[0].closed);
}

TEST_F(SpoolPrinterTest, TheAbortRequestRemovesAllButAnEscStop) {
  struct Case {
    uint8_t status;
    bool printed;
  };
  const Case cases[] = {
      {1, true},     // Esc: prints as far as it got
      {22, false},   // a failed write
      {23, false},   // a failed write, then Esc
      {255, false},  // Ctrl-B
      {21, false},   // odd, but an error
  };
  for (const Case& c : cases) {
    manager.jobs.clear();
    Job job(services);
    SpoolState spool;
    ASSERT_TRUE(SpoolPrinter(job, spool, 'P', data));
    job.jobStatus = c.status;
    SpoolPrinter(job, spool, 'A');
    SpoolPrinter(job, spool, 'C');
    ASSERT_EQ(manager.jobs.size(), 1u);
    EXPECT_EQ(manager.jobs[0].closed, c.printed) << int{c.status};
    EXPECT_EQ(manager.jobs[0].deleted, !c.printed) << int{c.status};
    EXPECT_FALSE(spool.jobOpen);
  }
}

TEST_F(SpoolPrinterTest, WithoutAPrintManagerNothingSpools) {
  Job job(machine.Services());
  SpoolState spool;
  EXPECT_FALSE(SpoolPrinter(job, spool, 'P', data));
  EXPECT_EQ(manager.openCalls, 0);
}

// The channel's side: nothing reaches the print manager before the first flush, and the
// close prints the job. (Names that are files, and the console edition, are run as whole
// jobs in the engine's tests.)
TEST_F(SpoolPrinterTest, TheChannelSpoolsOnFlushAndPrintsOnClose) {
  Job job(services);
  job.settings.destinationName = "W";
  OutputChannel channel(job);
  channel.ChooseDestination();
  EXPECT_TRUE(channel.IsPrintManager());
  EXPECT_TRUE(channel.IsBuffered());
  EXPECT_EQ(channel.DestinationMessage(), "to device W");
  channel.SendString("abc");
  EXPECT_EQ(manager.openCalls, 0) << "a job opened before the flush";
  channel.Flush();
  channel.SendString("de");
  channel.Flush();
  EXPECT_EQ(manager.writeCalls, 2);
  channel.Close();
  ASSERT_EQ(manager.jobs.size(), 1u);
  EXPECT_EQ(std::string(manager.jobs[0].bytes.begin(), manager.jobs[0].bytes.end()), "abcde");
  EXPECT_TRUE(manager.jobs[0].closed);
}

}  // namespace
}  // namespace quillet
