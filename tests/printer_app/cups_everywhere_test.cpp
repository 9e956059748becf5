// The printer application as CUPS sees a driverless printer: a scheduler of the test's own
// makes a queue for the application's printer with "lpadmin -m everywhere" (the PPD made
// from the printer's own IPP attributes) and prints a two-page PDF through it; the stream
// the application writes to its printer's device is read back with the printer stream
// decoder. PDF documents submitted to the application itself, rendered at the printer's
// resolution.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/devices/dot_comparison.h"
#include "tests/devices/raster_stream_decoder.h"
#include "tests/printer_app/app_server.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace support = testing_support;
using support::AppServer;
using test::PrivateCupsServer;

// The LaserJet's printable area of a Letter sheet: 8 x 10.25 inches.
constexpr double kAreaWidth = 8.0;
constexpr double kAreaHeight = 10.25;

// A box of the printable area, in fractions of its width and height.
struct Box {
  double left, top, right, bottom;
};
constexpr Box kTopLeft = {0.10, 0.10, 0.35, 0.35};
constexpr Box kBottomRight = {0.70, 0.70, 0.90, 0.90};
constexpr Box kTopRight = {0.70, 0.10, 0.90, 0.35};
constexpr Box kBottomLeft = {0.10, 0.70, 0.35, 0.90};

// The share of a box's dots that carry ink, every page laid over the first.
double Ink(const support::DecodedStream& paper, const Box& box) {
  const int x0 = static_cast<int>(box.left * kAreaWidth * paper.dpi);
  const int x1 = static_cast<int>(box.right * kAreaWidth * paper.dpi);
  const int y0 = static_cast<int>(box.top * kAreaHeight * paper.dpi);
  const int y1 = static_cast<int>(box.bottom * kAreaHeight * paper.dpi);
  std::set<std::pair<int, int>> inked;
  for (const support::PaperDot& dot : paper.dots) {
    if (dot.row >= y0 && dot.row < y1 && dot.column >= x0 && dot.column < x1) {
      inked.insert({dot.row, dot.column});
    }
  }
  return static_cast<double>(inked.size()) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// Makes `pdf` from PostScript text with Ghostscript.
bool MakePdf(const std::string& pdf, const std::string& postscript) {
  const std::string ps = pdf + ".ps";
  support::WriteWholeFile(ps, postscript);
  const bool made =
      std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf +
                   "' '" + ps + "'")
                      .c_str()) == 0;
  chmod(pdf.c_str(), 0644);
  return made;
}

bool HaveGhostscript() {
  return std::system("command -v gs > /dev/null 2>&1") == 0;
}

// An added LaserJet 4 printing into a file of the server's directory; the file's path.
std::string AddLaserJet(AppServer& app) {
  const std::string device = app.dir() + "/printer.prn";
  support::WriteWholeFile(device, "");
  chmod(device.c_str(), 0666);
  std::string said;
  EXPECT_EQ(app.Run({support::kPrinterApp, "add", "-d", "lj4", "-m", "hp-laserjet-4", "-v",
                     "lp://" + device},
                    &said),
            0)
      << said;
  return device;
}

TEST(PrinterAppPdf, ASubmittedPdfPrintsAtThePrintersResolutionAndABrokenOneFails) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is missing";
  AppServer app;
  ASSERT_TRUE(app.Running()) << app.Log();
  const std::string device = AddLaserJet(app);
  const std::string pdf = app.dir() + "/one.pdf";
  // A Letter page with a black block top left.
  ASSERT_TRUE(MakePdf(pdf,
                      "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                      "0 setgray 36 492 214 264 rectfill showpage\n"));
  std::string said;
  ASSERT_EQ(
      app.Run({support::kPrinterApp, "submit", "-d", "lj4", "-o", "printer-resolution=600dpi", pdf},
              &said),
      0)
      << said;
  ASSERT_TRUE(app.AwaitLog("[Job 1] Completed", 20)) << app.Log();
  const support::DecodedStream paper =
      support::DecodeRasterStream(support::ReadWholeFile(device), support::PrinterLanguage::kPcl);
  EXPECT_TRUE(paper.problems.empty()) << paper.problems.front();
  EXPECT_EQ(paper.pages, 1);
  EXPECT_EQ(paper.dpi, 600);
  EXPECT_GT(Ink(paper, kTopLeft), 0.99);
  EXPECT_LT(Ink(paper, kBottomRight), 0.001);
  EXPECT_LT(Ink(paper, kTopRight), 0.001);
  EXPECT_LT(Ink(paper, kBottomLeft), 0.001);

  // A PDF with nothing but its header line: the job fails with the renderer's message and
  // prints nothing.
  const std::string broken = app.dir() + "/broken.pdf";
  support::WriteWholeFile(broken, "%PDF-1.4\n1 0 obj << /Type /Catalog\n");
  chmod(broken.c_str(), 0644);
  support::WriteWholeFile(device, "");
  ASSERT_EQ(app.Run({support::kPrinterApp, "submit", "-d", "lj4", broken}, &said), 0) << said;
  ASSERT_TRUE(app.AwaitLog("[Job 2] Aborted", 20)) << app.Log();
  EXPECT_NE(app.Log().find("The PDF document could not be rendered"), std::string::npos)
      << app.Log();
  EXPECT_EQ(
      support::DecodeRasterStream(support::ReadWholeFile(device), support::PrinterLanguage::kPcl)
          .pages,
      0);
}

// A job that names no resolution prints at the model's default (the PPD's: 600 dpi on the
// LaserJet 4); a resolution or a draft quality the job names is taken. A job that names no
// tray sends no tray command (the printer's own choice, as through a CUPS queue), also when
// it names its paper; a tray it names is selected (tray 2 is PCL's lower tray, 4).
TEST(PrinterAppPdf, ResolutionAndTrayAreTheJobsOrTheModelsDefault) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is missing";
  AppServer app;
  ASSERT_TRUE(app.Running()) << app.Log();
  const std::string device = AddLaserJet(app);
  const std::string pdf = app.dir() + "/block.pdf";
  ASSERT_TRUE(MakePdf(pdf,
                      "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                      "0 setgray 36 492 214 264 rectfill showpage\n"));
  const struct {
    std::vector<std::string> options;
    int dpi;
    const char* tray;  // the tray command, or null for none
  } kCases[] = {
      {{}, 600, nullptr},
      {{"-o", "printer-resolution=300dpi"}, 300, nullptr},
      {{"-o", "print-quality=3"}, 150, nullptr},
      {{"-o", "media=na_letter_8.5x11in"}, 600, nullptr},
      {{"-o", "media-source=tray-2"}, 600, "\x1B&l4H"},
  };
  int job = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options.empty() ? "no options" : c.options.back());
    std::vector<std::string> command = {support::kPrinterApp, "submit", "-d", "lj4"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(pdf);
    std::string said;
    ASSERT_EQ(app.Run(command, &said), 0) << said;
    ASSERT_TRUE(app.AwaitLog("[Job " + std::to_string(++job) + "] Completed", 20)) << app.Log();
    const std::string stream = support::ReadWholeFile(device);
    const support::DecodedStream paper =
        support::DecodeRasterStream(stream, support::PrinterLanguage::kPcl);
    EXPECT_TRUE(paper.problems.empty()) << paper.problems.front();
    EXPECT_EQ(paper.dpi, c.dpi);
    EXPECT_GT(Ink(paper, kTopLeft), 0.99);
    // PCL's paper source command: ESC & l <number> H.
    size_t tray = std::string::npos;
    for (size_t at = stream.find("\x1B&l"); at != std::string::npos;
         at = stream.find("\x1B&l", at + 1)) {
      size_t end = at + 3;
      while (end < stream.size() && std::isdigit(static_cast<unsigned char>(stream[end]))) ++end;
      if (end > at + 3 && end < stream.size() && stream[end] == 'H') {
        tray = at;
        if (c.tray != nullptr) {
          EXPECT_EQ(stream.substr(at, end + 1 - at), c.tray);
        }
      }
    }
    EXPECT_EQ(tray != std::string::npos, c.tray != nullptr);
  }
}

// Page ranges and copies: of three pages, each with its block in another corner, pages 2
// and 3 print, twice.
TEST(PrinterAppPdf, PageRangesAndCopiesAreHonoured) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is missing";
  AppServer app;
  ASSERT_TRUE(app.Running()) << app.Log();
  const std::string device = AddLaserJet(app);
  const std::string pdf = app.dir() + "/three.pdf";
  ASSERT_TRUE(MakePdf(pdf,
                      "%!PS\n<< /PageSize [612 792] >> setpagedevice 0 setgray\n"
                      "36 492 214 264 rectfill showpage\n"      // top left
                      "400 60 150 180 rectfill showpage\n"      // bottom right
                      "400 492 150 250 rectfill showpage\n"));  // top right
  std::string said;
  ASSERT_EQ(app.Run({support::kPrinterApp, "submit", "-d", "lj4", "-o", "page-ranges=2-3", "-o",
                     "copies=2", pdf},
                    &said),
            0)
      << said;
  ASSERT_TRUE(app.AwaitLog("[Job 1] Completed", 30)) << app.Log();
  const support::DecodedStream paper =
      support::DecodeRasterStream(support::ReadWholeFile(device), support::PrinterLanguage::kPcl);
  EXPECT_TRUE(paper.problems.empty()) << paper.problems.front();
  EXPECT_EQ(paper.pages, 4);
  EXPECT_LT(Ink(paper, kTopLeft), 0.001);
  EXPECT_GT(Ink(paper, kBottomRight), 0.5);
  EXPECT_GT(Ink(paper, kTopRight), 0.5);
}

// A text PDF submitted to the application prints the dots that CUPS's own chain prints
// for it (cupsfilter rasterising with the model's PPD, then the CUPS filter): within one
// dot of every edge, at the same place on the sheet.
TEST(PrinterAppPdf, TextPrintsTheDotsOfCupsOwnChain) {
  if (!HaveGhostscript() || std::system("command -v cupsfilter > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Ghostscript or cupsfilter is missing";
  }
  AppServer app;
  ASSERT_TRUE(app.Running()) << app.Log();
  const std::string device = AddLaserJet(app);
  const std::string pdf = app.dir() + "/text.pdf";
  std::string text =
      "%!PS\n<< /PageSize [612 792] >> setpagedevice\n/Times-Roman findfont 11 scalefont setfont\n";
  for (int line = 0; line < 30; ++line) {
    text += "72 " + std::to_string(700 - 15 * line) +
            " moveto (Sphinx of black quartz, judge my vow: 0123456789.) show\n";
  }
  text += "0.24 setlinewidth 72 80 moveto 540 90 lineto stroke showpage\n";
  ASSERT_TRUE(MakePdf(pdf, text));
  std::string said;
  ASSERT_EQ(
      app.Run({support::kPrinterApp, "submit", "-d", "lj4", "-o", "printer-resolution=600dpi", pdf},
              &said),
      0)
      << said;
  ASSERT_TRUE(app.AwaitLog("[Job 1] Completed", 30)) << app.Log();
  const support::DecodedStream ours =
      support::DecodeRasterStream(support::ReadWholeFile(device), support::PrinterLanguage::kPcl);

  const std::string ppd = std::string(QUILLET_PPD_DIR) + "/quillet-hp-laserjet-4.ppd";
  const std::string raster = app.dir() + "/text.ras";
  const std::string chain = app.dir() + "/chain.prn";
  ASSERT_EQ(std::system(("cupsfilter -p '" + ppd + "' -o Resolution=600dpi -m " +
                         "application/vnd.cups-raster '" + pdf + "' > '" + raster +
                         "' 2> /dev/null && PPD='" + ppd + "' '" + QUILLET_FILTER +
                         "' 1 user title 1 '' '" + raster + "' > '" + chain + "' 2> /dev/null")
                            .c_str()),
            0);
  const support::DecodedStream cups =
      support::DecodeRasterStream(support::ReadWholeFile(chain), support::PrinterLanguage::kPcl);
  ASSERT_TRUE(ours.problems.empty()) << ours.problems.front();
  ASSERT_TRUE(cups.problems.empty()) << cups.problems.front();
  ASSERT_EQ(ours.dpi, 600);
  ASSERT_EQ(cups.dpi, 600);
  ASSERT_EQ(ours.pages, 1);
  ASSERT_GT(cups.dots.size(), 20000u);

  std::set<std::pair<int, int>> have, want;
  for (const support::PaperDot& dot : ours.dots) have.insert({dot.row, dot.column});
  for (const support::PaperDot& dot : cups.dots) want.insert({dot.row, dot.column});
  const support::DotDifference difference = support::CompareWithinOneDot(want, have);
  EXPECT_EQ(difference.missing, 0) << "of " << want.size();
  EXPECT_EQ(difference.extra, 0) << "of " << have.size();
  EXPECT_NEAR(static_cast<double>(have.size()) / static_cast<double>(want.size()), 1.0, 0.03);
}

TEST(PrinterAppThroughCups, LpadminEverywhereQueuePrintsATwoPagePdf) {
  if (!PrivateCupsServer::Installed()) GTEST_SKIP() << "cupsd is not installed";
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is missing";
  AppServer app;
  ASSERT_TRUE(app.Running()) << app.Log();
  const std::string device = app.dir() + "/printer.prn";
  support::WriteWholeFile(device, "");
  chmod(device.c_str(), 0666);
  std::string said;
  ASSERT_EQ(app.Run({support::kPrinterApp, "add", "-d", "lj4", "-m", "hp-laserjet-4", "-v",
                     "lp://" + device},
                    &said),
            0)
      << said;

  // Two Letter pages: a black block top left on the first, bottom right on the second.
  const std::string ps = app.dir() + "/two.ps";
  const std::string pdf = app.dir() + "/two.pdf";
  support::WriteWholeFile(ps,
                          "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                          "0 setgray 36 492 214 264 rectfill showpage\n"
                          "0 setgray 380 72 196 260 rectfill showpage\n");
  ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf +
                         "' '" + ps + "'")
                            .c_str()),
            0);
  chmod(pdf.c_str(), 0644);

  PrivateCupsServer cups;
  ASSERT_TRUE(cups.Started()) << cups.Why();
  ASSERT_EQ(
      cups.Run({"lpadmin", "-p", "app", "-E", "-v", app.PrinterUri("lj4"), "-m", "everywhere"},
               &said),
      0)
      << said;
  ASSERT_EQ(cups.Run({"lp", "-d", "app", "-o", "media=na_letter_8.5x11in", pdf}, &said), 0) << said;
  ASSERT_TRUE(cups.WaitUntilIdle(60)) << cups.Log();
  ASSERT_TRUE(app.AwaitLog("[Job 1] Completed", 20)) << app.Log() << cups.Log();

  const support::DecodedStream paper =
      support::DecodeRasterStream(support::ReadWholeFile(device), support::PrinterLanguage::kPcl);
  EXPECT_TRUE(paper.problems.empty()) << paper.problems.front();
  EXPECT_EQ(paper.pages, 2);
  ASSERT_GT(paper.dpi, 0);
  // The first page's block top left, the second's bottom right, solid black; no ink where
  // neither page has it.
  EXPECT_GT(Ink(paper, kTopLeft), 0.99);
  EXPECT_GT(Ink(paper, kBottomRight), 0.99);
  EXPECT_LT(Ink(paper, kTopRight), 0.001);
  EXPECT_LT(Ink(paper, kBottomLeft), 0.001);
}

}  // namespace
}  // namespace quillet
