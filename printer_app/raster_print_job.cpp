// The raster callbacks' job. A printer application hands a page over line by line while the
// document path reads its rows as it needs them, band by band: each page is printed on a
// thread of its own that takes the lines from a short queue, so a page never has to be held
// whole.
#include "printer_app/raster_print_job.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "driver/page_placement.h"
#include "engine/document_job.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/extended_memory.h"
#include "platform/handle_registry.h"
#include "platform/linux_services.h"
#include "printer_app/engine_services.h"

namespace quillet::printer_app {
namespace {

// The engine's progress lines have no reader here.
class NoConsole : public platform::StandardOutput {
 public:
  void Write(std::string_view) override {}
};

// The one "file" a job writes: whatever name the engine opens is the printer's device, a
// character device, and every byte written goes to the sink.
class SinkFiles : public platform::DosFiles {
 public:
  explicit SinkFiles(ByteSink& sink) : sink_(sink) {}
  uint16_t OpenForReading(std::string_view) override { return kHandle; }
  uint16_t OpenReadWrite(std::string_view) override { return kHandle; }
  uint16_t Create(std::string_view) override { return kHandle; }
  long Read(uint16_t, std::span<uint8_t>) override { return -1; }
  long Write(uint16_t, std::span<const uint8_t> bytes) override {
    if (bytes.empty()) return 0;
    return sink_.Write(bytes) ? static_cast<long>(bytes.size()) : -1;
  }
  long Seek(uint16_t, long, platform::SeekOrigin) override { return 0; }
  bool Close(uint16_t) override { return true; }
  bool Delete(std::string_view) override { return false; }
  bool IsCharacterDevice(uint16_t) override { return true; }
  void SetRawMode(uint16_t) override {}
  bool FindFirst(std::string_view, uint8_t, platform::FindState&, platform::FoundFile&) override {
    return false;
  }
  bool SameFile(std::string_view, std::string_view) override { return false; }

 private:
  static constexpr uint16_t kHandle = 5;
  ByteSink& sink_;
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
        files(sink) {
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
  }

  const driver::PrinterModel& model;
  driver::OptionLookup jobOption;
  driver::OptionLookup queueDefault;
  std::function<bool()> cancelled;

  NoConsole console;
  CancelKeyboard keyboard;
  platform::ClockTickCounter ticks;
  platform::LinuxDos dos;
  NoBreakHandlers breaks;
  platform::HandleRegistry handles;
  platform::ProcProgramFile program;
  platform::ExtendedMemory xms;
  platform::DosMemory dosMemory;
  SinkFiles files;
  platform::Platform services;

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
    st.document = std::make_unique<DocumentJob>(st.services, settings, "printer");
    st.documentCode = settings.deviceCode;
  }
  if (st.document->horizontalDpi() == 0) {
    message_ = "The " + std::string(st.model.name) +
               " takes its pages in passes or as levels, which this application does not print; "
               "print to it through the CUPS driver.";
    st.document.reset();
    return false;
  }
  const DocumentPage page = driver::PlacedPage(header, area, st.placement, st.rgb);
  st.lines = std::make_unique<LineQueue>(static_cast<size_t>(st.placement.width) * (st.rgb ? 3 : 1),
                                         kQueuedRows);
  st.result = DocumentResult::kPrinted;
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
