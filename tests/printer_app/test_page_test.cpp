// The printer application's test page, read back by Ghostscript: a PDF it opens without a
// repair, of the sheet's size, naming the model, with every step of the grey wedge, colour
// patches only for a colour model and no ink where the printer cannot print.
#include "printer_app/test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/printer_models.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace support = testing_support;
using printer_app::TestSheet;

const driver::PrinterModel& Model(std::string_view name) {
  for (const driver::PrinterModel& model : driver::PrinterModels()) {
    if (model.name == name) return model;
  }
  ADD_FAILURE() << "no model " << name;
  return driver::PrinterModels().front();
}

bool HaveGhostscript() {
  return std::system("command -v gs > /dev/null 2>&1") == 0;
}

// Runs Ghostscript on `pdf` with `device` at 72 dpi into `output`; what it said.
std::string Render(const std::string& pdf, const std::string& device, const std::string& output,
                   int* status) {
  const std::string said = output + ".said";
  *status = std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -r72 -sDEVICE=" + device +
                         " -sOutputFile='" + output + "' '" + pdf + "' > '" + said + "' 2>&1")
                            .c_str());
  return support::ReadWholeFile(said);
}

// A binary PGM or PPM picture.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> samples;
  const uint8_t* At(int x, int y) const {
    return samples.data() + (static_cast<size_t>(y) * width + x) * channels;
  }
};

Picture ReadPicture(const std::string& path) {
  const std::string bytes = support::ReadWholeFile(path);
  Picture picture;
  size_t at = 0;
  std::array<int, 4> fields{};
  for (int& field : fields) {
    // Skips blanks and comments up to the next field.
    while (at < bytes.size() &&
           (std::isspace(static_cast<unsigned char>(bytes[at])) != 0 || bytes[at] == '#')) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    if (&field == &fields[0]) {
      if (bytes.compare(at, 2, "P5") == 0) field = 1;
      if (bytes.compare(at, 2, "P6") == 0) field = 3;
      at += 2;
      continue;
    }
    field = std::atoi(bytes.c_str() + at);
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) != 0) ++at;
  }
  ++at;  // the one blank after the maximum value
  picture.channels = fields[0];
  picture.width = fields[1];
  picture.height = fields[2];
  const size_t size = static_cast<size_t>(picture.width) * picture.height * picture.channels;
  if (picture.channels == 0 || fields[3] != 255 || bytes.size() < at + size) return Picture{};
  picture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return picture;
}

// A reader that trusts the file's cross-reference table (as strict ones do, where
// Ghostscript repairs quietly) finds every object where the table says: "startxref" gives
// the table, and each entry's offset starts "N 0 obj".
std::string CrossReferenceFault(const std::string& pdf) {
  const size_t start = pdf.rfind("startxref\n");
  if (start == std::string::npos) return "no startxref";
  const size_t table = std::strtoul(pdf.c_str() + start + 10, nullptr, 10);
  if (pdf.compare(table, 5, "xref\n") != 0) return "startxref points off the table";
  const char* at = pdf.c_str() + table + 5;
  char* end = nullptr;
  const long first = std::strtol(at, &end, 10);
  const long count = std::strtol(end, &end, 10);
  if (first != 0 || count < 2) return "no entries";
  at = end + 1;
  for (long n = 0; n < count; ++n, at += 20) {
    if (n == 0) continue;  // the free list's head
    const size_t offset = std::strtoul(at, nullptr, 10);
    const std::string header = std::to_string(n) + " 0 obj";
    if (pdf.compare(offset, header.size(), header) != 0) return "object " + std::to_string(n);
  }
  return {};
}

struct SheetCase {
  std::string_view model;
  TestSheet sheet;
  bool colour;
};

// Letter with a LaserJet's quarter-inch margins, A4 on a colour DeskJet with a wide
// bottom margin, a narrow envelope on a black-only ink jet.
const SheetCase kCases[] = {
    {"HP LaserJet 4", {612, 792, 18, 18}, false},
    {"HP DeskJet 500C", {595.28, 841.89, 18, 48}, true},
    {"Canon BJ IBM", {297, 684, 9, 36}, false},
};

TEST(PrinterAppTestPage, ReadsBackAsTheModelsPageWithEveryGreyStepInsideThePrintableArea) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is missing";
  const std::string dir = support::MakeTempDir("test-page");
  for (const SheetCase& c : kCases) {
    SCOPED_TRACE(std::string(c.model));
    const driver::PrinterModel& model = Model(c.model);
    const std::string pdf = dir + "/page.pdf";
    const std::string bytes = printer_app::TestPagePdf(model, c.sheet);
    EXPECT_EQ(CrossReferenceFault(bytes), "");
    support::WriteWholeFile(pdf, bytes);

    // Its text: the title and the model's name.
    int status = 0;
    std::string said = Render(pdf, "txtwrite", dir + "/page.txt", &status);
    ASSERT_EQ(status, 0) << said;
    const std::string text = support::ReadWholeFile(dir + "/page.txt");
    EXPECT_NE(text.find("Quillet test page"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(model.name)), std::string::npos) << text;

    // Its picture: one page of the sheet's size, opened without a complaint.
    said = Render(pdf, "ppmraw", dir + "/page.ppm", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("****"), std::string::npos) << said;
    const Picture page = ReadPicture(dir + "/page.ppm");
    ASSERT_EQ(page.channels, 3);
    EXPECT_NEAR(page.width, c.sheet.width, 1);
    EXPECT_NEAR(page.height, c.sheet.height, 1);

    // Every step of the wedge, white to black in tenths, covers a good patch of the page
    // (a third of a square inch at least).
    std::map<int, int> greys;
    std::map<int, int> colours;  // by the RGB corner it is nearest, pure colours only
    bool inkInMargin = false;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        const uint8_t* p = page.At(x, y);
        // Ghostscript's colour management turns a grey into RGB within a step.
        const int low = std::min({p[0], p[1], p[2]});
        const int high = std::max({p[0], p[1], p[2]});
        if (high - low <= 2) {
          ++greys[(low + high) / 2];
        } else if ((p[0] < 8 || p[0] > 247) && (p[1] < 8 || p[1] > 247) &&
                   (p[2] < 8 || p[2] > 247)) {
          ++colours[(p[0] > 127 ? 4 : 0) + (p[1] > 127 ? 2 : 0) + (p[2] > 127 ? 1 : 0)];
        }
        const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
        if (!white && (x < c.sheet.sideMargin - 1 || x >= page.width - c.sheet.sideMargin + 1 ||
                       y < c.sheet.endMargin - 1 || y >= page.height - c.sheet.endMargin + 1)) {
          inkInMargin = true;
        }
      }
    }
    for (int step = 0; step <= 10; ++step) {
      const int level = static_cast<int>(255 * (10 - step) / 10.0 + 0.5);
      int covered = 0;
      for (int near = level - 2; near <= level + 2; ++near) {
        if (greys.contains(near)) covered += greys[near];
      }
      EXPECT_GE(covered, 24 * 24) << "grey " << step * 10 << "%";
    }
    EXPECT_FALSE(inkInMargin);

    // Red, green, blue, cyan, magenta and yellow patches on a colour model; no colour on
    // the others.
    for (const int corner : {4, 2, 1, 3, 5, 6}) {
      if (c.colour) {
        EXPECT_GE(colours[corner], 20 * 20) << "colour " << corner;
      } else {
        EXPECT_EQ(colours[corner], 0) << "colour " << corner;
      }
    }
  }
  support::RemoveTempDir(dir);
}

}  // namespace
}  // namespace quillet
