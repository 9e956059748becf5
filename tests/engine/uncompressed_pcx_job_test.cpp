// Whole jobs with "/E" on PCX files whose rows are stored plain (encoding byte 0), as
// GraphicsMagick writes them when asked for no compression, beside the usual run-length
// encoded ones: read through the real interpreter program, they must print exactly as the
// same picture does from a GIF file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/run_job.h"
#include "input/interpreter_reader.h"
#include "platform/child_program.h"
#include "platform/scripted.h"
#include "tests/input/magick_pictures.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

const std::string kLaserEnd = "\x1B&a+84V\f";

using testing_support::DosForm;

using testing::Stripes;

class UncompressedPcxJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("pcxjob");
    ASSERT_FALSE(dir.empty());
    machine.files.SetCurrentDirectory(dir);
    machine.program.fullName = DosForm(QUILLET_PROGRAM_DIR) + "\\quillet";
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }

  uint16_t Run(const std::string& options) {
    machine.output.text.clear();
    platform::Platform services = machine.Services();
    services.children = &children;
    uint16_t result = 99;
    RunJob(services, options, result);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
    return result;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  platform::LinuxChildPrograms children;
};

TEST_F(UncompressedPcxJobTest, PrintsLikeTheSameGif) {
  struct Case {
    const char* what;
    int width;
    int height;
    CompressionType compression;
    uint8_t encoding;  // the header's byte 2
  };
  const Case cases[] = {
      {"plain rows", 64, 32, NoCompression, 0},
      {"plain rows, odd width", 63, 21, NoCompression, 0},
      {"run-length encoded", 64, 32, RLECompression, 1},
  };
  for (const Case& c : cases) {
    const testing::RgbPicture picture = Stripes(c.width, c.height);
    ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.gif", picture, {"GIF", true}));
    ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.pcx", picture, {"PCX", true, c.compression}));
    // The fixture is what its name says: ZSoft, 8 bits in one plane, the encoding asked for,
    // and the palette after its marker byte 12 at the end; GraphicsMagick reads it back.
    const std::string pcx = Read("pic.pcx");
    ASSERT_GT(pcx.size(), 128u + 769u) << c.what;
    EXPECT_EQ(uint8_t(pcx[0]), 0x0A) << c.what;
    EXPECT_EQ(uint8_t(pcx[2]), c.encoding) << c.what;
    EXPECT_EQ(uint8_t(pcx[3]), 8) << c.what;
    EXPECT_EQ(uint8_t(pcx[65]), 1) << c.what;
    EXPECT_EQ(uint8_t(pcx[pcx.size() - 769]), 0x0C) << c.what;
    if (c.encoding == 0) {
      // Plain rows: bytes per line (at least the width) times the rows, between the header
      // and the palette.
      const size_t bytesPerLine = uint8_t(pcx[66]) | uint8_t(pcx[67]) << 8;
      EXPECT_GE(bytesPerLine, size_t(c.width)) << c.what;
      EXPECT_EQ(pcx.size(), 128 + bytesPerLine * size_t(c.height) + 769) << c.what;
    }
    ASSERT_EQ(testing::DecodeWithMagick(dir + "/pic.pcx").rgb, picture.rgb) << c.what;
    ASSERT_EQ(testing::DecodeWithMagick(dir + "/pic.gif").rgb, picture.rgb) << c.what;

    for (const std::string options : {"/FL /L2,1", "/FL /L2,1 /AM", "/FL /L1,2 /AL"}) {
      ASSERT_EQ(Run("/GPIC.GIF " + options + " /DGIF.PRN"), 0) << machine.output.text;
      ASSERT_EQ(Run("/GPIC.PCX /E " + options + " /DPCX.PRN"), 0)
          << c.what << " " << options << "\n"
          << machine.output.text;
      EXPECT_NE(machine.output.text.find("\r\nReading PCX 8 bit   0%"), std::string::npos)
          << c.what << "\n"
          << machine.output.text;
      const std::string fromGif = Read("gif.prn");
      EXPECT_TRUE(fromGif.ends_with(kLaserEnd)) << options;
      EXPECT_GT(fromGif.size(), 1000u) << options;
      EXPECT_TRUE(Read("pcx.prn") == fromGif)
          << c.what << " " << options << ": " << Read("pcx.prn").size() << " bytes, want "
          << fromGif.size() << " bytes as from the GIF";
      std::filesystem::remove(dir + "/gif.prn");
      std::filesystem::remove(dir + "/pcx.prn");
    }
  }
}

}  // namespace
}  // namespace quillet
