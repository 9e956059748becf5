// Saving the configurations into the program file: first on program files held in memory
// (a block among other bytes, the marker missing, doubled or altered, the block cut short
// by the end of the file, a file that cannot be read or replaced), then into a copy of the
// real program, which is started afterwards and must print with the saved configurations.
#include "menu/save_configurations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu/configurations.h"
#include "menu_test_support.h"
#include "platform/linux_services.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"
#include "tests/support/temp_dir.h"

namespace quillet::menu {
namespace {

namespace fs = std::filesystem;
using testing_support::Choose;
using testing_support::Type;

constexpr char kDoubleLine = '\xCD';
constexpr std::string_view kMarker = "marn  velqis";  // the block's first 12 bytes

std::vector<uint8_t> BytesOf(const ConfigurationBlock& block) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
  return {bytes, bytes + sizeof block};
}

// `size` bytes of a pattern that never spells the marker.
std::vector<uint8_t> Filler(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) % 251);
  return bytes;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// A configuration block as a user leaves it: the five numbered on the first start, the
// third made current, its brightness changed.
ConfigurationBlock ChangedBlock() {
  ConfigurationBlock block = BuiltInConfigurationBlock();
  NumberFirstStart(block);
  NextConfiguration(block);
  NextConfiguration(block);
  Type(block, 100, "75");
  return block;
}

// The menu's screen on a scripted terminal, and the row text of row 10 and the cursor as
// they were when the program file was read.
class SaveTest : public ::testing::Test {
 protected:
  std::string Row(int row) const { return terminal.RowText(row); }
  // What the rows hold from column 1: `text` followed by blanks.
  static std::string Padded(std::string_view text) {
    std::string row(text);
    row.resize(kColumns, ' ');
    return row;
  }
  void ExpectResult(std::string_view message) {
    EXPECT_EQ(Row(12), Padded(message));
    EXPECT_EQ(terminal.cursorRow, 12);
    EXPECT_EQ(terminal.cursorColumn, 1 + static_cast<int>(message.size()));
    EXPECT_EQ(Row(25), std::string(kColumns, kDoubleLine)) << "help line 8";
  }

  platform::ScriptedTextScreen terminal;
  platform::ScriptedClock clock;
  MenuScreen screen{terminal, clock};
};

// Records where the cursor and row 10 were when the file was read.
class WatchedProgramFile : public platform::ScriptedProgramFile {
 public:
  explicit WatchedProgramFile(const platform::ScriptedTextScreen& terminal) : terminal_(terminal) {}
  bool ReadWhole(std::vector<uint8_t>& out) override {
    cursorRow = terminal_.cursorRow;
    cursorColumn = terminal_.cursorColumn;
    nameRow = terminal_.RowText(10);
    return ScriptedProgramFile::ReadWhole(out);
  }
  int cursorRow = 0;
  int cursorColumn = 0;
  std::string nameRow;

 private:
  const platform::ScriptedTextScreen& terminal_;
};

TEST_F(SaveTest, PutsTheBlockWhereItsMarkerIsAndNothingElse) {
  const ConfigurationBlock block = ChangedBlock();
  const std::vector<uint8_t> saved = BytesOf(block);
  // Before the DOS load window, inside it, far beyond it, and a file that is the block.
  for (size_t before : {size_t{0}, size_t{5000}, size_t{90000}, size_t{300000}}) {
    for (size_t after : {size_t{0}, size_t{3000}}) {
      SCOPED_TRACE(testing::Message() << before << " bytes before, " << after << " after");
      screen.ClearRows(0x07, 1, kRows);
      WatchedProgramFile program(terminal);
      program.fullName = "c:\\tools\\quillet.exe";
      Append(program.bytes, Filler(before, 1));
      Append(program.bytes, BytesOf(BuiltInConfigurationBlock()));
      Append(program.bytes, Filler(after, 2));

      EXPECT_TRUE(SaveConfigurations(screen, program, block));
      EXPECT_EQ(program.nameRow, Padded("saving to C:\\TOOLS\\QUILLET.EXE"));
      EXPECT_EQ(program.cursorRow, 10);
      EXPECT_EQ(program.cursorColumn, 31);
      ExpectResult("complete");

      EXPECT_EQ(program.replacements, 1);
      ASSERT_EQ(program.bytes.size(), before + saved.size() + after);
      EXPECT_TRUE(std::equal(program.bytes.begin(), program.bytes.begin() + before,
                             Filler(before, 1).begin()));
      EXPECT_TRUE(std::equal(saved.begin(), saved.end(), program.bytes.begin() + before));
      EXPECT_TRUE(
          std::equal(program.bytes.end() - after, program.bytes.end(), Filler(after, 2).begin()));
    }
  }
}

TEST_F(SaveTest, SavingTwiceGivesTheSameFile) {
  const ConfigurationBlock block = ChangedBlock();
  platform::ScriptedProgramFile program;
  Append(program.bytes, Filler(100000, 3));
  Append(program.bytes, BytesOf(BuiltInConfigurationBlock()));
  Append(program.bytes, Filler(777, 4));
  ASSERT_TRUE(SaveConfigurations(screen, program, block));
  const std::vector<uint8_t> first = program.bytes;
  ASSERT_TRUE(SaveConfigurations(screen, program, block));
  EXPECT_EQ(program.bytes, first);
  EXPECT_EQ(program.replacements, 2);
  ExpectResult("complete");
}

TEST_F(SaveTest, FailsWithoutTouchingTheFile) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool readable = true;
    bool replaceable = true;
    std::string fullName = "C:\\QUILLET\\QUILLET.EXE";
  };
  const std::vector<uint8_t> builtIn = BytesOf(BuiltInConfigurationBlock());
  std::vector<Case> cases;
  cases.push_back({"no marker", Filler(40000, 5)});
  {
    Case twice{"the marker twice", {}};
    Append(twice.bytes, builtIn);
    Append(twice.bytes, Filler(10, 6));
    Append(twice.bytes, builtIn);
    cases.push_back(twice);
    Case text{"the marker's text once more after the block", {}};
    Append(text.bytes, builtIn);
    text.bytes.insert(text.bytes.end(), kMarker.begin(), kMarker.end());
    cases.push_back(text);
  }
  for (size_t at : {size_t{0}, size_t{6}, size_t{11}}) {
    Case altered{"marker altered at byte " + std::to_string(at), {}};
    Append(altered.bytes, Filler(2000, 7));
    Append(altered.bytes, builtIn);
    altered.bytes[2000 + at] ^= 0x20;
    cases.push_back(altered);
  }
  {
    Case cut{"the block cut short by the end of the file", {}};
    Append(cut.bytes, Filler(2000, 8));
    cut.bytes.insert(cut.bytes.end(), builtIn.begin(), builtIn.end() - 1);
    cases.push_back(cut);
  }
  cases.push_back({"unreadable", builtIn, false});
  cases.push_back({"not replaceable", builtIn, true, false});
  cases.push_back({"no name for the running program", builtIn, true, true, ""});

  const ConfigurationBlock block = ChangedBlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.ClearRows(0x07, 1, kRows);
    platform::ScriptedProgramFile program;
    program.bytes = c.bytes;
    program.readable = c.readable;
    program.replaceable = c.replaceable;
    program.fullName = c.fullName;
    EXPECT_FALSE(SaveConfigurations(screen, program, block));
    ExpectResult("*** save failed");
    EXPECT_EQ(program.bytes, c.bytes);
    if (c.replaceable) {
      EXPECT_EQ(program.replacements, 0);
    }
  }
}

// --- Into a copy of the real program ---------------------------------------------------

// A 1 x 1 GIF: a two-colour table, one pixel of colour 0 (LZW codes clear, 0, end).
constexpr uint8_t kTinyGif[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                                0,   0xFF, 0xFF, 0xFF, 0,   0,   0, 0x2C, 0, 0, 0,    0,
                                1,   0,    1,    0,    0,   2,   2, 0x44, 1, 0, 0x3B};

using quillet::testing_support::ReadWholeFileBytes;
using quillet::testing_support::WriteWholeFileBytes;

// Offsets of the marker in a file.
std::vector<size_t> MarkerOffsets(const std::vector<uint8_t>& file) {
  std::vector<size_t> found;
  for (auto at = file.begin();
       (at = std::search(at, file.end(), kMarker.begin(), kMarker.end())) != file.end(); ++at) {
    found.push_back(static_cast<size_t>(at - file.begin()));
  }
  return found;
}

// A private directory holding a copy of the built program and a tiny picture.
class ProgramCopyTest : public SaveTest {
 protected:
  void SetUp() override {
    const fs::path built = fs::path(QUILLET_PROGRAM_DIR) / "quillet";
    if (!fs::exists(built)) GTEST_SKIP() << "the program is not built: " << built;
    directory = quillet::testing_support::MakeTempDir("save");
    ASSERT_FALSE(directory.empty());
    program = directory / "quillet";
    fs::copy_file(built, program);
    ASSERT_EQ(chmod(program.c_str(), 0751), 0);
    original = ReadWholeFileBytes(program);
    WriteWholeFileBytes(directory / "p.gif", {std::begin(kTinyGif), std::end(kTinyGif)});
  }
  void TearDown() override {
    if (directory.empty()) return;
    chmod(directory.c_str(), 0700);
    quillet::testing_support::RemoveTempDir(directory);
  }

  // Runs the copy in its directory with these arguments; its exit code, or -1.
  int Run(const std::string& arguments) const {
    const std::string command =
        "cd '" + directory.string() + "' && ./quillet " + arguments + " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The PCX files in the directory, by name.
  std::vector<std::string> PcxFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.path().extension() == ".pcx") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Each configuration k prints a black-and-white PCX file at 20k dots per inch into
  // "c<k>.pcx"; the third is current.
  static ConfigurationBlock FivePcxConfigurations() {
    ConfigurationBlock block = BuiltInConfigurationBlock();
    NumberFirstStart(block);
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(ConfigurationNumber(block), '0' + k);
      Choose(block, 95);  // ZSoft PCX b/w
      Type(block, 95, std::to_string(20 * k) + "," + std::to_string(20 * k));
      Choose(block, 132);  // file/device
      Type(block, 132, "c" + std::to_string(k) + ".pcx");
      NextConfiguration(block);
    }
    NextConfiguration(block);
    NextConfiguration(block);
    return block;
  }

  fs::path directory;
  fs::path program;
  std::vector<uint8_t> original;
};

TEST_F(ProgramCopyTest, TheBuiltProgramHoldsTheMarkerOnce) {
  EXPECT_EQ(MarkerOffsets(original).size(), 1u);
}

TEST_F(ProgramCopyTest, TheSavedProgramStartsFromTheSavedConfigurations) {
  const ConfigurationBlock block = FivePcxConfigurations();
  ASSERT_EQ(ConfigurationNumber(block), '3');
  platform::ProcProgramFile file(program.string());
  ASSERT_TRUE(SaveConfigurations(screen, file, block));
  ExpectResult("complete");
  // The program's path as Linux names it, never its DOS form.
  EXPECT_EQ(Row(10), Padded("saving to " + program.string()));

  // The file: same size and mode, the block in place of the built-in one, nothing else
  // changed, and no copy left behind.
  struct stat after {};
  ASSERT_EQ(stat(program.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  const std::vector<uint8_t> saved = ReadWholeFileBytes(program);
  ASSERT_EQ(saved.size(), original.size());
  const std::vector<size_t> at = MarkerOffsets(original);
  ASSERT_EQ(at.size(), 1u);
  std::vector<uint8_t> want = original;
  const std::vector<uint8_t> blockBytes = BytesOf(block);
  std::copy(blockBytes.begin(), blockBytes.end(), want.begin() + static_cast<long>(at[0]));
  EXPECT_TRUE(saved == want);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++entries;
  EXPECT_EQ(entries, 2u) << "only the program and the picture";

  // Started without a selector it prints with the third configuration, and each selector
  // finds its own.
  auto dpiOf = [&](const std::string& name) {
    const std::vector<uint8_t> pcx = ReadWholeFileBytes(directory / name);
    // ZSoft header: manufacturer 0Ah, then the resolutions as words at offsets 12 and 14.
    if (pcx.size() < 128 || pcx[0] != 0x0A) return -1;
    const int horizontal = pcx[12] | pcx[13] << 8;
    const int vertical = pcx[14] | pcx[15] << 8;
    return horizontal == vertical ? horizontal : -2;
  };
  ASSERT_EQ(Run("p.gif"), 0);
  EXPECT_EQ(PcxFiles(), std::vector<std::string>{"c3.pcx"});
  EXPECT_EQ(dpiOf("c3.pcx"), 60);
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    const std::string name = "c" + std::to_string(k) + ".pcx";
    fs::remove(directory / name);
    ASSERT_EQ(Run("p.gif /" + std::to_string(k)), 0);
    EXPECT_EQ(dpiOf(name), 20 * k);
  }

  // The four waiting configurations follow the current one in order.
  ConfigurationBlock loaded;
  std::memcpy(&loaded, saved.data() + at[0], sizeof loaded);
  std::string order;
  for (int turn = 0; turn < 5; ++turn) {
    order += ConfigurationNumber(loaded);
    NextConfiguration(loaded);
  }
  EXPECT_EQ(order, "34512");

  // Saving again gives the same file.
  ASSERT_TRUE(SaveConfigurations(screen, file, block));
  EXPECT_TRUE(ReadWholeFileBytes(program) == saved);
}

TEST_F(ProgramCopyTest, ALinkStaysALinkToTheSavedProgram) {
  const fs::path link = directory / "q";
  fs::create_symlink("quillet", link);
  const ConfigurationBlock block = ChangedBlock();
  platform::ProcProgramFile file(link.string());
  ASSERT_TRUE(SaveConfigurations(screen, file, block));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  const std::vector<uint8_t> saved = ReadWholeFileBytes(program);
  const std::vector<size_t> at = MarkerOffsets(saved);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(std::memcmp(saved.data() + at[0], &block, sizeof block), 0);
  EXPECT_EQ(Run("p.gif /FZ~40,40 /Dx.pcx"), 0) << "the saved program still runs";
}

TEST_F(ProgramCopyTest, AnAlteredMarkerFails) {
  std::vector<uint8_t> altered = original;
  const std::vector<size_t> at = MarkerOffsets(altered);
  ASSERT_EQ(at.size(), 1u);
  altered[at[0] + 4] = 'X';
  WriteWholeFileBytes(program, altered);
  platform::ProcProgramFile file(program.string());
  EXPECT_FALSE(SaveConfigurations(screen, file, ChangedBlock()));
  ExpectResult("*** save failed");
  EXPECT_TRUE(ReadWholeFileBytes(program) == altered);
}

// A program directory the user may not write. Root writes anywhere, so as root the save
// runs in a child process that has become the user "nobody", who owns the program file
// but not its directory.
TEST_F(ProgramCopyTest, AProgramDirectoryTheUserCannotWriteFails) {
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
  if (root) {
    ASSERT_EQ(chown(program.c_str(), kNobody, kNobody), 0);
  }

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root &&
        (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)) {
      _exit(77);
    }
    platform::ProcProgramFile file(program.string());
    const bool saved = SaveConfigurations(screen, file, ChangedBlock());
    const bool message = terminal.RowText(12).starts_with("*** save failed ");
    _exit(!saved && message ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "could not become the user nobody";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with its message";
  EXPECT_TRUE(ReadWholeFileBytes(program) == original);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++entries;
  EXPECT_EQ(entries, 2u) << "only the program and the picture";
}

}  // namespace
}  // namespace quillet::menu
