// Pictures too large for the row buffer, reduced on their way from the interpreter into
// the image store: the reduced size and row format for each kind of picture, upright and
// in landscape, with the "Reading" line that tells of it; the averaged rows in the store,
// top first, bottom first and mirrored; rows out of order; and a reduced picture read
// through the interpreter program's channel, whose rows are longer than the row buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/interpreter_reader.h"
#include "job/job.h"
#include "platform/scripted.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;

void PutLe(Bytes& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

enum class Table {
  kGrey,        // entry i is i, i, i
  kColour,      // entry i is red i ^ 0x55, green 255 - i, blue i
  kGreyTo16,    // grey in entries 0 to 15, colour after them
  kBlackWhite,  // entry 0 black, entry 1 white, the rest black
};

// The 1064-byte description: a BITMAPINFOHEADER and 256 entries of blue, green, red, 0.
Bytes Info(uint32_t width, uint32_t height, uint16_t bits, Table table) {
  Bytes info(1064, 0);
  PutLe(info, 0, 40, 4);
  PutLe(info, 4, width, 4);
  PutLe(info, 8, height, 4);
  PutLe(info, 12, 1, 2);
  PutLe(info, 14, bits, 2);
  if (table == Table::kBlackWhite) {
    info[44] = info[45] = info[46] = 255;
    return info;
  }
  for (int i = 0; i < 256; ++i) {
    const bool grey = table == Table::kGrey || (table == Table::kGreyTo16 && i < 16);
    info[40 + 4 * i] = static_cast<uint8_t>(i);
    info[41 + 4 * i] = static_cast<uint8_t>(grey ? i : 255 - i);
    info[42 + 4 * i] = static_cast<uint8_t>(grey ? i : i ^ 0x55);
  }
  return info;
}

using testing_support::DosForm;

class ReductionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("reduce");
    ASSERT_FALSE(dir.empty());
    machine.files.SetCurrentDirectory(dir);
    machine.program.fullName = DosForm(dir) + "\\QUILLET.EXE";
    machine.children.clockTicks = &machine.clock.now;
    // Room for a reduced photograph of 3072 x 2304 colour pixels (21 MB).
    machine.xms = platform::ExtendedMemory(64 * 1024);
    std::ofstream(dir + "/pic.bmp") << "scripted children never read this";
    job.settings.inputName = "pic.bmp";
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  int16_t Describe(uint32_t width, uint32_t height, uint16_t bits, Table table,
                   int16_t format = 13) {
    context.formatCode = format;
    const Bytes info = Info(width, height, bits, table);
    return ImageInfoCallback(info.data(), &context);
  }

  int16_t Deliver(const Bytes& row, uint16_t index) {
    return RowCallback(row.data(), &context, index, static_cast<uint16_t>(row.size()));
  }

  Bytes Stored(uint32_t offset, size_t count) {
    Bytes bytes(count);
    EXPECT_TRUE(
        machine.xms.MoveFromBlock(static_cast<uint16_t>(store.imageStoreHandle), offset, bytes));
    return bytes;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
  ImageStore store;
  PictureReduction reduction;
  InterpreterContext context{0, &job, reader.get(), &store, &reduction};
};

TEST_F(ReductionTest, SizeAndRowFormatOfTheReducedPicture) {
  struct Case {
    uint16_t bits;
    Table table;
    uint32_t width, height;
    bool landscape;
    uint32_t wantWidth, wantHeight;
    RowFormat wantFormat;
    std::string line;  // after CR LF
  };
  const Case cases[] = {
      // Colour: 3072 wide at most; 3000 x 3072 / 4000 = 2304.
      {24, Table::kGrey, 4000, 3000, false, 3072, 2304, RowFormat::kRgb,
       "Reading JPEG 24 bit reduced to 3072x2304   0%"},
      // Fits upright as it is; in landscape its 5000 rows become 3071 and the width
      // 3072 x 3071 / 5000 = 1886.8 pixels.
      {24, Table::kGrey, 3072, 5000, false, 3072, 5000, RowFormat::kRgb,
       "Reading JPEG 24 bit   0%"},
      {24, Table::kGrey, 3072, 5000, true, 1887, 3071, RowFormat::kRgb,
       "Reading JPEG 24 bit reduced to 1887x3071   0%"},
      // A colour table gives colour rows, at most 3072 wide: 2 x 3072 / 4097 = 1.4996.
      {8, Table::kColour, 4097, 2, false, 3072, 1, RowFormat::kRgb,
       "Reading JPEG 8 bit reduced to 3072x1   0%"},
      // A grey table gives grey rows, 4096 wide at most.
      {8, Table::kGrey, 4097, 2, false, 4096, 2, RowFormat::kByte,
       "Reading JPEG 8 bit reduced to 4096x2   0%"},
      // Black and white: 10 x 4096 / 5000 = 8.19 rows.
      {1, Table::kBlackWhite, 5000, 10, false, 4096, 8, RowFormat::kByte,
       "Reading JPEG 1 bit reduced to 4096x8   0%"},
      // Only the 16 entries that 4-bit rows can use count.
      {4, Table::kGreyTo16, 8192, 3, false, 4096, 2, RowFormat::kByte,
       "Reading JPEG 4 bit reduced to 4096x2   0%"},  // 1.5 rows round up
      {8, Table::kGreyTo16, 8192, 3, false, 3072, 1, RowFormat::kRgb,
       "Reading JPEG 8 bit reduced to 3072x1   0%"},  // 1.125 rows
      // Landscape on a grey picture: 4096 rows, 100 x 4096 / 4097 = 99.98 columns.
      {8, Table::kGrey, 100, 4097, true, 100, 4096, RowFormat::kByte,
       "Reading JPEG 8 bit reduced to 100x4096   0%"},
      {8, Table::kGrey, 4096, 4096, true, 4096, 4096, RowFormat::kByte, "Reading JPEG 8 bit   0%"},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " +
                             std::to_string(c.height) + (c.landscape ? " landscape" : "");
    machine.output.text.clear();
    job.jobStatus = 0;
    job.settings.landscape = c.landscape;
    ASSERT_EQ(Describe(c.width, c.height, c.bits, c.table), 0) << what;
    const ImageDescription& image = reader->image;
    EXPECT_EQ(job.jobStatus, 0) << what;
    EXPECT_EQ(image.imageWidth, c.wantWidth) << what;
    EXPECT_EQ(image.imageHeight, c.wantHeight) << what;
    EXPECT_EQ(image.rowFormat, c.wantFormat) << what;
    EXPECT_EQ(job.settings.rowsCarryRgb, c.wantFormat == RowFormat::kRgb) << what;
    EXPECT_EQ(machine.output.text, "\r\n" + c.line) << what;
    // The store holds the reduced picture: 16-byte rows of its width.
    const uint32_t rowBytes = c.wantFormat == RowFormat::kRgb ? 3 * c.wantWidth : c.wantWidth;
    EXPECT_EQ(store.pitch, (rowBytes + 15) / 16 * 16) << what;
    if (c.wantFormat == RowFormat::kByte && c.wantWidth != c.width) {
      // Grey rows hold levels: the table becomes a grey ramp.
      EXPECT_EQ(image.palette[3 * 200], 200);
      EXPECT_EQ(image.palette[3 * 200 + 1], 200);
      EXPECT_EQ(image.palette[3 * 200 + 2], 200);
    }
    // Landscape turns the height into the row width; the check must now pass.
    EXPECT_TRUE(CheckLandscapeHeight(job, image)) << what;
  }
}

// Grey levels of an 8192 x 4 picture: 60 for each quarter of the width, 2 for odd columns,
// 4 for each row. Halved both ways, reduced pixel (X, R) averages columns 2X, 2X + 1 and
// rows 2R, 2R + 1: 60 x quarter + 1 + 8R + 2.
Bytes GreyRow(int r) {
  Bytes row(8192);
  for (int x = 0; x < 8192; ++x)
    row[x] = static_cast<uint8_t>(60 * (x / 2048) + 2 * (x % 2) + 4 * r);
  return row;
}

TEST_F(ReductionTest, RowsAreAveragedIntoTheStore) {
  struct Case {
    std::vector<uint16_t> order;
    bool mirror;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, false},
      {{3, 2, 1, 0}, false},  // bottom row first
      {{0, 1, 2, 3}, true},
      {{3, 2, 1, 0}, true},
  };
  for (const Case& c : cases) {
    machine.output.text.clear();
    job.settings.mirror = c.mirror;
    reader->image.rowsRead = 0;
    ASSERT_EQ(Describe(8192, 4, 8, Table::kGrey), 0);
    ASSERT_EQ(store.pitch, 4096u);
    machine.output.text.clear();
    for (uint16_t r : c.order) EXPECT_EQ(Deliver(GreyRow(r), r), 0) << r;
    EXPECT_EQ(machine.output.text, "\b\b\b\b 25%\b\b\b\b 50%\b\b\b\b 75%\b\b\b\b100%");

    for (uint32_t r = 0; r < 2; ++r) {
      const uint8_t level = static_cast<uint8_t>(8 * r + 3);
      // Columns 0, 1023 (first quarter), 1024 (second), 4095 (last).
      const Bytes want =
          c.mirror ? Bytes{static_cast<uint8_t>(level + 180), static_cast<uint8_t>(level + 180),
                           static_cast<uint8_t>(level + 120), level}
                   : Bytes{level, level, static_cast<uint8_t>(level + 60),
                           static_cast<uint8_t>(level + 180)};
      const Bytes have = {Stored(4096 * r, 1)[0], Stored(4096 * r + 1023, 1)[0],
                          Stored(4096 * r + 1024, 1)[0], Stored(4096 * r + 4095, 1)[0]};
      EXPECT_EQ(have, want) << "row " << r << ", mirror " << c.mirror << ", from row "
                            << c.order[0];
    }
  }
}

TEST_F(ReductionTest, ColourRowsAreAveraged) {
  // 24 bits, blue, green, red: 6144 x 2 to 3072 x 1. Top row blue 0, green 100 in odd
  // columns, red 200; bottom row blue 50, green 0, red 100. Red (200+200+100+100)/4 =
  // 150, green 100/4 = 25, blue 100/4 = 25.
  ASSERT_EQ(Describe(6144, 2, 24, Table::kGrey), 0);
  Bytes top(6144 * 3);
  Bytes bottom(6144 * 3);
  for (int x = 0; x < 6144; ++x) {
    top[3 * x + 1] = x % 2 == 1 ? 100 : 0;
    top[3 * x + 2] = 200;
    bottom[3 * x] = 50;
    bottom[3 * x + 2] = 100;
  }
  EXPECT_EQ(Deliver(top, 0), 0);
  EXPECT_EQ(Deliver(bottom, 1), 0);
  EXPECT_EQ(Stored(0, 6), (Bytes{150, 25, 25, 150, 25, 25}));
  EXPECT_EQ(Stored(3 * 3071, 3), (Bytes{150, 25, 25}));

  // A colour table: index 0 is red 0x55, green 255, blue 0; index 2 red 0x57, green 253,
  // blue 2. A row of each averages to 86, 254, 1.
  ASSERT_EQ(Describe(6144, 2, 8, Table::kColour), 0);
  EXPECT_EQ(Deliver(Bytes(6144, 0), 0), 0);
  EXPECT_EQ(Deliver(Bytes(6144, 2), 1), 0);
  EXPECT_EQ(Stored(0, 3), (Bytes{86, 254, 1}));
  EXPECT_EQ(Stored(3 * 3071, 3), (Bytes{86, 254, 1}));

  // Black and white bits, 8192 x 2 to 4096 x 1: alternate white and black pixels are mid
  // grey, (255 + 0) / 2 = 127.5, which rounds up; a white pair stays white.
  ASSERT_EQ(Describe(8192, 2, 1, Table::kBlackWhite), 0);
  EXPECT_EQ(reader->image.rowFormat, RowFormat::kByte);
  Bytes bits(1024, 0xAA);
  bits[1023] = 0x0F;  // pairs 0 0, 0 0, 1 1, 1 1
  EXPECT_EQ(Deliver(bits, 0), 0);
  EXPECT_EQ(Deliver(bits, 1), 0);
  EXPECT_EQ(Stored(0, 2), (Bytes{128, 128}));
  EXPECT_EQ(Stored(4092, 4), (Bytes{0, 0, 255, 255}));
}

TEST_F(ReductionTest, RowsOutOfOrderAreRefused) {
  ASSERT_EQ(Describe(8192, 4, 8, Table::kGrey), 0);
  EXPECT_EQ(Deliver(GreyRow(0), 0), 0);
  EXPECT_EQ(Deliver(GreyRow(2), 2), -1) << "row 1 was passed over";
  EXPECT_EQ(Deliver(GreyRow(4), 4), -1) << "below the last row";

  // A first row that is neither the top nor the bottom one.
  ASSERT_EQ(Describe(8192, 4, 8, Table::kGrey), 0);
  EXPECT_EQ(Deliver(GreyRow(1), 1), -1);
}

// ---- Through the interpreter program's channel.

Bytes Message(uint16_t callback, uint16_t row, const Bytes& payload) {
  Bytes m(12, 0);
  PutLe(m, 0, callback, 2);
  PutLe(m, 2, 1, 2);  // BMP
  PutLe(m, 4, row, 2);
  PutLe(m, 6, callback == 2 ? static_cast<uint16_t>(payload.size()) : 0, 2);
  PutLe(m, 8, static_cast<uint32_t>(payload.size()), 4);
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

TEST_F(ReductionTest, ChildSendsRowsLongerThanTheRowBuffer) {
  // 8192 x 2 bytes with a grey table, bottom row first, reduced to 4096 x 1.
  Bytes script = Message(1, 0, Info(8192, 2, 8, Table::kGrey));
  for (uint16_t r : {1, 0}) {
    const Bytes m = Message(2, r, GreyRow(r));
    script.insert(script.end(), m.begin(), m.end());
  }
  machine.children.Send(script);
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 0) << machine.output.text;
  EXPECT_EQ(machine.children.answers, Bytes(6, 0));
  EXPECT_EQ(reader->image.imageWidth, 4096);
  EXPECT_EQ(reader->image.imageHeight, 1);
  // Rows 0 and 1 of GreyRow averaged in pairs: 60 x quarter + 1 + 2.
  EXPECT_EQ(Stored(0, 1), Bytes{3});
  EXPECT_EQ(Stored(1024, 1), Bytes{63});
  EXPECT_EQ(Stored(4095, 1), Bytes{183});

  // "Reading BMP 8 bit reduced to 4096x1   0%" is 40 columns; all of them are cleared.
  const std::string& text = machine.output.text;
  EXPECT_NE(text.find("\r\nReading BMP 8 bit reduced to 4096x1   0%\b\b\b\b 50%\b\b\b\b100%\r" +
                      std::string(40, ' ') + "\r"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(" finished\r\n")) << text;

  // A 24-bit picture 4000 pixels wide, one row of 12000 bytes, more than the row buffer's
  // 9216: reduced to 3072 x 1.
  machine.children = platform::ScriptedChildPrograms{};
  machine.output.text.clear();
  Bytes wide(12000);
  for (size_t i = 0; i < wide.size(); i += 3) wide[i] = 40;  // blue
  const Bytes one = Message(1, 0, Info(4000, 1, 24, Table::kGrey));
  const Bytes row = Message(2, 0, wide);
  script = one;
  script.insert(script.end(), row.begin(), row.end());
  machine.children.Send(script);
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 0) << machine.output.text;
  EXPECT_EQ(Stored(0, 3), (Bytes{0, 0, 40}));
  EXPECT_EQ(Stored(3 * 3071, 3), (Bytes{0, 0, 40}));
}

}  // namespace
}  // namespace quillet
