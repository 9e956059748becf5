// The raster filter's job: the queue's model and options, the platform the engine runs
// on inside a filter (no keyboard, no terminal, messages for the CUPS log), and one engine
// job per raster page.
#include "driver/raster_filter.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "driver/headless_services.h"
#include "driver/last_line_console.h"
#include "driver/page_placement.h"
#include "driver/ppd_options.h"
#include "driver/ppd_writer.h"
#include "driver/printer_models.h"
#include "driver/raster_page_library.h"
#include "engine/document_job.h"
#include "engine/run_job.h"
#include "platform/dos_files.h"
#include "platform/linux_services.h"

namespace quillet::driver {
namespace {

// Raster lines from libcups.
class CupsRasterLines : public RasterLines {
 public:
  explicit CupsRasterLines(cups_raster_t* raster) : raster_(raster) {}
  bool ReadLine(std::span<uint8_t> line) override {
    return cupsRasterReadPixels(raster_, line.data(), static_cast<unsigned>(line.size())) ==
           line.size();
  }

 private:
  cups_raster_t* raster_;
};

// The raster stream's descriptor and the cancellation flag. libcups reads again after an
// interrupted read, which would keep a cancelled filter waiting for its input; reading
// here ends the stream instead once the job is cancelled. libcups asks for one line at a
// time; the stream is read in large blocks instead of with a system call a line.
struct RasterInput {
  int fd = 0;
  const volatile sig_atomic_t* stop = nullptr;
  bool ended = false;  // the stream's end was read
  std::vector<unsigned char> block = std::vector<unsigned char>(size_t{1} << 18);
  size_t next = 0;  // first unread byte of the block
  size_t held = 0;  // bytes of the block read from the stream
};

ssize_t ReadRaster(void* context, unsigned char* buffer, size_t bytes) {
  RasterInput& input = *static_cast<RasterInput*>(context);
  for (;;) {
    if (input.stop != nullptr && *input.stop != 0) return -1;
    if (input.next < input.held) {
      const size_t given = std::min(bytes, input.held - input.next);
      std::memcpy(buffer, input.block.data() + input.next, given);
      input.next += given;
      return static_cast<ssize_t>(given);
    }
    const ssize_t got = read(input.fd, input.block.data(), input.block.size());
    if (got > 0) {
      input.next = 0;
      input.held = static_cast<size_t>(got);
      continue;
    }
    if (got == 0) input.ended = true;
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Everything a filter's engine job may call on; the filter's own SIGTERM handler stays for
// the whole run.
struct FilterPlatform {
  FilterPlatform(platform::StandardOutput& console, const volatile sig_atomic_t* stop)
      : keyboard([stop] { return stop != nullptr && *stop != 0; }),
        files(platform::DevicePaths::Quiet()),
        headless({console, keyboard, files, program, &library}) {}

  CancelKeyboard keyboard;
  platform::ProcProgramFile program;
  platform::PosixDosFiles files;
  RasterPageLibrary library;
  HeadlessServices headless;
  const platform::Platform& services = headless.services();
};

void Say(platform::StandardOutput& messages, const std::string& line) {
  messages.Write(line + "\n");
}

// Inches with enough digits that the engine gets back the same number of dots.
std::string Inches(uint32_t pixels, uint32_t dpi) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(pixels) / dpi);
  return text;
}

// The rows of the printable area for the document path: the raster lines above it are
// skipped, each line's columns inside it copied.
class PlacedRows : public DocumentRows {
 public:
  PlacedRows(cups_raster_t* raster, const cups_page_header2_t& header,
             const PagePlacement& placement, bool rgb)
      : raster_(raster),
        line_(header.cupsBytesPerLine),
        lineCount_(header.cupsHeight),
        firstByte_(static_cast<size_t>(placement.left) * (rgb ? 3 : 1)),
        top_(placement.top) {}

  bool ReadRow(std::span<uint8_t> row) override {
    while (linesRead_ < top_) {
      if (!ReadLine()) return false;
    }
    if (!ReadLine() || firstByte_ + row.size() > line_.size()) return false;
    std::memcpy(row.data(), line_.data() + firstByte_, row.size());
    return true;
  }

  // Reads the page's lines below the printable area; false when the stream ends first.
  bool SkipRest() {
    while (linesRead_ < lineCount_) {
      if (!ReadLine()) return false;
    }
    return true;
  }

  uint32_t linesRead() const { return linesRead_; }

 private:
  bool ReadLine() {
    if (linesRead_ >= lineCount_ ||
        cupsRasterReadPixels(raster_, line_.data(), static_cast<unsigned>(line_.size())) !=
            line_.size()) {
      return false;
    }
    ++linesRead_;
    return true;
  }

  cups_raster_t* raster_;
  std::vector<uint8_t> line_;
  uint32_t lineCount_;
  size_t firstByte_;
  uint32_t top_;
  uint32_t linesRead_ = 0;
};

// The ROM code file the Primera PR's pages start with, beside the filter.
std::string RomCodePath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string directory = length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
  directory = directory.substr(0, directory.rfind('/') + 1);
  return directory + "quillet.fpr";
}

}  // namespace

std::string PpdDefaults::Default(std::string_view keyword) const {
  for (const auto& [key, value] : defaults) {
    if (key == keyword) return value;
  }
  return {};
}

PpdDefaults ReadPpdDefaults(std::string_view text) {
  PpdDefaults ppd;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string value(line.substr(colon + 2));
    if (key == "*cupsModelNumber") {
      ppd.modelNumber = std::atoi(value.c_str());
    } else if (key.starts_with("*Default") && key.size() > 8) {
      ppd.defaults.emplace_back(std::string(key.substr(8)), value);
    }
  }
  return ppd;
}

namespace {

// One page of a model the document path does not take (pages in passes, or levels per
// dot: the Primera printers and PostScript): an engine job over the raster page, with the
// queue's options as engine options.
bool PrintAsPicture(FilterPlatform& machine, LastLineConsole& console, CupsRasterLines& lines,
                    const cups_page_header2_t& header, const PagePlacement& placement,
                    const std::string& code, const std::string& engineOptions, bool rgb,
                    platform::StandardOutput& messages, int pageNumber) {
  RasterPage page;
  page.lineBytes = header.cupsBytesPerLine;
  page.lineCount = header.cupsHeight;
  page.rgb = rgb;
  page.xDpi = header.HWResolution[0];
  page.yDpi = header.HWResolution[1];
  page.left = placement.left;
  page.top = placement.top;
  page.width = placement.width;
  page.height = placement.height;
  // The picture is the raster inside the printable area: its size in inches at the
  // page's resolution, placed where it lies in the area, stretched to its box so that no
  // rounding shrinks it. The engine opens the picture's file before it calls the library,
  // which reads no file: the picture is named after the empty file /dev/null.
  const std::string optionText =
      "\\DEV\\NULL/E/XTS/D-/F" + code + "/N1/L" + Inches(page.width, page.xDpi) + "," +
      Inches(page.height, page.yDpi) + "," + Inches(placement.areaLeft, page.xDpi) + "," +
      Inches(placement.areaTop, page.yDpi) + "/AS" + engineOptions;
  machine.library.SetPage(page, lines);
  uint16_t result = 0;
  RunJob(machine.services, optionText, result);
  if (result != 0 && result != 2) {
    Say(messages, "ERROR: Page " + std::to_string(pageNumber) + " failed: " + console.LastLine());
    return false;
  }
  if (result == 0 && !machine.library.SkipRestOfPage()) {
    Say(messages, "ERROR: The raster data ends inside page " + std::to_string(pageNumber) + ".");
    return false;
  }
  return true;
}

}  // namespace

int RunFilter(const FilterJob& job, platform::StandardOutput& messages) {
  std::ifstream ppdFile(job.ppd, std::ios::binary);
  const std::string ppdText(std::istreambuf_iterator<char>(ppdFile), {});
  const PrinterModel* found = ModelOfPpd(ppdText);
  if (found == nullptr) {
    Say(messages, "ERROR: The queue's PPD file \"" + job.ppd +
                      "\" is not one of Quillet's; set the queue up with a Quillet PPD.");
    return 1;
  }
  const PrinterModel& model = *found;
  const PpdDefaults ppd = ReadPpdDefaults(ppdText);

  // The job's options, then the queue's defaults from the PPD.
  cups_option_t* options = nullptr;
  const int optionCount =
      job.arguments.size() > 4 ? cupsParseOptions(job.arguments[4].c_str(), 0, &options) : 0;
  const std::unique_ptr<cups_option_t, std::function<void(cups_option_t*)>> freeOptions(
      options, [optionCount](cups_option_t* o) { cupsFreeOptions(optionCount, o); });
  const OptionLookup jobOption = [&](std::string_view keyword) -> std::optional<std::string> {
    const char* value = cupsGetOption(std::string(keyword).c_str(), optionCount, options);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  const OptionLookup queueDefault = [&](std::string_view keyword) -> std::optional<std::string> {
    std::string value = ppd.Default(keyword);
    if (value.empty()) return std::nullopt;
    return value;
  };

  RasterInput input{job.input, job.stop};
  // From a pipe, a larger pipe buffer lets the rasteriser run ahead of this filter instead
  // of waiting on each 64 KB; a file or a refused size leaves it as it is.
  fcntl(job.input, F_SETPIPE_SZ, static_cast<int>(input.block.size()) * 4);
  cups_raster_t* raster = cupsRasterOpenIO(ReadRaster, &input, CUPS_RASTER_READ);
  if (raster == nullptr) {
    Say(messages, "ERROR: The job's data is no CUPS raster stream.");
    return 1;
  }
  const std::unique_ptr<cups_raster_t, void (*)(cups_raster_t*)> closeRaster(raster,
                                                                             cupsRasterClose);
  CupsRasterLines lines(raster);
  LastLineConsole console;
  FilterPlatform machine(console, job.stop);
  const auto cancelled = [&] { return job.stop != nullptr && *job.stop != 0; };

  // One document job for the pages of one kind (resolution and colour); a page of another
  // kind ends it and starts the next.
  std::unique_ptr<DocumentJob> document;
  std::string documentCode;
  bool warned = false;
  int pages = 0;
  cups_page_header2_t header;
  while (cupsRasterReadHeader2(raster, &header) != 0) {
    if (cancelled()) break;
    ++pages;
    const std::string number = std::to_string(pages);
    const RasterColour colour = ColourOf(header);
    if (colour == RasterColour::kUnusable) {
      Say(messages, "ERROR: Page " + number + " is in a raster format the printer cannot take " +
                        "(colour space " + std::to_string(header.cupsColorSpace) + ", " +
                        std::to_string(header.cupsBitsPerColor) +
                        " bits a colour); print it with this queue's own PPD.");
      return 1;
    }
    const bool rgb = colour == RasterColour::kRgb;
    ChosenSettings chosen = RasterPageSettings(model, header, jobOption, queueDefault);
    if (!warned) {
      for (const std::string& warning : chosen.warnings) Say(messages, warning);
      warned = true;
    }
    DocumentSettings& settings = chosen.settings;
    if (settings.deviceCode.empty()) {
      Say(messages, "ERROR: The " + std::string(model.name) + " does not print at " +
                        std::to_string(header.HWResolution[0]) + "x" +
                        std::to_string(header.HWResolution[1]) + " dpi.");
      return 1;
    }

    const ImageableBox area =
        PageArea(model, header.cupsPageSizeName, header.PageSize[0], header.PageSize[1]);
    const PagePlacement placement = PlaceRaster(header, area);
    if (placement.Empty()) {
      Say(messages, "ERROR: Page " + number + " lies outside the printable area.");
      return 1;
    }
    Say(messages, "INFO: Printing page " + number);
    Say(messages, "PAGE: " + number + " 1");

    if (document == nullptr || documentCode != settings.deviceCode) {
      if (document != nullptr) (void)document->Finish();
      document = std::make_unique<DocumentJob>(machine.services, settings, "-");
      documentCode = settings.deviceCode;
    }
    const DocumentPage page = PlacedPage(header, area, placement, rgb);
    PlacedRows rows(raster, header, placement, rgb);
    const DocumentResult result = document->PrintPage(page, rows);
    switch (result) {
      case DocumentResult::kPrinted:
        break;
      case DocumentResult::kStopped:
        Say(messages, "INFO: Job cancelled on page " + number);
        return 0;
      case DocumentResult::kRowsEnded:
        if (cancelled()) {
          Say(messages, "INFO: Job cancelled on page " + number);
          return 0;
        }
        (void)document->Finish();
        Say(messages, "ERROR: The raster data ends inside page " + number + " (after " +
                          std::to_string(rows.linesRead()) + " of " +
                          std::to_string(header.cupsHeight) + " lines); the job is incomplete.");
        return 1;
      case DocumentResult::kOutputFailed:
        Say(messages,
            "ERROR: Page " + number + " could not be sent to the printer: " + document->message());
        return 1;
      case DocumentResult::kRefused: {
        // The Primera printers and PostScript print through the picture path.
        document.reset();
        if (model.name == "Fargo Primera PR" && access(RomCodePath().c_str(), R_OK) != 0) {
          Say(messages, "ERROR: The Fargo Primera PR needs the ROM code file quillet.fpr in " +
                            RomCodePath().substr(0, RomCodePath().rfind('/')) + ".");
          return 1;
        }
        const std::string engineOptions = EngineOptionText([&](std::string_view keyword) {
          return jobOption(keyword).value_or(ppd.Default(keyword));
        });
        if (!PrintAsPicture(machine, console, lines, header, placement, settings.deviceCode,
                            engineOptions, rgb, messages, pages)) {
          return 1;
        }
        if (cancelled()) {
          Say(messages, "INFO: Job cancelled on page " + number);
          return 0;
        }
        continue;
      }
    }
    if (!rows.SkipRest()) {
      (void)document->Finish();
      Say(messages,
          "ERROR: The raster data ends inside page " + number + "; the job is incomplete.");
      return 1;
    }
  }
  if (cancelled()) {
    Say(messages, "INFO: Job cancelled");
    return 0;
  }
  if (document != nullptr && document->Finish() == DocumentResult::kOutputFailed) {
    Say(messages, "ERROR: The printer's output failed at the end of the job.");
    return 1;
  }
  if (pages == 0) {
    Say(messages, "ERROR: The job's data holds no raster page.");
    return 1;
  }
  if (!input.ended) {
    Say(messages, "ERROR: The raster data after page " + std::to_string(pages) +
                      " is damaged; the pages before it were printed.");
    return 1;
  }
  return 0;
}

}  // namespace quillet::driver
