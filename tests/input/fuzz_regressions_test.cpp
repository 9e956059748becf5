// Inputs that once broke the picture reader under the fuzzer, each fed again the way the
// fuzz target fed it. The files live in fuzz/regressions/, named after what broke.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/scripted_input.h"
#include "job/job.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

std::string Regression(const std::string& name) {
  std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/fuzz/regressions/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The job makes the store and the pre-load makes it again: the first block must go back
// to the driver, not stay allocated for the rest of the program.
TEST(FuzzRegressions, ImageStoreMadeTwiceKeepsNoBlock) {
  const std::string bytes = Regression("gif_reader/image-store-made-twice.gif");
  ASSERT_FALSE(bytes.empty());
  platform::ScriptedPlatform machine;
  const uint32_t capacity = machine.xms.FreeKilobytes();
  Job job{machine.Services()};
  job.settings.inputName = "FUZZ.GIF";
  job.settings.verbose = false;
  ScriptedPictureFiles files;
  files.files["FUZZ.GIF"] = bytes;
  auto reader = std::make_unique<GifReader>();
  OpenGif(job, *reader, files);
  ASSERT_EQ(job.jobStatus, 0) << machine.output.text;
  ASSERT_TRUE(reader->image.interlaced);

  ImageStore store;
  CreateImageStore(job, store, reader->image);
  ASSERT_GT(store.imageStoreHandle, 0);
  const uint32_t oneStore = capacity - machine.xms.FreeKilobytes();
  PreloadImage(job, *reader, store);
  EXPECT_EQ(capacity - machine.xms.FreeKilobytes(), oneStore)
      << "have " << capacity - machine.xms.FreeKilobytes() << " KB in use, want " << oneStore;
  // File row k holds k. The passes put file rows 0, 1 at rows 0, 8; file row 2 at row 4;
  // 3, 4 at rows 2, 6; 5 to 8 at rows 1, 3, 5, 7.
  const int want[9] = {0, 5, 3, 6, 2, 7, 4, 8, 1};
  for (int r = 0; r < 9; ++r) {
    ReadStoredRow(job, *reader, store);
    EXPECT_EQ(reader->row[0], want[r])
        << "row " << r << ": have " << int(reader->row[0]) << ", want " << want[r];
  }
  FreeImageStore(job, store);
  EXPECT_EQ(machine.xms.FreeKilobytes(), capacity);
}

}  // namespace
}  // namespace quillet
