// Picture files by DOS name: separators, drive prefixes, case-insensitive parts, reads.
#include "platform/picture_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace quillet::platform {
namespace {

namespace fs = std::filesystem;

// Reads pictures by DOS name from a real directory tree. SetUp builds the tree under the temp
// directory and makes it the working directory, so relative names resolve inside it; TearDown must
// leave the tree before deleting it. The working directory is shared by the whole process, so a
// test running beside this one in the same process would be affected.
class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at once out of each other's tree.
    root = fs::temp_directory_path() / ("quillet-pictures-" + std::to_string(getpid()));
    fs::create_directories(root / "pics" / "Old");
    std::ofstream(root / "pics" / "Old" / "cat.gif", std::ios::binary) << "GIF89a-cat";
    std::ofstream(root / "pics" / "CAT.GIF", std::ios::binary) << "GIF89a-upper";
    previous = fs::current_path();
    fs::current_path(root);
  }
  void TearDown() override {
    fs::current_path(previous);
    fs::remove_all(root);
  }

  std::string ReadAll(std::string_view dosName, size_t chunk) {
    auto file = files.OpenRead(dosName);
    if (!file) return "<none>";
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
      int n = file->Read(buffer);
      if (n <= 0) break;
      out.append(buffer.begin(), buffer.begin() + n);
    }
    return out;
  }

  fs::path root;
  fs::path previous;
  PosixPictureFiles files;
};

TEST_F(PictureFileTest, DosNamesFindLinuxFiles) {
  const std::string absolute = "C:" + root.string();
  std::string dosRoot = absolute;
  for (char& c : dosRoot) c = c == '/' ? '\\' : c;
  struct Case {
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"PICS\\OLD\\CAT.GIF", "GIF89a-cat"},              // every part by case
      {"pics\\CAT.GIF", "GIF89a-upper"},                 // the exact match first
      {"D:PICS\\old\\Cat.Gif", "GIF89a-cat"},            // drive dropped, relative
      {dosRoot + "\\PICS\\OLD\\CAT.GIF", "GIF89a-cat"},  // "X:\" is the root
      {"PICS\\DOG.GIF", "<none>"},
      {"PICS", "<none>"},  // a directory is no picture
  };
  // Chunks of 3 split the 10 bytes of "GIF89a-cat" over at least four reads, so continuing after a
  // partial read is tested too.
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.name, 3), c.want) << c.name;
}

}  // namespace
}  // namespace quillet::platform
