// The document path: raster pages at the printer's own dots through the engine, read back
// with the printers' stream decoders.
#include "engine/document_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../devices/column_stream_decoder.h"
#include "../devices/raster_stream_decoder.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

using testing_support::ColumnStreamDecoder;
using testing_support::DecodedStream;
using testing_support::DecodeRasterStream;
using testing_support::kFine;
using testing_support::PrinterLanguage;

// Rows from memory, optionally ending early.
class MemoryRows : public DocumentRows {
 public:
  MemoryRows(const std::vector<uint8_t>& pixels, size_t rowBytes, size_t rowsGiven)
      : pixels_(pixels), rowBytes_(rowBytes), rowsGiven_(rowsGiven) {}
  bool ReadRow(std::span<uint8_t> row) override {
    if (next_ >= rowsGiven_ || row.size() != rowBytes_) return false;
    std::copy_n(pixels_.begin() + static_cast<ptrdiff_t>(next_ * rowBytes_), rowBytes_,
                row.begin());
    ++next_;
    return true;
  }

 private:
  const std::vector<uint8_t>& pixels_;
  size_t rowBytes_;
  size_t rowsGiven_;
  size_t next_ = 0;
};

// A page of text-like black on white: strokes one to five dots wide, single dots, a
// checkerboard and a solid block, at random places (seeded).
std::vector<uint8_t> TextPage(int width, int height, unsigned seed) {
  std::vector<uint8_t> page(static_cast<size_t>(width * height), 0xFF);
  std::mt19937 random(seed);
  auto at = [&](int x, int y) -> uint8_t& { return page[static_cast<size_t>(y * width + x)]; };
  for (int i = 0; i < 60; ++i) {
    const int x = static_cast<int>(random() % static_cast<unsigned>(width));
    const int y = static_cast<int>(random() % static_cast<unsigned>(height));
    const int w = 1 + static_cast<int>(random() % 5);
    const int h = 1 + static_cast<int>(random() % 30);
    const bool across = random() % 2 == 0;
    for (int dy = 0; dy < (across ? w : h); ++dy) {
      for (int dx = 0; dx < (across ? h : w); ++dx) {
        if (x + dx < width && y + dy < height) at(x + dx, y + dy) = 0;
      }
    }
  }
  for (int y = 2; y < 12 && y < height; ++y) {
    for (int x = 2; x < 14 && x < width; ++x) at(x, y) = (x + y) % 2 == 0 ? 0 : 0xFF;
  }
  at(width - 1, height - 1) = 0;  // the last dot of the last row
  at(0, 0) = 0;
  return page;
}

// A document job writing to a file of a fresh temporary directory.
struct DocumentRun {
  DocumentRun() {
    char pattern[] = "/tmp/quillet-document-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir = pattern;
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
  }
  ~DocumentRun() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Prints `pages` through the settings; returns the stream, or "" with `failure` set.
  std::string Print(const DocumentSettings& settings, const std::vector<DocumentPage>& pages,
                    const std::vector<uint8_t>& pixels, size_t rowsGiven = SIZE_MAX) {
    DocumentJob job(machine.Services(), settings, "OUT.PRN");
    for (const DocumentPage& page : pages) {
      const size_t rowBytes = page.width * (page.rgb ? 3u : 1u);
      MemoryRows rows(pixels, rowBytes, std::min<size_t>(rowsGiven, page.height));
      last = job.PrintPage(page, rows);
      message = job.message();
      if (last != DocumentResult::kPrinted) break;
    }
    const DocumentResult finished = job.Finish();
    if (last == DocumentResult::kPrinted) last = finished;
    std::ifstream in(dir + "/out.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  DocumentResult last = DocumentResult::kPrinted;
  std::string message;
};

DocumentPage PageOf(int width, int height) {
  DocumentPage page;
  page.paperWidth = 612;
  page.paperHeight = 792;
  page.width = static_cast<uint32_t>(width);
  page.height = static_cast<uint32_t>(height);
  return page;
}

std::set<std::pair<int, int>> BlackDots(const std::vector<uint8_t>& pixels, int width) {
  std::set<std::pair<int, int>> dots;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == 0) dots.insert({static_cast<int>(i) / width, static_cast<int>(i) % width});
  }
  return dots;
}

// A page of only black and white prints exactly its dots, on page printers of every
// command set and at each of their resolutions, whatever the halftoning.
TEST(DocumentJob, PureBlackAndWhitePrintExactlyOnPagePrinters) {
  struct Case {
    const char* code;
    PrinterLanguage language;
    bool laser;
    int16_t dither;
    char kind;
  };
  const Case cases[] = {
      {"I+", PrinterLanguage::kPcl, true, 1, 'R'},    // LaserJet 4, 600 dpi
      {"L", PrinterLanguage::kPcl, true, 1, 'F'},     // LaserJet, 300 dpi
      {"A!~", PrinterLanguage::kPcl, false, 1, 'S'},  // DeskJet 500C in grey, 300 dpi
      {"I", PrinterLanguage::kPcl, false, 4, 'R'},    // DeskJet, 4 x 4 patterns
      {"4+", PrinterLanguage::kPpds, false, 1, 'R'},  // PPDS laser, 600 dpi
      {"D", PrinterLanguage::kCapsl, false, 8, 'P'},  // CaPSL laser, 8 x 8 patterns
      {"@", PrinterLanguage::kCapsl, false, 1, 'R'},  // Canon BJ CaPSL, 360 dpi
  };
  const int width = 301;
  const int height = 150;
  const std::vector<uint8_t> pixels = TextPage(width, height, 7);
  const auto want = BlackDots(pixels, width);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DocumentSettings settings;
    settings.deviceCode = c.code;
    settings.pclLaser = c.laser;
    settings.ditherSize = c.dither;
    settings.diffusionKind = c.kind;
    settings.brightness = 70;  // a tone curve that moves greys must not move these
    DocumentRun run;
    const std::string stream = run.Print(settings, {PageOf(width, height)}, pixels);
    ASSERT_EQ(run.last, DocumentResult::kPrinted) << run.message;
    const DecodedStream decoded = DecodeRasterStream(stream, c.language);
    EXPECT_TRUE(decoded.problems.empty()) << decoded.problems.front();
    // PCL pages are placed absolutely from the sheet's corner; CaPSL and PPDS pages move
    // from where the printer's cursor starts, so their dots count from the first one (the
    // page's top left dot is black).
    std::set<std::pair<int, int>> have;
    int top = 0, left = 0;
    if (c.language != PrinterLanguage::kPcl && !decoded.dots.empty()) {
      top = decoded.dots.begin()->row;
      left = decoded.dots.begin()->column;
      for (const auto& dot : decoded.dots) left = std::min(left, dot.column);
    }
    for (const auto& dot : decoded.dots) have.insert({dot.row - top, dot.column - left});
    EXPECT_EQ(have.size(), want.size());
    EXPECT_TRUE(have == want) << "the dots differ from the page's black dots";
    EXPECT_EQ(decoded.pages, 1);
  }
}

// The same on a 24-pin printer at 180 and 360 dpi, where dots go out in head columns.
TEST(DocumentJob, PureBlackAndWhitePrintExactlyOnColumnPrinters) {
  const char* codes[] = {"T", "T*"};
  const int width = 203;
  const int height = 100;
  const std::vector<uint8_t> pixels = TextPage(width, height, 11);
  const auto want = BlackDots(pixels, width);
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    DocumentSettings settings;
    settings.deviceCode = code;
    DocumentRun run;
    const std::string stream = run.Print(settings, {PageOf(width, height)}, pixels);
    ASSERT_EQ(run.last, DocumentResult::kPrinted) << run.message;
    testing_support::PrinterModel model;
    model.dotsPerInch = std::string(code) == "T" ? 180 : 360;
    ColumnStreamDecoder decoder(model);
    // The page ends with a form feed, which the replay does not take.
    ASSERT_EQ(stream.back(), '\f');
    ASSERT_TRUE(decoder.Replay(std::string_view(stream).substr(0, stream.size() - 1)))
        << decoder.error;
    std::set<std::pair<int, int>> have;
    for (const auto& [dot, times] : decoder.page()) {
      const auto [plane, fine, column] = dot;
      have.insert({fine * model.dotsPerInch / kFine, column});
    }
    EXPECT_TRUE(have == want) << "have " << have.size() << " dots, want " << want.size();
  }
}

// Grey areas are halftoned as before: a grey ramp beside black strokes keeps the strokes
// exact, and the ramp's dots grow darker from white towards black.
TEST(DocumentJob, GreyIsHalftonedAroundExactBlack) {
  const int width = 256;
  const int height = 64;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0xFF);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t& dot = pixels[static_cast<size_t>(y * width + x)];
      if (x < 128) dot = static_cast<uint8_t>(255 - 2 * x);  // 255 down to 1
      if (x % 40 == 0) dot = 0;                              // strokes through the ramp
    }
  }
  DocumentSettings settings;
  settings.deviceCode = "L";
  settings.pclLaser = true;
  DocumentRun run;
  const std::string stream = run.Print(settings, {PageOf(width, height)}, pixels);
  ASSERT_EQ(run.last, DocumentResult::kPrinted) << run.message;
  const DecodedStream decoded = DecodeRasterStream(stream, PrinterLanguage::kPcl);
  std::vector<int> inked(width, 0);
  std::set<std::pair<int, int>> have;
  for (const auto& dot : decoded.dots) {
    ++inked[static_cast<size_t>(dot.column)];
    have.insert({dot.row, dot.column});
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 40) EXPECT_TRUE(have.count({y, x})) << y << "," << x;
    for (int x = 128; x < width; ++x) {
      if (x % 40 != 0) {
        EXPECT_FALSE(have.count({y, x})) << "white dot inked at " << y << "," << x;
      }
    }
  }
  auto inkIn = [&](int from, int to) {
    int sum = 0;
    for (int x = from; x < to; ++x) sum += x % 40 == 0 ? 0 : inked[static_cast<size_t>(x)];
    return sum;
  };
  EXPECT_LT(inkIn(0, 32), inkIn(32, 64));
  EXPECT_LT(inkIn(32, 64), inkIn(64, 96));
  EXPECT_LT(inkIn(64, 96), inkIn(96, 128));
}

// A LaserJet page is framed by the driver: reset, the sheet's size, portrait, no top
// margin, the cursor put on the imageable area; the job ends with a reset.
TEST(DocumentJob, PclPagesArePlacedAbsolutely) {
  struct Case {
    uint32_t paperWidth, paperHeight;
    const char* sizeCommand;
  };
  const Case cases[] = {{612, 792, "ESC&l2A"}, {595, 842, "ESC&l26A"}, {612, 1008, "ESC&l3A"}};
  const int width = 64;
  const int height = 16;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);  // all black
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeCommand);
    DocumentSettings settings;
    settings.deviceCode = "I+";
    settings.pclLaser = true;
    DocumentPage page = PageOf(width, height);
    page.paperWidth = c.paperWidth;
    page.paperHeight = c.paperHeight;
    page.areaLeft = 150;  // 0.25 inch at 600 dpi
    page.areaTop = 120;   // 0.2 inch
    DocumentRun run;
    const std::string stream = run.Print(settings, {page, page}, pixels);
    ASSERT_EQ(run.last, DocumentResult::kPrinted) << run.message;
    const DecodedStream decoded = DecodeRasterStream(stream, PrinterLanguage::kPcl);
    ASSERT_FALSE(decoded.log.empty());
    EXPECT_EQ(decoded.log.front(), "ESC E");
    EXPECT_EQ(decoded.log.back(), "ESC E");
    EXPECT_EQ(std::count(decoded.log.begin(), decoded.log.end(), c.sizeCommand), 2);
    EXPECT_EQ(decoded.pages, 2);
    // Each page's dots start at the area's corner: 150 dots across, 120 rows down from the
    // sheet's corner, where the stream's cursor starts after the reset.
    int top = 1 << 30, left = 1 << 30;
    for (const auto& dot : decoded.dots) {
      top = std::min(top, dot.row);
      left = std::min(left, dot.column);
    }
    EXPECT_EQ(top, 120);
    EXPECT_EQ(left, 150);
  }
}

// A CaPSL laser's job starts with the printer's full reset, before the first page's units
// and moves, and only once; the bubble-jet in CaPSL mode keeps its own start sequence.
TEST(DocumentJob, CapslLasersStartFromAReset) {
  struct Case {
    const char* code;
    bool reset;
  };
  const Case cases[] = {{"D", true}, {"D+", true}, {"@", false}};
  const int width = 64;
  const int height = 16;
  const std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DocumentSettings settings;
    settings.deviceCode = c.code;
    DocumentRun run;
    const std::string stream =
        run.Print(settings, {PageOf(width, height), PageOf(width, height)}, pixels);
    ASSERT_EQ(run.last, DocumentResult::kPrinted) << run.message;
    const DecodedStream decoded = DecodeRasterStream(stream, PrinterLanguage::kCapsl);
    EXPECT_TRUE(decoded.problems.empty());
    EXPECT_EQ(decoded.pages, 2);
    const std::vector<std::string> reset = {"ESC ;", "ESC c", "ESC ;"};
    const auto found =
        std::search(decoded.log.begin(), decoded.log.end(), reset.begin(), reset.end());
    if (!c.reset) {
      EXPECT_EQ(std::count(decoded.log.begin(), decoded.log.end(), "ESC c"), 0);
      continue;
    }
    EXPECT_EQ(found, decoded.log.begin()) << "the stream does not start with the reset";
    EXPECT_EQ(std::count(decoded.log.begin(), decoded.log.end(), "ESC c"), 1);
  }
}

// A page whose rows end early prints what came and says where the data ended; ink saving
// prints half the dots of a solid area; Ctrl-B stops without another byte.
TEST(DocumentJob, ShortPagesInkSavingAndStops) {
  const int width = 96;
  const int height = 80;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);
  DocumentSettings settings;
  settings.deviceCode = "L";
  settings.pclLaser = true;
  {
    DocumentRun run;
    const std::string stream = run.Print(settings, {PageOf(width, height)}, pixels, 50);
    EXPECT_EQ(run.last, DocumentResult::kRowsEnded);
    EXPECT_NE(run.message.find("after 50 of 80 rows"), std::string::npos) << run.message;
    const DecodedStream decoded = DecodeRasterStream(stream, PrinterLanguage::kPcl);
    EXPECT_EQ(decoded.dots.size(), static_cast<size_t>(50 * width));
    EXPECT_EQ(decoded.pages, 1);  // the part that came is ejected
  }
  {
    DocumentSettings saving = settings;
    saving.inkSaving = true;
    DocumentRun run;
    const std::string stream = run.Print(saving, {PageOf(width, height)}, pixels);
    const DecodedStream decoded = DecodeRasterStream(stream, PrinterLanguage::kPcl);
    EXPECT_EQ(decoded.dots.size(), static_cast<size_t>(width * height / 2));
  }
  {
    DocumentRun run;
    run.machine.keyboard.keys = {platform::keys::kCtrlB};
    const std::string stream = run.Print(settings, {PageOf(width, height)}, pixels);
    EXPECT_EQ(run.last, DocumentResult::kStopped);
    EXPECT_EQ(stream.find('\f'), std::string::npos);
  }
}

// What the document path does not take is refused before a byte is sent.
TEST(DocumentJob, RefusesWhatItCannotPrint) {
  const std::vector<uint8_t> pixels(64 * 8, 0xFF);
  for (const char* code : {"", "V", "Z", "XYZ"}) {
    SCOPED_TRACE(code);
    DocumentSettings settings;
    settings.deviceCode = code;
    DocumentRun run;
    const std::string stream = run.Print(settings, {PageOf(64, 8)}, pixels);
    EXPECT_EQ(run.last, DocumentResult::kRefused);
    EXPECT_FALSE(run.message.empty());
    EXPECT_TRUE(stream.empty());
  }
}

}  // namespace
}  // namespace quillet
