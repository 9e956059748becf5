// The image store: its size, the pre-load with progress and interlace placement, rows
// read upright and rotated, and the refusal of pictures too tall for landscape.
#include "input/image_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/scripted_input.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/extended_memory.h"
#include "platform/scripted.h"
#include "tests/input/gif_recipe.h"

namespace quillet {
namespace {

using namespace quillet::testing;

class ImageStoreTest : public ::testing::Test {
 protected:
  ImageStoreTest() {
    job.settings.inputName = "PIC.GIF";
    job.settings.verbose = false;
  }
  ~ImageStoreTest() override { FreeImageStore(job, store); }

  // A picture whose file row k holds the value k in every pixel.
  void OpenRowNumbered(int width, int height, bool interlaced) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), width, static_cast<uint8_t>(y));
    files.files["PIC.GIF"] =
        GifHeader(8) +
        GifImage({width, height, interlaced, 0, 8, SubBlocks(LiteralStream(pixels, 8))}) + ";";
    OpenGif(job, *reader, files);
    ASSERT_EQ(job.jobStatus, 0);
  }

  std::vector<int> FirstPixelOfEachStoredRow(int height) {
    std::vector<int> values;
    for (int r = 0; r < height; ++r) {
      ReadStoredRow(job, *reader, store);
      values.push_back(reader->row[0]);
    }
    return values;
  }

  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  ScriptedPictureFiles files;
  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
  ImageStore store;
};

TEST_F(ImageStoreTest, SizeAndPitch) {
  ImageDescription image;
  image.imageWidth = 640;
  image.imageHeight = 480;
  CreateImageStore(job, store, image);
  ASSERT_GT(store.imageStoreHandle, 0);
  EXPECT_EQ(store.pitch, 640u);
  EXPECT_EQ(machine.xms.BlockKilobytes(static_cast<uint16_t>(store.imageStoreHandle)), 300u);
  FreeImageStore(job, store);
  EXPECT_EQ(store.imageStoreHandle, 0);
  EXPECT_EQ(machine.xms.FreeKilobytes(), 16u * 1024);

  struct Case {
    RowFormat format;
    int width;
    uint32_t pitch;
  };
  const Case cases[] = {{RowFormat::kRgb, 7, 32},     {RowFormat::kByte, 17, 32},
                        {RowFormat::kNibble, 33, 32}, {RowFormat::kNibble, 31, 16},
                        {RowFormat::kBit, 129, 32},   {RowFormat::kBit, 128, 16}};
  for (const Case& c : cases) {
    image.rowFormat = c.format;
    image.imageWidth = static_cast<uint16_t>(c.width);
    EXPECT_EQ(StoredRowPitch(image), c.pitch) << "width " << c.width;
  }
}

TEST_F(ImageStoreTest, NoDriverOrTooLittleMemory) {
  platform::ExtendedMemory none(0);
  platform::ExtendedMemory small(100);
  ImageDescription image;
  image.imageWidth = 640;
  image.imageHeight = 480;
  for (platform::ExtendedMemory* xms : {&none, &small}) {
    platform::Platform services = machine.Services();
    services.xms = xms;
    Job other(services);
    CreateImageStore(other, store, image);
    EXPECT_EQ(store.imageStoreHandle, -1);
  }
}

TEST_F(ImageStoreTest, InterlacedRowsFollowTheFourPasses) {
  struct Case {
    int height;
    std::vector<int> fileRowAt;  // which file row ends up at each stored row
  };
  // File order 0, 8, 16, 4, 12, 2, 6, 10, 14, 18, 1, 3, ..., 19 for height 20;
  // 0, 2, 1 for height 3 (the pass from 4 is passed over).
  const Case cases[] = {
      {3, {0, 2, 1}},
      {20, {0, 10, 5, 11, 3, 12, 6, 13, 1, 14, 7, 15, 4, 16, 8, 17, 2, 18, 9, 19}},
  };
  for (const Case& c : cases) {
    OpenRowNumbered(5, c.height, true);
    PreloadImage(job, *reader, store);
    EXPECT_EQ(reader->image.rowsRead, 0);
    EXPECT_EQ(FirstPixelOfEachStoredRow(c.height), c.fileRowAt) << "height " << c.height;
    FreeImageStore(job, store);
  }
}

TEST_F(ImageStoreTest, ProgressLineAndEarlyEnd) {
  // Four rows of data for a picture of eight: the rest repeat the fourth.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 4; ++y) pixels.insert(pixels.end(), 3, static_cast<uint8_t>(y + 1));
  files.files["PIC.GIF"] =
      GifHeader(8) + GifImage({3, 8, false, 0, 8, SubBlocks(LiteralStream(pixels, 8))}) + ";";
  OpenGif(job, *reader, files);
  PreloadImage(job, *reader, store);
  EXPECT_EQ(machine.output.text,
            "Reading   0%\b\b\b\b 13%\b\b\b\b 25%\b\b\b\b 38%\b\b\b\b 50%\b\b\b\b 63%"
            "\b\b\b\b 75%\b\b\b\b 88%\b\b\b\b100%\r            \r");
  EXPECT_EQ(FirstPixelOfEachStoredRow(8), (std::vector<int>{1, 2, 3, 4, 4, 4, 4, 4}));

  // No line while a picture is on a screen without BIOS text output.
  machine.output.text.clear();
  FreeImageStore(job, store);
  OpenGif(job, *reader, files);
  job.graphicsActive = true;
  job.display.biosTextOutput = false;
  PreloadImage(job, *reader, store);
  EXPECT_EQ(machine.output.text, "");
}

TEST_F(ImageStoreTest, LandscapeReadsColumnsFromTheBottomUp) {
  // Stored rows "a b c" over "d e f"; turned clockwise the rows are "d a", "e b", "f c".
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  files.files["PIC.GIF"] =
      GifHeader(8) + GifImage({3, 2, false, 0, 8, SubBlocks(LiteralStream(pixels, 8))}) + ";";
  OpenGif(job, *reader, files);
  PreloadImage(job, *reader, store);
  job.settings.landscape = true;
  std::swap(reader->image.imageWidth, reader->image.imageHeight);
  std::vector<std::vector<uint8_t>> rows;
  for (int r = 0; r < 3; ++r) {
    ReadStoredRow(job, *reader, store);
    rows.emplace_back(reader->row.begin(), reader->row.begin() + 2);
  }
  EXPECT_EQ(rows, (std::vector<std::vector<uint8_t>>{{4, 1}, {5, 2}, {6, 3}}));
  EXPECT_EQ(reader->image.rowsRead, 3);
}

TEST_F(ImageStoreTest, LandscapeFetchesTwoColumnsPerAccess) {
  // A 4-bit picture of 3 x 5 pixels, as the interpreter stores it: pixel (x, y) = x + 3y.
  ImageDescription image;
  image.imageWidth = 3;
  image.imageHeight = 5;
  image.rowFormat = RowFormat::kNibble;
  CreateImageStore(job, store, image);
  ASSERT_GT(store.imageStoreHandle, 0);
  for (int y = 0; y < 5; ++y) {
    const uint8_t row[2] = {static_cast<uint8_t>((3 * y) << 4 | (3 * y + 1)),
                            static_cast<uint8_t>((3 * y + 2) << 4)};
    machine.xms.MoveToBlock(static_cast<uint16_t>(store.imageStoreHandle), y * store.pitch, row);
  }
  reader->image = image;
  reader->image.imageWidth = 5;  // exchanged for landscape
  reader->image.imageHeight = 3;
  job.settings.landscape = true;

  struct Step {
    std::vector<uint8_t> row;
    uint64_t accesses;
  };
  const Step steps[] = {
      {{12, 9, 6, 3, 0}, 5},   // column 0 (and 1) with one access per stored row
      {{13, 10, 7, 4, 1}, 0},  // column 1 without any access
      {{14, 11, 8, 5, 2}, 5},
  };
  for (const Step& step : steps) {
    const uint64_t before = machine.xms.moveCount;
    ReadStoredRow(job, *reader, store);
    EXPECT_EQ(std::vector<uint8_t>(reader->row.begin(), reader->row.begin() + 5), step.row);
    EXPECT_EQ(machine.xms.moveCount - before, step.accesses);
  }
}

TEST_F(ImageStoreTest, UprightPackedRowsAreSpread) {
  ImageDescription image;
  image.imageWidth = 10;
  image.imageHeight = 1;
  image.rowFormat = RowFormat::kBit;
  CreateImageStore(job, store, image);
  const uint8_t bits[2] = {0b10110000, 0b01000000};
  machine.xms.MoveToBlock(static_cast<uint16_t>(store.imageStoreHandle), 0, bits);
  reader->image = image;
  ReadStoredRow(job, *reader, store);
  EXPECT_EQ(std::vector<uint8_t>(reader->row.begin(), reader->row.begin() + 10),
            (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST_F(ImageStoreTest, PictureTooTallForLandscape) {
  ImageDescription image;
  image.imageHeight = 4096;
  job.settings.landscape = true;
  EXPECT_TRUE(CheckLandscapeHeight(job, image));
  EXPECT_EQ(job.jobStatus, 0);
  image.imageHeight = 4097;
  EXPECT_FALSE(CheckLandscapeHeight(job, image));
  EXPECT_EQ(machine.output.text, "\r\nMaximum image width exceeded\r\n");
  EXPECT_EQ(job.jobStatus, 21);
  // Upright, the height does not matter.
  job.jobStatus = 0;
  job.settings.landscape = false;
  EXPECT_TRUE(CheckLandscapeHeight(job, image));
}

}  // namespace
}  // namespace quillet
