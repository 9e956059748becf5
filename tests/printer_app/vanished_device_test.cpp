// A printer whose device stops taking data: the job fails with a message saying so and the
// printer is not given up; once the device is back, the next job prints. The device is a
// link that first leads to /dev/full (every write fails), then to a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/printer_app/app_server.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace support = testing_support;
using support::AppServer;

TEST(PrinterAppDevice, AFailingDeviceFailsTheJobAndTheNextJobTriesAgain) {
  AppServer app;
  ASSERT_TRUE(app.Running()) << app.Log();
  const std::string link = app.dir() + "/printer";
  const std::string file = app.dir() + "/printer.prn";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  std::string said;
  ASSERT_EQ(app.Run({support::kPrinterApp, "add", "-d", "lj4", "-m", "hp-laserjet-4", "-v",
                     "lp://" + link},
                    &said),
            0)
      << said;
  const std::string picture = app.dir() + "/grey.png";
  ASSERT_EQ(std::system(("gm convert -size 300x200 xc:gray50 '" + picture + "'").c_str()), 0);
  chmod(picture.c_str(), 0644);

  ASSERT_EQ(app.Run({support::kPrinterApp, "submit", "-d", "lj4", picture}, &said), 0) << said;
  ASSERT_TRUE(app.AwaitLog("[Job 1] Aborted", 30)) << app.Log();
  EXPECT_NE(app.Log().find("stopped taking data"), std::string::npos) << app.Log();
  EXPECT_NE(app.Log().find("could not be sent to the printer"), std::string::npos) << app.Log();

  // The printer is back.
  support::WriteWholeFile(file, "");
  chmod(file.c_str(), 0666);
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(app.Run({support::kPrinterApp, "submit", "-d", "lj4", picture}, &said), 0) << said;
  ASSERT_TRUE(app.AwaitLog("[Job 2] Completed", 30)) << app.Log();
  EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

}  // namespace
}  // namespace quillet
