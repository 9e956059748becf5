// The printer application's server on a private port and state directory (run as nobody
// when the tests run as root, so that its socket lies in the test's directory): IPP
// attributes and jobs through CUPS's own ipptool test files, a PWG raster job giving the
// filter's bytes, a PNG, a JPEG and a GIF printed through the picture path, a job cancelled while
// printing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/devices/raster_stream_decoder.h"
#include "tests/printer_app/app_server.h"
#include "tests/printer_app/pwg_pages.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace support = testing_support;
using support::AppServer;

const std::string kApp = QUILLET_PRINTER_APP;
const std::string kFilter = QUILLET_FILTER;
const std::string kQuillet = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
const std::string kPpdDir = QUILLET_PPD_DIR;
constexpr const char* kIpptoolDir = "/usr/share/cups/ipptool";

// The printer's stream, once the job has completed.
std::string PrintedBytes(const std::string& path) {
  return support::ReadWholeFile(path);
}

int Ipptool(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::string command = "ipptool";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  static std::atomic<int> runs{0};
  const std::string file =
      "/tmp/quillet-ipptool-" + std::to_string(getpid()) + "-" + std::to_string(runs++) + ".out";
  command += " > '" + file + "' 2>&1";
  const int status = std::system(command.c_str());
  if (output != nullptr) *output = support::ReadWholeFile(file);
  std::filesystem::remove(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed() {
  return std::system("command -v ipptool > /dev/null 2>&1") == 0 &&
         std::filesystem::exists(std::string(kIpptoolDir) + "/print-job.test");
}

TEST(PrinterAppServer, PrintsRasterAndPicturesAndAnswersIpp) {
  if (!Installed()) GTEST_SKIP() << "ipptool and its test files (cups-ipp-utils) are needed";
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  const std::string device = server.dir() + "/printer.prn";
  support::WriteWholeFile(device, "");
  chmod(device.c_str(), 0666);
  std::string said;
  ASSERT_EQ(
      server.Run({kApp, "add", "-d", "lj4", "-m", "hp-laserjet-4", "-v", "lp://" + device}, &said),
      0)
      << said;
  const std::string uri = server.PrinterUri("lj4");

  // The printer's attributes as CUPS's own test checks them, and those of an IPP Everywhere
  // printer of this model.
  EXPECT_EQ(Ipptool({"-t", uri, std::string(kIpptoolDir) + "/get-printer-attributes.test"}, &said),
            0)
      << said;
  ASSERT_EQ(Ipptool({"-tv", uri, "get-printer-attributes.test"}, &said), 0);
  const std::string vendor = server.dir() + "/vendor.test";
  support::WriteWholeFile(vendor,
                          "{\nOPERATION Get-Printer-Attributes\nGROUP operation-attributes-tag\n"
                          "ATTR charset attributes-charset utf-8\n"
                          "ATTR language attributes-natural-language en\n"
                          "ATTR uri printer-uri $uri\n"
                          "ATTR keyword requested-attributes "
                          "quillet-diffusion-supported,quillet-diffusion-default,"
                          "quillet-duplex-unit-default\nSTATUS successful-ok\n}\n");
  std::string options;
  ASSERT_EQ(Ipptool({"-tv", uri, vendor}, &options), 0) << options;
  said += options;
  for (const char* attribute :
       {"printer-make-and-model (textWithoutLanguage) = HP LaserJet 4",
        "pwg-raster-document-resolution-supported (1setOf resolution) = 150dpi,300dpi,600dpi",
        "image/pwg-raster", "image/urf", "image/jpeg", "image/png",
        "quillet-diffusion-supported (1setOf keyword) = r,p,f,s,x",
        "quillet-diffusion-default (keyword) = r", "quillet-duplex-unit-default (boolean) = false",
        "media-source-supported (1setOf keyword) = tray-1,tray-2,manual,envelope,auto",
        "sides-supported (1setOf keyword) = one-sided,two-sided-long-edge,two-sided-short-edge",
        "iso_a4_210x297mm", "na_legal_8.5x14in", "na_number-10_4.125x9.5in"}) {
    EXPECT_NE(said.find(attribute), std::string::npos) << attribute;
  }

  // A PWG raster page: the filter's bytes for the same raster.
  const std::string raster = server.dir() + "/page.pwg";
  ASSERT_TRUE(support::WritePwgRaster(raster, 300, 300, false, 2));
  ASSERT_EQ(Ipptool({"-t", "-f", raster, uri, std::string(kIpptoolDir) + "/print-job.test"}, &said),
            0)
      << said;
  ASSERT_TRUE(server.AwaitLog("[Job 1] Completed")) << server.Log();
  const std::string command = "PPD='" + kPpdDir + "/quillet-hp-laserjet-4.ppd' '" + kFilter +
                              "' 1 user title 1 '' '" + raster + "' > '" + server.dir() +
                              "/filter.out' 2> /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string filtered = support::ReadWholeFile(server.dir() + "/filter.out");
  ASSERT_GT(filtered.size(), 1000u);
  EXPECT_TRUE(PrintedBytes(device) == filtered);

  // The same page as Apple raster, as macOS and iOS send it: the same bytes.
  const std::string urf = server.dir() + "/page.urf";
  ASSERT_TRUE(support::WritePwgRaster(urf, 300, 300, false, 2, true));
  ASSERT_EQ(Ipptool({"-t", "-f", urf, uri, std::string(kIpptoolDir) + "/print-job.test"}, &said), 0)
      << said;
  ASSERT_TRUE(server.AwaitLog("[Job 2] Completed")) << server.Log();
  EXPECT_TRUE(PrintedBytes(device) == filtered);

  // Pictures go through the engine's picture path, fitted into the printable area of the
  // sheet (Letter on a LaserJet 4: 8 x 10.6 inches) with their proportions kept: a 2 x 1
  // picture whose left half is black prints a black square 4 inches a side. The command line
  // prints the same bytes for the same picture in that area.
  const std::string picture = server.dir() + "/half";
  ASSERT_EQ(std::system(("gm convert -size 200x200 xc:black -size 200x200 xc:white +append '" +
                         picture + ".png' && gm convert '" + picture + ".png' '" + picture +
                         ".jpg' && gm convert '" + picture + ".png' '" + picture + ".gif'")
                            .c_str()),
            0);
  int job = 3;
  for (const char* extension : {".png", ".jpg", ".gif"}) {
    SCOPED_TRACE(extension);
    ASSERT_EQ(Ipptool({"-t", "-f", picture + extension, uri,
                       std::string(kIpptoolDir) + "/print-job.test"},
                      &said),
              0)
        << said;
    ASSERT_TRUE(server.AwaitLog("[Job " + std::to_string(job) + "] Completed")) << server.Log();
    ++job;
    const std::string printed = PrintedBytes(device);
    const support::DecodedStream decoded =
        support::DecodeRasterStream(printed, support::PrinterLanguage::kPcl);
    ASSERT_TRUE(decoded.problems.empty()) << decoded.problems.front();
    ASSERT_GT(decoded.dpi, 0);
    ASSERT_FALSE(decoded.dots.empty());
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
    for (const support::PaperDot& dot : decoded.dots) {
      top = std::min(top, dot.row);
      bottom = std::max(bottom, dot.row);
      left = std::min(left, dot.column);
      right = std::max(right, dot.column);
    }
    const double dpi = decoded.dpi;
    EXPECT_NEAR((right - left + 1) / dpi, 4.0, 0.05);
    EXPECT_NEAR((bottom - top + 1) / dpi, 4.0, 0.05);
    EXPECT_GT(static_cast<double>(decoded.dots.size()) / ((right - left + 1) * (bottom - top + 1)),
              0.97);

    const std::string expected = server.dir() + "/command-line.prn";
    std::filesystem::remove(expected);
    const std::string code = dpi == 600 ? "I+" : dpi == 300 ? "I" : "I-";
    const std::string command = "cd '" + server.dir() + "' && '" + kQuillet + "' half" + extension +
                                (std::string(extension) == ".gif" ? "" : " /E") + " /F" + code +
                                " /L8,10.6,0,0 /Dcommand-line.prn < /dev/null > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(support::ReadWholeFile(expected) == printed);
  }
}

TEST(PrinterAppServer, AJobCancelledWhilePrintingStopsAndLeavesNoProcess) {
  if (!Installed()) GTEST_SKIP() << "ipptool and its test files (cups-ipp-utils) are needed";
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  const std::string device = server.dir() + "/printer.prn";
  support::WriteWholeFile(device, "");
  chmod(device.c_str(), 0666);
  std::string said;
  ASSERT_EQ(
      server.Run({kApp, "add", "-d", "lj4", "-m", "hp-laserjet-4", "-v", "lp://" + device}, &said),
      0)
      << said;
  const std::string uri = server.PrinterUri("lj4");
  const std::string raster = server.dir() + "/pages.pwg";
  constexpr int kPages = 40;
  ASSERT_TRUE(support::WritePwgRaster(raster, 600, 600, false, kPages));
  // The raster streams while it prints: the job is cancelled while its data still comes.
  std::thread printing([&] {
    std::string ignored;
    Ipptool({"-f", raster, uri, std::string(kIpptoolDir) + "/print-job.test"}, &ignored);
  });
  const bool started = server.AwaitLog("[Job 1] Printing page 2.");
  const std::string cancel = server.dir() + "/cancel.test";
  support::WriteWholeFile(cancel,
                          "{\nOPERATION Cancel-Job\nGROUP operation-attributes-tag\n"
                          "ATTR charset attributes-charset utf-8\n"
                          "ATTR language attributes-natural-language en\n"
                          "ATTR uri printer-uri $uri\nATTR integer job-id 1\n"
                          "ATTR name requesting-user-name $user\nSTATUS successful-ok\n}\n");
  const int cancelled = Ipptool({"-t", uri, cancel}, &said);
  printing.join();
  ASSERT_TRUE(started) << server.Log();
  ASSERT_EQ(cancelled, 0) << said;
  ASSERT_TRUE(server.AwaitLog("[Job 1] Canceled")) << server.Log();
  const std::string log = server.Log();
  const size_t at = log.find("job-impressions-completed=");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(std::atoi(log.c_str() + at + 26), kPages);
  EXPECT_EQ(log.find("[Job 1] Printing page " + std::to_string(kPages) + "."), std::string::npos);
  // No process of the job's is left, and the server still serves.
  int children = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = support::ReadWholeFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    if (std::atoi(stat.c_str() + close + 4) == server.pid()) ++children;
  }
  EXPECT_EQ(children, 0);
  EXPECT_TRUE(server.Running());
}

}  // namespace
}  // namespace quillet
