// The program file on Linux: read whole, and replaced whole through a copy renamed over
// it, which keeps the mode (set-user-ID included) and leaves nothing else behind; what
// cannot be replaced stays as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux_services.h"
#include "tests/support/temp_dir.h"

namespace quillet::platform {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadWholeFileBytes;
using testing_support::WriteWholeFileBytes;

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = testing_support::MakeTempDir("program");
    ASSERT_FALSE(directory.empty());
  }
  void TearDown() override { testing_support::RemoveTempDir(directory); }
  fs::path directory;
};

TEST(ProcProgramFile, ReadsTheRunningProgramWhole) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ProcProgramFile().ReadWhole(bytes));
  EXPECT_EQ(bytes.size(), fs::file_size("/proc/self/exe"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4),
            "\x7F"
            "ELF");
}

// A running program that replaces its own file twice, as two saves in one menu session
// do: after the first, /proc/self/exe names a file that has no name left, and the second
// must still find the new file under the program's name. The test runs a copy of this
// test program, which does the saving when QUILLET_SAVE_ITSELF is set.
TEST(ProcProgramFile, ReplacesItsOwnRunningFileTwice) {
  if (getenv("QUILLET_SAVE_ITSELF") != nullptr) {
    ProcProgramFile self;
    const std::string name = self.FullName();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(self.ReadWhole(bytes));
    bytes.push_back(0x5A);  // a byte at the end changes nothing of the program
    ASSERT_TRUE(self.ReplaceWhole(bytes));
    EXPECT_EQ(self.FullName(), name);
    std::vector<uint8_t> again;
    ASSERT_TRUE(self.ReadWhole(again));
    EXPECT_EQ(again, bytes);
    again.push_back(0xA5);
    ASSERT_TRUE(self.ReplaceWhole(again));
    EXPECT_EQ(self.FullName(), name);
    return;
  }
  char name[] = "/tmp/quillet-self-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path directory = name;
  const fs::path copy = directory / "selfsave";
  const std::vector<uint8_t> original = ReadWholeFileBytes("/proc/self/exe");
  WriteWholeFileBytes(copy, original);
  ASSERT_EQ(chmod(copy.c_str(), 0700), 0);
  const std::string command = "QUILLET_SAVE_ITSELF=1 '" + copy.string() +
                              "' --gtest_filter=ProcProgramFile.ReplacesItsOwnRunningFileTwice"
                              " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<uint8_t> want = original;
  want.push_back(0x5A);
  want.push_back(0xA5);
  EXPECT_TRUE(ReadWholeFileBytes(copy) == want);
  EXPECT_EQ(Names(directory), std::vector<std::string>{"selfsave"});
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

TEST_F(ProgramFileTest, ReplacesTheWholeFileAndKeepsItsMode) {
  struct Case {
    mode_t mode;
    size_t oldSize;
    size_t newSize;
  };
  const Case cases[] = {
      {0755, 1000, 1000}, {0640, 70000, 20}, {04711, 5, 200000}, {0500, 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << c.mode << std::dec << ", " << c.oldSize << " -> " << c.newSize);
    const fs::path path = directory / "prog";
    WriteWholeFileBytes(path, std::vector<uint8_t>(c.oldSize, 0x11));
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    std::vector<uint8_t> bytes(c.newSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    ProcProgramFile file(path.string());
    const bool mayWrite = geteuid() == 0 || (c.mode & 0200) != 0;
    EXPECT_EQ(file.ReplaceWhole(bytes), mayWrite);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    std::vector<uint8_t> readBack;
    ASSERT_TRUE(file.ReadWhole(readBack));
    EXPECT_EQ(readBack, mayWrite ? bytes : std::vector<uint8_t>(c.oldSize, 0x11));
    EXPECT_EQ(ReadWholeFileBytes(path), readBack);
    EXPECT_EQ(Names(directory), std::vector<std::string>{"prog"});
  }
}

TEST_F(ProgramFileTest, WhatIsNotAProgramFileIsNotReplaced) {
  WriteWholeFileBytes(directory / "plain", {1, 2, 3});
  fs::create_directory(directory / "sub");
  const std::vector<uint8_t> bytes(10, 0x42);
  // A missing file, a directory, and a file below a directory that has become a file.
  for (const char* name : {"missing", "sub", "plain/prog"}) {
    SCOPED_TRACE(name);
    ProcProgramFile file((directory / name).string());
    std::vector<uint8_t> readBack;
    EXPECT_FALSE(file.ReplaceWhole(bytes));
    EXPECT_FALSE(file.ReadWhole(readBack));
  }
  EXPECT_EQ(Names(directory), (std::vector<std::string>{"plain", "sub"}));
  EXPECT_TRUE(fs::is_empty(directory / "sub"));
  EXPECT_EQ(ReadWholeFileBytes(directory / "plain"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ProgramFileTest, NamesTheGivenFileInDosForm) {
  EXPECT_EQ(ProcProgramFile("/opt/q/quillet").FullName(), "\\opt\\q\\quillet");
}

}  // namespace
}  // namespace quillet::platform
