// The raster filter's job: the queue's model and options, the platform the engine runs
// on inside a filter (no keyboard, no terminal, messages for the CUPS log), and one engine
// job per raster page.
#include "driver/raster_filter.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "driver/ppd_options.h"
#include "driver/ppd_writer.h"
#include "driver/printer_models.h"
#include "driver/raster_page_library.h"
#include "engine/run_job.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/extended_memory.h"
#include "platform/handle_registry.h"
#include "platform/linux_services.h"

namespace quillet::driver {
namespace {

// The engine's console as CUPS log lines: every line it writes (a carriage return or a
// line feed ends one, a backspace takes back a character) becomes a "DEBUG:" line; the
// last one is kept for the error message of a failed page.
class CupsMessages : public platform::StandardOutput {
 public:
  explicit CupsMessages(platform::StandardOutput& out) : out_(out) {}
  ~CupsMessages() override { EndLine(); }

  void Write(std::string_view bytes) override {
    for (char c : bytes) {
      if (c == '\r' || c == '\n') {
        EndLine();
      } else if (c == '\b') {
        if (!line_.empty()) line_.pop_back();
      } else {
        line_ += c;
      }
    }
  }

  // The last line the engine wrote, without its surrounding blanks.
  const std::string& LastLine() const { return last_; }

 private:
  void EndLine() {
    const size_t first = line_.find_first_not_of(' ');
    if (first != std::string::npos) {
      last_ = line_.substr(first, line_.find_last_not_of(' ') - first + 1);
      out_.Write("DEBUG: " + last_ + "\n");
    }
    line_.clear();
  }

  platform::StandardOutput& out_;
  std::string line_;
  std::string last_;
};

// No keyboard: the only "key" is the cancellation, read as Ctrl-B, which stops the job
// at once without another byte to the printer.
class CancelKeyboard : public platform::Keyboard {
 public:
  explicit CancelKeyboard(const volatile sig_atomic_t* stop) : stop_(stop) {}
  bool KeyWaiting() override { return stop_ != nullptr && *stop_ != 0; }
  uint16_t ReadKey() override { return platform::keys::kCtrlB; }

 private:
  const volatile sig_atomic_t* stop_;
};

// The filter's own SIGTERM handler stays for the whole run; a job installs nothing.
class NoBreakHandlers : public platform::BreakHandlers {
 public:
  void Install() override {}
  void Restore() override {}
};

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
// here ends the stream instead once the job is cancelled.
struct RasterInput {
  int fd = 0;
  const volatile sig_atomic_t* stop = nullptr;
};

ssize_t ReadRaster(void* context, unsigned char* buffer, size_t bytes) {
  const RasterInput& input = *static_cast<const RasterInput*>(context);
  for (;;) {
    if (input.stop != nullptr && *input.stop != 0) return -1;
    const ssize_t got = read(input.fd, buffer, bytes);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Everything a filter's engine job may call on.
struct FilterPlatform {
  FilterPlatform(platform::StandardOutput& console, const volatile sig_atomic_t* stop)
      : keyboard(stop), files(platform::DevicePaths::Quiet()) {
    services.output = &console;
    services.errorOutput = &console;
    services.keyboard = &keyboard;
    services.ticks = &ticks;
    services.dos = &dos;
    services.breakHandlers = &breaks;
    services.handles = &handles;
    services.program = &program;
    services.xms = &xms;
    services.dosMemory = &dosMemory;
    services.files = &files;
    services.libraries = &library;
  }

  CancelKeyboard keyboard;
  platform::ClockTickCounter ticks;
  platform::LinuxDos dos;
  NoBreakHandlers breaks;
  platform::HandleRegistry handles;
  platform::ProcProgramFile program;
  platform::ExtendedMemory xms;
  platform::DosMemory dosMemory;
  platform::PosixDosFiles files;
  RasterPageLibrary library;
  platform::Platform services;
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

// Where a page's raster lies and which part of it the engine gets, in pixels.
struct PagePlacement {
  uint32_t left = 0;  // the first raster column and line inside the printable area
  uint32_t top = 0;
  uint32_t width = 0;  // columns and lines of the raster inside it
  uint32_t height = 0;
  uint32_t areaLeft = 0;  // where they start in the printable area
  uint32_t areaTop = 0;
};

// The printable area is the PPD's imageable area of the page's size (the same margins for
// every size and model). A raster covers either the whole page (Ghostscript's) or only its
// imaging box (CUPS's image filter); its pixels inside the printable area are the picture.
// Empty when the raster and the printable area do not meet.
PagePlacement PlaceRaster(const cups_page_header2_t& header) {
  const double xDpi = header.HWResolution[0];
  const double yDpi = header.HWResolution[1];
  const double pageWidth = header.PageSize[0];
  const double pageHeight = header.PageSize[1];
  const double rasterWidth = header.cupsWidth * 72.0 / xDpi;  // points
  const double rasterHeight = header.cupsHeight * 72.0 / yDpi;
  // The raster's top left corner on the page, in points from the page's top left.
  double rasterLeft = 0;
  double rasterTop = 0;
  const unsigned* box = header.ImagingBoundingBox;
  const bool wholePage =
      std::abs(rasterWidth - pageWidth) < 1.5 && std::abs(rasterHeight - pageHeight) < 1.5;
  if (!wholePage && box[2] > box[0] && box[3] > box[1]) {
    rasterLeft = box[0];
    rasterTop = pageHeight - box[3];
  }
  const double areaLeft = kSideMargin;
  const double areaTop = kTopMargin;
  const double left = std::max(areaLeft, rasterLeft);
  const double top = std::max(areaTop, rasterTop);
  const double right = std::min(pageWidth - kSideMargin, rasterLeft + rasterWidth);
  const double bottom = std::min(pageHeight - kBottomMargin, rasterTop + rasterHeight);
  PagePlacement placement;
  if (right <= left || bottom <= top) return placement;
  const auto columns = [&](double points) {
    return static_cast<uint32_t>(std::lround(points * xDpi / 72));
  };
  const auto lines = [&](double points) {
    return static_cast<uint32_t>(std::lround(points * yDpi / 72));
  };
  placement.left = std::min(columns(left - rasterLeft), header.cupsWidth);
  placement.top = std::min(lines(top - rasterTop), header.cupsHeight);
  placement.width = std::min(columns(right - rasterLeft), header.cupsWidth) - placement.left;
  placement.height = std::min(lines(bottom - rasterTop), header.cupsHeight) - placement.top;
  placement.areaLeft = columns(left - areaLeft);
  placement.areaTop = lines(top - areaTop);
  return placement;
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

int RunFilter(const FilterJob& job, platform::StandardOutput& messages) {
  std::ifstream ppdFile(job.ppd, std::ios::binary);
  const std::string ppdText(std::istreambuf_iterator<char>(ppdFile), {});
  const PpdDefaults ppd = ReadPpdDefaults(ppdText);
  if (ppd.modelNumber < 0 || ppd.modelNumber >= kModelCount) {
    Say(messages, "ERROR: The PPD file \"" + job.ppd + "\" names no Quillet printer model.");
    return 1;
  }
  const PrinterModel& model = PrinterModels()[static_cast<size_t>(ppd.modelNumber)];

  // The job's options, then the queue's defaults from the PPD.
  cups_option_t* options = nullptr;
  const int optionCount =
      job.arguments.size() > 4 ? cupsParseOptions(job.arguments[4].c_str(), 0, &options) : 0;
  const std::string engineOptions = EngineOptionText([&](std::string_view keyword) {
    const std::string name(keyword);
    const char* value = cupsGetOption(name.c_str(), optionCount, options);
    return value != nullptr ? std::string(value) : ppd.Default(keyword);
  });
  cupsFreeOptions(optionCount, options);

  RasterInput input{job.input, job.stop};
  cups_raster_t* raster = cupsRasterOpenIO(ReadRaster, &input, CUPS_RASTER_READ);
  if (raster == nullptr) {
    Say(messages, "ERROR: The job's data is no CUPS raster stream.");
    return 1;
  }
  const std::unique_ptr<cups_raster_t, void (*)(cups_raster_t*)> closeRaster(raster,
                                                                             cupsRasterClose);
  CupsRasterLines lines(raster);
  CupsMessages console(messages);
  FilterPlatform machine(console, job.stop);

  int pages = 0;
  cups_page_header2_t header;
  while (cupsRasterReadHeader2(raster, &header) != 0) {
    if (job.stop != nullptr && *job.stop != 0) break;
    ++pages;
    const bool grey =
        header.cupsColorSpace == CUPS_CSPACE_W || header.cupsColorSpace == CUPS_CSPACE_SW;
    const bool rgb =
        header.cupsColorSpace == CUPS_CSPACE_RGB || header.cupsColorSpace == CUPS_CSPACE_SRGB;
    if (header.cupsBitsPerColor != 8 || header.cupsColorOrder != CUPS_ORDER_CHUNKED ||
        (!grey && !rgb) || header.cupsBytesPerLine < header.cupsWidth * (rgb ? 3 : 1)) {
      Say(messages, "ERROR: Page " + std::to_string(pages) + " has raster data the printer " +
                        "cannot take: colour space " + std::to_string(header.cupsColorSpace) +
                        ", " + std::to_string(header.cupsBitsPerColor) + " bits a colour.");
      return 1;
    }
    const std::string code = DeviceCode(model, static_cast<int>(header.HWResolution[0]),
                                        static_cast<int>(header.HWResolution[1]), rgb);
    if (code.empty()) {
      Say(messages, "ERROR: The " + std::string(model.name) + " does not print at " +
                        std::to_string(header.HWResolution[0]) + "x" +
                        std::to_string(header.HWResolution[1]) + " dpi.");
      return 1;
    }

    const PagePlacement placement = PlaceRaster(header);
    if (placement.width == 0 || placement.height == 0) {
      Say(messages, "ERROR: Page " + std::to_string(pages) + " lies outside the printable area.");
      return 1;
    }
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
    // page's resolution, placed where it lies in the area (the printer's page starts at
    // the printable area), stretched to its box so that no rounding shrinks it. The
    // engine opens the picture's file before it calls the library, which reads no file:
    // the picture is named after the empty file /dev/null (by its path; the DOS device NUL
    // the engine would refuse as a picture).
    const std::string optionText =
        "\\DEV\\NULL/E/XTS/D-/F" + code + "/N1/L" + Inches(page.width, page.xDpi) + "," +
        Inches(page.height, page.yDpi) + "," + Inches(placement.areaLeft, page.xDpi) + "," +
        Inches(placement.areaTop, page.yDpi) + "/AS" + engineOptions;
    Say(messages, "INFO: Printing page " + std::to_string(pages));
    Say(messages, "PAGE: " + std::to_string(pages) + " 1");
    Say(messages, "DEBUG: Quillet options " + optionText);
    machine.library.SetPage(page, lines);
    uint16_t result = 0;
    RunJob(machine.services, optionText, result);
    if (job.stop != nullptr && *job.stop != 0) {
      Say(messages, "INFO: Job cancelled on page " + std::to_string(pages));
      return 0;
    }
    if (result != 0) {
      Say(messages, "ERROR: Page " + std::to_string(pages) + " failed: " + console.LastLine());
      return 1;
    }
    if (!machine.library.SkipRestOfPage()) {
      Say(messages, "ERROR: The raster stream ends inside page " + std::to_string(pages));
      return 1;
    }
  }
  if (pages == 0) {
    Say(messages, "ERROR: No pages found!");
    return 1;
  }
  Say(messages, "INFO: Ready to print.");
  return 0;
}

}  // namespace quillet::driver
