// The output channel: send operations, files, DOS devices, standard output and FIFOs,
// the picture refused as its own destination, printer ports through the BIOS and the
// registers, serial ports with both handshakes (XON/XOFF against a pseudo-terminal), and
// the intermediate file.
#include "devices/output_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "band_test_support.h"
#include "job/job.h"
#include "job/job_status.h"
#include "job/port_names.h"
#include "platform/scripted.h"
#include "platform/serial_ports.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing_support::Bytes;

using platform::keys::kCtrlB;
using platform::keys::kEsc;

// The tests drive an OutputChannel over a scripted platform: a destination is chosen, bytes are
// sent, flushed and closed, and the result is read back from the host file, fake port or
// pseudo-terminal. Sending a key routine's answers and changing port state from inside the key
// poll lets a single thread act as user and printer while the channel is waiting. The job status
// is shared between channel and test, and once an error is set later sends do nothing, so loops
// that provoke errors reset it before each case. Ports receive bytes as they are sent, whereas
// files and devices need a Flush before their contents are checked.
const std::string kWaitingShown = "Waiting\b\b\b\b\b\b\b";
// Seven blanks cover the seven letters of "Waiting" and seven backspaces bring the cursor back, so
// a finished wait leaves nothing on the screen. Tests compare the two strings joined to prove that
// a wait was both shown and erased.
const std::string kWaitingErased = "       \b\b\b\b\b\b\b";
const std::string kOutputError = "\r\nOutput error\r\n";

// A job on a scripted machine whose DOS root and current directory are a fresh temporary
// directory, with a key routine the test scripts: keys to hand out, a hook run whenever
// the engine asks whether a key is waiting, and a log of the events it was sent.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("channel");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    // Each reading of the clock moves it on by this many ticks, so time passes by polling and no
    // test sleeps to reach a stall.
    machine.clock.step = 1;
    // The routine captures the fixture and is reached through the handle stored in the settings,
    // so a copy of these settings in another job uses the same keys, hook and event log.
    job.settings.keyCallback = machine.handles.RegisterKeyRoutine([this](uint16_t code) {
      if (code == key_event::kKeyWaiting) {
        // Counted before the hook runs, so a hook that looks at keyChecks sees the number of the
        // check it is in, starting from 1.
        ++keyChecks;
        // Runs before the queue is examined: a key pushed by the hook is reported as waiting in
        // this same check.
        if (onKeyCheck) onKeyCheck();
        return static_cast<uint16_t>(keys.empty() ? 0 : 1);
      }
      if (code == key_event::kReadKey) {
        if (keys.empty()) return kEsc;  // the end of piped input
        uint16_t key = keys.front();
        keys.pop_front();
        return key;
      }
      // Any code other than the two key requests is taken as a notification, logged in order and
      // answered with 0.
      events.push_back(code);
      return uint16_t{0};
    });
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // Reads through the host path, past the DOS name mapping, so callers must give the name in the
  // case it has on disk: NEW.PRN is read back as "new.prn".
  std::string HostRead(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }
  void HostWrite(const std::string& name, const std::string& bytes) {
    testing_support::WriteWholeFile(dir + "/" + name, bytes);
  }
  bool HostExists(const std::string& name) { return std::filesystem::exists(dir + "/" + name); }

  // Neither resets the job status nor closes an earlier destination; a test that chooses twice
  // does both itself where it matters.
  void Choose(const std::string& name, bool append = false, bool device = false) {
    job.settings.destinationName = name;
    job.settings.appendOutput = append;
    job.settings.destinationIsDevice = device;
    channel.ChooseDestination();
  }
  // True when the console shows "Waiting" at the moment.
  bool WaitingShown() const {
    const std::string& text = machine.output.text;
    // Looks at the last "Waiting" and for an erasure after it, so an earlier wait that has already
    // been erased does not count as one in progress.
    size_t shown = text.rfind(kWaitingShown);
    return shown != std::string::npos && text.find(kWaitingErased, shown) == std::string::npos;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  // The job takes the machine's services and the channel takes the job, so the declaration order
  // machine, job, channel matters: members are built in this order and destroyed in reverse.
  Job job{machine.Services()};
  OutputChannel channel{job};
  std::deque<uint16_t> keys;
  // May be empty. A hook that captures a test's locals by reference must not be called after they
  // are gone.
  std::function<void()> onKeyCheck;
  std::vector<uint16_t> events;
  // Runs on for the whole test; nothing sets it back between cases.
  int keyChecks = 0;
};

// The whole name must match, in upper case. From the table, P1 is 12 and P3 is 14, while H and X
// share pairs of cells: H1 and X1 are 4 and 5, H2 and X2 are 6 and 7, H4 and X4 are 10 and 11. A
// name that is no port gives 0.
TEST(PortNameCell, TableCells) {
  const std::pair<const char*, int> cases[] = {
      {"1", 1},  {"2", 2},   {"3", 3},   {"H1", 4},  {"X1", 5},      {"H2", 6},
      {"X2", 7}, {"H4", 10}, {"X4", 11}, {"P1", 12}, {"P3", 14},     {"4", 0},
      {"H", 0},  {"1H", 0},  {"x1", 0},  {"", 0},    {"OUT.PRN", 0}, {"P", 0},
  };
  for (auto [name, cell] : cases) {
    EXPECT_EQ(PortNameCell(name), cell) << "name \"" << name << "\"";
  }
}

TEST_F(ChannelTest, SendOperations) {
  struct Case {
    const char* what;
    std::function<void(OutputChannel&)> send;
    std::string want;
  };
  // Seven bytes, so the stride cases can be followed by index: stride 3 takes 0, 3 and 6 ("adg"),
  // stride 0 repeats index 0, and a count of 9 with stride 2 takes 0, 2, 4 and 6 and then stops at
  // the end of the array instead of reading on.
  const uint8_t letters[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  // The decimal tail is the number without its first digit, with inner zeros kept: 105 gives "05"
  // and 10005 gives "0005". The string case holds 1Ah, CR and LF to show that bytes go out
  // unchanged, with no text-mode translation.
  const Case cases[] = {
      {"decimal -1", [](OutputChannel& c) { c.SendDecimal(-1); }, "-1"},
      {"decimal 0", [](OutputChannel& c) { c.SendDecimal(0); }, "0"},
      {"decimal -32768", [](OutputChannel& c) { c.SendDecimal(-32768); }, "-32768"},
      {"tail 105", [](OutputChannel& c) { c.SendDecimalTail(105); }, "05"},
      {"tail 10005", [](OutputChannel& c) { c.SendDecimalTail(10005); }, "0005"},
      {"real 1.5", [](OutputChannel& c) { c.SendReal(1.5); }, "1.5"},
      {"real 2.0", [](OutputChannel& c) { c.SendReal(2.0); }, "2"},
      {"real -0.25", [](OutputChannel& c) { c.SendReal(-0.25); }, "-0.25"},
      {"real 10", [](OutputChannel& c) { c.SendReal(10.0); }, "10"},
      {"real 1/3", [](OutputChannel& c) { c.SendReal(1.0 / 3); }, "0.33333333"},
      {"word LE", [](OutputChannel& c) { c.SendWordLittleEndian(0x1234); }, "\x34\x12"},
      {"word BE", [](OutputChannel& c) { c.SendWordBigEndian(0x1234); }, "\x12\x34"},
      {"word LE 0xFF00", [](OutputChannel& c) { c.SendWordLittleEndian(0xFF00); },
       Bytes({0x00, 0xFF})},
      {"stride 3", [&](OutputChannel& c) { c.SendBytes(letters, 3, 3); }, "adg"},
      {"stride 0", [&](OutputChannel& c) { c.SendBytes(letters, 4, 0); }, "aaaa"},
      {"count past the end", [&](OutputChannel& c) { c.SendBytes(letters, 9, 2); }, "aceg"},
      {"fill", [](OutputChannel& c) { c.SendFill(3); }, Bytes({0, 0, 0})},
      {"string", [](OutputChannel& c) { c.SendString("\x1b*b\x1a\r\n"); }, "\x1b*b\x1a\r\n"},
      {"byte", [](OutputChannel& c) { c.SendByte(0x0C); }, "\x0C"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh file for each case means no overwrite question is asked and the file holds that one
    // operation's bytes and nothing else.
    std::string name = "CASE" + std::to_string(++n) + ".PRN";
    Choose(name);
    ASSERT_EQ(job.jobStatus, 0) << c.what;
    c.send(channel);
    channel.Flush();
    channel.Close();
    EXPECT_EQ(HostRead("case" + std::to_string(n) + ".prn"), c.want) << c.what;
  }
}

TEST_F(ChannelTest, BufferWrittenInBlocksWithOnePollPerBlock) {
  Choose("BIG.PRN");
  // One byte short of the 2048-byte buffer, so the first send must leave both the file and the key
  // poll untouched.
  std::vector<uint8_t> bytes(2047, 'x');
  channel.SendBytes(bytes, bytes.size(), 1);
  EXPECT_EQ(HostRead("big.prn").size(), 0u) << "nothing goes before the buffer is full";
  EXPECT_EQ(keyChecks, 0);
  // The count is 2050, which makes 4097 bytes in all: two full blocks go out with one key poll
  // each, and a single byte stays behind until Flush. Stride 0 repeats the first 'x', so the count
  // may exceed the array's length.
  channel.SendBytes(bytes, 2 * 2048 + 1 - 2047, 0);  // fills the first block and one more
  EXPECT_EQ(HostRead("big.prn").size(), 4096u);
  EXPECT_EQ(keyChecks, 2);
  channel.Flush();
  channel.Close();
  EXPECT_EQ(HostRead("big.prn").size(), 4097u);
}

TEST_F(ChannelTest, CreateNewFile) {
  Choose("C:\\NEW.PRN");
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(channel.kind(), destination::kFile);
  // Shown as the host path it stands for, not in its DOS form.
  EXPECT_EQ(channel.DestinationMessage(), "file " + dir + "/new.prn");
  // One event for one successful open; the failure tests check that this log stays empty.
  EXPECT_EQ(events, std::vector<uint16_t>{key_event::kDestinationOpened});
  channel.SendString("page");
  channel.Flush();
  channel.Close();
  EXPECT_EQ(HostRead("new.prn"), "page") << "new files get lower-case names";
  EXPECT_EQ(machine.output.text, "") << "no question for a new file";
}

TEST_F(ChannelTest, OverwriteQuestion) {
  struct Case {
    std::deque<uint16_t> keys;
    bool goesOn;
  };
  const Case cases[] = {
      {{'y'}, true},  {{'Y'}, true},   {{'n'}, false},
      {{'x'}, false}, {{kEsc}, false}, {{}, false},  // piped input has ended: the read gives Esc
  };
  for (const Case& c : cases) {
    // Written again for each case, because an accepted overwrite has changed the file.
    HostWrite("old.prn", "0123456789ABCDEF");
    keys = c.keys;
    events.clear();
    machine.output.text.clear();
    // A refused case leaves kOutputOpenFailed behind, which would make the next case fail whatever
    // its key.
    job.jobStatus = 0;
    Choose("OLD.PRN");
    // The NUL after the name shows as a blank, which the BS then steps back over.
    const std::string question = "\r\nOverwrite file OLD.PRN \b? (Y/N) ";
    // The echo is the decision, not the key: 'y' shows as "Y", while 'x', Esc and the end of input
    // all show as "N".
    EXPECT_EQ(machine.output.text, question + (c.goesOn ? "Y" : "N"));
    if (c.goesOn) {
      EXPECT_EQ(job.jobStatus, 0);
      EXPECT_EQ(events, std::vector<uint16_t>{key_event::kDestinationOpened});
      channel.SendString("xyz");
      channel.Flush();
      // The three new bytes lie over the first three of sixteen and the other thirteen are still
      // there, since the old length is cut at Close and not at open.
      EXPECT_EQ(HostRead("old.prn"), "xyz3456789ABCDEF") << "not emptied at open";
      channel.Close();
      EXPECT_EQ(HostRead("old.prn"), "xyz") << "cut after the last byte at close";
    } else {
      EXPECT_EQ(job.jobStatus, status::kOutputOpenFailed);
      EXPECT_TRUE(events.empty());
      channel.SendString("xyz");
      // With the status set by the refusal, sending, flushing and closing must all leave the old
      // file alone.
      channel.Flush();
      channel.Close();
      EXPECT_EQ(HostRead("old.prn"), "0123456789ABCDEF");
    }
  }
}

TEST_F(ChannelTest, FailureBeforeFirstFlushKeepsOldFile) {
  HostWrite("keep.prn", "old contents");
  keys = {'y'};
  Choose("KEEP.PRN");
  channel.SendString("new bytes that never go out");
  // Set while the new bytes are still in the buffer. Flush then writes nothing, and Close must not
  // cut the file to zero length although no byte was written.
  job.jobStatus = status::kNoExtendedMemory;  // a later stage fails
  channel.Flush();
  channel.Close();
  EXPECT_EQ(HostRead("keep.prn"), "old contents");
}

// Appending starts at the old end, so the cut made at Close falls after the new bytes and keeps
// the old ones: 7 bytes plus 8 give 15.
TEST_F(ChannelTest, AppendAddsAtEndAndCutsThere) {
  HostWrite("log.prn", "first\r\n");
  Choose("LOG.PRN", true);
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(channel.kind(), destination::kAppendedFile);
  EXPECT_EQ(machine.output.text, "") << "no question when appending";
  channel.SendString("second\r\n");
  channel.Flush();
  channel.Close();
  EXPECT_EQ(HostRead("log.prn"), "first\r\nsecond\r\n");

  // Appending to a name that does not exist creates it.
  Choose("FRESH.PRN", true);
  // With nothing to append to, the kind is that of an ordinary new file.
  EXPECT_EQ(channel.kind(), destination::kFile);
  channel.SendString("x");
  channel.Flush();
  channel.Close();
  EXPECT_EQ(HostRead("fresh.prn"), "x");
}

TEST_F(ChannelTest, NamesWithDriveDirectoriesAndCase) {
  std::filesystem::create_directories(dir + "/Out Dir/sub");
  HostWrite("Out Dir/sub/MyPage.Prn", "old");
  // The target exists, so the question is asked and needs its answer; without this key the read
  // would give Esc and refuse.
  keys = {'Y'};
  // The directory "Out Dir" is not an 8.3 name; DOS sees it as OUTDIR~1.
  Choose("C:\\OUTDIR~1\\SUB\\MYPAGE.PRN");
  ASSERT_EQ(job.jobStatus, 0) << machine.output.text;
  channel.SendString("new");
  channel.Flush();
  channel.Close();
  // An existing file keeps its mixed-case host name. Lower case is for newly created names, so a
  // second file "mypage.prn" must not appear beside it.
  EXPECT_EQ(HostRead("Out Dir/sub/MyPage.Prn"), "new");
  EXPECT_FALSE(HostExists("Out Dir/sub/mypage.prn"));
}

TEST_F(ChannelTest, OpenFailures) {
  // The missing directory is not created; the open fails with a message and without an opened
  // event.
  Choose("C:\\NODIR\\OUT.PRN");
  EXPECT_EQ(job.jobStatus, status::kOutputOpenFailed);
  EXPECT_EQ(machine.output.text, kOutputError);
  EXPECT_TRUE(events.empty());
  // A device with no node behind it.
  job.jobStatus = 0;
  machine.output.text.clear();
  Choose("LPT3", false, true);
  EXPECT_EQ(job.jobStatus, status::kOutputOpenFailed);
  EXPECT_EQ(machine.output.text, kOutputError);
}

TEST_F(ChannelTest, WriteFailureIsOutputError) {
  // This Linux device opens normally and fails each write for lack of space, so the error comes
  // from Flush, after a successful choice, and has its own status, distinct from a failed open.
  machine.files.SetDevice("LPT2", {"/dev/full"});
  Choose("LPT2", false, true);
  ASSERT_EQ(job.jobStatus, 0);
  channel.SendString("abc");
  channel.Flush();
  EXPECT_EQ(job.jobStatus, status::kOutputFailed);
  EXPECT_EQ(machine.output.text, kOutputError);
  // Nothing more is tried once the status is set.
  channel.SendString("def");
  channel.Flush();
  // The text is compared whole, so a second message from the second Flush would show up here.
  EXPECT_EQ(machine.output.text, kOutputError);
}

TEST_F(ChannelTest, DeviceNamesOpenDevices) {
  for (const char* name : {"CON", "NUL", "PRN"}) {
    // PRN is the DOS name for the first printer port, so it needs a node behind LPT1.
    machine.files.SetDevice("LPT1", {"/dev/null"});
    job.jobStatus = 0;
    events.clear();
    Choose(name, false, true);
    EXPECT_EQ(job.jobStatus, 0) << name;
    EXPECT_EQ(channel.kind(), destination::kDevice) << name;
    EXPECT_EQ(channel.DestinationMessage(), std::string("to device ") + name);
    EXPECT_EQ(events, std::vector<uint16_t>{key_event::kDestinationOpened}) << name;
    channel.Close();
  }
  // The text is not cleared inside the loop, so this one check covers all three names.
  EXPECT_EQ(machine.output.text, "") << "a device is never asked about";
}

TEST_F(ChannelTest, PictureItselfIsRefused) {
  HostWrite("pic.gif", "GIF89a picture bytes");
  // A hard link gives the picture a second name with nothing in common with the first, so the
  // refusal has to rest on the identity of the file and not on comparing names.
  ASSERT_EQ(link((dir + "/pic.gif").c_str(), (dir + "/other.prn").c_str()), 0);
  HostWrite("copy.gif", "GIF89a picture bytes");
  job.settings.inputName = "PIC.GIF";
  struct Case {
    const char* destination;
    bool append;
    bool refused;
  };
  const Case cases[] = {
      {"PIC.GIF", false, true},   {"c:\\pic.gif", false, true},
      {"PIC.GIF", true, true},    {"OTHER.PRN", false, true},  // another name of the picture's file
      {"COPY.GIF", false, false},  // the same bytes in another file: the question comes
  };
  for (const Case& c : cases) {
    // The single key shows whether the question was asked: a refusal leaves it in the queue, an
    // accepted overwrite consumes it.
    keys = {'y'};
    job.jobStatus = 0;
    events.clear();
    machine.output.text.clear();
    Choose(c.destination, c.append);
    if (c.refused) {
      EXPECT_EQ(job.jobStatus, status::kOutputOpenFailed) << c.destination;
      EXPECT_EQ(machine.output.text, kOutputError) << c.destination;
      EXPECT_FALSE(channel.IsOpen()) << c.destination;
      EXPECT_EQ(keys.size(), 1u) << c.destination << ": no question asked";
      EXPECT_TRUE(events.empty()) << c.destination;
    } else {
      EXPECT_EQ(job.jobStatus, 0) << c.destination;
      EXPECT_TRUE(keys.empty()) << c.destination;
    }
    // Sent after a refusal as well, to prove that the picture's bytes stay intact whatever the
    // caller does next.
    channel.SendString("printer stream");
    channel.Flush();
    channel.Close();
    EXPECT_EQ(HostRead("pic.gif"), "GIF89a picture bytes") << c.destination;
  }
  EXPECT_EQ(HostRead("copy.gif"), "printer stream");
}

TEST_F(ChannelTest, StandardOutputTakesTheWholeStream) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // Text already buffered by the test framework has to leave before descriptor 1 is redirected, or
  // it would end up in the pipe among the printer bytes.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(pipeEnds[1], STDOUT_FILENO), STDOUT_FILENO);
  // Descriptor 1 is now the test's one write end. If this copy stayed open, the read loop below
  // would wait for an end of file that does not come.
  close(pipeEnds[1]);
  Choose("-");
  // Kept for later: a failed expectation prints to standard output, so the checks wait until the
  // real one is back.
  const uint16_t kind = channel.kind();
  std::string sent;
  // 3200 bytes in all: ten pieces of 106 and twenty of 107. The fillers run from 0 to 29 and so
  // include NUL, LF, CR and 1Ah, which must pass unchanged.
  for (int i = 0; i < 30; ++i) sent += "band " + std::to_string(i) + std::string(100, char(i));
  channel.SendString(sent);  // more than one buffer: a pipe holds far more than this
  channel.Flush();
  channel.Close();
  // Restoring the saved descriptor closes the pipe's write end on 1, which lets the read loop
  // finish.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(kind, destination::kDevice);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(machine.output.text, "") << "no question, no message";
  EXPECT_EQ(machine.errorOutput.text, "");
  EXPECT_EQ(events, std::vector<uint16_t>{key_event::kDestinationOpened});
}

TEST_F(ChannelTest, FifoWithAReaderGetsTheWholeStream) {
  const std::string fifo = dir + "/queue";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string sent;
  // Multiples of 7 run through all 256 byte values, and 5000 bytes need more than two buffers.
  for (int i = 0; i < 5000; ++i) sent += char(i * 7);
  std::string got;
  // The reader may come before or after the channel's first try.
  std::thread reader([&]() {
    // Blocks until a writer opens the FIFO, which is why it runs in a thread of its own.
    int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    char buffer[1024];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  });
  Choose("QUEUE");
  // Read before Close, and not asserted here: leaving the test early with the thread still
  // joinable would end the whole program.
  const bool open = channel.IsOpen();
  const uint16_t kind = channel.kind();
  channel.SendString(sent);
  channel.Flush();
  channel.Close();
  if (!open) {
    // Lets a reader that is still waiting for a writer go, so that the test fails, not hangs.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  // Has to come before `got` is examined, since the thread writes to it without a lock.
  reader.join();
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_TRUE(open);
  EXPECT_EQ(kind, destination::kDevice);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  // Searches for the question alone: a reader that comes late may properly leave "Waiting" in the
  // text.
  EXPECT_EQ(machine.output.text.find("Overwrite"), std::string::npos)
      << "a FIFO is never asked about";
}

TEST_F(ChannelTest, FifoWithoutReaderWaitsUntilCtrlB) {
  const std::string fifo = dir + "/queue";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  machine.clock.step = 20;  // two readings make a stall
  onKeyCheck = [this]() {
    if (keyChecks == 2) keys.push_back(kEsc);  // Esc alone does not end a wait
    if (keyChecks == 4) keys.push_back(kCtrlB);
  };
  Choose("QUEUE");
  EXPECT_EQ(job.jobStatus, status::kBreak);
  EXPECT_FALSE(channel.IsOpen());
  // The wait ends in the very check that delivers Ctrl-B; the Esc given at the second check did
  // not stop it.
  EXPECT_EQ(keyChecks, 4);
  EXPECT_EQ(machine.output.text, kWaitingShown + kWaitingErased) << "no question, no error";
  EXPECT_TRUE(events.empty());
  struct stat info {};
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  // The FIFO must still be one, not replaced by an ordinary file of the same name.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(ChannelTest, DeviceInRawModePassesControlBytes) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // The printer device is a terminal here, so the usual output processing would apply: a line feed
  // would reach the other side as CR and LF, making the stream longer than what was sent.
  machine.files.SetDevice("LPT1", {ptsname(master)});
  Choose("PRN", false, true);
  ASSERT_EQ(channel.kind(), destination::kDevice);
  const std::string sent = Bytes({0x1A, '\n', 0x03, 0x11, 0x13, 0x7F, '\r', 0x00});
  channel.SendString(sent);
  channel.Flush();
  std::string got;
  pollfd wait{master, POLLIN, 0};
  // A terminal may deliver the bytes in pieces, so reading goes on until all have come or two
  // seconds pass in silence.
  while (got.size() < sent.size() && poll(&wait, 1, 2000) == 1) {
    char buffer[64];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  channel.Close();
  close(master);
  EXPECT_EQ(got, sent);
}

TEST_F(ChannelTest, CopyFileWithSkip) {
  HostWrite("src.bin", "0123456789");
  struct Case {
    size_t skip;
    std::string want;
  };
  // The skip counts from 1 and names the first byte to send: 1 copies everything and 4 starts at
  // '3'. A value past the end of the ten bytes sends nothing and is not an error.
  const Case cases[] = {{1, "0123456789"}, {4, "3456789"}, {11, "" /* all skipped */}, {40, ""}};
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "copy" + std::to_string(++n) + ".prn";
    Choose(name);
    channel.CopyFile("SRC.BIN", c.skip);
    channel.Close();
    EXPECT_EQ(job.jobStatus, 0);
    EXPECT_EQ(HostRead(name), c.want) << "skip " << c.skip;
  }
  // Only the first 4096-byte block is skipped into; a short first block sends nothing
  // and the next block goes whole.
  HostWrite("long.bin", std::string(4096, 'a') + "tail");
  Choose("LONG.PRN");
  // Skipping 4102 goes past the whole first block, yet the tail is sent complete. If the remainder
  // were carried into the second block, the file would end up empty.
  channel.CopyFile("LONG.BIN", 4097 + 5);
  channel.Close();
  EXPECT_EQ(HostRead("long.prn"), "tail");

  Choose("NONE.PRN");
  channel.CopyFile("MISSING.BIN", 1);
  // A missing source counts as an option error, not as an output failure, and the message gives
  // the name as it was passed.
  EXPECT_EQ(job.jobStatus, status::kOptionError);
  EXPECT_EQ(machine.output.text, "\r\nError copying MISSING.BIN\r\n");
}

// Printer ports through the BIOS service: a printer that refuses bytes for a while.
TEST_F(ChannelTest, BiosPrinterStalls) {
  struct Case {
    const char* what;
    uint8_t status;
    int refusals;
    bool waiting;  // the stall lasts past two seconds
  };
  const Case cases[] = {
      {"busy a moment", 0x11, 2, false},       {"time-out", 0x01, 30, true},
      {"out of paper", 0x38, 30, true},        {"I/O error, off line", 0x08, 30, true},
      {"busy, then time-out", 0x11, 30, true},
  };
  std::string page;
  for (int i = 0; i < 600; ++i) page += static_cast<char>(i * 7);
  for (const Case& c : cases) {
    machine.printerPorts.ports[1] = {};
    auto& port = machine.printerPorts.ports[1];
    port.stallAfter = 300;
    // The port hands out one refusal per try after its 300th byte. Two are over before the stall
    // counts as a wait; thirty are enough for "Waiting" to show.
    port.refusals.assign(c.refusals, c.status);
    machine.output.text.clear();
    machine.clock.step = 2;  // every reading of the clock is 2 ticks later
    Choose("2");
    ASSERT_EQ(job.jobStatus, 0) << c.what;
    EXPECT_EQ(channel.DestinationMessage(), "to printer 2");
    channel.SendString(page);
    // The page is shorter than a file buffer and no Flush is called, so ports are fed directly.
    EXPECT_EQ(port.received, page) << c.what << ": every byte once, in order";
    EXPECT_TRUE(port.refusals.empty()) << c.what;
    EXPECT_EQ(machine.output.text, c.waiting ? kWaitingShown + kWaitingErased : "") << c.what;
    EXPECT_EQ(port.timeOut, 20) << c.what << ": BIOS time-out restored";
    // The BIOS time-out is lowered to 1 around the calls and put back afterwards, so a stuck
    // printer returns control quickly and the keys can be polled.
    for (uint8_t seen : port.timeOutsSeen) EXPECT_EQ(seen, 1) << c.what;
    channel.Close();
    EXPECT_EQ(port.releases, 1);
  }
}

TEST_F(ChannelTest, StalledPrinterAbandonedWithCtrlB) {
  auto& port = machine.printerPorts.ports[0];
  port.stallAfter = 10;
  // Far more refusals than the test can use up, so the key has to end the wait.
  port.refusals.assign(1000000, 0x28);  // out of paper for good
  machine.clock.step = 1;
  onKeyCheck = [&] {
    // Pressed once "Waiting" is on the screen, and not again while the key is still unread.
    if (WaitingShown() && keys.empty()) keys.push_back(kCtrlB);
  };
  Choose("1");
  channel.SendString(std::string(100, 'p'));
  EXPECT_EQ(job.jobStatus, status::kBreak);
  EXPECT_EQ(port.received, std::string(10, 'p'));
  // Nothing more goes after Ctrl-B.
  channel.SendString("more");
  EXPECT_EQ(port.received, std::string(10, 'p'));
}

TEST_F(ChannelTest, EscDuringPrintingKeepsSending) {
  keys = {kEsc};
  Choose("1");
  std::string page(1000, 'e');
  channel.SendString(page);
  // Esc is recorded as status 1 but does not stop the stream, unlike Ctrl-B, after which nothing
  // more is sent.
  EXPECT_EQ(job.jobStatus, 1);
  EXPECT_EQ(machine.printerPorts.ports[0].received, page);
}

TEST_F(ChannelTest, DirectPortHandshake) {
  auto& port = machine.printerPorts.ports[0];
  port.base = 0x378;
  port.stallAfter = 2;
  port.busyReads = 16384 + 10;  // one whole try times out, the next succeeds
  port.busyStatus = 0xB8;       // out of paper
  Choose("P1");
  ASSERT_EQ(job.jobStatus, 0);
  EXPECT_EQ(channel.DestinationMessage(), "to port P1");
  channel.SendString("abcd");
  EXPECT_EQ(port.received, "abcd");
  // One strobe pulse per byte, none for the try that timed out.
  std::vector<uint8_t> pulses;
  // Each byte raises the strobe bit and drops it again, 0Dh then 0Ch, so four bytes make eight
  // writes to the control register.
  for (int i = 0; i < 4; ++i) pulses.insert(pulses.end(), {0x0D, 0x0C});
  EXPECT_EQ(port.controlWrites, pulses);
  // One read each for a and b, 16384 for the try at c that times out, then 10 busy reads and a
  // ready one, and one for d: 16398 in all. A retry that started from a shorter limit or sent c
  // twice would change the sum.
  EXPECT_EQ(port.statusReads, 2 + 16384 + 11 + 1);  // a, b; c's two tries; d
}

TEST_F(ChannelTest, AbsentPortsAreOutputErrors) {
  machine.printerPorts.ports[1].present = false;
  // The first serial port exists, so H2 and X4 fail because their own ports are absent and not
  // because the machine has no serial port at all.
  machine.serialPorts.ports[0].base = 0x3F8;
  for (const char* name : {"2", "P2", "H2", "X4"}) {
    job.jobStatus = 0;
    machine.output.text.clear();
    Choose(name);
    EXPECT_EQ(job.jobStatus, status::kOutputOpenFailed) << name;
    EXPECT_EQ(machine.output.text, kOutputError) << name;
    channel.SendString("lost");
  }
  EXPECT_EQ(machine.printerPorts.ports[1].received, "");
}

TEST_F(ChannelTest, SerialHardwareHandshake) {
  auto& port = machine.serialPorts.ports[1];
  port.base = 0x2F8;
  port.modemStatus = platform::uart::kDsr;  // CTS off: the printer is not ready
  machine.clock.step = 3;
  onKeyCheck = [&] {
    // CTS comes on from inside the key poll once the wait is visible, so the first byte must have
    // been held until then.
    if (WaitingShown()) port.modemStatus = platform::uart::kCts | platform::uart::kDsr;
  };
  Choose("H2");
  ASSERT_EQ(job.jobStatus, 0);
  EXPECT_EQ(channel.DestinationMessage(), "to port H2");
  channel.SendString("abc");
  EXPECT_EQ(port.received, "abc");
  EXPECT_EQ(machine.output.text, kWaitingShown + kWaitingErased);
  channel.Close();
  // In the log a number in angle brackets is a write of the modem control lines, 3 being DTR and
  // RTS together, and a letter is a byte sent.
  EXPECT_EQ(port.log, "<3>a<3>b<3>c<0>") << "DTR and RTS before each byte, off at the end";
  EXPECT_EQ(port.releases, 1);

  // DSR alone never lets a byte go; Ctrl-B ends the wait.
  port = {};
  port.base = 0x2F8;
  port.modemStatus = platform::uart::kDsr;
  onKeyCheck = [&] {
    if (WaitingShown() && keys.empty()) keys.push_back(kCtrlB);
  };
  Choose("H2");
  channel.SendString("abc");
  EXPECT_EQ(job.jobStatus, status::kBreak);
  EXPECT_EQ(port.received, "");
}

// XON/XOFF against a real tty: the port is a pseudo-terminal whose other side the test
// holds; the peer's XON is sent from inside the key poll, once "Waiting" shows.
class XonXoffTest : public ChannelTest {
 protected:
  void SetUp() override {
    // Comes first, because the code below uses the scripted machine and the key routine it sets
    // up.
    ChannelTest::SetUp();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    serial.SetNodes(0, {ptsname(master)});
    // A copy of the services with the serial ports exchanged for the real Linux ones; clock,
    // console and keys stay scripted.
    platform::Platform services = machine.Services();
    services.serialPorts = &serial;
    // The inherited job was built with the scripted ports, so these tests need a second job and
    // channel. Choose works on the first pair and must not be used here.
    ttyJob = std::make_unique<Job>(services);
    ttyJob->settings.keyCallback = job.settings.keyCallback;
    ttyChannel = std::make_unique<OutputChannel>(*ttyJob);
    machine.clock.step = 3;
  }
  void TearDown() override {
    // The channel goes first while its job and port still exist; then the port is released, and
    // last the test's side of the terminal is closed.
    ttyChannel.reset();
    serial.Release(0);
    close(master);
    ChannelTest::TearDown();
  }
  void PeerSends(uint8_t byte) { ASSERT_EQ(write(master, &byte, 1), 1); }
  // Waits (at most two seconds) until the port has a received byte to read.
  bool ReceivedByPort() {
    for (int i = 0; i < 2000; ++i) {
      // Looks at the line status without taking the byte, which stays for the channel to find. The
      // wait is needed because a byte written on one side of the terminal may reach the other a
      // little later.
      if (serial.ReadLineStatus(0) & platform::uart::kDataReady) return true;
      usleep(1000);
    }
    return false;
  }
  // What the peer has received, once `want` bytes are there or `waitMs` passed without any.
  std::string PeerReads(size_t want, int waitMs = 2000) {
    std::string got;
    pollfd wait{master, POLLIN, 0};
    // A read may bring more than was asked for; the surplus is returned as well, so extra bytes
    // make a comparison fail instead of going unnoticed.
    while (got.size() < want && poll(&wait, 1, waitMs) == 1) {
      char buffer[512];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  int master = -1;
  platform::LinuxSerialPorts serial;
  std::unique_ptr<Job> ttyJob;
  std::unique_ptr<OutputChannel> ttyChannel;
};

TEST_F(XonXoffTest, XoffHoldsUntilXon) {
  job.settings.destinationName = "X1";
  // Copies the whole settings, the key callback among them, so the hook and key queue keep working
  // for the second job.
  ttyJob->settings = job.settings;
  ttyChannel->ChooseDestination();
  ASSERT_EQ(ttyJob->jobStatus, 0);
  PeerSends(0x13);  // XOFF
  // The XOFF has to be at the port before the page starts, or the bytes could go out without any
  // hold.
  ASSERT_TRUE(ReceivedByPort());
  bool xonSent = false;
  onKeyCheck = [&] {
    // XON is sent once, and not before the hold is visible on the console.
    if (!xonSent && WaitingShown()) {
      PeerSends(0x11);
      xonSent = true;
    }
  };
  std::string page;
  // Each byte value occurs twice. 11h and 13h in this direction are picture data and must neither
  // be dropped nor hold the stream.
  for (int i = 0; i < 512; ++i) page += static_cast<char>(i);  // XON and XOFF bytes too
  ttyChannel->SendString(page);
  EXPECT_TRUE(xonSent);
  EXPECT_EQ(ttyJob->jobStatus, 0);
  EXPECT_EQ(machine.output.text, kWaitingShown + kWaitingErased);
  EXPECT_EQ(PeerReads(page.size()), page) << "every byte once, in order";
  ttyChannel->Close();
}

TEST_F(XonXoffTest, CtrlBDuringHold) {
  job.settings.destinationName = "X1";
  ttyJob->settings = job.settings;
  ttyChannel->ChooseDestination();
  ttyChannel->SendString("ab");
  PeerSends(0x13);
  ASSERT_TRUE(ReceivedByPort());
  onKeyCheck = [&] {
    if (WaitingShown() && keys.empty()) keys.push_back(kCtrlB);
  };
  ttyChannel->SendString("cd");
  EXPECT_EQ(ttyJob->jobStatus, status::kBreak);
  EXPECT_EQ(ExitCode(ttyJob->jobStatus), 2);
  // The bytes sent before XOFF arrive; "cd" was held and is dropped by Ctrl-B.
  EXPECT_EQ(PeerReads(2), "ab");
  // A short wait, since silence is the expected result and the full two seconds would be spent on
  // each run.
  EXPECT_EQ(PeerReads(1, 100), "") << "nothing after Ctrl-B";
}

TEST_F(ChannelTest, IntermediateFileCopiedToPortAndDeleted) {
  // After the settings are finished the job writes the file and remembers the port.
  job.settings.destinationName = "SPOOL.TMP";
  // The port for the second stage. While it waits here, the channel writes an ordinary file.
  job.settings.intermediateName = "3";
  channel.ChooseDestination();
  channel.SendString("page bytes");
  channel.Flush();
  channel.Close();
  machine.output.text.clear();
  FinishIntermediateFile(job, channel);
  EXPECT_EQ(job.jobStatus, 0);
  EXPECT_EQ(machine.printerPorts.ports[2].received, "page bytes");
  EXPECT_EQ(machine.output.text, "\r\nCopying SPOOL.TMP to printer 3\r\n");
  EXPECT_FALSE(HostExists("spool.tmp"));
  // The port's name has replaced the file's in the settings, so the second half has to set the
  // destination again.
  EXPECT_EQ(job.settings.destinationName, "3");

  // To a serial port: DTR and RTS drop after the copy.
  machine.serialPorts.ports[0].base = 0x3F8;
  job.settings.destinationName = "SPOOL.TMP";
  job.settings.intermediateName = "X1";
  // Without it the message loses both names and keeps just the word "Copying" and its line ends.
  job.settings.verbose = false;
  channel.ChooseDestination();
  channel.SendString("ok");
  channel.Flush();
  channel.Close();
  machine.output.text.clear();
  FinishIntermediateFile(job, channel);
  EXPECT_EQ(machine.serialPorts.ports[0].log, "<3>o<3>k<0>");
  EXPECT_EQ(machine.output.text, "\r\nCopying \r\n");
  EXPECT_FALSE(HostExists("spool.tmp"));
}

// A key at the printer while the copy is under way: Ctrl-B stops the copy short and the
// finished printer file stays whole; Esc lets the copy run to its end, and the file goes.
TEST_F(ChannelTest, IntermediateFileKeptWhenItsCopyStopsShort) {
  std::string stream;
  // The pattern repeats every 251 bytes, a length that does not divide the block sizes, so a block
  // lost, repeated or swapped would change the stream.
  for (int i = 0; i < 10000; ++i) stream += static_cast<char>((i * 7) % 251);
  struct Case {
    const char* what;
    uint16_t key;
    uint8_t status;
    size_t received;  // bytes at the printer
    bool kept;
  };
  const Case cases[] = {
      {"Ctrl-B", kCtrlB, status::kBreak, 5000, true},
      {"Esc", kEsc, 1, 10000, false},
  };
  for (const Case& c : cases) {
    job.jobStatus = 0;
    job.settings.destinationName = "SPOOL.TMP";
    job.settings.intermediateName = "1";
    channel.ChooseDestination();
    channel.SendString(stream);
    channel.Flush();
    channel.Close();
    ASSERT_EQ(HostRead("spool.tmp"), stream) << c.what;

    // The printer refuses the byte after its first 5000 until the key has been read.
    platform::ScriptedPrinterPorts::Port& printer = machine.printerPorts.ports[0];
    printer = {};
    // 5000 is past the first 4096-byte block of the copy, so the stop comes in the middle of the
    // second block.
    printer.stallAfter = 5000;
    printer.refusals.assign(40, platform::printer_status::kTimeOut);
    bool pressed = false;
    onKeyCheck = [&] {
      // Waits for the printer to reach the stall before pressing the key, and presses it once; the
      // forty refusals leave enough polls for it to be read.
      if (!pressed && printer.received.size() >= 5000) {
        keys.push_back(c.key);
        pressed = true;
      }
    };
    machine.output.text.clear();
    FinishIntermediateFile(job, channel);
    // The hook refers to locals of this loop pass and must be gone before they are.
    onKeyCheck = nullptr;
    EXPECT_TRUE(pressed) << c.what;
    EXPECT_EQ(job.jobStatus, c.status) << c.what;
    EXPECT_EQ(printer.received, stream.substr(0, c.received)) << c.what;
    // The file is deleted after a complete copy, even with Esc's status 1 set, and kept when the
    // copy was cut short, so the finished page can still be printed.
    EXPECT_EQ(HostExists("spool.tmp"), c.kept) << c.what;
    if (c.kept) {
      EXPECT_TRUE(HostRead("spool.tmp") == stream) << c.what << ": not whole";
    }
    // Compares the beginning alone, because the stall may add "Waiting" after it.
    EXPECT_TRUE(machine.output.text.starts_with("\r\nCopying SPOOL.TMP to printer 1"))
        << c.what << ": " << machine.output.text;
    EXPECT_EQ(machine.output.text.find("Error copying"), std::string::npos) << c.what;
    // Removes the kept file, so that the next case is not asked about overwriting it. Where it is
    // already gone this does nothing.
    std::filesystem::remove(dir + "/spool.tmp");
  }
}

TEST_F(ChannelTest, IntermediateFileDeletedWithoutCopyAfterError) {
  job.settings.destinationName = "SPOOL.TMP";
  job.settings.intermediateName = "1";
  channel.ChooseDestination();
  channel.SendString("half a page");
  channel.Flush();
  // The error comes before the copy starts, so the file holds an incomplete page: it is deleted
  // without a byte or a message going out, in contrast to a break during the copy of a finished
  // file.
  job.jobStatus = status::kOutputTooWide;
  channel.Close();
  machine.output.text.clear();
  FinishIntermediateFile(job, channel);
  EXPECT_EQ(machine.printerPorts.ports[0].received, "");
  EXPECT_EQ(machine.output.text, "");
  EXPECT_FALSE(HostExists("spool.tmp"));
  // The first error survives the clean-up, so the job still reports why it failed.
  EXPECT_EQ(job.jobStatus, status::kOutputTooWide);
}

}  // namespace
}  // namespace quillet
