// The built program with a GIF file cut short at several points: the page is printed as far
// as the data went (the same dot rows as the whole picture above the row where the data
// ended), the job then reports the file, its length and that row, and ends with exit code
// 1. The same file without its trailer prints like the whole one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/devices/raster_stream_decoder.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/tmux_pane.h"

namespace quillet::testing_support {
namespace {

const std::string kProgram = std::string(QUILLET_PROGRAM_DIR) + "/quillet";
const std::string kPicture = std::string(QUILLET_FIXTURES) + "/gif/hibiscus.primitive.gif";

class DamagedPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPicture)) GTEST_SKIP() << "no fixtures";
    dir_ = MakeTempDir("damaged");
    ASSERT_FALSE(dir_.empty());
    picture_ = ReadWholeFile(kPicture);
  }
  void TearDown() override { RemoveTempDir(dir_); }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }
  // Prints `name` on a LaserJet into `output`, with further `options`; the exit code.
  std::string Print(const std::string& name, const std::string& output,
                    const std::string& options = "") {
    return RunCommand("cd '" + dir_ + "' && timeout 60 '" + kProgram + "' " + name + options +
                      " /FL /L4,5 /D" + output + " </dev/null >" + output + ".log 2>&1; echo $?");
  }

  std::string dir_;
  std::string picture_;
};

// The dot rows of a PCL stream, plane by plane, in the order they came.
std::vector<ReceivedRow> RowsOf(const std::string& stream) {
  return DecodeRasterStream(stream, PrinterLanguage::kPcl).rows;
}

TEST_F(DamagedPicture, CutShortPrintsAsFarAsTheDataWentAndFails) {
  WriteWholeFile(dir_ + "/whole.gif", picture_);
  ASSERT_EQ(Print("whole.gif", "whole.prn"), "0\n") << Read("whole.prn.log");
  const std::vector<ReceivedRow> whole = RowsOf(Read("whole.prn"));
  ASSERT_GT(whole.size(), 100u);
  const int firstDotRow = whole.front().dotRow;
  const int lastDotRow = whole.back().dotRow;

  for (size_t cut : {800u, 3000u, 5000u, 10000u, 20000u}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_LT(cut, picture_.size());
    const std::string name = "cut " + std::to_string(cut) + ".gif";
    WriteWholeFile(dir_ + "/" + name, picture_.substr(0, cut));
    const std::string output = "cut" + std::to_string(cut) + ".prn";
    EXPECT_EQ(Print("'" + name + "'", output), "1\n") << Read(output + ".log");
    const std::string log = Read(output + ".log");
    // "Input error: NAME ends after CUT bytes, in row R of H", between CR LFs.
    const std::string lead =
        "\r\nInput error: " + name + " ends after " + std::to_string(cut) + " bytes, in row ";
    const size_t at = log.find(lead);
    ASSERT_NE(at, std::string::npos) << log;
    int row = 0;
    int height = 0;
    int used = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at + lead.size(), "%d of %d%n", &row, &height, &used), 2)
        << log;
    EXPECT_EQ(log.compare(at + lead.size() + static_cast<size_t>(used), 2, "\r\n"), 0) << log;
    EXPECT_EQ(height, 442);
    EXPECT_GE(row, 1);
    EXPECT_LE(row, height);

    // The whole page went out, equal to the whole picture's above the row where the data
    // ended (a band's worth of dot rows short of it, for the scaling's reach).
    const std::vector<ReceivedRow> printed = RowsOf(Read(output));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back().dotRow, lastDotRow);
    const int sameUpTo = firstDotRow + (row - 1) * (lastDotRow - firstDotRow + 1) / height - 32;
    size_t compared = 0;
    for (size_t i = 0; i < printed.size() && i < whole.size(); ++i) {
      if (printed[i].dotRow >= sameUpTo) break;
      EXPECT_EQ(printed[i].dotRow, whole[i].dotRow);
      EXPECT_TRUE(printed[i].bytes == whole[i].bytes) << "dot row " << printed[i].dotRow;
      ++compared;
    }
    if (row > height / 4) {
      EXPECT_GT(compared, 0u);
    }
  }

  // Without its trailer (and even without its block terminator) the picture is whole.
  for (size_t shorter : {1u, 2u}) {
    const std::string output = "open" + std::to_string(shorter) + ".prn";
    WriteWholeFile(dir_ + "/open.gif", picture_.substr(0, picture_.size() - shorter));
    EXPECT_EQ(Print("open.gif", output), "0\n") << Read(output + ".log");
    EXPECT_TRUE(Read(output) == Read("whole.prn")) << shorter;
  }
}

// The image interpreter ("/E") cannot read a cut file; it says what the GIF reader says of the
// same file, with the same exit code, and still reads the whole picture and the one without
// its trailer.
TEST_F(DamagedPicture, TheInterpreterReportsACutAsTheGifReaderDoes) {
  auto messageOf = [](const std::string& log) {
    const size_t at = log.find("\r\nInput error: ");
    return at == std::string::npos ? std::string()
                                   : log.substr(at, log.find("\r\n", at + 2) + 2 - at);
  };
  for (size_t cut : {800u, 5000u, 20000u}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WriteWholeFile(dir_ + "/cut.gif", picture_.substr(0, cut));
    const std::string gif = "gif" + std::to_string(cut) + ".prn";
    const std::string kit = "kit" + std::to_string(cut) + ".prn";
    EXPECT_EQ(Print("cut.gif", gif), "1\n") << Read(gif + ".log");
    EXPECT_EQ(Print("cut.gif", kit, " /E"), "1\n") << Read(kit + ".log");
    const std::string message = messageOf(Read(gif + ".log"));
    ASSERT_NE(message, "") << Read(gif + ".log");
    EXPECT_EQ(messageOf(Read(kit + ".log")), message) << Read(kit + ".log");
    EXPECT_EQ(Read(kit + ".log").find("Cannot interpret file"), std::string::npos);
  }
  for (size_t shorter : {0u, 1u}) {
    WriteWholeFile(dir_ + "/open.gif", picture_.substr(0, picture_.size() - shorter));
    const std::string output = "kitopen" + std::to_string(shorter) + ".prn";
    EXPECT_EQ(Print("open.gif", output, " /E"), "0\n") << Read(output + ".log");
    EXPECT_FALSE(Read(output).empty()) << shorter;
  }
}

}  // namespace
}  // namespace quillet::testing_support
