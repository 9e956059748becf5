// A printer application's job on one printer model: raster pages given line by line (as a
// printer application's raster callbacks get them) printed through the engine's document
// path, placed in the model's printable area as the CUPS filter places them, the printer
// stream going to a byte sink (the printer's device).
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/ppd_options.h"
#include "driver/printer_models.h"

namespace quillet::printer_app {

// Where the printer stream goes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not all be sent.
  [[nodiscard]] virtual bool Write(std::span<const uint8_t> bytes) = 0;
};

class RasterPrintJob {
 public:
  // `cancelled` is asked between bands; once it answers true the job stops without another
  // byte to the printer.
  RasterPrintJob(const driver::PrinterModel& model, driver::OptionLookup jobOption,
                 driver::OptionLookup queueDefault, ByteSink& sink,
                 std::function<bool()> cancelled);
  ~RasterPrintJob();
  RasterPrintJob(const RasterPrintJob&) = delete;
  RasterPrintJob& operator=(const RasterPrintJob&) = delete;

  // A page of `header`'s size, resolution and colour starts; its lines follow, top first.
  // False (with message()) when the page cannot be printed.
  [[nodiscard]] bool StartPage(const cups_page_header2_t& header);
  // Line `y` of the page (cupsBytesPerLine bytes). False once the page has failed or the
  // job has stopped.
  bool WriteLine(unsigned y, const uint8_t* line);
  // The page's last line was given: waits for the page to be sent. False when it failed.
  [[nodiscard]] bool EndPage();
  // Sends the job's end. False when the printer's output failed.
  [[nodiscard]] bool Finish();

  // The last failure, in plain words; empty when none.
  const std::string& message() const { return message_; }
  // The options that could not be taken as they were given, one line each.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Pages sent whole.
  int pagesPrinted() const { return pagesPrinted_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string message_;
  std::vector<std::string> warnings_;
  int pagesPrinted_ = 0;
};

}  // namespace quillet::printer_app
