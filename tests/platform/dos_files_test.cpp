// The DOS file layer: names with drives and backslashes found in any case and by their
// 8.3 aliases, new files in lower case, device names, standard output and FIFOs as
// devices, the open and cut rules, raw mode, find-first/next and same-file checks.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillet::platform {
namespace {

// Returns a view, not a copy, so the text must outlive the call it is passed to; the literals used
// here do. The terminating zero is not counted: "page\r\n" gives 6 bytes.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Each test gets its own fixture object, directory tree and file layer, so handles, device
// settings and aliases do not carry over from one test to the next.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("dosfiles");
    // With an empty dir the paths below would start at the host's own root, so set-up has to stop
    // here.
    ASSERT_FALSE(dir.empty());
    files.SetRoot(dir);
    // From here on a DOS name without a leading backslash is looked up in Pictures, while one with
    // it starts at dir.
    files.SetCurrentDirectory(dir + "/Pictures");
    std::filesystem::create_directories(dir + "/Pictures/Summer Holiday");
    HostWrite("readme.txt", "read me");
    HostWrite("MixedCase.Gif", "GIF89a");
    // The two names agree in their first six letters once the blank is dropped, so they compete
    // for the same alias and need ~1 and ~2.
    HostWrite("Pictures/Beach Party 1993.jpeg", "beach 1");
    HostWrite("Pictures/Beach Party 1994.jpeg", "beach 2");
    HostWrite("Pictures/cat.gif", "cat");
    HostWrite("Pictures/.hidden", "h");
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }
  void HostWrite(const std::string& name, const std::string& bytes) {
    testing_support::WriteWholeFile(dir + "/" + name, bytes);
  }
  std::string HostRead(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }

  std::string dir;
  // With these device paths CON and NUL lead to /dev/null, and LPT2 and COM3 have no node;
  // DeviceNames relies on both and adds the other devices itself.
  PosixDosFiles files{DevicePaths::Quiet()};
};

TEST(ShortNames, AliasesForNamesThatAreNot83) {
  // The order matters, since numbers are given in list order. Blanks and all dots but the last are
  // dropped, the base is cut to six letters plus "~n" and the extension to three: "a.b.c" becomes
  // AB~1.C. A leading dot starts no extension, so ".profile" becomes PROFIL~1. A name that already
  // fits keeps its spelling in upper case unless an earlier entry has taken it.
  const std::vector<std::string> entries = {
      "Beach Party 1993.jpeg",
      "Beach Party 1994.jpeg",
      "a.b.c",
      ".profile",
      "readme.txt",
      "README.TXT",  // differs from the one before only in case
      "ok_name.c",
      "VeryLongName",
  };
  const std::vector<std::string> want = {
      "BEACHP~1.JPE", "BEACHP~2.JPE", "AB~1.C",    "PROFIL~1",
      "README.TXT",   "README~1.TXT", "OK_NAME.C", "VERYLO~1",
  };
  std::vector<std::string> have = ShortNames(entries);
  // The loop indexes both lists by the size of want, so a shorter result must end the test here.
  ASSERT_EQ(have.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(have[i], want[i]) << "entry \"" << entries[i] << "\"";
  }
}

TEST_F(DosFilesTest, NamesResolve) {
  struct Case {
    const char* dosName;
    std::string host;  // relative to the root; "" = cannot be resolved
  };
  // The drive letter does not choose a tree: C: and D: both lead to dir. "C:CAT.GIF" has no
  // backslash after the colon and so stays relative to the current directory.
  const Case cases[] = {
      {"C:\\README.TXT", "readme.txt"},
      {"\\readme.txt", "readme.txt"},
      {"D:\\MIXEDCASE.GIF", "MixedCase.Gif"},
      {"\\MIXEDC~1.GIF", "MixedCase.Gif"},
      {"\\PICTURES\\BEACHP~2.JPE", "Pictures/Beach Party 1994.jpeg"},
      {"CAT.GIF", "Pictures/cat.gif"},  // the current directory
      {"C:CAT.GIF", "Pictures/cat.gif"},
      {"SUMMER~1\\NEW.PRN", "Pictures/Summer Holiday/new.prn"},
      {"\\PICTURES\\OUT.PRN", "Pictures/out.prn"},  // new names are lower case
      {"\\NOWHERE\\OUT.PRN", ""},
  };
  for (const Case& c : cases) {
    std::string want = c.host.empty() ? "" : dir + "/" + c.host;
    std::string have = files.HostPath(c.dosName);
    if (!want.empty()) {
      // The file may not exist yet (new.prn), and equivalent needs existing paths, so the parent
      // directories are compared as host objects. The last part is then compared as text, which
      // also checks its letter case.
      EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(have).parent_path(),
                                              std::filesystem::path(want).parent_path()))
          << c.dosName << ": have " << have << ", want " << want;
      EXPECT_EQ(std::filesystem::path(have).filename(), std::filesystem::path(want).filename())
          << c.dosName;
    } else {
      EXPECT_EQ(have, "") << c.dosName;
    }
  }
  EXPECT_TRUE(std::filesystem::equivalent(files.HostPath("X:\\"), dir));
}

TEST_F(DosFilesTest, DeviceNames) {
  // The paths are candidates in order of preference: the first does not exist, so LPT1 becomes
  // /dev/zero. PRN follows LPT1, and AUX follows COM1.
  files.SetDevice("LPT1", {dir + "/no-such-node", "/dev/zero"});
  files.SetDevice("COM1", {"/dev/full"});
  struct Case {
    const char* name;
    std::string node;
  };
  // A device name is recognised in either case, behind a directory that does not exist (\OUT) and
  // with an extension. A device without a node gives an empty path.
  const Case cases[] = {
      {"CON", "/dev/null"},
      {"nul", "/dev/null"},
      {"PRN", "/dev/zero"},
      {"LPT1", "/dev/zero"},
      {"C:\\OUT\\PRN.TXT", "/dev/zero"},
      {"AUX", "/dev/full"},
      {"COM1", "/dev/full"},
      {"LPT2", ""},
      {"COM3", ""},
  };
  for (const Case& c : cases) {
    // The flag is what tells an absent device from a name that cannot be resolved, as both give an
    // empty path.
    bool isDevice = false;
    EXPECT_EQ(files.HostPath(c.name, &isDevice), c.node) << c.name;
    EXPECT_TRUE(isDevice) << c.name;
  }
  uint16_t nul = files.OpenReadWrite("NUL");
  ASSERT_NE(nul, 0);
  EXPECT_TRUE(files.IsCharacterDevice(nul));
  EXPECT_EQ(files.Write(nul, AsBytes("x")), 1);
  EXPECT_TRUE(files.Close(nul));
  EXPECT_EQ(files.Create("LPT2"), 0) << "an absent device is not created as a file";
  EXPECT_FALSE(std::filesystem::exists(dir + "/Pictures/lpt2"));
}

TEST_F(DosFilesTest, OpenWriteCutAndDelete) {
  uint16_t file = files.OpenReadWrite("\\README.TXT");
  ASSERT_NE(file, 0);
  EXPECT_FALSE(files.IsCharacterDevice(file));
  // The position starts at 0, so two bytes are overwritten and the other five stay.
  EXPECT_EQ(files.Write(file, AsBytes("RE")), 2);
  EXPECT_EQ(HostRead("readme.txt"), "REad me") << "opening never empties a file";
  // The position is 2 after the write above, so the seven-byte file is cut to two.
  EXPECT_EQ(files.Write(file, {}), 0);
  EXPECT_EQ(HostRead("readme.txt"), "RE") << "writing nothing cuts at the position";
  EXPECT_EQ(files.Seek(file, 0, SeekOrigin::kEnd), 2);
  EXPECT_TRUE(files.Close(file));
  // The first close ends the handle, so using it again is reported as a failure.
  EXPECT_FALSE(files.Close(file));

  EXPECT_EQ(files.OpenReadWrite("NEW.TXT"), 0) << "open needs an existing file";
  EXPECT_EQ(files.OpenForReading("\\PICTURES"), 0) << "a directory is not a file";
  // The name is relative, so the file lands in Pictures, and in lower case as new.txt.
  uint16_t created = files.Create("NEW.TXT");
  ASSERT_NE(created, 0);
  EXPECT_EQ(files.Write(created, AsBytes("abc")), 3);
  files.Close(created);
  EXPECT_EQ(HostRead("Pictures/new.txt"), "abc");

  uint16_t reading = files.OpenForReading("new.txt");
  std::vector<uint8_t> buffer(16);
  // A short read returns the bytes that were there, 3 of the 16 asked for, and the next one
  // returns 0 for the end of the file.
  EXPECT_EQ(files.Read(reading, buffer), 3);
  EXPECT_EQ(files.Read(reading, buffer), 0);
  // The failure is -1 and not 0, because 0 is the result of a successful cut.
  EXPECT_EQ(files.Write(reading, AsBytes("z")), -1);
  files.Close(reading);

  EXPECT_TRUE(files.Delete("NEW.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/Pictures/new.txt"));
  EXPECT_FALSE(files.Delete("NEW.TXT"));
  EXPECT_FALSE(files.Delete("NUL"));
}

// Standard output as "-": a copy of the descriptor, a device, never cut.
TEST_F(DosFilesTest, StandardOutputIsADevice) {
  const std::string outName = dir + "/stdout.prn";
  std::ofstream(outName) << "earlier";
  // In append mode each write goes to the end of the file, so "earlier" is kept whatever position
  // the descriptor has.
  const int redirected = open(outName.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(redirected, 0);
  // Text still in the stdio buffer would otherwise be flushed into stdout.prn later and spoil the
  // exact comparison of its contents.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(redirected, STDOUT_FILENO), STDOUT_FILENO);
  close(redirected);
  // Until standard output is restored the results are only stored: an ASSERT here would leave the
  // function with the redirection in place, and the test's own messages would go into the file.
  const uint16_t out = files.OpenReadWrite("-");
  const bool device = out != 0 && files.IsCharacterDevice(out);
  const long written = files.Write(out, AsBytes(" stream"));
  const long cut = files.Write(out, {});
  const bool closed = files.Close(out);
  // Standard output itself stays open after the copy is closed.
  const bool stillOpen = write(STDOUT_FILENO, "!", 1) == 1;
  // This has to come before the first check, so that failures are printed to the real standard
  // output.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ASSERT_NE(out, 0);
  EXPECT_TRUE(device);
  EXPECT_EQ(written, 7);
  EXPECT_EQ(cut, 0);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(stillOpen);
  // The parts are the 7 bytes already there, the 7 written through the handle and the "!" written
  // directly. A cut would have removed some of them.
  EXPECT_EQ(HostRead("stdout.prn"), "earlier stream!");
  EXPECT_FALSE(std::filesystem::exists(dir + "/Pictures/-")) << "no file named \"-\"";
}

// A FIFO is a device: opened without waiting, never created over, emptied or cut.
TEST_F(DosFilesTest, FifoIsADeviceAndNeverBlocksTheOpen) {
  // The FIFO is in the current directory under a lower-case name, so "QUEUE" reaches it through
  // the same case-blind search as a file.
  const std::string fifo = dir + "/Pictures/queue";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // No reader yet: reading opens at once, writing fails and says why.
  const uint16_t probe = files.OpenForReading("QUEUE");
  ASSERT_NE(probe, 0);
  EXPECT_TRUE(files.IsCharacterDevice(probe));
  files.Close(probe);
  // Opening for writing returns 0 at once instead of waiting, and OpenAwaitsReader then gives the
  // reason for this latest attempt.
  EXPECT_EQ(files.OpenReadWrite("QUEUE"), 0);
  EXPECT_TRUE(files.OpenAwaitsReader());
  EXPECT_EQ(files.Create("QUEUE"), 0);
  EXPECT_TRUE(files.OpenAwaitsReader());
  // A failure of another kind has to clear the reason left by the FIFO, or the caller would wait
  // for a reader that no one needs.
  EXPECT_EQ(files.OpenReadWrite("MISSING.PRN"), 0);
  EXPECT_FALSE(files.OpenAwaitsReader()) << "only a FIFO waits for a reader";

  // With a reader the open succeeds and the bytes arrive unchanged.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The reader above must be open first. Create then opens the existing FIFO rather than making a
  // file in its place.
  const uint16_t out = files.Create("queue");
  ASSERT_NE(out, 0);
  EXPECT_FALSE(files.OpenAwaitsReader());
  EXPECT_TRUE(files.IsCharacterDevice(out));
  EXPECT_EQ(files.Write(out, AsBytes("page\r\n")), 6);
  // On a regular file this would cut; here it succeeds and leaves the six queued bytes for the
  // reader.
  EXPECT_EQ(files.Write(out, {}), 0);
  EXPECT_TRUE(files.Close(out));
  // Zero-filled and larger than the six bytes expected, so the text is terminated when it is
  // turned into a string below.
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_EQ(std::string(got), "page\r\n");
  close(reader);
  struct stat info {};
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is not replaced by a file";
}

TEST_F(DosFilesTest, SameFileComparesTheHostFiles) {
  // A hard link gives one file two names, which comparing paths as text would miss.
  ASSERT_EQ(link((dir + "/Pictures/cat.gif").c_str(), (dir + "/linked.prn").c_str()), 0);
  HostWrite("Pictures/copy.gif", "cat");
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  // Both names must reach an existing file or directory to count as the same. Devices and standard
  // output give false even against themselves, and so does a name that does not exist yet.
  const Case cases[] = {
      {"CAT.GIF", "cat.gif", true},
      {"CAT.GIF", "C:\\PICTURES\\CAT.GIF", true},
      {"..\\PICTURES\\CAT.GIF", "cat.gif", true},
      {"\\LINKED.PRN", "CAT.GIF", true},  // another name of the same file
      {"COPY.GIF", "CAT.GIF", false},     // the same bytes in another file
      {"NEW.PRN", "NEW.PRN", false},      // nothing exists yet
      {"NUL", "NUL", false},
      {"-", "-", false},
      {"SUMMER~1", "Summer Holiday", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.SameFile(c.first, c.second), c.same) << c.first << " / " << c.second;
  }
}

TEST_F(DosFilesTest, FindFirstAndNext) {
  // Runs one whole search: FindFirst starts it and FindNext continues from the same state until
  // there is no more. Names are kept in the order returned, so the checks below cover order as
  // well as content.
  auto find = [&](const char* pattern, uint8_t wanted) {
    std::vector<std::string> names;
    FindState state;
    FoundFile found;
    for (bool more = files.FindFirst(pattern, wanted, state, found); more;
         more = files.FindNext(state, found)) {
      names.push_back(found.name);
    }
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(find("*.*", 0), (V{"BEACHP~1.JPE", "BEACHP~2.JPE", "CAT.GIF"}));
  EXPECT_EQ(find("C:\\PICTURES\\*.JPE", 0), (V{"BEACHP~1.JPE", "BEACHP~2.JPE"}));
  EXPECT_EQ(find("\\pictures\\c?t.*", 0), (V{"CAT.GIF"}));
  // The attribute adds directories to the ordinary files instead of selecting them alone. The
  // order follows the host names byte by byte, not the aliases: "Summer Holiday" comes before
  // "cat.gif" because capitals sort before small letters.
  EXPECT_EQ(find("*.*", attributes::kDirectory),
            (V{".", "..", "BEACHP~1.JPE", "BEACHP~2.JPE", "SUMMER~1", "CAT.GIF"}));
  // The host's leading dot makes a file hidden. It sorts before the letters, so HIDDEN~1 comes
  // first.
  EXPECT_EQ(find("*.*", attributes::kHidden),
            (V{"HIDDEN~1", "BEACHP~1.JPE", "BEACHP~2.JPE", "CAT.GIF"}));
  EXPECT_EQ(find("\\*.GIF", 0), (V{"MIXEDC~1.GIF"}));
  EXPECT_EQ(find("\\NOWHERE\\*.*", 0), V{});

  FindState state;
  FoundFile found;
  ASSERT_TRUE(files.FindFirst("CAT.GIF", 0, state, found));
  EXPECT_EQ(found.size, 3u);
  EXPECT_EQ(found.attributes & attributes::kDirectory, 0);
  EXPECT_NE(found.date, 0);
  // An alias opens the file it stands for.
  ASSERT_TRUE(files.FindFirst("BEACHP~2.JPE", 0, state, found));
  // The found name has no directory part; it opens because the search was in the current
  // directory.
  uint16_t file = files.OpenForReading(found.name);
  std::vector<uint8_t> buffer(16);
  long n = files.Read(file, buffer);
  files.Close(file);
  // A failed read returns -1, which would put the end of the range before its start, so it is
  // raised to 0 and the comparison fails normally.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + std::max(n, 0L)), "beach 2");
}

TEST_F(DosFilesTest, RawModeOnATerminalUntilClose) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after both grantpt and unlockpt have been called on the
  // master.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a buffer that a later call may overwrite, so the name is copied.
  std::string slave = ptsname(master);
  files.SetDevice("COM2", {slave});
  // The settings belong to the terminal and not to a descriptor, so this second one sees what the
  // file layer changes and can still read them after the port is closed.
  int observer = open(slave.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  tcgetattr(observer, &before);
  // Output processing must be on at the start, or finding it off later would prove nothing.
  ASSERT_NE(before.c_oflag & OPOST, 0u);

  uint16_t port = files.OpenReadWrite("COM2");
  ASSERT_NE(port, 0);
  EXPECT_TRUE(files.IsCharacterDevice(port));
  files.SetRawMode(port);
  termios raw{};
  tcgetattr(observer, &raw);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // Raw mode must leave the line's character size, parity and speed as they were set.
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), before.c_cflag & (CSIZE | PARENB));
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));
  // Closing is what puts the saved settings back; no separate call is made for it.
  files.Close(port);
  termios after{};
  tcgetattr(observer, &after);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(observer);
  close(master);
}

// Linux paths as users write them, turned into names an option can carry: each alias
// reaches its host file for reading, creating, appending and deleting, shows as it was
// written, and fits an option (upper case, no blank, comma or plus, 79 characters at most,
// no device name) whatever the path's length, blanks or UTF-8.
TEST_F(DosFilesTest, LinuxPathsAsAliases) {
  // One such part is already longer than the 79 characters an alias may have, so the alias cannot
  // simply repeat the path.
  const std::string longPart(120, 'n');
  std::filesystem::create_directories(dir + "/out dir/" + longPart);
  std::filesystem::create_directories(dir + "/Pictures/été");
  HostWrite("out dir/existing name.prn", "old");
  HostWrite("Pictures/été/photo d'été.gif", "GIF");
  const std::string home = dir + "/home";
  std::filesystem::create_directories(home + "/photos");
  HostWrite("home/photos/Holiday Picture.GIF", "holiday");
  // "~" is the home directory; the test's own is put back at its end.
  struct HomeAgain {
    std::string saved = getenv("HOME") != nullptr ? getenv("HOME") : "";
    // As a destructor this also runs when an ASSERT leaves the test early.
    ~HomeAgain() { setenv("HOME", saved.c_str(), 1); }
  } homeAgain;
  setenv("HOME", home.c_str(), 1);

  struct Case {
    std::string typed;
    std::string host;  // relative to dir
    bool exists;
  };
  // Relative paths start in Pictures. Unlike new DOS names, new names given this way keep their
  // case (MixedCase New.Prn). The last two would break an option if copied: one is a device name,
  // the other has plus signs and a comma.
  const std::vector<Case> cases = {
      {dir + "/out dir/existing name.prn", "out dir/existing name.prn", true},
      {dir + "/out dir/my_long_output_name.prn", "out dir/my_long_output_name.prn", false},
      {dir + "/out dir/" + longPart + "/" + longPart + ".prn",
       "out dir/" + longPart + "/" + longPart + ".prn", false},
      {"été/photo d'été.gif", "Pictures/été/photo d'été.gif", true},
      {"./longfilename.pcl", "Pictures/longfilename.pcl", false},
      {"longfilename.pcl", "Pictures/longfilename.pcl", false},
      {"../out dir/MixedCase New.Prn", "out dir/MixedCase New.Prn", false},
      {"~/photos/Holiday Picture.GIF", "home/photos/Holiday Picture.GIF", true},
      {"~/photos/lpt1.txt", "home/photos/lpt1.txt", false},
      {"~/photos/c++,notes", "home/photos/c++,notes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string alias = files.AliasOfLinuxPath(c.typed);
    ASSERT_FALSE(alias.empty());
    EXPECT_LE(alias.size(), 79u);
    for (char ch : alias) {
      EXPECT_TRUE(ch > ' ' && ch < 0x7F && ch != ',' && ch != '+' && ch != '/' &&
                  !(ch >= 'a' && ch <= 'z'))
          << alias;
    }
    // Without a backslash rfind gives npos, and adding 1 wraps to 0, so the whole alias is taken.
    const std::string last = alias.substr(alias.rfind('\\') + 1);
    // The part before the first dot is compared because an extension does not stop a name from
    // being a device: LPT1.TXT would still be the printer.
    for (std::string_view device : {"CON", "NUL", "AUX", "PRN", "LPT1", "COM1"}) {
      EXPECT_NE(last.substr(0, last.find('.')), device) << alias;
    }
    EXPECT_EQ(files.ShownName(alias), c.typed);
    EXPECT_EQ(files.AliasOfLinuxPath(c.typed), alias) << "the same path keeps its alias";

    // Created (or emptied), appended to, read back and deleted under the alias.
    const std::string before = HostRead(c.host);
    EXPECT_EQ(std::filesystem::exists(dir + "/" + c.host), c.exists);
    uint16_t handle = files.OpenReadWrite(alias);
    EXPECT_EQ(handle != 0, c.exists);
    // Create runs only when the open has failed, so existing contents survive. "old" gives a seek
    // to 3 and, after five more bytes, "old+more".
    if (handle == 0) handle = files.Create(alias);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(files.Seek(handle, 0, SeekOrigin::kEnd), static_cast<long>(before.size()));
    ASSERT_EQ(files.Write(handle, AsBytes("+more")), 5);
    ASSERT_TRUE(files.Close(handle));
    EXPECT_EQ(HostRead(c.host), before + "+more");
    const uint16_t reading = files.OpenForReading(alias);
    ASSERT_NE(reading, 0);
    EXPECT_TRUE(files.Close(reading));
    // The host file is really gone afterwards, which is why the picture is written again before
    // the mask search below.
    EXPECT_TRUE(files.Delete(alias));
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.host));
  }

  // The alias of a name whose last part changed later (a numbered output name) reaches the
  // new name beside it and shows it as the host writes it.
  std::string numbered = files.AliasOfLinuxPath(dir + "/out dir/page.009");
  // The replacement below relies on the alias ending in the file's own name, with the number as
  // its last three characters.
  ASSERT_TRUE(numbered.ends_with("PAGE.009")) << numbered;
  numbered.replace(numbered.size() - 3, 3, "010");
  // This alias was never handed out itself; its directory part still leads to "out dir", and the
  // new last part is looked up or created there.
  const uint16_t handle = files.Create(numbered);
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(files.Close(handle));
  EXPECT_TRUE(std::filesystem::exists(dir + "/out dir/page.010"));
  EXPECT_EQ(files.ShownName(numbered), dir + "/out dir/page.010");

  // A mask searches the aliased directory; the names found open there.
  HostWrite("home/photos/Holiday Picture.GIF", "holiday");
  // The second argument is passed as true for a path whose last part is a mask. The small-letter
  // mask also finds the ".GIF" file.
  const std::string mask = files.AliasOfLinuxPath("~/photos/*.gif", true);
  ASSERT_FALSE(mask.empty());
  EXPECT_EQ(files.ShownName(mask), "~/photos/*.gif");
  FindState state;
  FoundFile found;
  ASSERT_TRUE(files.FindFirst(mask, 0, state, found));
  // A search returns only the last part, so the aliased directory has to be put in front before
  // the name can be shown or opened.
  const std::string foundName = mask.substr(0, mask.rfind('\\') + 1) + found.name;
  EXPECT_EQ(files.ShownName(foundName), "~/photos/Holiday Picture.GIF");
  const uint16_t picture = files.OpenForReading(foundName);
  EXPECT_NE(picture, 0);
  EXPECT_TRUE(files.Close(picture));

  // No directory, no file part: no alias. DOS names are left alone.
  EXPECT_EQ(files.AliasOfLinuxPath(dir + "/missing/x.prn"), "");
  EXPECT_EQ(files.AliasOfLinuxPath(dir + "/out dir/"), "");
  EXPECT_EQ(files.ShownName("C:\\OUT\\PAGE.PRN"), "C:\\OUT\\PAGE.PRN");
  EXPECT_EQ(files.ShownName("\\~QL999\\X"), "\\~QL999\\X");
}

}  // namespace
}  // namespace quillet::platform
