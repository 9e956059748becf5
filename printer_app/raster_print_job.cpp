// The raster callbacks' job. A printer application hands a page over line by line while the
// document path reads its rows as it needs them, band by band: each page is printed on a
// thread of its own that takes the lines from a short queue, so a page never has to be held
// whole.
#include "printer_app/raster_print_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "driver/headless_services.h"
#include "driver/last_line_console.h"
#include "driver/page_placement.h"
#include "driver/ppd_options.h"
#include "driver/raster_page_library.h"
#include "engine/document_job.h"
#include "engine/run_job.h"
#include "platform/dos_files.h"
#include "printer_app/picture_print_job.h"

namespace quillet::printer_app {
namespace {

// The one "file" a job writes: whatever name the engine opens to write, and the
// destination's name ("printer", or "-" for the picture path) when it opens it to read, is
// the printer's device, a character device, and every byte written goes to the sink. Any
// other file opened to read is the empty file /dev/null: the picture path's page comes
// from its library.
class SinkFiles : public platform::DosFiles {
 public:
  static constexpr std::string_view kDestination = "printer";

  explicit SinkFiles(ByteSink& sink) : sink_(sink) {}
  ~SinkFiles() override {
    if (empty_ >= 0) close(empty_);
  }
  SinkFiles(const SinkFiles&) = delete;
  SinkFiles& operator=(const SinkFiles&) = delete;

  uint16_t OpenForReading(std::string_view name) override {
    if (name == kDestination || name == platform::kStandardOutputName) return kPrinter;
    if (empty_ < 0) empty_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return empty_ >= 0 ? kEmpty : 0;
  }
  uint16_t OpenReadWrite(std::string_view) override { return kPrinter; }
  uint16_t Create(std::string_view) override { return kPrinter; }
  long Read(uint16_t handle, std::span<uint8_t>) override { return handle == kEmpty ? 0 : -1; }
  long Write(uint16_t handle, std::span<const uint8_t> bytes) override {
    if (handle != kPrinter) return -1;
    if (bytes.empty()) return 0;
    return sink_.Write(bytes) ? static_cast<long>(bytes.size()) : -1;
  }
  long Seek(uint16_t, long, platform::SeekOrigin) override { return 0; }
  bool Close(uint16_t) override { return true; }
  bool Delete(std::string_view) override { return false; }
  bool IsCharacterDevice(uint16_t handle) override { return handle == kPrinter; }
  void SetRawMode(uint16_t) override {}
  bool FindFirst(std::string_view, uint8_t, platform::FindState&, platform::FoundFile&) override {
    return false;
  }
  bool SameFile(std::string_view, std::string_view) override { return false; }
  // The picture path asks for its interpreter and its picture by path; the page's own
  // library answers any path and reads no file.
  std::string HostPathForReading(std::string_view name, bool& isDevice) override {
    isDevice = false;
    return std::string(name);
  }
  int HostDescriptor(uint16_t handle) override { return handle == kEmpty ? empty_ : -1; }

 private:
  static constexpr uint16_t kPrinter = 5;
  static constexpr uint16_t kEmpty = 6;
  ByteSink& sink_;
  int empty_ = -1;
};

// The page's rows between the callbacks' thread, which gives them, and the page's thread,
// which prints them.
class LineQueue : public DocumentRows {
 public:
  LineQueue(size_t rowBytes, size_t depth) : rowBytes_(rowBytes), slots_(depth) {
    for (auto& slot : slots_) slot.resize(rowBytes);
  }

  // Waits for room; false when the printing side has stopped taking rows.
  bool Push(std::span<const uint8_t> row) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return count_ < slots_.size() || readerGone_; });
    if (readerGone_) return false;
    std::vector<uint8_t>& slot = slots_[(first_ + count_) % slots_.size()];
    std::memcpy(slot.data(), row.data(), std::min(row.size(), rowBytes_));
    ++count_;
    ready_.notify_one();
    return true;
  }

  // No more rows come.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

  // The printing side takes no more rows.
  void ReaderGone() {
    std::lock_guard lock(mutex_);
    readerGone_ = true;
    room_.notify_one();
  }

  bool ReadRow(std::span<uint8_t> row) override {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return count_ > 0 || closed_; });
    if (count_ == 0) return false;
    std::memcpy(row.data(), slots_[first_].data(), std::min(row.size(), rowBytes_));
    first_ = (first_ + 1) % slots_.size();
    --count_;
    room_.notify_one();
    return true;
  }

 private:
  size_t rowBytes_;
  std::vector<std::vector<uint8_t>> slots_;
  size_t first_ = 0;
  size_t count_ = 0;
  bool closed_ = false;
  bool readerGone_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
};

// The queued rows as the raster lines of the picture path's page library.
class QueuedLines : public driver::RasterLines {
 public:
  explicit QueuedLines(LineQueue& queue) : queue_(queue) {}
  bool ReadLine(std::span<uint8_t> line) override { return queue_.ReadRow(line); }

 private:
  LineQueue& queue_;
};

// Inches with enough digits that the engine gets back the same number of dots.
std::string Inches(uint32_t dots, uint32_t dpi) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(dots) / dpi);
  return text;
}

// Rows a page keeps in its queue: enough that both threads seldom wait.
constexpr size_t kQueuedRows = 64;

}  // namespace

struct RasterPrintJob::State {
  State(const driver::PrinterModel& m, driver::OptionLookup job, driver::OptionLookup queue,
        ByteSink& sink, std::function<bool()> stop)
      : model(m),
        jobOption(std::move(job)),
        queueDefault(std::move(queue)),
        cancelled(std::move(stop)),
        keyboard(cancelled),
        files(sink),
        headless({console, keyboard, files, program, &library}) {}

  const driver::PrinterModel& model;
  driver::OptionLookup jobOption;
  driver::OptionLookup queueDefault;
  std::function<bool()> cancelled;

  driver::LastLineConsole console;
  driver::CancelKeyboard keyboard;
  // The program's directory is where the picture path finds the Primera PR's ROM code.
  platform::ProcProgramFile program{KitDirectory() + "/quillet-printer-app"};
  SinkFiles files;
  driver::RasterPageLibrary library;  // the raster page, for the picture path
  driver::HeadlessServices headless;
  const platform::Platform& services = headless.services();

  // One document job for the pages of one kind (resolution and colour); a page of another
  // kind ends it and starts the next.
  std::unique_ptr<DocumentJob> document;
  std::string documentCode;
  bool warned = false;
  int pageNumber = 0;

  // The page being printed.
  driver::PagePlacement placement;
  bool rgb = false;
  std::unique_ptr<LineQueue> lines;
  std::thread printer;
  DocumentResult result = DocumentResult::kPrinted;
  // A page of a model the document path does not take (pages in passes, or levels per dot)
  // is one engine job through the picture path; its exit code.
  bool picture = false;
  uint16_t pictureResult = 0;

  void EndLines() {
    if (lines) lines->Close();
    if (printer.joinable()) printer.join();
    lines.reset();
  }
};

RasterPrintJob::RasterPrintJob(const driver::PrinterModel& model, driver::OptionLookup jobOption,
                               driver::OptionLookup queueDefault, ByteSink& sink,
                               std::function<bool()> cancelled)
    : state_(std::make_unique<State>(model, std::move(jobOption), std::move(queueDefault), sink,
                                     std::move(cancelled))) {}

RasterPrintJob::~RasterPrintJob() {
  state_->EndLines();
}

bool RasterPrintJob::StartPage(const cups_page_header2_t& header) {
  State& st = *state_;
  st.EndLines();
  const std::string number = std::to_string(++st.pageNumber);
  const driver::RasterColour colour = driver::ColourOf(header);
  if (colour == driver::RasterColour::kUnusable) {
    message_ = "Page " + number + " is in a raster format the printer cannot take (colour space " +
               std::to_string(header.cupsColorSpace) + ", " +
               std::to_string(header.cupsBitsPerColor) + " bits a colour).";
    return false;
  }
  driver::ChosenSettings chosen =
      driver::RasterPageSettings(st.model, header, st.jobOption, st.queueDefault);
  if (!st.warned) {
    warnings_ = chosen.warnings;
    st.warned = true;
  }
  const DocumentSettings& settings = chosen.settings;
  if (settings.deviceCode.empty()) {
    message_ = "The " + std::string(st.model.name) + " does not print at " +
               std::to_string(header.HWResolution[0]) + "x" +
               std::to_string(header.HWResolution[1]) + " dpi.";
    return false;
  }
  const driver::ImageableBox area =
      driver::PageArea(st.model, header.cupsPageSizeName, header.PageSize[0], header.PageSize[1]);
  st.placement = driver::PlaceRaster(header, area);
  if (st.placement.Empty()) {
    message_ = "Page " + number + " lies outside the printable area.";
    return false;
  }
  st.rgb = colour == driver::RasterColour::kRgb;
  if (st.document == nullptr || st.documentCode != settings.deviceCode) {
    if (st.document != nullptr) (void)st.document->Finish();
    st.document =
        std::make_unique<DocumentJob>(st.services, settings, std::string(SinkFiles::kDestination));
    st.documentCode = settings.deviceCode;
  }
  const size_t rowBytes = static_cast<size_t>(st.placement.width) * (st.rgb ? 3 : 1);
  st.lines = std::make_unique<LineQueue>(rowBytes, kQueuedRows);
  st.result = DocumentResult::kPrinted;
  st.picture = st.document->horizontalDpi() == 0;
  if (st.picture) {
    // The Primera printers and PostScript: the page through the picture path, its rows
    // from the queue, sized to its dots and placed where it lies in the printable area.
    st.document.reset();
    const std::string romCode = KitDirectory() + "/quillet.fpr";
    if (st.model.name == "Fargo Primera PR" && access(romCode.c_str(), R_OK) != 0) {
      message_ =
          "The Fargo Primera PR needs the ROM code file quillet.fpr in " + KitDirectory() + ".";
      st.lines.reset();
      return false;
    }
    driver::RasterPage page;
    page.lineBytes = static_cast<uint32_t>(rowBytes);
    page.lineCount = st.placement.height;
    page.rgb = st.rgb;
    page.xDpi = header.HWResolution[0];
    page.yDpi = header.HWResolution[1];
    page.width = st.placement.width;
    page.height = st.placement.height;
    const std::string engineOptions = driver::EngineOptionText([&st](std::string_view keyword) {
      return st.jobOption(keyword).value_or(st.queueDefault(keyword).value_or(""));
    });
    const std::string options =
        "\\DEV\\NULL/E/XTS/D-/F" + settings.deviceCode + "/N1/L" + Inches(page.width, page.xDpi) +
        "," + Inches(page.height, page.yDpi) + "," + Inches(st.placement.areaLeft, page.xDpi) +
        "," + Inches(st.placement.areaTop, page.yDpi) + "/AS" + engineOptions;
    st.pictureResult = 0;
    st.printer = std::thread([&st, page, options] {
      QueuedLines lines(*st.lines);
      st.library.SetPage(page, lines);
      RunJob(st.services, options, st.pictureResult);
      st.lines->ReaderGone();
    });
    return true;
  }
  const DocumentPage page = driver::PlacedPage(header, area, st.placement, st.rgb);
  st.printer = std::thread([&st, page] {
    st.result = st.document->PrintPage(page, *st.lines);
    st.lines->ReaderGone();
  });
  return true;
}

bool RasterPrintJob::WriteLine(unsigned y, const uint8_t* line) {
  State& st = *state_;
  if (!st.lines) return false;
  const driver::PagePlacement& p = st.placement;
  if (y < p.top || y >= p.top + p.height) return true;
  return st.lines->Push(p.Cut(line, st.rgb));
}

bool RasterPrintJob::EndPage() {
  State& st = *state_;
  if (!st.lines) return false;
  st.EndLines();
  const std::string number = std::to_string(st.pageNumber);
  if (st.picture) {
    if (st.pictureResult == 0 && st.library.LinesRead() == st.placement.height) {
      ++pagesPrinted_;
      return true;
    }
    if (st.pictureResult == 2 || st.cancelled()) {
      message_ = "The job was cancelled on page " + number + ".";
    } else if (st.pictureResult == 0) {
      message_ = "The raster data ends inside page " + number + "; the job is incomplete.";
    } else {
      message_ = "Page " + number + " could not be printed: " + st.console.LastLine();
    }
    return false;
  }
  switch (st.result) {
    case DocumentResult::kPrinted:
      ++pagesPrinted_;
      return true;
    case DocumentResult::kStopped:
      message_ = "The job was cancelled on page " + number + ".";
      return false;
    case DocumentResult::kRowsEnded:
      message_ = "The raster data ends inside page " + number + "; the job is incomplete.";
      return false;
    case DocumentResult::kOutputFailed:
      message_ = "Page " + number + " could not be sent to the printer: " + st.document->message();
      return false;
    case DocumentResult::kRefused:
      message_ = "Page " + number + " cannot be printed: " + st.document->message();
      return false;
  }
  return false;
}

bool RasterPrintJob::Finish() {
  State& st = *state_;
  st.EndLines();
  if (st.document == nullptr) return true;
  const DocumentResult result = st.document->Finish();
  st.document.reset();
  if (result == DocumentResult::kOutputFailed) {
    message_ = "The printer's output failed at the end of the job.";
    return false;
  }
  return true;
}

}  // namespace quillet::printer_app
