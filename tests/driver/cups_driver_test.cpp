// The CUPS driver with a real CUPS scheduler of the test's own: documents made by the
// machine's tools (GraphicsMagick, Ghostscript, libcups's raster writer) go through print
// queues for the driver's PPDs, and what the queues' device files receive is read back
// with the tests' printer stream decoders.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/devices/column_stream_decoder.h"
#include "tests/devices/dot_comparison.h"
#include "tests/devices/raster_stream_decoder.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace support = quillet::testing_support;
using quillet::test::PrivateCupsServer;

const std::string kFilter = QUILLET_FILTER;
const std::string kPpdDir = QUILLET_PPD_DIR;
const std::string kProgram = std::string(QUILLET_PROGRAM_DIR) + "/quillet";

// The printable area of a Letter page in the driver's PPDs: 8 x 10.25 inches.
constexpr double kAreaWidth = 8.0;
constexpr double kAreaHeight = 10.25;

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The dots a stream put on paper, every page laid over the first (each page starts at
// the top of the printable area), and the pages it ended.
struct Paper {
  std::vector<std::tuple<int, int, int>> dots;  // plane, row, column
  int pages = 0;
  int xDpi = 0;
  int yDpi = 0;
  std::string problem;

  // The share of the dots of a box (fractions of the printable area) that carry ink of
  // `plane` (every plane when -1).
  double Ink(double left, double top, double right, double bottom, int plane = -1) const {
    const int x0 = static_cast<int>(left * kAreaWidth * xDpi);
    const int x1 = static_cast<int>(right * kAreaWidth * xDpi);
    const int y0 = static_cast<int>(top * kAreaHeight * yDpi);
    const int y1 = static_cast<int>(bottom * kAreaHeight * yDpi);
    std::map<std::pair<int, int>, bool> inked;
    for (const auto& [p, row, column] : dots) {
      if ((plane < 0 || p == plane) && row >= y0 && row < y1 && column >= x0 && column < x1) {
        inked[{row, column}] = true;
      }
    }
    return static_cast<double>(inked.size()) / (static_cast<double>(x1 - x0) * (y1 - y0));
  }
};

Paper ReadRasterPaper(const std::string& stream, support::PrinterLanguage language) {
  const support::DecodedStream decoded = support::DecodeRasterStream(stream, language);
  Paper paper;
  paper.pages = decoded.pages;
  paper.xDpi = paper.yDpi = decoded.dpi;
  if (!decoded.problems.empty()) paper.problem = decoded.problems.front();
  for (const support::PaperDot& dot : decoded.dots)
    paper.dots.emplace_back(dot.plane, dot.row, dot.column);
  return paper;
}

// A 24-pin stream, page by page: the decoder stops at a form feed, which ends a page; the
// next page is replayed from the byte after it.
Paper ReadColumnPaper(const std::string& stream, int dpi) {
  Paper paper;
  paper.xDpi = paper.yDpi = dpi;
  support::PrinterModel model;
  model.commands = support::CommandSet::kEpson24;
  model.dotsPerInch = dpi;
  size_t at = 0;
  while (at < stream.size()) {
    support::ColumnStreamDecoder decoder(model);
    const bool whole = decoder.Replay(std::string_view(stream).substr(at));
    for (const auto& [dot, count] : decoder.page()) {
      const auto& [plane, height, column] = dot;
      paper.dots.emplace_back(plane, height * dpi / support::kFine, column);
    }
    if (whole) break;
    const std::string formFeed = "unexpected byte 12 at byte ";
    if (decoder.error.rfind(formFeed, 0) != 0) {
      paper.problem = decoder.error;
      break;
    }
    ++paper.pages;
    at += std::stoul(decoder.error.substr(formFeed.size()));
  }
  return paper;
}

// Runs a program without a shell, standard input from `input` (or /dev/null), standard
// output into `output`; its exit status, -1 when it had to be killed after `seconds`.
int RunProgram(const std::vector<std::string>& command, const std::string& input,
               std::string* output, int seconds = 60, const std::vector<std::string>& env = {}) {
  const std::string outPath = support::MakeTempDir("out") + "/stdout";
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(devNull, 2);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (output != nullptr) *output = support::ReadWholeFile(outPath);
  support::RemoveTempDir(fs::path(outPath).parent_path());
  return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

// One private scheduler for the suite, with the documents the tests print.
class CupsDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PrivateCupsServer::Installed() || !HaveTool("gm") || !HaveTool("gs")) return;
    documents_ = support::MakeTempDir("cups-documents");
    chmod(documents_.c_str(), 0755);
    // A colour photograph stand-in in the printable area's proportions: red top left,
    // blue bottom right, white elsewhere.
    const std::string png = documents_ + "/photo.png";
    const std::string makePng =
        "gm convert -size 800x1025 xc:white -fill red -draw "
        "'rectangle 0,0 319,409' -fill blue -draw "
        "'rectangle 480,615 799,1024' " +
        png;
    // Two Letter pages: a black block top left on the first, bottom right on the second.
    support::WriteWholeFile(documents_ + "/two.ps",
                            "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                            "0 setgray 36 492 214 264 rectfill showpage\n"
                            "0 setgray 380 72 196 260 rectfill showpage\n");
    const std::string makePdf =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + documents_ +
        "/two.pdf " + documents_ + "/two.ps";
    if (std::system(makePng.c_str()) != 0 || std::system(makePdf.c_str()) != 0) return;
    server_ = new PrivateCupsServer({kFilter});
  }

  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    support::RemoveTempDir(documents_);
  }

  void SetUp() override {
    if (!PrivateCupsServer::Installed()) GTEST_SKIP() << "cupsd is not installed";
    if (server_ == nullptr) GTEST_SKIP() << "GraphicsMagick or Ghostscript is missing";
    ASSERT_TRUE(server_->Started()) << server_->Why();
  }

  // A queue for the PPD whose device is the file `name` in the server's directory.
  static std::string AddQueue(const std::string& queue, const std::string& ppd) {
    const std::string device = server_->Directory() + "/" + queue + ".out";
    EXPECT_TRUE(server_->AddQueue(queue, device, kPpdDir + "/" + ppd)) << server_->Why();
    return device;
  }

  static int Print(const std::string& queue, const std::string& file,
                   const std::vector<std::string>& options = {}) {
    std::vector<std::string> command = {"lp", "-d", queue};
    for (const std::string& option : options) {
      command.push_back("-o");
      command.push_back(option);
    }
    command.push_back(file);
    std::string output;
    const int status = server_->Run(command, &output);
    EXPECT_EQ(status, 0) << output;
    return status;
  }

  static inline PrivateCupsServer* server_ = nullptr;
  static inline std::string documents_;
};

// Boxes of the printable area, in fractions: where the documents have ink and where not.
struct Box {
  double left, top, right, bottom;
};
constexpr Box kTopLeft = {0.10, 0.10, 0.35, 0.35};
constexpr Box kBottomRight = {0.70, 0.70, 0.90, 0.90};
constexpr Box kTopRight = {0.70, 0.10, 0.90, 0.35};
constexpr Box kBottomLeft = {0.10, 0.70, 0.35, 0.90};

double Ink(const Paper& paper, const Box& box, int plane = -1) {
  return paper.Ink(box.left, box.top, box.right, box.bottom, plane);
}

struct PrinterCase {
  const char* queue;
  const char* ppd;
  bool columnPrinter;
  support::PrinterLanguage language;
  int dpi;
  bool colour;
  bool blackInk = false;  // a black plane first, then cyan, magenta, yellow
};

constexpr PrinterCase kPrinters[] = {
    {"laserjet4", "quillet-hp-laserjet-4.ppd", false, support::PrinterLanguage::kPcl, 600, false},
    {"epson24", "quillet-epson-24.ppd", true, support::PrinterLanguage::kPcl, 180, false},
    {"deskjet500c", "quillet-hp-deskjet-500c.ppd", false, support::PrinterLanguage::kPcl, 300,
     true},
    {"ppds", "quillet-ibm-laserprinter-ppds.ppd", false, support::PrinterLanguage::kPpds, 300,
     false},
    {"deskjet550c", "quillet-hp-deskjet-550c.ppd", false, support::PrinterLanguage::kPcl, 300, true,
     true},
};

Paper ReadPaper(const PrinterCase& printer, const std::string& stream) {
  return printer.columnPrinter ? ReadColumnPaper(stream, printer.dpi)
                               : ReadRasterPaper(stream, printer.language);
}

TEST_F(CupsDriver, PhotoAndTwoPagePdfPrintWhereTheDocumentsHaveInk) {
  // Every job first, so that the queues print side by side.
  std::map<std::string, std::string> devices;
  for (const PrinterCase& printer : kPrinters) {
    for (const char* document : {"photo.png", "two.pdf"}) {
      const std::string queue = std::string(printer.queue) + "-" + std::string(document, 3);
      devices[queue] = AddQueue(queue, printer.ppd);
      Print(queue, documents_ + "/" + document);
    }
  }
  ASSERT_TRUE(server_->WaitUntilIdle(120)) << server_->Log();

  for (const PrinterCase& printer : kPrinters) {
    SCOPED_TRACE(printer.queue);
    const Paper photo =
        ReadPaper(printer, support::ReadWholeFile(devices[std::string(printer.queue) + "-pho"]));
    EXPECT_EQ(photo.problem, "");
    EXPECT_EQ(photo.pages, 1);
    ASSERT_EQ(photo.xDpi, printer.dpi);
    // Red and blue print as ink; white paper stays white.
    EXPECT_GT(Ink(photo, kTopLeft), 0.2);
    EXPECT_GT(Ink(photo, kBottomRight), 0.2);
    EXPECT_LT(Ink(photo, kTopRight), 0.001);
    EXPECT_LT(Ink(photo, kBottomLeft), 0.001);
    if (printer.colour) {
      // Cyan, magenta, yellow in the order the printer takes them: red is magenta and
      // yellow, blue is cyan and magenta.
      const int c = printer.blackInk ? 1 : 0;
      EXPECT_LT(Ink(photo, kTopLeft, c), 0.05);
      EXPECT_GT(Ink(photo, kTopLeft, c + 1), 0.8);
      EXPECT_GT(Ink(photo, kTopLeft, c + 2), 0.8);
      EXPECT_GT(Ink(photo, kBottomRight, c), 0.8);
      EXPECT_GT(Ink(photo, kBottomRight, c + 1), 0.5);
      EXPECT_LT(Ink(photo, kBottomRight, c + 2), 0.05);
    }

    const Paper pdf =
        ReadPaper(printer, support::ReadWholeFile(devices[std::string(printer.queue) + "-two"]));
    EXPECT_EQ(pdf.problem, "");
    EXPECT_EQ(pdf.pages, 2);
    // The first page's block top left, the second's bottom right, solid black.
    EXPECT_GT(Ink(pdf, kTopLeft), 0.99);
    EXPECT_GT(Ink(pdf, kBottomRight), 0.99);
    EXPECT_LT(Ink(pdf, kTopRight), 0.001);
    EXPECT_LT(Ink(pdf, kBottomLeft), 0.001);
    if (printer.blackInk) {
      // Black prints with the black ink alone, not with the three colours.
      EXPECT_GT(Ink(pdf, kTopLeft, 0), 0.99);
      for (int plane = 1; plane <= 3; ++plane) EXPECT_LT(Ink(pdf, kTopLeft, plane), 0.001);
    }
  }
}

// Two pages of text: Ghostscript's own 1-bit rendering of the PDF at 600 dpi (its pbmraw
// device) is the reference. Through a LaserJet 4 queue at 600 dpi the decoded dots are the
// same, within one dot of every edge and at the same place on the sheet, on Letter and on A4;
// text and hairlines are not grey, so nothing of the page is dithered and no loose dots
// appear. (Pages overlay in the decoder, as they do in the reference's images added up; the
// second page's lines sit between the first's.)
TEST_F(CupsDriver, TextPrintsAsGhostscriptRendersIt) {
  struct Sheet {
    const char* name;
    int width;
    int height;
  };
  for (const Sheet& sheet : {Sheet{"Letter", 612, 792}, Sheet{"A4", 595, 842}}) {
    SCOPED_TRACE(sheet.name);
    const std::string base = documents_ + "/text-" + sheet.name;
    std::string text = "%!PS\n<< /PageSize [" + std::to_string(sheet.width) + " " +
                       std::to_string(sheet.height) +
                       "] >> setpagedevice\n/Times-Roman findfont 11 scalefont setfont\n";
    for (int page = 0; page < 2; ++page) {
      for (int line = 0; line < 40; ++line) {
        text += "72 " + std::to_string(sheet.height - 92 - 15 * line - 7 * page) +
                " moveto (Page " + std::to_string(page + 1) +
                ": the quick brown fox jumps over the lazy dog, 0123456789 times.) show\n";
      }
      text += page == 0 ? "0.24 setlinewidth 72 80 moveto 540 90 lineto stroke\n"
                        : "0.24 setlinewidth 300 60 moveto 310 160 lineto stroke\n";
      text += "showpage\n";
    }
    support::WriteWholeFile(base + ".ps", text);
    const std::string pdf = base + ".pdf";
    const std::string pbm = base + ".pbm";
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + pdf +
                           " " + base + ".ps")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r600 -sOutputFile=" +
                           pbm + " " + pdf)
                              .c_str()),
              0);
    const std::string queue = std::string("laserjet4-text-") + sheet.name;
    const std::string device = AddQueue(queue, "quillet-hp-laserjet-4.ppd");
    Print(queue, pdf, {"Resolution=600dpi", std::string("PageSize=") + sheet.name});
    ASSERT_TRUE(server_->WaitUntilIdle(120)) << server_->Log();
    const std::string stream = support::ReadWholeFile(device);
    const Paper paper = ReadRasterPaper(stream, support::PrinterLanguage::kPcl);
    ASSERT_EQ(paper.problem, "");
    ASSERT_EQ(paper.pages, 2);
    ASSERT_EQ(paper.xDpi, 600);
    // Each page names its sheet: PCL page size 2 is Letter, 26 is A4.
    const std::string size = sheet.width == 612 ? "\x1B&l2A" : "\x1B&l26A";
    EXPECT_NE(stream.find(size), std::string::npos);
    EXPECT_NE(stream.find(size, stream.find(size) + 1), std::string::npos);

    // The reference's black dots, page after page in one file, and ours.
    const std::string bitmap = support::ReadWholeFile(pbm);
    std::set<std::pair<int, int>> want;
    std::istringstream header(bitmap);
    for (int page = 0; page < 2; ++page) {
      // P4, width and height, each after blanks or comment lines, then one blank.
      std::string magic;
      int width = 0, height = 0;
      header >> magic;
      auto skipComments = [&] {
        while (header >> std::ws && header.peek() == '#') header.ignore(1 << 20, '\n');
      };
      skipComments();
      header >> width;
      skipComments();
      header >> height;
      ASSERT_EQ(magic, "P4");
      const size_t start = static_cast<size_t>(header.tellg()) + 1;
      const int rowBytes = (width + 7) / 8;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const auto byte =
              static_cast<uint8_t>(bitmap[start + static_cast<size_t>(y * rowBytes + x / 8)]);
          if ((byte & (0x80 >> (x % 8))) != 0) want.insert({y, x});
        }
      }
      header.seekg(static_cast<std::streamoff>(start + static_cast<size_t>(rowBytes * height)));
    }
    std::set<std::pair<int, int>> have;
    for (const auto& [plane, row, column] : paper.dots) have.insert({row, column});
    ASSERT_GT(want.size(), 40000u);
    ASSERT_FALSE(have.empty());
    const support::DotDifference difference = support::CompareWithinOneDot(want, have);
    EXPECT_EQ(difference.missing, 0)
        << "of " << want.size() << " black dots; the first printed at " << have.begin()->first
        << "," << have.begin()->second << ", Ghostscript's at " << want.begin()->first << ","
        << want.begin()->second;
    EXPECT_EQ(difference.extra, 0) << "of " << have.size() << " dots printed";
    const double ratio = static_cast<double>(have.size()) / static_cast<double>(want.size());
    EXPECT_GT(ratio, 0.97);
    EXPECT_LT(ratio, 1.03);
  }
}

// Every model's PPD makes a queue that prints the photo: a device code of the model table
// the engine refused, or a resolution or colour mode the filter cannot map back to a code,
// would end the job without a byte. The Primera PR alone needs the maker's ROM code file
// beside the program, which the build does not have, and says so.
TEST_F(CupsDriver, EveryModelPrintsThePhoto) {
  std::map<std::string, std::string> devices;
  int number = 0;
  for (const auto& entry : fs::directory_iterator(kPpdDir)) {
    if (entry.path().extension() != ".ppd") continue;
    const std::string queue = "model" + std::to_string(number++);
    devices[entry.path().filename().string()] = AddQueue(queue, entry.path().filename().string());
    Print(queue, documents_ + "/photo.png");
  }
  ASSERT_EQ(number, 47);
  ASSERT_TRUE(server_->WaitUntilIdle(120)) << server_->Log();
  for (const auto& [ppd, device] : devices) {
    const size_t bytes = support::ReadWholeFile(device).size();
    if (ppd == "quillet-fargo-primera-pr.ppd") {
      EXPECT_EQ(bytes, 0u);
      EXPECT_NE(server_->Log().find("The Fargo Primera PR needs the ROM code file quillet.fpr in "),
                std::string::npos);
    } else {
      EXPECT_GT(bytes, 10000u) << ppd;
    }
  }
}

// A grey Executive page at 300 dpi, written with libcups's raster writer: white outside
// the printable area, a diagonal ramp inside it (2025 x 2925 pixels, 18 points from the
// sides and the top, 36 from the bottom). The ramp also goes into a PGM picture.
constexpr int kPageWidth = 522 * 300 / 72;   // 2175
constexpr int kPageHeight = 756 * 300 / 72;  // 3150
constexpr int kRampWidth = 486 * 300 / 72;   // 2025
constexpr int kRampHeight = 702 * 300 / 72;  // 2925
constexpr int kRampLeft = 18 * 300 / 72;     // 75
constexpr int kRampTop = 18 * 300 / 72;      // 75

uint8_t Ramp(int x, int y) {
  return static_cast<uint8_t>((x * 255 / kRampWidth + y * 255 / kRampHeight) / 2);
}

bool WriteRampRaster(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  cups_page_header2_t header{};
  header.PageSize[0] = 522;
  header.PageSize[1] = 756;
  header.HWResolution[0] = header.HWResolution[1] = 300;
  header.cupsWidth = kPageWidth;
  header.cupsHeight = kPageHeight;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = kPageWidth;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_W;
  header.NumCopies = 1;
  bool written = cupsRasterWriteHeader2(raster, &header) != 0;
  std::vector<uint8_t> line(kPageWidth);
  for (int y = 0; y < kPageHeight && written; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      const bool inside = x >= kRampLeft && x < kRampLeft + kRampWidth && y >= kRampTop &&
                          y < kRampTop + kRampHeight;
      line[static_cast<size_t>(x)] = inside ? Ramp(x - kRampLeft, y - kRampTop) : 255;
    }
    written = cupsRasterWritePixels(raster, line.data(), kPageWidth) == kPageWidth;
  }
  cupsRasterClose(raster);
  close(fd);
  return written;
}

TEST_F(CupsDriver, PpdOptionChangesTheHalftoning) {
  const std::string raster = documents_ + "/ramp.ras";
  ASSERT_TRUE(WriteRampRaster(raster));

  const std::string plain = AddQueue("laserjet-plain", "quillet-hp-laserjet.ppd");
  const std::string floyd = AddQueue("laserjet-floyd", "quillet-hp-laserjet.ppd");
  Print("laserjet-plain", raster);
  Print("laserjet-floyd", raster, {"QuilletDiffusion=F"});
  ASSERT_TRUE(server_->WaitUntilIdle(60)) << server_->Log();

  const std::string viaPlain = support::ReadWholeFile(plain);
  const std::string viaFloyd = support::ReadWholeFile(floyd);
  ASSERT_FALSE(viaFloyd.empty()) << server_->Log();
  EXPECT_NE(viaPlain, viaFloyd) << "the diffusion option changed nothing";
  // The ramp on a LaserJet page, placed from the sheet's corner where the raster put it:
  // black at its top left corner, white at its bottom right, and less ink from one to the
  // other.
  const Paper paper = ReadRasterPaper(viaFloyd, support::PrinterLanguage::kPcl);
  EXPECT_EQ(paper.pages, 1);
  // Small boxes along the ramp's diagonal, each the share of its dots that are inked.
  const std::vector<double> along = {0.05, 0.3, 0.5, 0.7, 0.95};
  std::vector<double> ink;
  for (double t : along) {
    const int x0 = kRampLeft + static_cast<int>((t - 0.03) * kRampWidth);
    const int x1 = kRampLeft + static_cast<int>((t + 0.03) * kRampWidth);
    const int y0 = kRampTop + static_cast<int>((t - 0.03) * kRampHeight);
    const int y1 = kRampTop + static_cast<int>((t + 0.03) * kRampHeight);
    int inked = 0;
    for (const auto& [plane, row, column] : paper.dots) {
      if (row >= y0 && row < y1 && column >= x0 && column < x1) ++inked;
    }
    ink.push_back(static_cast<double>(inked) / ((x1 - x0) * (y1 - y0)));
  }
  EXPECT_GT(ink.front(), 0.6);
  EXPECT_LT(ink.back(), 0.1);
  for (size_t i = 1; i < ink.size(); ++i) {
    EXPECT_LT(ink[i], ink[i - 1]) << "have " << ink[i] << " at " << along[i] << ", " << ink[i - 1]
                                  << " before it";
  }
}

// The processes of the filter still running under the server.
int FiltersRunning(const PrivateCupsServer& server) {
  int count = 0;
  for (pid_t pid : server.ChildProcesses()) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "rastertoquillet") ++count;
  }
  return count;
}

TEST_F(CupsDriver, CancelledJobLeavesNoProcessBehind) {
  AddQueue("laserjet-cancel", "quillet-hp-laserjet-4.ppd");
  // Forty 600-dpi pages keep the filter busy for many seconds.
  Print("laserjet-cancel", documents_ + "/two.pdf", {"copies=20"});
  const auto started = std::chrono::steady_clock::now();
  while (FiltersRunning(*server_) == 0 &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(FiltersRunning(*server_), 1) << server_->Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string output;
  ASSERT_EQ(server_->Run({"cancel", "-a", "laserjet-cancel"}, &output), 0) << output;

  // The scheduler kills what is left 5 s after its SIGTERM; everything must be gone
  // before that.
  const auto cancelled = std::chrono::steady_clock::now();
  while (!server_->ChildProcesses().empty() &&
         std::chrono::steady_clock::now() - cancelled < std::chrono::seconds(4)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(server_->ChildProcesses().empty()) << server_->Log();
  EXPECT_TRUE(server_->WaitUntilIdle(10));
}

// The filter started as CUPS starts it, its raster input a pipe whose writing end is
// returned in `input`; standard output into `output` (or /dev/null), messages dropped.
pid_t StartFilterOnPipe(const std::string& ppd, const std::string& output, int& input) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[0], 0);
    close(pipeEnds[1]);
    const int out = output.empty() ? open("/dev/null", O_WRONLY)
                                   : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    dup2(devNull, 2);
    const std::string setting = "PPD=" + ppd;
    putenv(const_cast<char*>(setting.c_str()));
    execl(kFilter.c_str(), kFilter.c_str(), "1", "user", "title", "1", "", nullptr);
    _exit(127);
  }
  close(pipeEnds[0]);
  input = pipeEnds[1];
  return child;
}

TEST_F(CupsDriver, SigtermStopsTheFilterWhileItWaitsForInput) {
  // The raster's header and a few lines come through a pipe that stays open: the filter
  // is printing and waiting for the rest of the page when SIGTERM comes.
  int input = -1;
  const pid_t child = StartFilterOnPipe(kPpdDir + "/quillet-hp-laserjet.ppd", "", input);
  ASSERT_GT(child, 0);
  cups_raster_t* raster = cupsRasterOpen(input, CUPS_RASTER_WRITE);
  cups_page_header2_t header{};
  header.PageSize[0] = 612;
  header.PageSize[1] = 792;
  header.HWResolution[0] = header.HWResolution[1] = 300;
  header.cupsWidth = 2550;
  header.cupsHeight = 3300;
  header.cupsBitsPerColor = header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = 2550;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_W;
  ASSERT_NE(cupsRasterWriteHeader2(raster, &header), 0u);
  std::vector<uint8_t> line(2550, 0);
  for (int y = 0; y < 200; ++y) cupsRasterWritePixels(raster, line.data(), 2550);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  kill(child, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  cupsRasterClose(raster);
  close(input);
  EXPECT_EQ(ended, child) << "the filter was still running 2 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status));
}

// Every generated PPD passes CUPS's own PPD checker, with the filter where CUPS looks for
// it, and names its printer as the menu does.
TEST(CupsDriverPpds, EveryPpdPassesCupstestppd) {
  if (!HaveTool("cupstestppd")) GTEST_SKIP() << "cupstestppd is not installed";
  const std::string root = support::MakeTempDir("cups-root");
  fs::create_directories(root + "/usr/lib/cups/filter");
  fs::create_symlink(kFilter, root + "/usr/lib/cups/filter/rastertoquillet");
  int count = 0;
  std::map<std::string, int> names;
  for (const auto& entry : fs::directory_iterator(kPpdDir)) {
    if (entry.path().extension() != ".ppd") continue;
    ++count;
    std::string output;
    const int status =
        RunProgram({"/usr/bin/cupstestppd", "-R", root, entry.path().string()}, "", &output);
    EXPECT_EQ(status, 0) << output;
    const std::string text = support::ReadWholeFile(entry.path());
    const size_t at = text.find("*ModelName: \"");
    ASSERT_NE(at, std::string::npos) << entry.path();
    ++names[text.substr(at + 13, text.find('"', at + 13) - at - 13)];
  }
  support::RemoveTempDir(root);
  EXPECT_EQ(count, 47);
  for (const char* name :
       {"Epson 24", "HP LaserJet 4", "Fargo Primera PR", "IBM LaserPrinter PPDS", "HP DeskJet 500C",
        "Star SJ-144", "Tektronix ColorQuick", "Canon BJ native", "IBM Quietwriter 2"}) {
    EXPECT_EQ(names[name], 1) << name;
  }
}

}  // namespace

namespace {

// The filter run by hand as CUPS runs it, on a raster file: its exit status and what it
// says on standard error.
struct FilterRun {
  int status = -1;
  std::string messages;
  size_t printed = 0;
};

FilterRun RunFilterOn(const std::string& dir, const std::string& ppd, const std::string& raster,
                      const std::string& options) {
  const std::string command = "PPD='" + ppd + "' '" + kFilter + "' 1 user title 1 '" + options +
                              "' '" + raster + "' > '" + dir + "/out' 2> '" + dir + "/err'";
  FilterRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.messages = support::ReadWholeFile(dir + "/err");
  run.printed = support::ReadWholeFile(dir + "/out").size();
  return run;
}

// What the filter says to CUPS: a warning for an option it cannot take, one clear error for
// a PPD that is not ours or a raster that breaks off, one INFO and one PAGE line a page, no
// engine progress.
TEST(CupsFilter, SaysWhatWentWrongInPlainWords) {
  const std::string dir = support::MakeTempDir("filter-runs");
  const std::string raster = dir + "/ramp.ras";
  ASSERT_TRUE(WriteRampRaster(raster));
  const std::string whole = support::ReadWholeFile(raster);
  support::WriteWholeFile(dir + "/cut.ras", whole.substr(0, whole.size() / 2));
  support::WriteWholeFile(dir + "/foreign.ppd",
                          "*PPD-Adobe: \"4.3\"\n*ModelName: \"Other\"\n*cupsModelNumber: 3\n");
  const std::string ours = kPpdDir + "/quillet-hp-laserjet.ppd";

  struct Case {
    const char* what;
    std::string ppd, raster, options;
    int status;
    std::vector<std::string> said;  // lines that must be there
  };
  const std::vector<Case> cases = {
      {"a good page", ours, raster, "", 0, {"INFO: Printing page 1\n", "PAGE: 1 1\n"}},
      {"a brightness out of range",
       ours,
       raster,
       "QuilletBrightness=300",
       0,
       {"WARNING: QuilletBrightness=300"}},
      {"a dither that is no choice",
       ours,
       raster,
       "QuilletDither=3",
       0,
       {"WARNING: QuilletDither=3"}},
      {"a raster cut in half",
       ours,
       dir + "/cut.ras",
       "",
       1,
       {"ERROR: The raster data ends inside page 1"}},
      {"another maker's PPD", dir + "/foreign.ppd", raster, "", 1, {"ERROR: The queue's PPD file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterRun run = RunFilterOn(dir, c.ppd, c.raster, c.options);
    EXPECT_EQ(run.status, c.status) << run.messages;
    for (const std::string& line : c.said) {
      EXPECT_NE(run.messages.find(line), std::string::npos) << run.messages;
    }
    EXPECT_EQ(run.messages.find("Processed"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find("/L"), std::string::npos) << run.messages;
    size_t errors = 0;
    for (size_t at = run.messages.find("ERROR:"); at != std::string::npos;
         at = run.messages.find("ERROR:", at + 1)) {
      ++errors;
    }
    EXPECT_EQ(errors, c.status == 0 ? 0u : 1u);
    if (c.status == 0) {
      EXPECT_GT(run.printed, 100u);
    }
  }
  support::RemoveTempDir(dir);
}

// The filter reads its input in large blocks. A raster that arrives through a pipe in
// pieces of every size (a byte, pieces that end inside a line or a header, more than a
// block) must print exactly as the same raster read from a file.
TEST(CupsFilter, ARasterThatArrivesInPiecesPrintsAsTheFile) {
  const std::string dir = support::MakeTempDir("filter-pieces");
  const std::string raster = dir + "/ramp.ras";
  ASSERT_TRUE(WriteRampRaster(raster));
  // Two pages: the stream's second header starts inside a piece.
  const std::string page = support::ReadWholeFile(raster);
  support::WriteWholeFile(raster, page + page.substr(4));
  const std::string ppd = kPpdDir + "/quillet-hp-laserjet.ppd";
  const FilterRun fromFile = RunFilterOn(dir, ppd, raster, "");
  ASSERT_EQ(fromFile.status, 0) << fromFile.messages;
  const std::string expected = support::ReadWholeFile(dir + "/out");
  EXPECT_NE(fromFile.messages.find("PAGE: 2 1"), std::string::npos) << fromFile.messages;

  int input = -1;
  const pid_t child = StartFilterOnPipe(ppd, dir + "/piped", input);
  ASSERT_GT(child, 0);
  const std::string stream = support::ReadWholeFile(raster);
  constexpr size_t kPieces[] = {1, 3, 1790, 7, 1000, 999, 4096, 300001, 65537, 2};
  size_t at = 0;
  for (size_t i = 0; at < stream.size(); ++i) {
    const size_t size = std::min(kPieces[i % std::size(kPieces)], stream.size() - at);
    size_t sent = 0;
    while (sent < size) {
      const ssize_t wrote = write(input, stream.data() + at + sent, size - sent);
      ASSERT_GT(wrote, 0);
      sent += static_cast<size_t>(wrote);
    }
    at += size;
    if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(input);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(support::ReadWholeFile(dir + "/piped"), expected);
  support::RemoveTempDir(dir);
}

}  // namespace
