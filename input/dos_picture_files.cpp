// Picture files on the DOS file layer: open for reading, read, close when done.
#include "input/dos_picture_files.h"

#include "platform/dos_files.h"

namespace quillet {
namespace {

class DosInputFile : public InputFile {
 public:
  DosInputFile(platform::DosFiles& files, uint16_t handle) : files_(files), handle_(handle) {}
  ~DosInputFile() override { files_.Close(handle_); }
  DosInputFile(const DosInputFile&) = delete;
  DosInputFile& operator=(const DosInputFile&) = delete;

  int Read(std::span<uint8_t> destination) override {
    long n = files_.Read(handle_, destination);
    return n < 0 ? -1 : static_cast<int>(n);
  }

 private:
  platform::DosFiles& files_;
  uint16_t handle_;
};

}  // namespace

std::unique_ptr<InputFile> DosPictureFiles::OpenRead(std::string_view dosName) {
  uint16_t handle = files_.OpenForReading(dosName);
  if (handle == 0) return nullptr;
  // A device is no picture; reading one would wait on the port or the terminal.
  if (files_.IsCharacterDevice(handle)) {
    files_.Close(handle);
    return nullptr;
  }
  return std::make_unique<DosInputFile>(files_, handle);
}

}  // namespace quillet
