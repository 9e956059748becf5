// The image interpreter from the engine's side: the two callbacks fed with hand-made image
// descriptions and rows; the interpreter program's channel with a scripted child (its
// arguments, exit codes, stop keys, silence limit and every broken message); the real
// interpreter program and library on pictures written by GraphicsMagick.
#include "input/interpreter_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "input/gif_reader.h"
#include "input/image_store.h"
#include "interpreter/kit.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/child_program.h"
#include "platform/scripted.h"
#include "platform/shared_library.h"
#include "tests/input/magick_pictures.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::keys::kCtrlB;
using platform::keys::kEsc;

// Returns to the left edge, blanks 24 cells and returns again, so the next text starts in column 0
// over the wiped progress line. The expected outputs below place it after the last percentage, or
// straight after the header lines when no picture was announced.
const std::string kClearLine = "\r" + std::string(24, ' ') + "\r";

// ---- Hand-made image descriptions and channel messages.

void PutLe(Bytes& bytes, size_t at, uint32_t value, int size) {
  // Writes the lowest byte first whatever the host's byte order: value 40 in 4 bytes becomes 28 00
  // 00 00. The caller must have sized the vector to at least at + size, and size may not exceed 4,
  // since a shift by 32 of a 32-bit value is undefined.
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Filled by position, as in Info({4, 2, 8}), so the order of the members matters. The defaults
// leave both resolutions at 0, which the engine turns into a pixel aspect of 0.
struct InfoFields {
  uint32_t width = 4;
  uint32_t height = 2;
  uint16_t bits = 8;
  int32_t across = 0;  // pixels per metre
  int32_t down = 0;
};

// Palette entry i is stored blue i, green 255 - i, red i ^ 0x55, reserved 0xEE.
Bytes Info(const InfoFields& fields) {
  // 1064 bytes are a 40-byte Windows bitmap header followed by 256 palette entries of 4 bytes.
  // Fields that are not written below stay zero.
  Bytes info(1064, 0);
  PutLe(info, 0, 40, 4);
  PutLe(info, 4, fields.width, 4);
  PutLe(info, 8, fields.height, 4);
  PutLe(info, 12, 1, 2);
  PutLe(info, 14, fields.bits, 2);
  PutLe(info, 24, static_cast<uint32_t>(fields.across), 4);
  PutLe(info, 28, static_cast<uint32_t>(fields.down), 4);
  // The header claims 256 colours at every depth, also for 24-bit pictures, so the description has
  // one fixed size.
  PutLe(info, 32, 256, 4);
  // For each i the three colour bytes differ from one another, so any exchange of two channels
  // shows. Entry 1 is stored as 01 FE 54 EE.
  for (int i = 0; i < 256; ++i) {
    info[40 + 4 * i] = static_cast<uint8_t>(i);
    info[41 + 4 * i] = static_cast<uint8_t>(255 - i);
    info[42 + 4 * i] = static_cast<uint8_t>(i ^ 0x55);
    info[43 + 4 * i] = 0xEE;
  }
  return info;
}

// A message on the channel: callback number, format code, row index, byte count and
// payload length (all little-endian), then the payload. `claimed` overrides the length.
Bytes Message(uint16_t callback, int16_t format, uint16_t row, const Bytes& payload,
              long claimed = -1) {
  // The fixed header is 2 + 2 + 2 + 2 + 4 = 12 bytes. The tests on broken messages count on this
  // when they cut a stream inside a header or a payload.
  Bytes m(12, 0);
  PutLe(m, 0, callback, 2);
  PutLe(m, 2, static_cast<uint16_t>(format), 2);
  PutLe(m, 4, row, 2);
  // Only a row message (callback 2) carries a byte count. It is 16 bits wide and follows the real
  // payload, even when `claimed` makes the length field say something else.
  PutLe(m, 6, callback == 2 ? static_cast<uint16_t>(payload.size()) : 0, 2);
  // A claimed length lets the header promise bytes that are never sent, so an oversized row can be
  // announced without building it. The default of -1 means the payload's real size, and a claim of
  // 0 is still a claim.
  PutLe(m, 8, claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(payload.size()),
        4);
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

using testing_support::DosForm;

// Common ground for the tests: a scripted machine (memory, keyboard, clock, output, children) over
// a real temporary directory. Tests either call the two callbacks directly through Describe and
// Deliver, or run a whole read with ReadWithInterpreter. Both ways leave their results in
// `reader->image`, `store`, `job.jobStatus` and `machine.output.text`. The output text only grows
// and the status persists, so tests with several cases reset them between rounds.
class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("interp");
    ASSERT_FALSE(dir.empty());
    machine.files.SetCurrentDirectory(dir);
    // The interpreter program and library are looked for in the directory of this name, so it
    // decides which quillet.ovr or quillet.so a read uses.
    machine.program.fullName = DosForm(dir) + "\\QUILLET.EXE";
    // Ties the scripted children to the machine's clock. A test that replaces `machine.children`
    // and then scripts a silence has to set this pointer again, because the new object does not
    // have it.
    machine.children.clockTicks = &machine.clock.now;
    // The file must exist so that its name can be found on disk. The library test also compares
    // its first eight bytes, so the text may not change freely.
    std::ofstream(dir + "/pic.tif") << "scripted children never read this";
    job.settings.inputName = "pic.tif";
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // Reads back raw bytes of the image store. Row r starts at r * pitch, so with a pitch of 16 the
  // second row is at offset 16. Valid only while the store exists, because the handle is -1 when
  // memory could not be had and the cast would turn that into a large number.
  Bytes Stored(uint32_t offset, size_t count) {
    Bytes bytes(count);
    EXPECT_TRUE(
        machine.xms.MoveFromBlock(static_cast<uint16_t>(store.imageStoreHandle), offset, bytes));
    return bytes;
  }

  // Plays the interpreter announcing a picture and returns the callback's answer: 0 to go on, -1
  // to stop. The default format code 9 is the one shown as TIFF-LZW.
  int16_t Describe(const InfoFields& fields, int16_t format = 9) {
    context.formatCode = format;
    const Bytes info = Info(fields);
    return ImageInfoCallback(info.data(), &context);
  }

  // Plays the interpreter handing over one row. The byte count passed is the row's real size,
  // narrowed to 16 bits.
  int16_t Deliver(const Bytes& row, uint16_t index) {
    return RowCallback(row.data(), &context, index, static_cast<uint16_t>(row.size()));
  }

  // The lines a read prints before any progress. The picture name appears in capitals even though
  // the job's setting is in small letters.
  std::string Header(const std::string& picture = "PIC.TIF") {
    return "\r\nReading " + picture + "\r\nReading via " + std::string(KitName()) + "  " +
           std::string(KitCopyright()) + "\r\n";
  }

  // A 4 x 2 picture of 8 bits, bottom row first, rows of 1s and 2s; format BMP.
  Bytes TwoRowPicture() {
    return Join({Message(1, 1, 0, Info({4, 2, 8})), Message(2, 1, 1, {2, 2, 2, 2}),
                 Message(2, 1, 0, {1, 1, 1, 1})});
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  // Built from the machine's services, so `machine` has to be declared before it.
  Job job{machine.Services()};
  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
  ImageStore store;
  // Holds pointers to the job, the reader and the store, so it comes after them. Only the direct
  // callback tests use this context; ReadWithInterpreter is not given it.
  InterpreterContext context{0, &job, reader.get(), &store};
};

// ---- The image description.

TEST_F(InterpreterTest, DepthFlagsFromBitsPerPixel) {
  struct Case {
    uint16_t bits;
    RowFormat format;
    std::string shown;
  };
  const Case cases[] = {
      {1, RowFormat::kBit, "1"},   {4, RowFormat::kNibble, "4"}, {8, RowFormat::kByte, "8"},
      {24, RowFormat::kRgb, "24"}, {2, RowFormat::kByte, "8"},   {16, RowFormat::kByte, "8"},
      {32, RowFormat::kByte, "8"}, {0, RowFormat::kByte, "8"},
  };
  for (const Case& c : cases) {
    machine.output.text.clear();
    EXPECT_EQ(Describe({16, 4, c.bits}), 0) << c.bits;
    EXPECT_EQ(reader->image.rowFormat, c.format) << c.bits;
    EXPECT_EQ(job.settings.rowsCarryRgb, c.bits == 24) << c.bits;
    EXPECT_EQ(machine.output.text, "\r\nReading TIFF-LZW " + c.shown + " bit   0%") << c.bits;
  }
}

// Pictures with a palette may be 4096 pixels wide and 24-bit ones 3072. The last case, 3073 pixels
// at 8 bits, shows that the smaller limit belongs to colour rows alone.
TEST_F(InterpreterTest, WidthLimits) {
  struct Case {
    uint16_t bits;
    uint32_t width;
    uint8_t status;
  };
  const Case cases[] = {
      {8, 4096, 0},  {8, 4097, 31},  {1, 4097, 31}, {4, 4097, 31},
      {24, 3072, 0}, {24, 3073, 31}, {8, 3073, 0},
  };
  for (const Case& c : cases) {
    // Cleared so that a 31 left by a refused width cannot be taken for the next case's result.
    job.jobStatus = 0;
    machine.output.text.clear();
    const int16_t answer = Describe({c.width, 2, c.bits});
    EXPECT_EQ(job.jobStatus, c.status) << c.bits << " bits, width " << c.width;
    EXPECT_EQ(answer, c.status == 0 ? 0 : -1) << c.bits << " bits, width " << c.width;
    // The store is made even for a picture too wide to print.
    EXPECT_GT(store.imageStoreHandle, 0) << c.bits << " bits, width " << c.width;
    // The reading line appears only for an accepted picture; a refused one leaves the output
    // empty.
    EXPECT_EQ(machine.output.text.empty(), c.status != 0);
  }
}

TEST_F(InterpreterTest, SizeFromTheLow16Bits) {
  // 0x10064 keeps its low half 0x0064 = 100, and 0x20007 keeps 7. The high halves are dropped
  // without an error.
  EXPECT_EQ(Describe({0x10000u + 100, 0x20000u + 7, 8}), 0);
  EXPECT_EQ(reader->image.imageWidth, 100);
  EXPECT_EQ(reader->image.imageHeight, 7);
  EXPECT_EQ(job.jobStatus, 0);
}

// The aspect is the resolution down divided by the resolution across: 2000 / 1000 = 2.0 and 1500 /
// 3000 = 0.5. If either is 0 the result is 0.0, which also avoids a division by zero. The first
// case leaves 1.0 behind, so the zeros after it must really be written.
TEST_F(InterpreterTest, PixelAspect) {
  struct Case {
    int32_t across;
    int32_t down;
    double aspect;
  };
  const Case cases[] = {
      {2835, 2835, 1.0}, {2835, 0, 0.0},    {0, 2835, 0.0},
      {0, 0, 0.0},       {1000, 2000, 2.0}, {3000, 1500, 0.5},
  };
  for (const Case& c : cases) {
    Describe({8, 8, 8, c.across, c.down});
    EXPECT_DOUBLE_EQ(reader->image.pixelAspect, c.aspect) << c.across << " x " << c.down;
  }
}

TEST_F(InterpreterTest, PaletteTurnsFromBlueGreenRedToRedGreenBlue) {
  Describe({8, 8, 8});
  EXPECT_EQ(reader->image.colourCount, 256);
  for (int i = 0; i < 256; ++i) {
    // The engine's palette has three bytes an entry and no reserved byte. Stored entry 1, 01 FE 54
    // EE, has to come out as 54 FE 01. The assertions stop at the first wrong entry instead of
    // reporting up to 768 failures.
    const uint8_t* entry = &reader->image.palette[3 * i];
    ASSERT_EQ(entry[0], i ^ 0x55) << "red of " << i;
    ASSERT_EQ(entry[1], 255 - i) << "green of " << i;
    ASSERT_EQ(entry[2], i) << "blue of " << i;
  }
}

// The pitch is the packed row rounded up to a multiple of 16, and the block is pitch times height
// rounded up to whole kilobytes. For 4 bits and 33 pixels, 17 bytes become 32, and 100 rows make
// 3200 bytes, so 4 KB. For 4097 pixels at 8 bits, 2 x 4112 = 8224 bytes just pass 8 KB and take 9.
TEST_F(InterpreterTest, StoreSize) {
  struct Case {
    uint16_t bits;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint32_t kilobytes;
  };
  const Case cases[] = {
      {8, 640, 480, 640, 300},     // 307200 bytes
      {1, 100, 10, 16, 1},         // 13 bytes a row
      {4, 33, 100, 32, 4},         // 17 bytes a row; 3200 bytes
      {24, 10, 1000, 32, 32},      // 30 bytes a row; 32000 bytes
      {24, 3072, 100, 9216, 900},  // 921600 bytes
      {8, 4097, 2, 4112, 9},       // too wide, stored all the same
  };
  for (const Case& c : cases) {
    job.jobStatus = 0;
    Describe({c.width, c.height, c.bits});
    // An assertion, because the lines below use the handle as an unsigned block number.
    ASSERT_GT(store.imageStoreHandle, 0);
    EXPECT_EQ(store.pitch, c.pitch) << c.bits << " bits, width " << c.width;
    EXPECT_EQ(machine.xms.BlockKilobytes(static_cast<uint16_t>(store.imageStoreHandle)),
              c.kilobytes)
        << c.bits << " bits, " << c.width << " x " << c.height;
  }
}

// Known codes are shown by name. Codes outside the table, whether too large or negative, must not
// index it and appear as "format" and the number.
TEST_F(InterpreterTest, FormatNamesOnTheReadingLine) {
  struct Case {
    int16_t code;
    std::string name;
  };
  const Case cases[] = {
      {0, "TIFF"},          {1, "BMP"},          {7, "TIFF-Huffman"}, {8, "TIFF-G3 fax"},
      {12, "BMP-compress"}, {13, "JPEG"},        {15, "EPS"},         {17, "TIFF-2D"},
      {18, "PNG"},          {999, "format 999"}, {-3, "format -3"},
  };
  for (const Case& c : cases) {
    machine.output.text.clear();
    EXPECT_EQ(Describe({8, 8, 24}, c.code), 0);
    EXPECT_EQ(machine.output.text, "\r\nReading " + c.name + " 24 bit   0%") << c.code;
  }
  // Holds for the whole table, so a name added later must also fit in 12 characters, the length of
  // TIFF-Huffman.
  for (std::string_view name : FormatNames) EXPECT_LE(name.size(), 12u) << name;
}

// The callback itself reports missing memory only by its answer and a handle of -1; status and
// output stay untouched. Turning that into a status and a message is left to ReadWithInterpreter,
// as the test with a child without extended memory shows.
TEST_F(InterpreterTest, NoExtendedMemory) {
  machine.xms = platform::ExtendedMemory(0);
  EXPECT_EQ(Describe({8, 8, 8}), -1);
  EXPECT_EQ(store.imageStoreHandle, -1);
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(machine.output.text, "");
  // Every row after it is refused unstored.
  EXPECT_EQ(Deliver(Bytes(8, 1), 0), -1);
  EXPECT_EQ(reader->image.rowsRead, 0);
}

// The store has already been made when the key is noticed, so a stopped description still leaves a
// block that must be freed. The reading line is not shown.
TEST_F(InterpreterTest, EscDuringTheDescription) {
  machine.keyboard.keys = {kEsc};
  EXPECT_EQ(Describe({8, 8, 8}), -1);
  EXPECT_EQ(job.jobStatus, 1);
  EXPECT_GT(store.imageStoreHandle, 0);
  EXPECT_EQ(machine.output.text, "");
}

// ---- Rows.

TEST_F(InterpreterTest, RowsArePackedSwappedAndMirrored) {
  struct Case {
    uint16_t bits;
    uint32_t width;
    bool mirror;
    Bytes delivered;
    Bytes stored;  // then zeros to the end of the 16-byte pitch
  };
  const Case cases[] = {
      {24, 2, false, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {24, 2, true, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
      {8, 5, false, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {8, 5, true, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      // Pixels 1 2 3 4 5 and an unused nibble F.
      {4, 5, false, {0x12, 0x34, 0x5F}, {0x12, 0x34, 0x5F}},
      {4, 5, true, {0x12, 0x34, 0x5F}, {0x54, 0x32, 0x1F}},
      // Pixels 1100000001 and six unused bits.
      {1, 10, false, {0b11000000, 0b01111111}, {0b11000000, 0b01111111}},
      {1, 10, true, {0b11000000, 0b01111111}, {0b10000000, 0b11111111}},
  };
  for (const Case& c : cases) {
    job.settings.mirror = c.mirror;
    ASSERT_EQ(Describe({c.width, 3, c.bits}), 0);
    // All the widths used pack into at most 16 bytes, so row 1 starts at offset 16 in every case
    // and the read below can use a fixed offset.
    ASSERT_EQ(store.pitch, 16u);
    Bytes row = c.delivered;
    EXPECT_EQ(Deliver(row, 1), 0);
    Bytes want = c.stored;
    // The rest of the pitch must be zero. Bytes left from a longer row of an earlier case, or read
    // past the end of the delivered row, would show here.
    want.resize(16, 0);
    EXPECT_EQ(Stored(16, 16), want) << c.bits << " bits, mirror " << c.mirror;
    EXPECT_EQ(row, c.delivered) << "the interpreter's row is left as it was";
  }
}

// The row index alone decides where a row goes, while the percentage counts rows received. Row 2
// arrives first, lands at offset 32 and shows 33%, not 100%.
TEST_F(InterpreterTest, BottomUpRowsLandInPlace) {
  ASSERT_EQ(Describe({3, 3, 8}), 0);
  machine.output.text.clear();
  EXPECT_EQ(Deliver({2, 2, 2}, 2), 0);
  EXPECT_EQ(Deliver({1, 1, 1}, 1), 0);
  EXPECT_EQ(Deliver({7, 7, 7}, 0), 0);
  EXPECT_EQ(Stored(0, 3), (Bytes{7, 7, 7}));
  EXPECT_EQ(Stored(16, 3), (Bytes{1, 1, 1}));
  EXPECT_EQ(Stored(32, 3), (Bytes{2, 2, 2}));
  // Four backspaces step over the previous figure, which always fills four cells: three for the
  // number, padded with blanks, and one for the percent sign.
  EXPECT_EQ(machine.output.text, "\b\b\b\b 33%\b\b\b\b 67%\b\b\b\b100%");
  EXPECT_EQ(reader->image.rowsRead, 3);
}

// One row of 8 is 12.5% and shows 13; one of 200 is 0.5% and shows 1; one of 400 is 0.25% and
// shows 0.
TEST_F(InterpreterTest, PercentageRoundsHalvesUp) {
  struct Case {
    uint32_t height;
    int rows;
    std::string last;
  };
  const Case cases[] = {
      {8, 1, "\b\b\b\b 13%"},    // 12.5
      {8, 3, "\b\b\b\b 38%"},    // 37.5
      {200, 1, "\b\b\b\b  1%"},  // 0.5
      {400, 1, "\b\b\b\b  0%"},  // 0.25
      {6, 1, "\b\b\b\b 17%"},    // 16.67
      {3, 1, "\b\b\b\b 33%"},    // 33.33
      {7, 7, "\b\b\b\b100%"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Describe({4, c.height, 8}), 0);
    reader->image.rowsRead = 0;  // as a new read starts
    for (int r = 0; r < c.rows; ++r) {
      // Cleared before each row, so that only the last row's figure is left to compare.
      machine.output.text.clear();
      Deliver({0, 0, 0, 0}, static_cast<uint16_t>(r));
    }
    EXPECT_EQ(machine.output.text, c.last) << c.rows << " of " << c.height;
  }
}

// Rows refused for their index or for an earlier stop must leave the store, the row count and the
// output as they were. The order matters: the first delivery needs a store that does not exist
// yet.
TEST_F(InterpreterTest, RowsThatAreNotStored) {
  ASSERT_EQ(Deliver({1, 1, 1, 1}, 0), -1) << "a row before the description";
  ASSERT_EQ(Describe({4, 2, 8}), 0);
  machine.output.text.clear();
  // With a height of 2 the valid indexes are 0 and 1, so index 2 is the first one past the end.
  EXPECT_EQ(Deliver({1, 1, 1, 1}, 2), -1) << "a row below the last";
  EXPECT_EQ(Stored(0, 32), Bytes(32, 0));

  job.jobStatus = status::kBreak;
  EXPECT_EQ(Deliver({1, 1, 1, 1}, 0), -1) << "a row after a stop";
  EXPECT_EQ(Stored(0, 32), Bytes(32, 0));
  EXPECT_EQ(reader->image.rowsRead, 0);
  EXPECT_EQ(machine.output.text, "");

  // Esc while a row arrives: that row is stored, and the interpreter is told to stop.
  job.jobStatus = 0;
  // The keyboard is looked at after the row has been copied, so the answer -1 here means "send no
  // more" and not "row lost".
  machine.keyboard.keys = {kEsc};
  EXPECT_EQ(Deliver({3, 3, 3, 3}, 1), -1);
  EXPECT_EQ(job.jobStatus, 1);
  EXPECT_EQ(Stored(16, 4), (Bytes{3, 3, 3, 3}));
}

// ---- Through the interpreter program, with a scripted child.

TEST_F(InterpreterTest, ChildReadsAPicture) {
  // Whole, and in chunks of odd sizes: the same result.
  for (size_t chunk : {size_t{0}, size_t{1}, size_t{5}, size_t{13}, size_t{1063}}) {
    machine.children = platform::ScriptedChildPrograms{};
    machine.output.text.clear();
    const Bytes script = TwoRowPicture();
    if (chunk == 0) {
      machine.children.Send(script);
    } else {
      machine.children.SendInChunks(script, chunk);
    }
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(job.jobStatus, 0) << "chunk " << chunk;
    EXPECT_EQ(machine.children.program, dir + "/quillet.ovr");
    // The page goes to the child counted from zero, so the job's first page is sent as "0".
    EXPECT_EQ(machine.children.arguments,
              (std::vector<std::string>{dir + "/pic.tif", "0", "3", "1", "2"}));
    // Three messages, each answered with a 16-bit 0, make six zero bytes.
    EXPECT_EQ(machine.children.answers, Bytes(6, 0)) << "chunk " << chunk;
    EXPECT_FALSE(machine.children.killed);
    EXPECT_FALSE(machine.children.running) << "the child was waited for";
    EXPECT_EQ(Stored(0, 4), (Bytes{1, 1, 1, 1}));
    EXPECT_EQ(Stored(16, 4), (Bytes{2, 2, 2, 2}));
    EXPECT_EQ(reader->image.imageWidth, 4);
    // After a completed read the row count is back at 0, although two rows were stored.
    EXPECT_EQ(reader->image.rowsRead, 0);
    EXPECT_EQ(machine.output.text, Header() + "\r\nReading BMP 8 bit   0%\b\b\b\b 50%\b\b\b\b100%" +
                                       kClearLine + std::string(KitName()) + " finished\r\n")
        << "chunk " << chunk;
  }
}

TEST(KitNotice, IsTheKitsOwn) {
  // The "Reading via" line names the kit as the kit names itself: name and version, two
  // blanks, the first line of its copyright notice.
  EXPECT_EQ(std::string(KitName()) + "  " + std::string(KitCopyright()), KitDescription());
  EXPECT_TRUE(KitCopyright().starts_with("Copyright (C) ")) << "have " << KitCopyright();
}

// Follows a DOS-style name from the job to the child's arguments: the name is matched on disk
// regardless of case, backslashes become slashes, and the page drops by one.
TEST_F(InterpreterTest, ChildArguments) {
  std::filesystem::create_directory(dir + "/Sub Dir");
  std::ofstream(dir + "/Sub Dir/Photo.Tif") << "x";
  struct Case {
    std::string name;
    int16_t page;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"pic.tif", 1, {dir + "/pic.tif", "0", "3", "1", "2"}},
      {"PIC.TIF", 3, {dir + "/pic.tif", "2", "3", "1", "2"}},
      // Any case finds the file; a blank in a name stays inside its argument.
      {"sub dir\\photo.tif", 2, {dir + "/Sub Dir/Photo.Tif", "1", "3", "1", "2"}},
      // A missing file: the child is told the name it would have, and cannot open it.
      {"none.tif", 1, {dir + "/none.tif", "0", "3", "1", "2"}},
  };
  for (const Case& c : cases) {
    machine.children = platform::ScriptedChildPrograms{};
    job.jobStatus = 0;
    job.settings.inputName = c.name;
    job.settings.pageNumber = c.page;
    machine.children.Send(TwoRowPicture());
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(machine.children.arguments, c.arguments) << c.name;
  }
}

// Both the name shown and the name handed to the child are cut to 120 of the 130 letters, so the
// two cannot disagree.
TEST_F(InterpreterTest, LongNamesAreCutAt120) {
  job.settings.inputName = std::string(130, 'a');
  machine.children.exitCode = 2;
  ReadWithInterpreter(job, *reader, store);
  EXPECT_TRUE(machine.output.text.starts_with("\r\nReading " + std::string(120, 'A') + "\r\n"))
      << machine.output.text;
  EXPECT_EQ(machine.children.arguments.at(0), dir + "/" + std::string(120, 'a'));
}

TEST_F(InterpreterTest, QuietJobsShowNoPictureName) {
  job.settings.verbose = false;
  machine.children.Send(TwoRowPicture());
  ReadWithInterpreter(job, *reader, store);
  EXPECT_TRUE(machine.output.text.starts_with("\r\nReading via ")) << machine.output.text;
}

// Exit code 2 alone means the file could not be opened; every other failing code gives the general
// message. Success needs both an exit code of 0 and a complete picture: 254 after a whole picture
// fails, and so does 0 without one.
TEST_F(InterpreterTest, ChildExitCodes) {
  struct Case {
    int exitCode;
    bool picture;  // the child sent a whole picture before it ended
    uint8_t status;
    std::string message;
  };
  const Case cases[] = {
      {0, true, 0, ""},
      {2, false, 21, "\r\nCannot open file\r\n"},
      {1, false, 21, "\r\nCannot interpret file\r\n"},
      {7, false, 21, "\r\nCannot interpret file\r\n"},
      {254, true, 21, "\r\nCannot interpret file\r\n"},
      // Success without a picture: nothing was read.
      {0, false, 21, "\r\nCannot interpret file\r\n"},
  };
  for (const Case& c : cases) {
    machine.children = platform::ScriptedChildPrograms{};
    machine.output.text.clear();
    job.jobStatus = 0;
    machine.children.exitCode = c.exitCode;
    if (c.picture) machine.children.Send(TwoRowPicture());
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(job.jobStatus, c.status) << "exit code " << c.exitCode;
    const std::string& text = machine.output.text;
    const std::string finished = std::string(KitName()) + " finished\r\n";
    // The message is expected directly after the cleared line, which also checks that nothing else
    // is printed in between.
    EXPECT_TRUE(text.ends_with(kClearLine + (c.status == 0 ? finished : c.message)))
        << "exit code " << c.exitCode << ": have " << text;
    EXPECT_FALSE(machine.children.killed);
  }
}

TEST_F(InterpreterTest, StopKeysWhileWaitingKillTheChild) {
  for (uint16_t key : {kEsc, kCtrlB}) {
    machine.children = platform::ScriptedChildPrograms{};
    machine.children.clockTicks = &machine.clock.now;
    machine.output.text.clear();
    job.jobStatus = 0;
    machine.keyboard.keys = {key};
    // The silence comes before the first byte, so the key is noticed while the reader is waiting
    // and not inside a callback. That is why no answer has been sent when the child is killed.
    machine.children.Silence(1000);
    machine.children.Send(TwoRowPicture());
    ReadWithInterpreter(job, *reader, store);
    EXPECT_TRUE(machine.children.killed) << key;
    // Esc gives status 1 and Ctrl-B gives 255.
    EXPECT_EQ(job.jobStatus, key == kEsc ? 1 : 255);
    EXPECT_TRUE(machine.children.answers.empty());
    // No message of the reader's own: the progress line is cleared, nothing more.
    EXPECT_EQ(machine.output.text, Header() + kClearLine) << key;
  }
}

TEST_F(InterpreterTest, EscDuringARowKillsTheChild) {
  // The key arrives while the first row is stored: it is answered -1, then the child ends.
  struct OneKeyLater : platform::Keyboard {
    // Says yes on the second question only. The first falls to the description, which is answered
    // 0; the second falls to the first row. The test thus depends on one look at the keyboard for
    // each message while bytes are ready, and an added poll would move the key.
    bool KeyWaiting() override { return ++polls == 2; }
    uint16_t ReadKey() override { return kEsc; }
    int polls = 0;
  } keyboard;
  job.platform.keyboard = &keyboard;
  machine.children.Send(TwoRowPicture());
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 1);
  // Answers are 16-bit little-endian numbers, so 0 is 00 00 and -1 is FF FF.
  EXPECT_EQ(machine.children.answers, (Bytes{0, 0, 0xFF, 0xFF}));
  EXPECT_TRUE(machine.children.killed);
  EXPECT_EQ(machine.output.text, Header() + "\r\nReading BMP 8 bit   0%\b\b\b\b 50%" + kClearLine);
}

// Brackets the limit of one minute: 59 seconds without a byte are borne and the picture is
// completed, 61 seconds end with the child killed and status 21.
TEST_F(InterpreterTest, SilenceLimit) {
  struct Case {
    uint32_t silence;  // milliseconds without a byte, after the description
    bool killed;
  };
  const Case cases[] = {{59'000, false}, {61'000, true}};
  for (const Case& c : cases) {
    machine.children = platform::ScriptedChildPrograms{};
    machine.children.clockTicks = &machine.clock.now;
    machine.output.text.clear();
    job.jobStatus = 0;
    machine.children.Send(Message(1, 1, 0, Info({4, 2, 8})));
    machine.children.Silence(c.silence);
    // The rows follow the silence, so the case of 59 seconds can only pass if the reader really
    // goes on afterwards.
    machine.children.Send(Join({Message(2, 1, 1, {2, 2, 2, 2}), Message(2, 1, 0, {1, 1, 1, 1})}));
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(machine.children.killed, c.killed) << c.silence;
    EXPECT_EQ(job.jobStatus, c.killed ? 21 : 0) << c.silence;
    EXPECT_EQ(machine.output.text.ends_with("\r\nCannot interpret file\r\n"), c.killed);
  }
}

TEST_F(InterpreterTest, ChildThatNeverEnds) {
  // The channel is closed, but the child goes on running: a minute later it is killed.
  machine.children.Send(TwoRowPicture());
  machine.children.keepsRunning = true;
  ReadWithInterpreter(job, *reader, store);
  EXPECT_TRUE(machine.children.killed);
  // More than 1000 waits in 60,000 milliseconds means steps shorter than 60 milliseconds each.
  EXPECT_GT(machine.children.waits, 1000) << "waited in short steps for a minute";
  EXPECT_EQ(job.jobStatus, 21);
  EXPECT_TRUE(machine.output.text.ends_with("\r\nCannot interpret file\r\n"));
}

// Any breach of the protocol ends the same way: no answer to the broken message, the child killed
// and waited for, status 21 and the general message. The exit code plays no part, since the
// scripted child's is never set here.
TEST_F(InterpreterTest, BrokenMessages) {
  const Bytes info = Message(1, 1, 0, Info({4, 2, 8}));
  const Bytes row0 = Message(2, 1, 0, {1, 1, 1, 1});
  struct Case {
    std::string what;
    Bytes sent;
    bool readError;  // the channel fails after the bytes
    // Counted in bytes, two for each message answered: 2 means the description was accepted before
    // the fault, 0 means the first message was already refused.
    size_t answers;  // answers sent before the fault
  };
  const Case cases[] = {
      {"unknown callback number", Join({info, Message(3, 1, 0, {1, 1, 1, 1})}), false, 2},
      {"callback number 0", Message(0, 1, 0, {}), false, 0},
      {"row before the description", row0, false, 0},
      {"second description", Join({info, info}), false, 2},
      {"description of 1000 bytes", Message(1, 1, 0, Bytes(1000, 0)), false, 0},
      {"description of 1065 bytes", Message(1, 1, 0, Bytes(1065, 0)), false, 0},
      {"row above the longest payload", Join({info, Message(2, 1, 0, {}, 65535 * 3 + 1)}), false,
       2},
      {"row shorter than the packed row", Join({info, Message(2, 1, 0, {1, 1, 1})}), false, 2},
      {"row index at the height", Join({info, Message(2, 1, 2, {1, 1, 1, 1})}), false, 2},
      {"header cut short", Join({info, Bytes{2, 0, 1, 0, 0, 0}}), false, 2},
      {"channel closed inside the description", Bytes(info.begin(), info.begin() + 512), false, 0},
      {"channel closed inside a row", Join({info, Bytes(row0.begin(), row0.end() - 1)}), false, 2},
      {"read error", info, true, 2},
  };
  for (const Case& c : cases) {
    machine.children = platform::ScriptedChildPrograms{};
    machine.output.text.clear();
    job.jobStatus = 0;
    machine.children.Send(c.sent);
    // The failure is queued behind the bytes already sent, so the description is still read and
    // answered first.
    if (c.readError) machine.children.Fail();
    ReadWithInterpreter(job, *reader, store);
    EXPECT_TRUE(machine.children.killed) << c.what;
    EXPECT_FALSE(machine.children.running) << c.what;
    EXPECT_EQ(job.jobStatus, 21) << c.what;
    EXPECT_EQ(machine.children.answers.size(), c.answers) << c.what;
    EXPECT_TRUE(machine.output.text.ends_with(kClearLine + "\r\nCannot interpret file\r\n"))
        << c.what << ": have " << machine.output.text;
  }
}

TEST_F(InterpreterTest, DamagedStreamsNeverHangOrLeaveTheChild) {
  // A good stream with bytes changed, cut short and delivered in random chunks: every read
  // ends, with the picture or with one of the reader's messages, and the child is gone.
  const Bytes good = TwoRowPicture();
  // A fixed seed gives the same 400 streams on every run, so a failing round can be repeated by
  // its number.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t limit) {
    // Unsigned arithmetic wraps at 32 bits by definition. The low eight bits are shifted away
    // because in this kind of generator the lowest bits repeat after very few steps. The limit
    // must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % limit;
  };
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes stream = good;
    const uint32_t changes = 1 + next(4);
    for (uint32_t i = 0; i < changes; ++i) {
      // Mostly the headers, where the damage matters.
      const uint32_t at = next(3) == 0 ? next(static_cast<uint32_t>(stream.size()))
                                       : (next(3) == 0 ? next(12) : 1076 + next(32));
      stream[at % stream.size()] = static_cast<uint8_t>(next(256));
    }
    // One round in four loses its tail. The new length can be anything from 0 to 1107, so an empty
    // stream is possible too.
    if (next(4) == 0) stream.resize(next(static_cast<uint32_t>(stream.size())));
    machine.children = platform::ScriptedChildPrograms{};
    machine.children.SendInChunks(stream, 1 + next(40));
    machine.output.text.clear();
    job.jobStatus = 0;
    ReadWithInterpreter(job, *reader, store);
    EXPECT_FALSE(machine.children.running) << "round " << round;
    const std::string& text = machine.output.text;
    const bool known = text.ends_with(" finished\r\n") ||
                       text.ends_with("\r\nCannot interpret file\r\n") ||
                       text.ends_with("\r\nMaximum image width exceeded\r\n") ||
                       text.ends_with("\r\nXMS memory is not available\r\n");
    EXPECT_TRUE(known) << "round " << round << ": have " << text;
    ++(text.ends_with(" finished\r\n") ? read : refused);
    EXPECT_TRUE(job.jobStatus == 0 || job.jobStatus == 21 || job.jobStatus == 31)
        << "round " << round << ": status " << int{job.jobStatus};
  }
  // Both lower bounds guard the test itself: if nearly all streams were refused, or nearly all
  // read, the loop would no longer exercise both outcomes.
  EXPECT_GT(read, 40) << "damage to pixels alone still reads";
  EXPECT_GT(refused, 40);
  // The last read may have left its store with the test, so it is freed before counting. All 16 MB
  // must then be free again, which shows that none of the 400 reads lost a block.
  FreeImageStore(job, store);
  EXPECT_EQ(machine.xms.FreeKilobytes(), 16u * 1024) << "no store left behind";
}

TEST_F(InterpreterTest, LongRowsAreReadWhole) {
  // A row may carry more than its packed bytes; the rest is read and passed over, and the
  // next message is found after it.
  machine.children.Send(Join({Message(1, 1, 0, Info({4, 2, 8})),
                              Message(2, 1, 0, Join({{5, 6, 7, 8}, Bytes(20000, 9)})),
                              Message(2, 1, 1, {1, 2, 3, 4})}));
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 0);
  // Only the four packed bytes are stored. The surplus 9s must not spill into the padding, which
  // stays zero up to the pitch of 16.
  EXPECT_EQ(Stored(0, 16), (Bytes{5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Stored(16, 4), (Bytes{1, 2, 3, 4}));
}

TEST_F(InterpreterTest, ChildPictureTooWideIsTakenReduced) {
  // 4097 x 2 with a colour table: read as colour rows of at most 3072 pixels, so the
  // picture becomes 3072 x round(2 x 3072 / 4097) = 3072 x 1 and the description is
  // answered 0.
  machine.children.Send(Message(1, 9, 0, Info({4097, 2, 8})));
  // No rows follow the description, so the picture is never completed. The checks below look only
  // at the answer and the printed text, not at the job's status.
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(machine.children.answers, (Bytes{0x00, 0x00}));
  EXPECT_NE(machine.output.text.find(" reduced to 3072x1   0%"), std::string::npos)
      << machine.output.text;
  EXPECT_EQ(machine.output.text.find("Maximum image width exceeded"), std::string::npos);
}

// The description is answered -1 and the child then ends with code 1, which by itself would give
// the general message. The lack of memory takes precedence in the message, while the status is 21
// all the same.
TEST_F(InterpreterTest, ChildWithoutExtendedMemory) {
  machine.xms = platform::ExtendedMemory(0);
  machine.children.Send(Message(1, 9, 0, Info({4, 2, 8})));
  machine.children.exitCode = 1;
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 21);
  EXPECT_EQ(machine.children.answers, (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(machine.output.text, Header() + kClearLine + "\r\nXMS memory is not available\r\n");
}

TEST_F(InterpreterTest, ProgramThatCannotBeStarted) {
  machine.children.startable = false;
  ReadWithInterpreter(job, *reader, store);
  // The counter includes the failed attempt, which tells this case from the next one, where no
  // start is tried at all.
  EXPECT_EQ(machine.children.starts, 1);
  EXPECT_EQ(job.jobStatus, 21);
  EXPECT_EQ(machine.output.text, Header() + kClearLine + "\r\nCannot interpret file\r\n");

  // A program directory that does not exist: nothing is started.
  machine.children = platform::ScriptedChildPrograms{};
  machine.output.text.clear();
  job.jobStatus = 0;
  machine.program.fullName = DosForm(dir) + "\\GONE\\QUILLET.EXE";
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(machine.children.starts, 0);
  EXPECT_EQ(job.jobStatus, 21);
  EXPECT_TRUE(machine.output.text.ends_with("\r\nCannot interpret file\r\n"));
}

// Device names in any case, and paths through a directory that does not exist, are refused before
// a child is started. This differs from a missing file in an existing directory, which is left for
// the child to report.
TEST_F(InterpreterTest, DevicesAreNoPictures) {
  for (const char* name : {"NUL", "con", "\\nowhere\\pic.tif"}) {
    machine.children = platform::ScriptedChildPrograms{};
    machine.output.text.clear();
    job.jobStatus = 0;
    job.settings.inputName = name;
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(machine.children.starts, 0) << name;
    EXPECT_EQ(job.jobStatus, 21) << name;
    EXPECT_TRUE(machine.output.text.ends_with("\r\nCannot open file\r\n")) << name;
  }
}

TEST_F(InterpreterTest, ANewReadFreesTheOldStore) {
  machine.children.Send(TwoRowPicture());
  ReadWithInterpreter(job, *reader, store);
  // This is the amount still free while one store is held. If the second read kept the first
  // block, less would be free afterwards.
  const uint32_t used = machine.xms.FreeKilobytes();
  machine.children = platform::ScriptedChildPrograms{};
  machine.children.Send(TwoRowPicture());
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(machine.xms.FreeKilobytes(), used);
  FreeImageStore(job, store);
  EXPECT_EQ(machine.xms.FreeKilobytes(), 16u * 1024);
}

// ---- Through the interpreter library, scripted.

// What the scripted library's two functions saw; one library call at a time.
struct LibraryCalls {
  std::string identified;
  int descriptor = -1;
  int32_t offset = -1;
  int16_t page = -1;
  void* user = nullptr;
  int16_t formatCode = 0;  // what the user pointer pointed at
  int16_t status = 0;      // ReadPage's result
  Bytes firstBytes;        // of the file behind the descriptor
  std::vector<int16_t> answers;
};
// The library's functions are plain C functions without a pointer to the fixture, so they reach
// the running test through this global. LibraryTest sets it before each test and clears it
// afterwards; calling them outside such a test would dereference null.
LibraryCalls* calls = nullptr;

// Always answers format 13, which the reading line shows as JPEG.
extern "C" int16_t FakeIdentify(const char* name) {
  calls->identified = name;
  return 13;
}

// Acts as a reading function in the library: it records its arguments and then either returns the
// status the test chose, without a callback, or delivers a 4 x 2 picture of 24 bits, bottom row
// first. The callbacks' answers are recorded but not obeyed.
extern "C" int16_t FakeReadPage(int fd, int32_t offset, int16_t page, RowCallbackFn row, void* user,
                                ImageInfoCallbackFn info) {
  calls->descriptor = fd;
  calls->offset = offset;
  calls->page = page;
  calls->user = user;
  // Reads the format code through the untyped user pointer, so the code must remain the first
  // member of whatever the engine passes there.
  calls->formatCode = *static_cast<int16_t*>(user);
  // The buffer gets its full 8 bytes before the read and is then cut to what arrived; a failed
  // read, -1, counts as 0 bytes. pread leaves the descriptor's file position where it was.
  calls->firstBytes.resize(8);
  calls->firstBytes.resize(
      static_cast<size_t>(std::max<ssize_t>(0, pread(fd, calls->firstBytes.data(), 8, 0))));
  if (calls->status != 0) return calls->status;
  const Bytes description = Info({4, 2, 24});
  const Bytes top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Bytes bottom(12, 0x80);
  calls->answers.push_back(info(description.data(), user));
  // A row is 4 pixels x 3 bytes = 12 bytes. Row 1 is sent before row 0, as in the child's picture.
  calls->answers.push_back(row(bottom.data(), user, 1, 12));
  calls->answers.push_back(row(top.data(), user, 0, 12));
  return 0;
}

// Giving the job a `libraries` service is what sends ReadWithInterpreter to quillet.so instead of
// the child program; the rest of the fixture is unchanged.
class LibraryTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    calls = &seen;
    // The exports are looked up by these exact names. Converting a function pointer to void* is
    // not guaranteed by C++ everywhere, but POSIX systems support it for symbol lookup.
    libraries.libraries[dir + "/quillet.so"] = {
        {"IdentifyFormat", reinterpret_cast<void*>(&FakeIdentify)},
        {"ReadPage", reinterpret_cast<void*>(&FakeReadPage)}};
    job.platform.libraries = &libraries;
  }
  void TearDown() override {
    calls = nullptr;
    InterpreterTest::TearDown();
  }

  LibraryCalls seen;
  platform::ScriptedSharedLibraries libraries;
};

TEST_F(LibraryTest, ReadsThroughTheLibrary) {
  job.settings.pageNumber = 2;
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(libraries.loadedPaths, (std::vector<std::string>{dir + "/quillet.so"}));
  // Each successful load is matched by one release, here after a good read and in the next tests
  // after failures as well.
  EXPECT_EQ(libraries.freed, 1);
  EXPECT_EQ(machine.children.starts, 0);
  EXPECT_EQ(seen.identified, dir + "/pic.tif");
  EXPECT_EQ(seen.firstBytes, (Bytes{'s', 'c', 'r', 'i', 'p', 't', 'e', 'd'}));
  EXPECT_EQ(seen.offset, 0);
  EXPECT_EQ(seen.page, 1);
  EXPECT_EQ(seen.formatCode, 13);
  EXPECT_EQ(seen.answers, (std::vector<int16_t>{0, 0, 0}));
  // Each pixel is turned around as it is for a child: 1 2 3 becomes 3 2 1.
  EXPECT_EQ(Stored(0, 12), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
  EXPECT_EQ(Stored(16, 12), Bytes(12, 0x80));
  EXPECT_EQ(machine.output.text, Header() + "\r\nReading JPEG 24 bit   0%\b\b\b\b 50%\b\b\b\b100%" +
                                     kClearLine + std::string(KitName()) + " finished\r\n");
  // The library's descriptor was the job's own, and it is closed again.
  EXPECT_EQ(fcntl(seen.descriptor, F_GETFD), -1);
}

// ReadPage's -2 means the file could not be opened; the other negative results tried give the
// general message. The last two cases set a status of 0, with which the scripted function would
// succeed, so their failure can only come from the engine's own checks.
TEST_F(LibraryTest, Outcomes) {
  struct Case {
    int16_t status;
    std::string name;
    std::string message;
    bool identified;  // the library was asked for the format
  };
  const Case cases[] = {
      {-2, "pic.tif", "\r\nCannot open file\r\n", true},
      {-4, "pic.tif", "\r\nCannot interpret file\r\n", true},
      {-1, "pic.tif", "\r\nCannot interpret file\r\n", true},
      // Never read: the file cannot be opened; a device is never handed to the library.
      {0, "none.tif", "\r\nCannot open file\r\n", true},
      {0, "NUL", "\r\nCannot open file\r\n", false},
  };
  for (const Case& c : cases) {
    // Overwrites the record in place, so the global pointer to it stays valid.
    seen = LibraryCalls{};
    seen.status = c.status;
    machine.output.text.clear();
    job.jobStatus = 0;
    job.settings.inputName = c.name;
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(job.jobStatus, 21) << c.status << " " << c.name;
    EXPECT_TRUE(machine.output.text.ends_with(kClearLine + c.message))
        << c.status << " " << c.name << ": have " << machine.output.text;
    EXPECT_EQ(!seen.identified.empty(), c.identified) << c.name;
  }
  // One release for each of the five cases, including the device name for which no library
  // function was called.
  EXPECT_EQ(libraries.freed, 5);
}

// A library that cannot be loaded and one that lacks either function end alike, with status 33. A
// library that was loaded is still released once.
TEST_F(LibraryTest, MissingLibrary) {
  struct Case {
    std::string what;
    platform::ScriptedSharedLibraries::Exports exports;
    bool present;
  };
  const Case cases[] = {
      {"no library", {}, false},
      {"no ReadPage", {{"IdentifyFormat", reinterpret_cast<void*>(&FakeIdentify)}}, true},
      {"no IdentifyFormat", {{"ReadPage", reinterpret_cast<void*>(&FakeReadPage)}}, true},
  };
  for (const Case& c : cases) {
    libraries = platform::ScriptedSharedLibraries{};
    if (c.present) libraries.libraries[dir + "/quillet.so"] = c.exports;
    machine.output.text.clear();
    job.jobStatus = 0;
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(job.jobStatus, 33) << c.what;
    EXPECT_EQ(libraries.freed, c.present ? 1 : 0) << c.what;
    // Here the message stands before the cleared line; the other failures print theirs after it.
    EXPECT_EQ(machine.output.text, Header() + "\r\nCannot load quillet.so\r\n" + kClearLine)
        << c.what;
  }
}

// ---- The real interpreter program and library.

// A picture of `colours` colours in diagonal bands, every row different.
testing::RgbPicture Bands(int width, int height, int colours) {
  testing::RgbPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bands are 3 pixels wide and shift by one colour with each row, so exchanged neighbouring
      // rows are noticed. Colour 1 is 40, 225, 200. Up to 7 colours fit without a byte wrapping
      // round: index 6 gives 40 x 6 = 240, and 7 would give 280.
      const int c = (x / 3 + y) % colours;
      picture.rgb.push_back(static_cast<uint8_t>(40 * c));
      picture.rgb.push_back(static_cast<uint8_t>(255 - 30 * c));
      picture.rgb.push_back(static_cast<uint8_t>(c % 2 ? 200 : 10));
    }
  }
  return picture;
}

// The stored picture as red, green and blue bytes, by the description's row format.
testing::RgbPicture StoredPicture(platform::ExtendedMemory& xms, const ImageStore& store,
                                  const ImageDescription& image) {
  testing::RgbPicture picture{image.imageWidth, image.imageHeight, {}};
  // Buffers one full pitch, padding included; only the first imageWidth pixels are used below.
  Bytes row(store.pitch);
  for (int y = 0; y < image.imageHeight; ++y) {
    xms.MoveFromBlock(static_cast<uint16_t>(store.imageStoreHandle), y * store.pitch, row);
    for (int x = 0; x < image.imageWidth; ++x) {
      if (image.rowFormat == RowFormat::kRgb) {
        // The engine has already put the bytes in red, green, blue order, so they are taken as
        // they are.
        picture.rgb.insert(picture.rgb.end(), &row[3 * x], &row[3 * x + 3]);
        continue;
      }
      // The leftmost pixel sits in the highest bits. In a nibble row 0x12 holds index 1 for x = 0
      // (shifted by 4) and 2 for x = 1; in a bit row x = 0 is bit 7.
      const int index = image.rowFormat == RowFormat::kNibble ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                        : image.rowFormat == RowFormat::kBit  ? (row[x / 8] >> (7 - x % 8)) & 1
                                                              : row[x];
      picture.rgb.insert(picture.rgb.end(), &image.palette[3 * index],
                         &image.palette[3 * index + 3]);
    }
  }
  return picture;
}

// Children of this test program that have not been reaped: none, after every read.
bool NoChildLeft() {
  // waitpid gives 0 for a child still running and its number for one that ended unreaped. Only -1
  // with ECHILD means that no child is left; errno is meaningful only after the -1, hence the
  // order of the two tests.
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Replaces the scripted children with real processes, while memory, keyboard, clock and output
// remain scripted. By default it runs the interpreter built with the program; UseScript
// substitutes a shell script.
class RealInterpreterTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    job.platform.children = &children;
    machine.program.fullName = DosForm(QUILLET_PROGRAM_DIR) + "\\quillet";
  }

  // A stand-in program: a shell script named quillet.ovr in a folder of its own.
  void UseScript(const std::string& body) {
    std::filesystem::create_directory(dir + "/bin");
    const std::string path = dir + "/bin/quillet.ovr";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // The file has to be executable, or the test would exercise a failed start instead of the
    // script.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // The directory is named in capitals although it was made in small letters, because names are
    // matched on disk regardless of case.
    machine.program.fullName = DosForm(dir) + "\\BIN\\QUILLET.EXE";
  }

  platform::LinuxChildPrograms children;
};

TEST_F(RealInterpreterTest, ReadsPicturesWrittenByGraphicsMagick) {
  struct Case {
    std::string file;
    testing::MagickWrite how;
    std::string format;
  };
  const Case cases[] = {
      {"pic.bmp", {"BMP3", false, UndefinedCompression, 0}, "BMP"},
      {"palette.tif", {"TIFF", true, LZWCompression, 0}, "TIFF-LZW"},
      {"rgb.tif", {"TIFF", false, NoCompression, 0}, "TIFF"},
  };
  // An odd width of 37 leaves the last byte of a packed 4-bit row half used, and six colours stay
  // within the range where Bands does not wrap.
  const testing::RgbPicture picture = Bands(37, 11, 6);
  for (const Case& c : cases) {
    ASSERT_TRUE(testing::WriteWithMagick(dir + "/" + c.file, picture, c.how)) << c.file;
    machine.output.text.clear();
    job.jobStatus = 0;
    job.settings.inputName = c.file;
    ReadWithInterpreter(job, *reader, store);
    ASSERT_EQ(job.jobStatus, 0) << c.file << ": " << machine.output.text;
    // The blank after the name matters: without it "TIFF" would also be found in "TIFF-LZW".
    EXPECT_NE(machine.output.text.find("\r\nReading " + c.format + " "), std::string::npos)
        << machine.output.text;
    const testing::RgbPicture stored = StoredPicture(machine.xms, store, reader->image);
    EXPECT_EQ(stored.width, 37);
    EXPECT_EQ(stored.height, 11);
    // None of the three ways of writing loses colour, so the pixels must match exactly, whichever
    // row format the interpreter chose.
    EXPECT_EQ(stored.rgb, picture.rgb) << c.file;
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST_F(RealInterpreterTest, FilesItCannotRead) {
  std::ofstream(dir + "/notes.txt") << std::string(4000, 'z');
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"missing.tif", "\r\nCannot open file\r\n"},
      {"notes.txt", "\r\nCannot interpret file\r\n"},
  };
  for (const Case& c : cases) {
    machine.output.text.clear();
    job.jobStatus = 0;
    job.settings.inputName = c.name;
    ReadWithInterpreter(job, *reader, store);
    EXPECT_EQ(job.jobStatus, 21) << c.name;
    // The whole output is compared, so no reading line or percentage may appear for a file that
    // was never recognised.
    EXPECT_EQ(machine.output.text,
              Header(c.name == "notes.txt" ? "NOTES.TXT" : "MISSING.TIF") + kClearLine + c.message);
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST_F(RealInterpreterTest, ChildKilledMidway) {
  // Half a header, then the child dies.
  UseScript("printf '\\001\\000\\011' >&3; kill -9 $$");
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 21);
  EXPECT_TRUE(machine.output.text.ends_with(kClearLine + "\r\nCannot interpret file\r\n"));
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(RealInterpreterTest, EscStopsASilentChild) {
  UseScript("sleep 30");
  // The key is already waiting when the read starts, so the read ends long before the script's 30
  // seconds are over.
  machine.keyboard.keys = {kEsc};
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 1);
  EXPECT_EQ(machine.output.text, Header() + kClearLine);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(RealInterpreterTest, SilentChildIsKilledAfterAMinute) {
  // The clock runs 2 seconds a reading, so the minute passes in about 30 short waits.
  UseScript("sleep 30");
  // Only the scripted clock is hurried. With about 18.2 ticks a second, 37 ticks are some 2.03
  // seconds, so 30 readings pass the limit of 60 while the script is really still asleep.
  machine.clock.step = 37;
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 21);
  EXPECT_TRUE(machine.output.text.ends_with("\r\nCannot interpret file\r\n"));
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(RealInterpreterTest, RealLibrary) {
  // The job keeps only a pointer to this local object, so it must stay alive through both reads.
  platform::LinuxSharedLibraries libraries;
  job.platform.libraries = &libraries;
  const testing::RgbPicture picture = Bands(21, 9, 5);
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.bmp", picture, {"BMP3"}));
  job.settings.inputName = "pic.bmp";
  ReadWithInterpreter(job, *reader, store);
  ASSERT_EQ(job.jobStatus, 0) << machine.output.text;
  EXPECT_EQ(StoredPicture(machine.xms, store, reader->image).rgb, picture.rgb);

  // Without the library beside the program.
  machine.program.fullName = DosForm(dir) + "\\QUILLET.EXE";
  machine.output.text.clear();
  ReadWithInterpreter(job, *reader, store);
  EXPECT_EQ(job.jobStatus, 33);
  EXPECT_EQ(machine.output.text, Header("PIC.BMP") + "\r\nCannot load quillet.so\r\n" + kClearLine);
}

}  // namespace
}  // namespace quillet
