// PAPPL's callbacks for the models, and the system the server runs.
#include "printer_app/printer_app.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer_app/app_drivers.h"
#include "printer_app/line_devices.h"
#include "printer_app/pdf_pages.h"
#include "printer_app/picture_print_job.h"
#include "printer_app/raster_print_job.h"
#include "printer_app/test_page.h"

namespace quillet::printer_app {
namespace {

constexpr const char* kBaseName = "quillet-printer-app";
constexpr const char* kVersion = "1.0.0";

// The printer stream into PAPPL's device.
class DeviceSink : public ByteSink {
 public:
  explicit DeviceSink(pappl_device_t* device) : device_(device) {}
  bool Write(std::span<const uint8_t> bytes) override {
    return papplDeviceWrite(device_, bytes.data(), bytes.size()) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  pappl_device_t* device_;
};

// One job's state between the callbacks.
struct AppJob {
  AppJob(const driver::PrinterModel& m, pappl_job_t* j, pappl_device_t* device)
      : model(m), job(j), sink(device) {}
  const driver::PrinterModel& model;
  pappl_job_t* job;
  DeviceSink sink;
  OptionValues jobValues;
  OptionValues queueValues;
  std::unique_ptr<RasterPrintJob> print;
  bool warned = false;
};

driver::OptionLookup LookupIn(const OptionValues& values) {
  return [&values](std::string_view keyword) -> std::optional<std::string> {
    const auto found = values.find(keyword);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

void Fail(pappl_job_t* job, const std::string& message) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetMessage(job, "%s", message.c_str());
}

// The job's options by PPD keyword. PAPPL fills in the tray of the ready paper of the job's
// size when the job names none; a tray only the job names is the job's, else the
// printer's own choice stays (as through a CUPS queue).
OptionValues JobOptionValues(pappl_job_t* job, const driver::PrinterModel& model,
                             const pappl_pr_options_t& options) {
  OptionValues values = JobValues(model, options);
  ipp_attribute_t* media = papplJobGetAttribute(job, "media-col");
  ipp_t* collection = media != nullptr ? ippGetCollection(media, 0) : nullptr;
  if (collection == nullptr ||
      ippFindAttribute(collection, "media-source", IPP_TAG_ZERO) == nullptr) {
    values.erase(std::string(driver::kSlotKeyword));
  }
  return values;
}

// The model of the job's printer; null, with the job failed, when its driver names none.
const driver::PrinterModel* ModelOfJob(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const driver::PrinterModel* model = ModelOfDriver(papplPrinterGetDriverName(printer));
  if (model == nullptr) {
    Fail(job, std::string("The printer's driver \"") + papplPrinterGetDriverName(printer) +
                  "\" names no printer model.");
  }
  return model;
}

// The defaults the printer's settings give our options.
OptionValues PrinterDefaults(pappl_job_t* job, const driver::PrinterModel& model) {
  ipp_t* attributes = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
  OptionValues values = DefaultValues(model, attributes);
  ippDelete(attributes);
  return values;
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  const driver::PrinterModel* model = ModelOfJob(job);
  if (model == nullptr) return false;
  auto app = std::make_unique<AppJob>(*model, job, device);
  app->queueValues = PrinterDefaults(job, *model);
  app->jobValues = JobOptionValues(job, *model, *options);
  app->print =
      std::make_unique<RasterPrintJob>(*model, LookupIn(app->jobValues), LookupIn(app->queueValues),
                                       app->sink, [job] { return papplJobIsCanceled(job); });
  papplJobSetData(job, app.release());
  return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned page) {
  auto* app = static_cast<AppJob*>(papplJobGetData(job));
  if (app == nullptr) return false;
  app->jobValues = JobOptionValues(job, app->model, *options);
  if (!app->print->StartPage(options->header)) {
    Fail(job, app->print->message());
    return false;
  }
  if (!app->warned) {
    for (const std::string& warning : app->print->warnings()) {
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", warning.c_str());
    }
    app->warned = true;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printing page %u.", page);
  return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
               const unsigned char* line) {
  auto* app = static_cast<AppJob*>(papplJobGetData(job));
  return app != nullptr && app->print->WriteLine(y, line);
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned) {
  auto* app = static_cast<AppJob*>(papplJobGetData(job));
  if (app == nullptr) return false;
  const bool printed = app->print->EndPage();
  papplDeviceFlush(device);
  if (!printed) {
    if (papplJobIsCanceled(job)) return true;
    Fail(job, app->print->message());
  }
  return printed;
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  std::unique_ptr<AppJob> app(static_cast<AppJob*>(papplJobGetData(job)));
  papplJobSetData(job, nullptr);
  if (app == nullptr) return false;
  const bool finished = app->print->Finish();
  papplDeviceFlush(device);
  if (!finished && !papplJobIsCanceled(job)) Fail(job, app->print->message());
  return finished;
}

// A printer-ready file (already in the printer's own language) goes to the printer as it is.
bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  const int fd = open(papplJobGetFilename(job), O_RDONLY);
  if (fd < 0) {
    Fail(job, std::string("The job's file cannot be read: ") + std::strerror(errno));
    return false;
  }
  papplJobSetImpressions(job, 1);
  char buffer[65536];
  ssize_t got = 0;
  bool sent = true;
  while (sent && (got = read(fd, buffer, sizeof buffer)) > 0) {
    sent = papplDeviceWrite(device, buffer, static_cast<size_t>(got)) == got;
  }
  close(fd);
  if (!sent || got < 0) {
    Fail(job, "The job could not be sent to the printer.");
    return false;
  }
  papplJobSetImpressionsCompleted(job, 1);
  return true;
}

// A job's print options, at the printer's default resolution when the job names neither a
// resolution nor a quality other than normal (PAPPL would take the middle one of the
// model's resolutions; the model's default is the PPD's).
pappl_pr_options_t* JobOptions(pappl_job_t* job, bool colour) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, colour);
  if (options == nullptr || papplJobGetAttribute(job, "printer-resolution") != nullptr ||
      options->print_quality != IPP_QUALITY_NORMAL) {
    return options;
  }
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  const int x = data.x_default;
  const int y = data.y_default;
  if (x <= 0 || y <= 0) return options;
  cups_page_header2_t& header = options->header;
  options->printer_resolution[0] = x;
  options->printer_resolution[1] = y;
  header.HWResolution[0] = static_cast<unsigned>(x);
  header.HWResolution[1] = static_cast<unsigned>(y);
  header.cupsWidth = static_cast<unsigned>(options->media.size_width * x / 2540);
  header.cupsHeight = static_cast<unsigned>(options->media.size_length * y / 2540);
  header.cupsBytesPerLine = (header.cupsWidth * header.cupsBitsPerPixel + 7) / 8;
  return options;
}

// The pages a job asks for ("page-ranges"), as Ghostscript's page list: "1-3,5-5"; empty
// for every page.
std::string PageList(pappl_job_t* job) {
  ipp_attribute_t* ranges = papplJobGetAttribute(job, "page-ranges");
  std::string list;
  for (int i = 0; ranges != nullptr && i < ippGetCount(ranges); ++i) {
    int upper = 0;
    const int lower = ippGetRange(ranges, i, &upper);
    list += (list.empty() ? "" : ",") + std::to_string(lower) + "-" + std::to_string(upper);
  }
  return list;
}

// A PDF document: its pages (those of the job's page ranges) rendered at the job's
// resolution onto the job's sheet and printed through the raster callbacks, as a raster
// job's pages are; the whole document again for each further copy.
bool PrintPdf(pappl_job_t* job, pappl_device_t* device, void*) {
  const driver::PrinterModel* model = ModelOfJob(job);
  if (model == nullptr) return false;
  pappl_pr_options_t* options = JobOptions(job, model->PrintsColour());
  if (options == nullptr) return false;
  const cups_page_header2_t& header = options->header;
  PdfPages pages(static_cast<int>(header.HWResolution[0]), static_cast<int>(header.HWResolution[1]),
                 header.cupsWidth, header.cupsHeight, header.cupsColorSpace == CUPS_CSPACE_SRGB);
  const std::string pageList = PageList(job);
  bool printed = pages.Open(papplJobGetFilename(job), pageList) && StartJob(job, options, device);
  const bool started = printed;
  std::vector<uint8_t> row(header.cupsBytesPerLine);
  unsigned number = 0;
  const int copies = std::max(1, options->copies);
  for (int copy = 0; printed && copy < copies; ++copy) {
    if (copy > 0) {
      // The next copy renders the document again.
      printed = pages.Close() && pages.Open(papplJobGetFilename(job), pageList);
      if (!printed) break;
    }
    while (printed && !papplJobIsCanceled(job) && pages.NextPage()) {
      printed = StartPage(job, options, device, ++number);
      for (unsigned y = 0; printed && y < header.cupsHeight; ++y) {
        printed = !papplJobIsCanceled(job) && pages.ReadRow(row.data()) &&
                  WriteLine(job, options, device, y, row.data());
      }
      if (printed || papplJobIsCanceled(job))
        printed = EndPage(job, options, device, number) && printed;
      if (printed) papplJobSetImpressionsCompleted(job, 1);
    }
  }
  if (papplJobIsCanceled(job) || (!printed && pages.message().empty())) {
    // Cancelled, or a page failed with its own message: the rest is not rendered.
    pages.Stop();
  } else if (!pages.message().empty() || !pages.Close()) {
    Fail(job, pages.message());
    printed = false;
  } else if (number == 0) {
    Fail(job, pageList.empty() ? "The PDF document has no pages."
                               : "The PDF document has none of the pages " + pageList + ".");
    printed = false;
  }
  if (started) printed = EndJob(job, options, device) && printed;
  papplJobDeletePrintOptions(options);
  return printed;
}

// A picture (JPEG, PNG, GIF): one engine job through the picture path, fitted into the
// printable area of the job's sheet with the job's resolution, colour and our options.
bool PrintPictureFile(pappl_job_t* job, pappl_device_t* device, void*) {
  const driver::PrinterModel* model = ModelOfJob(job);
  if (model == nullptr) return false;
  pappl_pr_options_t* options = JobOptions(job, model->PrintsColour());
  if (options == nullptr) return false;
  const OptionValues queueValues = PrinterDefaults(job, *model);
  const OptionValues jobValues = JobOptionValues(job, *model, *options);
  const driver::OptionLookup jobOption = LookupIn(jobValues);
  const driver::OptionLookup queueDefault = LookupIn(queueValues);
  const bool colour = options->print_color_mode == PAPPL_COLOR_MODE_COLOR;
  const driver::ChosenSettings chosen =
      driver::ChooseSettings(*model, options->printer_resolution[0], options->printer_resolution[1],
                             colour, jobOption, queueDefault);
  for (const std::string& warning : chosen.warnings) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", warning.c_str());
  }

  PictureRequest request;
  request.path = papplJobGetFilename(job);
  request.gif = std::strcmp(papplJobGetFormat(job), "image/gif") == 0;
  request.deviceCode = chosen.settings.deviceCode;
  request.engineOptions = driver::EngineOptionText([&](std::string_view keyword) {
    return jobOption(keyword).value_or(queueDefault(keyword).value_or(""));
  });
  const driver::ImageableBox area =
      driver::PageArea(*model, "", options->media.size_width * 72.0 / 2540,
                       options->media.size_length * 72.0 / 2540);
  request.areaWidth = (area.right - area.left) / 72;
  request.areaHeight = (area.top - area.bottom) / 72;
  request.landscape = options->orientation_requested == IPP_ORIENT_LANDSCAPE ||
                      options->orientation_requested == IPP_ORIENT_REVERSE_LANDSCAPE;
  papplJobDeletePrintOptions(options);
  if (request.deviceCode.empty()) {
    Fail(job, "The " + std::string(model->name) + " does not print at that resolution.");
    return false;
  }

  papplJobSetImpressions(job, 1);
  DeviceSink sink(device);
  const PictureOutcome outcome =
      PrintPicture(request, sink, [job] { return papplJobIsCanceled(job); });
  papplDeviceFlush(device);
  if (outcome.stopped || papplJobIsCanceled(job)) return true;
  if (!outcome.printed) {
    Fail(job, outcome.message);
    return false;
  }
  papplJobSetImpressionsCompleted(job, 1);
  return true;
}

// The server's spool directory: PAPPL removes a job's file with the job only when the file
// lies in it.
std::string& SpoolDirectory() {
  static std::string directory;
  return directory;
}

double Points(int hundredthsOfMm) {
  return hundredthsOfMm * 72.0 / 2540;
}

// The web page's "Print Test Page": the test page for the printer's model on its default
// paper, written into the spool directory; PAPPL prints it as a submitted PDF and removes
// it with the job. Null when it cannot be written (PAPPL then prints nothing).
const char* PrintTestPage(pappl_printer_t* printer, char* buffer, size_t size) {
  const driver::PrinterModel* model = ModelOfDriver(papplPrinterGetDriverName(printer));
  if (model == nullptr || SpoolDirectory().empty()) return nullptr;
  pappl_pr_driver_data_t data{};
  papplPrinterGetDriverData(printer, &data);
  TestSheet sheet;
  if (data.media_default.size_width > 0 && data.media_default.size_length > 0) {
    sheet.width = Points(data.media_default.size_width);
    sheet.height = Points(data.media_default.size_length);
  }
  sheet.sideMargin = Points(data.left_right);
  sheet.endMargin = Points(data.bottom_top);
  const std::string pdf = TestPagePdf(*model, sheet);

  std::string path = SpoolDirectory() + "/test-page-" + DriverName(*model) + "-XXXXXX.pdf";
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "The test page cannot be made in %s: %s",
                    SpoolDirectory().c_str(), std::strerror(errno));
    return nullptr;
  }
  size_t written = 0;
  while (written < pdf.size()) {
    const ssize_t n = write(fd, pdf.data() + written, pdf.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool closed = close(fd) == 0;
  if (written != pdf.size() || !closed || path.size() >= size) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "The test page could not be written to %s.",
                    path.c_str());
    unlink(path.c_str());
    return nullptr;
  }
  std::snprintf(buffer, size, "%s", path.c_str());
  return buffer;
}

// The value of option `name`, or null.
const char* Option(int count, cups_option_t* options, const char* name) {
  return cupsGetOption(name, count, options);
}

// Where the server keeps its state: the "state-directory" option, else
// /var/lib/quillet-printer-app for root, else $XDG_STATE_HOME/quillet-printer-app
// (~/.local/state/quillet-printer-app).
std::string StateDirectory(int count, cups_option_t* options) {
  if (const char* given = Option(count, options, "state-directory")) return given;
  if (getuid() == 0) return "/var/lib/quillet-printer-app";
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/quillet-printer-app";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.local/state/quillet-printer-app";
}

bool MakeDirectories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

pappl_loglevel_t LogLevel(const char* name) {
  if (name == nullptr) return PAPPL_LOGLEVEL_INFO;
  const std::string level = name;
  if (level == "debug") return PAPPL_LOGLEVEL_DEBUG;
  if (level == "warn") return PAPPL_LOGLEVEL_WARN;
  if (level == "error") return PAPPL_LOGLEVEL_ERROR;
  if (level == "fatal") return PAPPL_LOGLEVEL_FATAL;
  return PAPPL_LOGLEVEL_INFO;
}

// The system object: the server's options as PAPPL's own ("server-name", "server-port",
// "listen-hostname", "log-file", "log-level", "auth-service", "admin-group",
// "spool-directory"), "state-directory" and "file-device" (a file the device list offers);
// the printers and settings saved in the state directory and loaded from it.
pappl_system_t* MakeSystem(int count, cups_option_t* options, void* context) {
  // Sub-commands other than "server" only read the drivers: a system that listens nowhere
  // and keeps no state.
  if (context == nullptr || !*static_cast<const bool*>(context)) {
    pappl_system_t* system = papplSystemCreate(PAPPL_SOPTIONS_NONE, kBaseName, 0, nullptr, nullptr,
                                               "-", PAPPL_LOGLEVEL_ERROR, nullptr, false);
    if (system != nullptr) {
      papplSystemSetPrinterDrivers(system, static_cast<int>(DriverList().size()),
                                   DriverList().data(), AutoAddCallback, nullptr, DriverCallback,
                                   nullptr);
    }
    return system;
  }
  const std::string stateDirectory = StateDirectory(count, options);
  if (!MakeDirectories(stateDirectory)) {
    std::fprintf(stderr, "%s: The state directory %s cannot be made: %s\n", kBaseName,
                 stateDirectory.c_str(), std::strerror(errno));
    return nullptr;
  }
  const char* spool = Option(count, options, "spool-directory");
  const std::string spoolDirectory = spool != nullptr ? spool : stateDirectory + "/spool";
  SpoolDirectory() = spoolDirectory;
  if (const char* file = Option(count, options, "file-device")) {
    if (file[0] != '/') {
      std::fprintf(stderr, "%s: The file device \"%s\" must be given by its full path.\n",
                   kBaseName, file);
      return nullptr;
    }
    OfferFileDevice(file);
  }
  const char* logFile = Option(count, options, "log-file");
  const char* portText = Option(count, options, "server-port");
  const int port = portText != nullptr ? std::atoi(portText) : 8000;
  const char* name = Option(count, options, "server-name");
  const auto soptions = static_cast<pappl_soptions_t>(
      PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG |
      PAPPL_SOPTIONS_WEB_SECURITY | PAPPL_SOPTIONS_RAW_SOCKET);
  pappl_system_t* system = papplSystemCreate(
      soptions, name != nullptr ? name : "Quillet Printer Application", port, "_print,_universal",
      spoolDirectory.c_str(), logFile != nullptr ? logFile : "-",
      LogLevel(Option(count, options, "log-level")), Option(count, options, "auth-service"), false);
  if (system == nullptr) return nullptr;
  if (const char* group = Option(count, options, "admin-group")) {
    papplSystemSetAdminGroup(system, group);
  }
  if (!papplSystemAddListeners(system, Option(count, options, "listen-hostname"))) {
    papplSystemDelete(system);
    return nullptr;
  }
  papplSystemSetFooterHTML(system, "Quillet Printer Application");
  // Our options in plain words on the web pages (and for clients, as printer-strings-uri).
  papplSystemAddStringsData(system, "/en.strings", "en", VendorStrings().c_str());
  papplSystemSetPrinterDrivers(system, static_cast<int>(DriverList().size()), DriverList().data(),
                               AutoAddCallback, nullptr, DriverCallback, nullptr);
  papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", PrintPdf, nullptr);
  // Pictures go through the engine's own picture path, ahead of PAPPL's scaling.
  for (const char* picture : {"image/jpeg", "image/png", "image/gif"}) {
    papplSystemAddMIMEFilter(system, picture, "application/vnd.quillet-printer", PrintPictureFile,
                             nullptr);
  }
  static std::string stateFile;
  stateFile = stateDirectory + "/quillet-printer-app.state";
  papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState),
                             stateFile.data());
  papplSystemLoadState(system, stateFile.c_str());
  return system;
}

}  // namespace

void SetCallbacks(pappl_pr_driver_data_t& data) {
  data.printfile_cb = PrintRawFile;
  data.rstartjob_cb = StartJob;
  data.rstartpage_cb = StartPage;
  data.rwriteline_cb = WriteLine;
  data.rendpage_cb = EndPage;
  data.rendjob_cb = EndJob;
  data.testpage_cb = PrintTestPage;
}

bool DriverCallback(pappl_system_t*, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attributes, void*) {
  const driver::PrinterModel* model = ModelOfDriver(driverName != nullptr ? driverName : "");
  if (model == nullptr) return false;
  DescribeModel(*model, *data, *attributes);
  SetCallbacks(*data);
  return true;
}

const char* AutoAddCallback(const char*, const char*, const char* deviceId, void*) {
  const driver::PrinterModel* model = ModelOfDeviceId(deviceId != nullptr ? deviceId : "");
  if (model == nullptr) return nullptr;
  for (const pappl_pr_driver_t& entry : DriverList()) {
    if (entry.description == model->name) return entry.name;
  }
  return nullptr;
}

int RunPrinterApp(int argc, char* argv[]) {
  static bool server = false;
  server = argc > 1 && std::strcmp(argv[1], "server") == 0;
  AddLineDevices();
  return papplMainloop(argc, argv, kVersion, nullptr, static_cast<int>(DriverList().size()),
                       DriverList().data(), AutoAddCallback, DriverCallback, nullptr, nullptr,
                       MakeSystem, nullptr, &server);
}

}  // namespace quillet::printer_app
