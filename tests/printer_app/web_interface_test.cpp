// The printer application's web interface in a real browser: headless Chromium, driven
// through chromedriver by tests/printer_app/web_interface.py, adds a printer on the "Add
// Printer" page with the file device the server offers and a model, presses the printer's
// "Print Test Page", finds the job completed on the jobs page, and saves a default of ours
// picked by its words; the file holds the model's stream and the printer keeps the default.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/printer_models.h"
#include "tests/devices/raster_stream_decoder.h"
#include "tests/printer_app/app_server.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace support = testing_support;
using support::AppServer;

const std::string kScript = std::string(QUILLET_SOURCE_DIR) + "/tests/printer_app/web_interface.py";
constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kChromedriver = "/usr/bin/chromedriver";
constexpr const char* kPython = "/usr/bin/python3";

bool Installed() {
  return std::filesystem::exists(kChromium) && std::filesystem::exists(kChromedriver) &&
         std::filesystem::exists(kPython) && std::system("command -v gs > /dev/null 2>&1") == 0;
}

const driver::PrinterModel& Model(std::string_view name) {
  for (const driver::PrinterModel& model : driver::PrinterModels()) {
    if (model.name == name) return model;
  }
  ADD_FAILURE() << "no model " << name;
  return driver::PrinterModels().front();
}

TEST(PrinterAppWebInterface, AddsAPrinterWithAFileDeviceAndPrintsItsTestPage) {
  if (!Installed()) {
    GTEST_SKIP() << "chromium, chromium-driver, python3 and Ghostscript are needed";
  }
  const std::string device = support::MakeTempDir("web-printer") + "/printer.prn";
  const std::string deviceDir = std::filesystem::path(device).parent_path();
  chmod(deviceDir.c_str(), 0777);
  support::WriteWholeFile(device, "");
  chmod(device.c_str(), 0666);
  AppServer server({"file-device=" + device});
  ASSERT_TRUE(server.Running()) << server.Log();

  const std::string profile = support::MakeTempDir("web-browser");
  const std::string said = profile + "/script.out";
  const std::string command = std::string(kPython) + " '" + kScript +
                              "' --base http://localhost:" + std::to_string(server.port()) +
                              " --profile '" + profile + "' --name webjet --device 'lp://" +
                              device + "' --model hp-laserjet-4 --chromium " + kChromium +
                              " --chromedriver " + kChromedriver + " > '" + said + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = support::ReadWholeFile(said);
  support::RemoveTempDir(profile);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << output;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << server.Log();

  // The printer the browser added prints its test page into the file.
  ASSERT_TRUE(server.AwaitLog("[Job 1] Completed", 30)) << server.Log();
  EXPECT_NE(server.Log().find("[Printer webjet]"), std::string::npos) << server.Log();
  const support::DecodedStream paper =
      support::DecodeRasterStream(support::ReadWholeFile(device), support::PrinterLanguage::kPcl);
  EXPECT_TRUE(paper.problems.empty()) << paper.problems.front();
  EXPECT_EQ(paper.pages, 1);
  // At the model's default resolution: the job asks for none.
  const driver::PrinterModel& model = Model("HP LaserJet 4");
  EXPECT_EQ(paper.dpi, model.resolutions[model.defaultResolution].x);
  ASSERT_GT(paper.dpi, 0);
  // A page of text, lines and a grey wedge: some ink, most of the sheet white.
  const double dots = 8.5 * 11 * paper.dpi * paper.dpi;
  EXPECT_GT(static_cast<double>(paper.dots.size()) / dots, 0.01);
  EXPECT_LT(static_cast<double>(paper.dots.size()) / dots, 0.3);

  // The default saved on the web page is the printer's, as IPP clients read it.
  const std::string request = server.dir() + "/default.test";
  support::WriteWholeFile(request,
                          "{\nOPERATION Get-Printer-Attributes\nGROUP operation-attributes-tag\n"
                          "ATTR charset attributes-charset utf-8\n"
                          "ATTR language attributes-natural-language en\n"
                          "ATTR uri printer-uri $uri\n"
                          "ATTR keyword requested-attributes quillet-diffusion-default\n"
                          "STATUS successful-ok\n"
                          "EXPECT quillet-diffusion-default OF-TYPE keyword WITH-VALUE f\n}\n");
  const std::string answer = server.dir() + "/default.out";
  EXPECT_EQ(std::system(("ipptool -t '" + server.PrinterUri("webjet") + "' '" + request + "' > '" +
                         answer + "' 2>&1")
                            .c_str()),
            0)
      << support::ReadWholeFile(answer);
  support::RemoveTempDir(deviceDir);
}

}  // namespace
}  // namespace quillet
