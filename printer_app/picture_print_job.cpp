// The picture job: one engine job over the picture file, on a platform whose files are the
// host's except standard output, which is the printer's device.
#include "printer_app/picture_print_job.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "driver/headless_services.h"
#include "driver/last_line_console.h"
#include "engine/run_job.h"
#include "platform/dos_files.h"
#include "platform/linux_services.h"
#include "platform/shared_library.h"

namespace quillet::printer_app {
namespace {

// The host's files, with standard output ("-") the printer's device: a character device
// that takes every byte into the sink.
class PrinterFiles : public platform::PosixDosFiles {
 public:
  explicit PrinterFiles(ByteSink& sink)
      : PosixDosFiles(platform::DevicePaths::Quiet()), sink_(sink) {}

  uint16_t OpenReadWrite(std::string_view name) override {
    return name == platform::kStandardOutputName ? kPrinter : PosixDosFiles::OpenReadWrite(name);
  }
  uint16_t Create(std::string_view name) override {
    return name == platform::kStandardOutputName ? kPrinter : PosixDosFiles::Create(name);
  }
  long Write(uint16_t handle, std::span<const uint8_t> bytes) override {
    if (handle != kPrinter) return PosixDosFiles::Write(handle, bytes);
    if (bytes.empty()) return 0;
    if (!sink_.Write(bytes)) {
      failed_ = true;
      return -1;
    }
    return static_cast<long>(bytes.size());
  }
  long Seek(uint16_t handle, long offset, platform::SeekOrigin origin) override {
    return handle == kPrinter ? 0 : PosixDosFiles::Seek(handle, offset, origin);
  }
  bool Close(uint16_t handle) override {
    return handle == kPrinter || PosixDosFiles::Close(handle);
  }
  bool IsCharacterDevice(uint16_t handle) override {
    return handle == kPrinter || PosixDosFiles::IsCharacterDevice(handle);
  }
  void SetRawMode(uint16_t handle) override {
    if (handle != kPrinter) PosixDosFiles::SetRawMode(handle);
  }
  int HostDescriptor(uint16_t handle) override {
    return handle == kPrinter ? -1 : PosixDosFiles::HostDescriptor(handle);
  }

  bool failed() const { return failed_; }

 private:
  static constexpr uint16_t kPrinter = 0xFFF0;  // far above the handles the host files give
  ByteSink& sink_;
  bool failed_ = false;
};

// Inches with enough digits that the engine gets back the same number of dots.
std::string Inches(double inches) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", inches);
  return text;
}

}  // namespace

std::string KitDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && std::filesystem::exists(self.parent_path() / "quillet.so", error)) {
    return self.parent_path().string();
  }
  return QUILLET_KIT_DIR;
}

PictureOutcome PrintPicture(const PictureRequest& request, ByteSink& sink,
                            std::function<bool()> cancelled) {
  driver::LastLineConsole console;
  driver::CancelKeyboard keyboard(std::move(cancelled));
  // The kit is loaded from the program's directory.
  platform::ProcProgramFile program(KitDirectory() + "/quillet-printer-app");
  PrinterFiles files(sink);
  platform::LinuxSharedLibraries libraries;
  const driver::HeadlessServices headless({console, keyboard, files, program, &libraries});

  PictureOutcome outcome;
  const std::string name = files.AliasOfLinuxPath(request.path);
  if (name.empty()) {
    outcome.message = "The picture's file " + request.path + " cannot be found.";
    return outcome;
  }
  // The picture fills the printable area as far as its proportions let it, centred there.
  std::string options = name + (request.gif ? "" : "/E") + "/XTS/D-/F" + request.deviceCode +
                        "/N1/L" + Inches(request.areaWidth) + "," + Inches(request.areaHeight) +
                        ",0,0" + (request.landscape ? "/AL" : "") + request.engineOptions;
  uint16_t result = 0;
  RunJob(headless.services(), options, result);
  outcome.stopped = result == 2;
  outcome.printed = result == 0 && !files.failed();
  if (files.failed()) {
    outcome.message = "The picture could not be sent to the printer.";
  } else if (result == 1) {
    outcome.message = console.LastLine();
    if (outcome.message.empty()) outcome.message = "The picture could not be printed.";
  }
  return outcome;
}

}  // namespace quillet::printer_app
