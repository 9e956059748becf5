// The GIF reader on hand-made files: the header and page walk with its messages, the
// decoder's tables and row hand-over, damaged data, short reads, and the shade pattern.
#include "input/gif_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/scripted_input.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/scripted.h"
#include "tests/input/gif_recipe.h"

namespace quillet {
namespace {

using namespace quillet::testing;
using Rows = std::vector<std::vector<uint8_t>>;

class GifReaderTest : public ::testing::Test {
 protected:
  GifReaderTest() {
    job.settings.inputName = "C:\\PICS\\TEST.GIF";
    job.settings.verbose = false;
  }

  void Open(const std::string& bytes) {
    files.files[job.settings.inputName] = bytes;
    OpenGif(job, *reader, files);
  }

  // Every row NextRow delivers, with a bound far above any image here.
  Rows ReadAll() {
    Rows rows;
    for (int i = 0; i < 100000; ++i) {
      NextRow(job, *reader);
      if (reader->image.rowsRead < 0) break;
      const int bytes =
          reader->image.imageWidth * (reader->image.rowFormat == RowFormat::kRgb ? 3 : 1);
      rows.emplace_back(reader->row.begin(), reader->row.begin() + bytes);
    }
    return rows;
  }

  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  ScriptedPictureFiles files;
  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
};

std::string OneImage(const GifImageRecipe& image, int globalBits = 2) {
  return GifHeader(globalBits) + GifImage(image) + ";";
}

// Pixels of a width x height picture, row y all `value(y)`.
std::vector<uint8_t> Picture(int width, int height, int (*value)(int, int)) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>(value(x, y)));
  }
  return pixels;
}

Rows RowsOf(const std::vector<uint8_t>& pixels, int width) {
  Rows rows;
  for (size_t at = 0; at < pixels.size(); at += static_cast<size_t>(width)) {
    rows.emplace_back(pixels.begin() + static_cast<long>(at),
                      pixels.begin() + static_cast<long>(at) + width);
  }
  return rows;
}

TEST_F(GifReaderTest, HeaderSignature) {
  const GifImageRecipe image{2, 1, false, 0, 2, SubBlocks(LiteralStream({1, 2}, 2))};
  struct Case {
    const char* version;
    uint8_t status;
    const char* output;
  };
  const Case cases[] = {
      {"GIF87a", 0, ""},
      {"GIF89a", 0, ""},
      {"GIX89a", 2, "File is not a GIF file\r\n"},
      {"BM6\0\0\0", 2, "File is not a GIF file\r\n"},
  };
  for (const Case& c : cases) {
    job.jobStatus = 0;
    machine.output.text.clear();
    Open(GifHeader(2, 0, c.version) + GifImage(image) + ";");
    EXPECT_EQ(job.jobStatus, c.status) << c.version;
    EXPECT_EQ(machine.output.text, c.output) << c.version;
  }
}

TEST_F(GifReaderTest, OpenFailuresAndVerboseLine) {
  job.settings.inputName = "C:\\NONE.GIF";
  OpenGif(job, *reader, files);
  EXPECT_EQ(job.jobStatus, 18);
  EXPECT_EQ(machine.output.text, "\r\nInput file error\r\n");

  job.jobStatus = 0;
  machine.output.text.clear();
  job.settings.inputName = "C:\\PICS\\TEST.GIF";
  job.settings.verbose = true;
  Open(OneImage({2, 1, false, 0, 2, SubBlocks(LiteralStream({1, 2}, 2))}));
  EXPECT_EQ(machine.output.text, "\r\nReading C:\\PICS\\TEST.GIF\r\n");
  // While a picture is on the screen the line is left out.
  machine.output.text.clear();
  job.graphicsActive = true;
  OpenGif(job, *reader, files);
  EXPECT_EQ(machine.output.text, "");
}

TEST_F(GifReaderTest, PageWalkOverImagesAndExtensions) {
  // Three images between extensions of several kinds; the second has its own palette.
  GifImageRecipe first{2, 1, false, 0, 2, SubBlocks(LiteralStream({1, 2}, 2))};
  GifImageRecipe second{3, 1, false, 3, 3, SubBlocks(LiteralStream({7, 6, 5}, 3), 1)};
  GifImageRecipe third{1, 2, true, 1, 2, SubBlocks(LiteralStream({1, 0}, 2))};
  const std::string file = GifHeader(2, 49) + GifExtension(0xF9, std::string(4, '\x01')) +
                           GifImage(first) + GifExtension(0xFE, std::string(300, 'c')) +
                           GifExtension(0xFF, "NETSCAPE2.0") + GifImage(second) +
                           GifExtension(0x42, "") + GifImage(third) + ";";
  struct Case {
    int page;
    int width, height, bits;
    bool interlaced;
    Rows rows;
    int paletteSalt;
  };
  const Case cases[] = {
      {1, 2, 1, 2, false, {{1, 2}}, 0},
      {2, 3, 1, 3, false, {{7, 6, 5}}, 100},
      {3, 1, 2, 1, true, {{1}, {0}}, 100},
  };
  for (const Case& c : cases) {
    job.settings.pageNumber = static_cast<int16_t>(c.page);
    Open(file);
    ASSERT_EQ(job.jobStatus, 0) << "page " << c.page;
    const ImageDescription& im = reader->image;
    EXPECT_EQ(im.imageWidth, c.width) << "page " << c.page;
    EXPECT_EQ(im.imageHeight, c.height) << "page " << c.page;
    EXPECT_EQ(im.imageBits, c.bits) << "page " << c.page;
    EXPECT_EQ(im.colourCount, 1 << c.bits) << "page " << c.page;
    EXPECT_EQ(im.interlaced, c.interlaced) << "page " << c.page;
    EXPECT_DOUBLE_EQ(im.pixelAspect, 1.0);  // (49 + 15) / 64
    const std::string palette = Palette(1 << c.bits, c.paletteSalt);
    EXPECT_EQ(std::string(im.palette.begin(), im.palette.begin() + palette.size()), palette)
        << "page " << c.page;
    EXPECT_EQ(ReadAll(), c.rows) << "page " << c.page;
  }

  job.settings.pageNumber = 4;
  machine.output.text.clear();
  Open(file);
  EXPECT_EQ(machine.output.text, "GIF file has 3 page(s)\r\n");
  EXPECT_EQ(job.jobStatus, 2);
  EXPECT_EQ(ExitCode(job.jobStatus), 1);
}

TEST_F(GifReaderTest, PollsKeysWhileSkipping) {
  // Esc waiting while the first image is skipped stops the walk without a page message.
  machine.keyboard.keys = {platform::keys::kEsc};
  GifImageRecipe image{2, 1, false, 0, 2, SubBlocks(LiteralStream({1, 2}, 2))};
  job.settings.pageNumber = 2;
  Open(GifHeader(2) + GifImage(image) + GifImage(image) + ";");
  EXPECT_EQ(job.jobStatus, 1);
  EXPECT_EQ(machine.output.text, "");
}

TEST_F(GifReaderTest, TableEntriesAndStringsAcrossRows) {
  // Width 2, code size 2 (clear 4, end 5, first free 6):
  //   4 clear; 1 -> "1"; 6 is not yet in the table -> "1" + "1" = "11", which ends row 0
  //   with one pixel over; entry 6 = (1, 1) is held back and added before row 1 goes on;
  //   6 -> "11": row 1 = carried 1 + 1, one over again; entry 7 = (6, 1) = "111"; the
  //   next free code is now 8, so codes grow to 4 bits; 0 -> "0" ends row 2.
  const std::string data = Codes({{4, 3}, {1, 3}, {6, 3}, {6, 3}, {0, 4}, {5, 4}});
  Open(OneImage({2, 3, false, 0, 2, SubBlocks(data)}));
  EXPECT_EQ(ReadAll(), (Rows{{1, 1}, {1, 1}, {1, 0}}));

  // One pixel wide: strings longer than a row fill the rows after it.
  //   4; 2 -> "2" (row 0); 6 -> "22" (rows 1, 2; entry 6 = (2, 2) waits until row 3);
  //   7, one past the table -> "22" + "2" = "222" (rows 3, 4, 5).
  const std::string narrow = Codes({{4, 3}, {2, 3}, {6, 3}, {7, 3}, {5, 4}});
  Open(OneImage({1, 6, false, 0, 2, SubBlocks(narrow)}));
  EXPECT_EQ(ReadAll(), (Rows{{2}, {2}, {2}, {2}, {2}, {2}}));
}

TEST_F(GifReaderTest, LiteralStreamsAndFullTable) {
  // 64 x 80 = 5120 codes without a clear code: the table fills after 4090 entries and
  // the rest decode with 12-bit codes and no new entries.
  auto value = [](int x, int y) { return (x * 7 + y * 3) % 4; };
  const std::vector<uint8_t> pixels = Picture(64, 80, value);
  Open(OneImage({64, 80, false, 0, 2, SubBlocks(LiteralStream(pixels, 2))}));
  EXPECT_EQ(ReadAll(), RowsOf(pixels, 64));
  EXPECT_EQ(reader->nextCode, 4096);
  EXPECT_EQ(reader->codeSize, 12);
}

TEST_F(GifReaderTest, ShortData) {
  auto value = [](int x, int y) { return (x + y) % 4; };
  const std::vector<uint8_t> pixels = Picture(4, 20, value);
  Rows full = RowsOf(pixels, 4);

  // End code after 9.5 of 20 rows: ten rows, the tenth completed with index 0.
  std::vector<uint8_t> half(pixels.begin(), pixels.begin() + 38);
  Open(OneImage({4, 20, false, 0, 2, SubBlocks(LiteralStream(half, 2))}));
  Rows want(full.begin(), full.begin() + 10);
  want[9][2] = want[9][3] = 0;
  EXPECT_EQ(ReadAll(), want);
  EXPECT_EQ(reader->image.rowsRead, -1);
  EXPECT_FALSE(reader->file);

  // The file ends after ten rows of data: the missing data reads as zeros, which decode
  // to rows of index 0 until the height is reached.
  std::vector<uint8_t> ten(pixels.begin(), pixels.begin() + 40);
  Open(GifHeader(2) +
       GifImage({4, 20, false, 0, 2, SubBlocks(LiteralStream(ten, 2, false), 255, false)}));
  Rows truncated(full.begin(), full.begin() + 10);
  truncated.resize(20, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(ReadAll(), truncated);
  EXPECT_EQ(job.jobStatus, 0);

  // An end code inside the first row.
  Open(OneImage({4, 3, false, 0, 2, SubBlocks(Codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}))}));
  EXPECT_EQ(ReadAll(), (Rows{{1, 2, 0, 0}}));
}

// A file cut short anywhere inside its blocks or its image data: the rows before the cut
// come out whole, the rest with index 0 up to the height, and the job's report names the
// file, its length and the row where the data ended. A file that ends after the image's
// data, with or without its block terminator and trailer, is whole.
TEST_F(GifReaderTest, FileCutShortIsReportedWithWhereItsDataEnded) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 40;
  auto value = [](int x, int y) { return (x * 7 + y * 13) % 256; };
  const std::vector<uint8_t> pixels = Picture(kWidth, kHeight, value);
  const std::string head = GifHeader(8) + GifExtension(0xF9, std::string(4, '\0'));
  const std::string codes = LiteralStream(pixels, 8, false);
  const std::string image = GifImage({kWidth, kHeight, false, 0, 8, SubBlocks(codes)});
  const std::string file = head + image + ";";
  const size_t dataStart = head.size() + 11;  // descriptor and code size byte

  // The last bit of pixel i's code, counted from the first code bit: literal codes of the
  // recipe's widths after one clear code.
  std::vector<size_t> lastBit;
  size_t bit = 9;  // the clear code
  int width = 9;
  int next = 258;
  for (size_t i = 0; i < pixels.size(); ++i) {
    bit += static_cast<size_t>(width);
    lastBit.push_back(bit - 1);
    if (i == 0) continue;
    if (next < 4096) ++next;
    if (next == (1 << width) && width < 12) ++width;
  }
  // The first pixel whose code is not wholly inside the first `cut` bytes of the file;
  // data byte b stands after b / 255 + 1 length bytes.
  auto firstMissingPixel = [&](size_t cut) {
    for (size_t i = 0; i < lastBit.size(); ++i) {
      const size_t b = lastBit[i] / 8;
      if (dataStart + b + b / 255 + 1 >= cut) return i;
    }
    return lastBit.size();
  };

  const Rows whole = RowsOf(pixels, kWidth);
  const std::string name = job.settings.inputName;
  struct Case {
    size_t cut;
    const char* where;
  };
  const size_t dataEnd = image.size() - 1 + head.size();  // up to the terminator
  const std::vector<Case> cases = {
      {100, "in the colour table"},
      {head.size() - 3, "in an extension"},
      {head.size() + 8, "in the image descriptor"},
      {dataStart + 1, "at the first sub-block"},
      {dataStart + 300, "in the first rows"},
      {dataStart + 1000, "in the middle"},
      {dataStart + 1001, "one byte later"},
      {dataEnd - 2, "two bytes before the data's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    job.jobStatus = 0;
    machine.output.text.clear();
    Open(file.substr(0, c.cut));
    Rows rows = ReadAll();
    const bool beforeData = c.cut <= dataStart;
    if (c.cut < head.size()) {
      // Nothing of the image was reached: refused at once.
      EXPECT_TRUE(rows.empty());
    } else {
      ASSERT_EQ(rows.size(), static_cast<size_t>(kHeight));
      const size_t wholeRows = beforeData ? 0 : firstMissingPixel(c.cut) / kWidth;
      for (size_t y = 0; y < wholeRows; ++y) EXPECT_EQ(rows[y], whole[y]) << "row " << y;
      // The rows after the one where the data ended are index 0.
      for (size_t y = wholeRows + 1; y < rows.size(); ++y) {
        EXPECT_EQ(rows[y], std::vector<uint8_t>(kWidth, 0)) << "row " << y;
      }
      EXPECT_EQ(job.jobStatus, 0) << "the page is printed first";
      ReportCutPicture(job, *reader);
    }
    const std::string where =
        beforeData ? ", before its image data"
                   : ", in row " + std::to_string(firstMissingPixel(c.cut) / kWidth + 1) + " of " +
                         std::to_string(kHeight);
    EXPECT_EQ(machine.output.text, "\r\nInput error: " + name + " ends after " +
                                       std::to_string(c.cut) + " bytes" + where + "\r\n");
    EXPECT_EQ(job.jobStatus, status::kInputError);
  }

  // Whole: no trailer, no terminator either; and a stop by Esc is not overwritten.
  for (size_t cut : {file.size(), file.size() - 1, file.size() - 2}) {
    job.jobStatus = 0;
    machine.output.text.clear();
    Open(file.substr(0, cut));
    EXPECT_EQ(ReadAll(), whole) << cut;
    ReportCutPicture(job, *reader);
    EXPECT_EQ(job.jobStatus, 0) << cut;
    EXPECT_EQ(machine.output.text, "") << cut;
  }
  job.jobStatus = 0;
  Open(file.substr(0, dataStart + 1000));
  ReadAll();
  job.jobStatus = 1;
  machine.output.text.clear();
  ReportCutPicture(job, *reader);
  EXPECT_EQ(job.jobStatus, 1);
  EXPECT_EQ(machine.output.text, "");
}

TEST_F(GifReaderTest, ZeroLengthSubBlockIsPassedOver) {
  auto value = [](int x, int y) { return (x * y + 1) % 4; };
  const std::vector<uint8_t> pixels = Picture(8, 6, value);
  const std::string data = LiteralStream(pixels, 2);
  std::string blocks =
      SubBlocks(data.substr(0, 3), 255, false) + std::string(1, '\0') + SubBlocks(data.substr(3));
  Open(OneImage({8, 6, false, 0, 2, blocks}));
  EXPECT_EQ(ReadAll(), RowsOf(pixels, 8));
}

TEST_F(GifReaderTest, CodeSizeAboveElevenIsRefused) {
  for (int size : {12, 13, 255}) {
    job.jobStatus = 0;
    machine.output.text.clear();
    Open(OneImage({4, 2, false, 0, size, SubBlocks(std::string(20, '\xAA'))}));
    EXPECT_EQ(job.jobStatus, 2) << size;
    EXPECT_EQ(machine.output.text, "Unsupported GIF code size " + std::to_string(size) + "\r\n");
    EXPECT_TRUE(ReadAll().empty()) << size;
  }
  // 11 is the largest the tables hold: clear code 2048, 12-bit codes from the start.
  job.jobStatus = 0;
  Open(OneImage({2, 1, false, 0, 11, SubBlocks(Codes({{2048, 12}, {9, 12}, {8, 12}}))}));
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(ReadAll(), (Rows{{9, 8}}));
}

TEST_F(GifReaderTest, ReadErrorWritesOnceAndGoesOnWithZeros) {
  auto value = [](int x, int y) { return (x + 2 * y) % 4; };
  const std::vector<uint8_t> pixels = Picture(40, 200, value);
  files.script.sizes = {100};
  files.script.failingRead = 2;  // header and palette arrive, then the data fails
  Open(OneImage({40, 200, false, 0, 2, SubBlocks(LiteralStream(pixels, 2))}));
  ASSERT_EQ(job.jobStatus, 0);
  Rows rows = ReadAll();
  EXPECT_EQ(rows.size(), 200u);
  EXPECT_EQ(job.jobStatus, 2);
  EXPECT_EQ(machine.output.text, "Input error\r\n");
  EXPECT_EQ(rows.back(), std::vector<uint8_t>(40, 0));
}

TEST_F(GifReaderTest, SameRowsWhateverTheReadSizes) {
  auto value = [](int x, int y) { return (x * x + y) % 16; };
  const std::vector<uint8_t> pixels = Picture(300, 40, value);
  const std::string file =
      GifHeader(4) + GifExtension(0xFE, std::string(600, 'x')) +
      GifImage({300, 40, false, 0, 4, SubBlocks(LiteralStream(pixels, 4), 200)}) + ";";
  const std::vector<std::vector<size_t>> scripts = {{}, {1}, {7}, {2047}, {1, 2048}, {3, 500, 13}};
  for (const auto& sizes : scripts) {
    files.script.sizes = sizes;
    files.reads = 0;
    Open(file);
    EXPECT_EQ(ReadAll(), RowsOf(pixels, 300)) << "read sizes starting " << sizes.size();
    if (sizes.empty()) {
      // Whole 2048-byte reads: the file, then one empty read at its end at most.
      EXPECT_LE(files.reads, static_cast<int>(file.size() / 2048) + 2);
    }
  }
}

TEST_F(GifReaderTest, DamagedDataStaysInBoundsAndEnds) {
  // Random code streams after a sound header: whatever they hold, the reader delivers at
  // most the image height of rows and stops.
  std::mt19937 random(12345);
  for (int trial = 0; trial < 300; ++trial) {
    const int minCodeSize = 1 + trial % 11;
    std::string data(static_cast<size_t>(50 + random() % 3000), '\0');
    for (char& c : data) c = static_cast<char>(random());
    const int width = 1 + static_cast<int>(random() % 700);
    const int height = 1 + static_cast<int>(random() % 60);
    Open(OneImage({width, height, false, 0, minCodeSize, SubBlocks(data)}, 8));
    ASSERT_EQ(job.jobStatus, 0);
    size_t rows = ReadAll().size();
    EXPECT_LE(rows, static_cast<size_t>(height)) << "trial " << trial;
    EXPECT_LE(reader->fill, kRowBufferSize);
  }
}

TEST_F(GifReaderTest, ZeroWidthAndHeight) {
  Open(OneImage({0, 3, false, 0, 2, SubBlocks(Codes({{4, 3}, {5, 3}}))}));
  EXPECT_EQ(ReadAll().size(), 3u);  // three empty rows, no decoding needed
  Open(OneImage({5, 0, false, 0, 2, SubBlocks(Codes({{4, 3}, {5, 3}}))}));
  EXPECT_TRUE(ReadAll().empty());
}

TEST_F(GifReaderTest, MirroredRows) {
  job.settings.mirror = true;
  const std::string data = Codes({{4, 3}, {1, 3}, {6, 3}, {6, 3}, {0, 4}, {5, 4}});
  Open(OneImage({2, 3, false, 0, 2, SubBlocks(data)}));
  // The carried pixels are not touched by the mirror of the row before them.
  EXPECT_EQ(ReadAll(), (Rows{{1, 1}, {1, 1}, {0, 1}}));
}

TEST_F(GifReaderTest, ShadePattern) {
  job.settings.shadeLevels = 4;
  OpenGif(job, *reader, files);
  EXPECT_EQ(files.opens, 0);
  EXPECT_EQ(reader->image.imageWidth, 4);
  EXPECT_EQ(reader->image.imageHeight, 7);
  EXPECT_NEAR(reader->image.pixelAspect, 9.3333 / 4, 1e-9);
  Rows rows = ReadAll();
  ASSERT_EQ(rows.size(), 7u);
  // Grey: every channel round(c x 255 / 3).
  EXPECT_EQ(rows[0], (std::vector<uint8_t>{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
  // Red (mask 1): round(c x 510 / 3) up to the middle, then the others
  // round(255 - (3 - c) x 510 / 3).
  EXPECT_EQ(rows[1], (std::vector<uint8_t>{0, 0, 0, 170, 0, 0, 255, 85, 85, 255, 255, 255}));
  // Yellow (mask 3: red and green).
  EXPECT_EQ(rows[6], (std::vector<uint8_t>{0, 0, 0, 170, 170, 0, 255, 255, 85, 255, 255, 255}));

  job.settings.mirror = true;
  OpenGif(job, *reader, files);
  EXPECT_EQ(ReadAll()[0],
            (std::vector<uint8_t>{255, 255, 255, 170, 170, 170, 85, 85, 85, 0, 0, 0}));
}

TEST(MirrorRow, EveryRowFormat) {
  struct Case {
    RowFormat format;
    int width;
    std::vector<uint8_t> row, want;
  };
  const Case cases[] = {
      {RowFormat::kByte, 3, {1, 2, 3, 9}, {3, 2, 1, 9}},
      {RowFormat::kRgb, 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {RowFormat::kNibble, 3, {0x12, 0x30}, {0x32, 0x10}},
      {RowFormat::kBit, 10, {0b11000000, 0b01000000}, {0b10000000, 0b11000000}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> row = c.row;
    MirrorRow(row, c.width, c.format);
    EXPECT_EQ(row, c.want) << "format " << int(c.format);
  }
}

}  // namespace
}  // namespace quillet
