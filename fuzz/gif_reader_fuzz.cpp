// Fuzz target for the GIF reader: the input is a GIF file. It is read twice, as a job
// would read it: once row by row straight from the file (first image, whole reads), and
// once pre-loaded into the image store (page 1 to 3 and landscape or not, chosen by the
// input's length; reads cut short at 1, 7 and 300 bytes; rows mirrored), then read back
// out of the store row by row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/scripted_input.h"
#include "job/job.h"
#include "platform/scripted.h"

namespace {

// Rows of a huge picture cost time, not coverage: a truncated file of 4096 x 65535 pixels
// reads as zeros until its height is reached. Stop after this many pixels.
constexpr long kPixelBudget = 1L << 18;

constexpr uint32_t kExtendedKilobytes = 16 * 1024;  // the scripted machine's XMS
constexpr const char* kName = "C:\\PICS\\FUZZ.GIF";

// One machine for the whole run: it is costly to set up. Every input gives back the
// extended memory it took, so the store of one input never sees another's.
quillet::platform::ScriptedPlatform& Machine() {
  static quillet::platform::ScriptedPlatform machine;
  machine.output.text.clear();
  return machine;
}

void ReadRowByRow(const std::string& bytes) {
  quillet::platform::ScriptedPlatform& machine = Machine();
  quillet::Job job{machine.Services()};
  job.settings.inputName = kName;
  job.settings.pageNumber = 1;
  quillet::ScriptedPictureFiles files;
  files.files[kName] = bytes;
  auto reader = std::make_unique<quillet::GifReader>();
  quillet::OpenGif(job, *reader, files);
  if (job.jobStatus != 0) return;
  const quillet::ImageDescription& image = reader->image;
  if (image.imageWidth > quillet::kMaxRowPixels) return;  // refused by the job setup
  long pixels = 0;
  while (image.rowsRead != -1 && image.rowsRead < image.imageHeight && pixels < kPixelBudget) {
    quillet::NextRow(job, *reader);
    pixels += std::max<long>(image.imageWidth, 1);
  }
}

void ReadThroughStore(const std::string& bytes) {
  quillet::platform::ScriptedPlatform& machine = Machine();
  quillet::Job job{machine.Services()};
  job.settings.inputName = kName;
  job.settings.pageNumber = static_cast<int16_t>(1 + bytes.size() % 3);
  job.settings.landscape = bytes.size() % 2 == 1;
  job.settings.mirror = true;
  job.settings.verbose = false;
  quillet::ScriptedPictureFiles files;
  files.files[kName] = bytes;
  files.script.sizes = {1, 7, 300};
  auto reader = std::make_unique<quillet::GifReader>();
  quillet::OpenGif(job, *reader, files);
  if (job.jobStatus != 0) return;
  quillet::ImageDescription& image = reader->image;
  if (image.imageWidth > quillet::kMaxRowPixels) return;  // refused by the job setup
  if (long(image.imageWidth) * image.imageHeight > kPixelBudget) return;
  if (job.settings.landscape && !quillet::CheckLandscapeHeight(job, image)) return;

  quillet::ImageStore store;
  quillet::CreateImageStore(job, store, image);
  if (store.imageStoreHandle > 0) {
    quillet::PreloadImage(job, *reader, store);
    if (job.settings.landscape) std::swap(image.imageWidth, image.imageHeight);
    image.rowsRead = 0;
    while (job.jobStatus == 0 && image.rowsRead >= 0 && image.rowsRead < image.imageHeight) {
      quillet::ReadStoredRow(job, *reader, store);
    }
  }
  quillet::FreeImageStore(job, store);
  // A block left behind would be a leak of the store's extended memory.
  if (machine.xms.FreeKilobytes() != kExtendedKilobytes) {
    std::fprintf(stderr, "image store leaked: %u KB of extended memory free, want %u\n",
                 machine.xms.FreeKilobytes(), kExtendedKilobytes);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadRowByRow(bytes);
  ReadThroughStore(bytes);
  return 0;
}
