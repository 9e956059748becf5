// The printer application's raster path against the CUPS filter: the same raster pages,
// given line by line as PAPPL's raster callbacks give them, make the same printer stream as
// the filter makes from the same raster file.
#include "printer_app/raster_print_job.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/printer_models.h"
#include "printer_app/app_drivers.h"
#include "printer_app/picture_print_job.h"
#include "tests/printer_app/pwg_pages.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

namespace support = testing_support;

const std::string kFilter = QUILLET_FILTER;
const std::string kPpdDir = QUILLET_PPD_DIR;

const driver::PrinterModel& ModelNamed(std::string_view name) {
  for (const driver::PrinterModel& model : driver::PrinterModels()) {
    if (model.name == name) return model;
  }
  ADD_FAILURE() << "no model " << name;
  return driver::PrinterModels()[0];
}

// The filter's printer stream for the raster file, run as CUPS runs it.
std::string FilterStream(const std::string& dir, const std::string& ppd, const std::string& raster,
                         const std::string& options, int& status) {
  const std::string command = "PPD='" + ppd + "' '" + kFilter + "' 1 user title 1 '" + options +
                              "' '" + raster + "' > '" + dir + "/filter.out' 2> '" + dir +
                              "/filter.err'";
  const int result = std::system(command.c_str());
  status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return support::ReadWholeFile(dir + "/filter.out");
}

class StringSink : public printer_app::ByteSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The application's stream: every page of the raster file through the raster job, line by
// line, the lines of each page from a buffer that is reused as PAPPL reuses its own.
std::string AppStream(const driver::PrinterModel& model, const std::string& raster,
                      const printer_app::OptionValues& jobValues, std::string& failure) {
  StringSink sink;
  const printer_app::OptionValues queueValues;
  const auto lookup = [](const printer_app::OptionValues& values) {
    return [&values](std::string_view keyword) -> std::optional<std::string> {
      const auto found = values.find(keyword);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  };
  printer_app::RasterPrintJob job(model, lookup(jobValues), lookup(queueValues), sink,
                                  [] { return false; });
  const int fd = open(raster.c_str(), O_RDONLY);
  cups_raster_t* stream = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  while (stream != nullptr && cupsRasterReadHeader2(stream, &header) != 0) {
    if (!job.StartPage(header)) {
      failure = job.message();
      break;
    }
    std::vector<uint8_t> line(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(stream, line.data(), header.cupsBytesPerLine) == 0) break;
      job.WriteLine(y, line.data());
    }
    if (!job.EndPage()) failure = job.message();
  }
  if (!job.Finish()) failure = job.message();
  if (stream != nullptr) cupsRasterClose(stream);
  close(fd);
  return sink.bytes();
}

// Every family, grey and colour, the resolutions of the model and a few of the options: the
// same bytes by either route.
TEST(PrinterAppRaster, APageGivesTheFiltersBytes) {
  struct Case {
    const char* model;
    int xDpi, yDpi;
    bool rgb;
    std::string filterOptions;            // as "lp -o" gives them to the filter
    printer_app::OptionValues appValues;  // as the application's print options give them
  };
  const std::vector<Case> cases = {
      {"HP LaserJet 4", 600, 600, false, "", {}},
      {"HP LaserJet 4",
       300,
       300,
       false,
       "QuilletDiffusion=F QuilletBrightness=60",
       {{"QuilletDiffusion", "f"}, {"QuilletBrightness", "60"}}},
      {"HP DeskJet 550C", 300, 300, true, "", {}},
      {"HP DeskJet 500C", 150, 150, true, "QuilletDither=4", {{"QuilletDither", "4"}}},
      {"Epson 24", 180, 180, false, "", {}},
      {"Canon LBP CaPSL", 300, 300, false, "QuilletInkSaving=True", {{"QuilletInkSaving", "true"}}},
      {"HP PaintJet XL", 180, 180, true, "", {}},
      // Pages in passes or as levels: the picture path, one engine job a page.
      {"PostScript", 300, 300, false, "", {}},
      {"Fargo Primera", 203, 203, true, "QuilletBrightness=60", {{"QuilletBrightness", "60"}}},
  };
  const std::string dir = support::MakeTempDir("app-raster");
  ASSERT_FALSE(dir.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.xDpi));
    const driver::PrinterModel& model = ModelNamed(c.model);
    const std::string raster = dir + "/page.pwg";
    ASSERT_TRUE(testing_support::WritePwgRaster(raster, c.xDpi, c.yDpi, c.rgb, 2));
    int status = -1;
    const std::string ppd = kPpdDir + "/quillet-" + printer_app::DriverName(model) + ".ppd";
    const std::string filtered = FilterStream(dir, ppd, raster, c.filterOptions, status);
    ASSERT_EQ(status, 0) << support::ReadWholeFile(dir + "/filter.err");
    ASSERT_GT(filtered.size(), 1000u);
    std::string failure;
    const std::string printed = AppStream(model, raster, c.appValues, failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(printed.size(), filtered.size());
    EXPECT_TRUE(printed == filtered);
  }
  support::RemoveTempDir(dir);
}

// A page at a resolution the model does not print, or for a printer whose ROM code is
// missing, fails with a message naming the printer; nothing is sent.
TEST(PrinterAppRaster, APageThePrinterCannotTakeFailsWithAMessage) {
  const std::string dir = support::MakeTempDir("app-raster-refused");
  ASSERT_FALSE(dir.empty());
  const std::string raster = dir + "/page.pwg";
  ASSERT_TRUE(testing_support::WritePwgRaster(raster, 360, 360, false, 1));
  std::string failure;
  const std::string printed = AppStream(ModelNamed("HP LaserJet 4"), raster, {}, failure);
  EXPECT_EQ(failure, "The HP LaserJet 4 does not print at 360x360 dpi.");
  EXPECT_TRUE(printed.empty());

  // The Primera PR prints through its ROM code, which is not beside the test program.
  ASSERT_TRUE(testing_support::WritePwgRaster(raster, 203, 203, true, 1));
  failure.clear();
  const std::string primera = AppStream(ModelNamed("Fargo Primera PR"), raster, {}, failure);
  EXPECT_EQ(failure, "The Fargo Primera PR needs the ROM code file quillet.fpr in " +
                         printer_app::KitDirectory() + ".");
  EXPECT_TRUE(primera.empty());
  support::RemoveTempDir(dir);
}

}  // namespace
}  // namespace quillet
