// Nothing is lost when the output fails: whole jobs on a scripted machine whose file layer
// runs out of disk space or reports an I/O error at a chosen byte of the output, and whose
// picture file can no longer be read after a chosen number of reads; an intermediate
// file whose copy to the printer stops short is kept.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "devices/output_channel.h"
#include "engine/run_job.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/scripted.h"
#include "tests/input/gif_recipe.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

enum class Fault { kNone, kDiskFull, kIoError };

const char* FaultName(Fault fault) {
  return fault == Fault::kDiskFull ? "disk full" : fault == Fault::kIoError ? "I/O error" : "none";
}

// The real file layer, except that the output written through handles opened for writing
// stops at byte `failAt` (counted over the whole job): a full disk takes the bytes before
// it and then no more, an I/O error refuses the whole write that would reach it. Reads of
// the picture `vanishing` fail from read number `readsBeforeVanishing` on, as when the
// diskette it was on has been taken out.
class FailingFiles : public platform::DosFiles {
 public:
  explicit FailingFiles(platform::DosFiles& real) : real_(real) {}

  uint16_t OpenForReading(std::string_view name) override {
    uint16_t handle = real_.OpenForReading(name);
    if (handle != 0 && Upper(name) == vanishing) pictureHandles_.insert(handle);
    return handle;
  }
  uint16_t OpenReadWrite(std::string_view name) override {
    return Writing(real_.OpenReadWrite(name));
  }
  uint16_t Create(std::string_view name) override { return Writing(real_.Create(name)); }
  long Read(uint16_t handle, std::span<uint8_t> buffer) override {
    if (pictureHandles_.contains(handle) && pictureReads_++ >= readsBeforeVanishing) return -1;
    return real_.Read(handle, buffer);
  }
  long Write(uint16_t handle, std::span<const uint8_t> bytes) override {
    if (bytes.empty() || fault == Fault::kNone || !writeHandles_.contains(handle) ||
        written_ + bytes.size() <= failAt) {
      long n = real_.Write(handle, bytes);
      if (n > 0 && writeHandles_.contains(handle)) written_ += static_cast<size_t>(n);
      return n;
    }
    ++failedWrites;
    if (fault == Fault::kIoError) return -1;
    const size_t room = failAt > written_ ? failAt - written_ : 0;
    if (room == 0) return 0;  // an empty write would cut the file
    long n = real_.Write(handle, bytes.first(room));
    if (n > 0) written_ += static_cast<size_t>(n);
    return n;
  }
  long Seek(uint16_t handle, long offset, platform::SeekOrigin origin) override {
    return real_.Seek(handle, offset, origin);
  }
  bool Close(uint16_t handle) override {
    writeHandles_.erase(handle);
    pictureHandles_.erase(handle);
    return real_.Close(handle);
  }
  bool Delete(std::string_view name) override { return real_.Delete(name); }
  bool IsCharacterDevice(uint16_t handle) override { return real_.IsCharacterDevice(handle); }
  void SetRawMode(uint16_t handle) override { real_.SetRawMode(handle); }
  bool FindFirst(std::string_view pattern, uint8_t attributes, platform::FindState& state,
                 platform::FoundFile& found) override {
    return real_.FindFirst(pattern, attributes, state, found);
  }

  // Back to a layer that does not fail, with nothing counted.
  void Reset() {
    fault = Fault::kNone;
    failAt = 0;
    failedWrites = 0;
    vanishing.clear();
    readsBeforeVanishing = 0;
    pictureReads_ = 0;
    written_ = 0;
  }

  Fault fault = Fault::kNone;
  size_t failAt = 0;
  int failedWrites = 0;
  std::string vanishing;  // upper case, as the job names it
  int readsBeforeVanishing = 0;

 private:
  static std::string Upper(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  uint16_t Writing(uint16_t handle) {
    if (handle != 0) writeHandles_.insert(handle);
    return handle;
  }

  platform::DosFiles& real_;
  std::set<uint16_t> writeHandles_;
  std::set<uint16_t> pictureHandles_;
  int pictureReads_ = 0;
  size_t written_ = 0;
};

constexpr uint32_t kExtendedKilobytes = 16 * 1024;  // the scripted machine's XMS

class OutputFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("fail");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    WritePicture("pic.gif", 64, 32, false);
    // The caller's key routine answers the overwrite question with Y, never has a key
    // waiting, and counts the destinations opened.
    // When `breakAtPrinterByte` is set, Ctrl-B is waiting once LPT1 has taken that many bytes.
    keys = machine.handles.RegisterKeyRoutine([this](uint16_t code) -> uint16_t {
      if (code == 102) ++destinationsOpened;
      const bool breakDue = breakAtPrinterByte != 0 && !breakGiven &&
                            machine.printerPorts.ports[0].received.size() >= breakAtPrinterByte;
      if (code == 1) return breakDue ? 1 : 0;
      if (code == 0 && breakDue) {
        breakGiven = true;
        return platform::keys::kCtrlB;
      }
      return code == 0 ? 'Y' : 0;
    });
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  // Four colours in stripes, with 8-bit codes so that a larger picture spans several of
  // the reader's 2048-byte reads.
  void WritePicture(const std::string& name, int width, int height, bool interlaced) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 8) % 4);
    testing::GifImageRecipe image{
        width, height, interlaced, 0, 8, testing::SubBlocks(testing::LiteralStream(pixels, 8))};
    std::ofstream(dir + "/" + name, std::ios::binary)
        << testing::GifHeader(8) << testing::GifImage(image) << ";";
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    testing_support::WriteWholeFile(dir + "/" + name, bytes);
  }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }

  // Runs the job with the caller's key routine; the exit code.
  uint16_t Run(const std::string& options) {
    platform::Platform services = machine.Services();
    services.files = &files;
    uint16_t result = 99;
    RunJob(services,
           options + " /X" + std::to_string(keys.segment) + "," + std::to_string(keys.offset),
           result);
    return result;
  }

  // Bytes of old contents that no run of ours would write.
  static std::string OldContents(size_t size) {
    std::string out;
    for (size_t i = 0; out.size() < size; ++i) out += "old line " + std::to_string(i) + "\r\n";
    return out.substr(0, size);
  }

  // The output error ends the job's messages: no band is reported written after it.
  void ExpectOutputError(uint16_t result, const std::string& what) {
    const std::string& console = machine.output.text;
    EXPECT_EQ(result, 1) << what << ": have exit code " << result << ", want 1\n" << console;
    size_t error = console.find("\r\nOutput error\r\n");
    ASSERT_NE(error, std::string::npos) << what << ": no \"Output error\" in\n" << console;
    EXPECT_EQ(console.find("ten ", error), std::string::npos)
        << what << ": a band reported written after the error\n"
        << console;
    EXPECT_EQ(console.find("Output error", error + 2 + 12), std::string::npos)
        << what << ": the error is reported twice";
    // The destination was opened: the failure is the write's, not the open's.
    EXPECT_EQ(destinationsOpened, 1) << what;
    EXPECT_GT(files.failedWrites, 0) << what;
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  FailingFiles files{machine.files};
  platform::FarAddress keys;
  int destinationsOpened = 0;
  size_t breakAtPrinterByte = 0;  // 0: no Ctrl-B
  bool breakGiven = false;
};

// A 2 x 1 inch picture at 300 dpi on a LaserJet, into a file.
const std::string kJob = "/GPIC.GIF /FL /L2,1 /DOUT.PRN";
const std::string kAppendJob = "/GPIC.GIF /FL /L2,1 /D+OUT.PRN";

struct FailurePoint {
  Fault fault;
  size_t failAt;  // bytes of the job's output that reach the disk at most
};

// Before the first flush, inside the first buffer, at the second flush and later.
const std::vector<FailurePoint> kFailurePoints = {
    {Fault::kDiskFull, 0},    {Fault::kDiskFull, 1},   {Fault::kDiskFull, 2048},
    {Fault::kDiskFull, 3000}, {Fault::kIoError, 0},    {Fault::kIoError, 1},
    {Fault::kIoError, 2048},  {Fault::kIoError, 3000},
};

std::string Describe(const FailurePoint& point) {
  return std::string(FaultName(point.fault)) + " at byte " + std::to_string(point.failAt);
}

TEST_F(OutputFailureTest, TheJobPrintsMoreThanTheFailurePoints) {
  // The failure points above lie inside the job's output only if it is longer.
  ASSERT_EQ(Run(kJob), 0) << machine.output.text;
  EXPECT_GT(Read("out.prn").size(), 3000u);
  EXPECT_EQ(files.failedWrites, 0);
}

TEST_F(OutputFailureTest, NewFileEndsWithOutputError) {
  for (const FailurePoint& point : kFailurePoints) {
    std::filesystem::remove(dir + "/out.prn");
    machine.output.text.clear();
    destinationsOpened = 0;
    files.Reset();
    files.fault = point.fault;
    files.failAt = point.failAt;
    ExpectOutputError(Run(kJob), Describe(point));
    // A full disk keeps what fitted; nothing beyond the failure point is on the disk.
    std::string bytes = Read("out.prn");
    EXPECT_LE(bytes.size(), point.failAt) << Describe(point);
    const std::string start = "\r\x1B&a-84V";  // the LaserJet's page start
    EXPECT_EQ(bytes.substr(0, start.size()), start.substr(0, bytes.size())) << Describe(point);
  }
}

TEST_F(OutputFailureTest, ExistingFileKeepsItsContentsWhenTheFirstFlushFails) {
  const std::string old = OldContents(5000);
  for (Fault fault : {Fault::kDiskFull, Fault::kIoError}) {
    WriteFile("out.prn", old);
    machine.output.text.clear();
    destinationsOpened = 0;
    files.Reset();
    files.fault = fault;
    files.failAt = 0;
    ExpectOutputError(Run(kJob), FaultName(fault));
    EXPECT_NE(machine.output.text.find("Overwrite file OUT.PRN"), std::string::npos);
    std::string now = Read("out.prn");
    EXPECT_TRUE(now == old) << FaultName(fault) << ": have " << now.size()
                            << " bytes, want the old " << old.size() << " unchanged";
  }
}

TEST_F(OutputFailureTest, AppendingNeverDamagesTheOldContents) {
  const std::string old = OldContents(3000);
  for (const FailurePoint& point : kFailurePoints) {
    WriteFile("out.prn", old);
    machine.output.text.clear();
    destinationsOpened = 0;
    files.Reset();
    files.fault = point.fault;
    files.failAt = point.failAt;
    ExpectOutputError(Run(kAppendJob), Describe(point));
    std::string now = Read("out.prn");
    ASSERT_GE(now.size(), old.size()) << Describe(point);
    EXPECT_TRUE(now.starts_with(old)) << Describe(point) << ": the old contents changed";
    EXPECT_LE(now.size(), old.size() + point.failAt) << Describe(point);
  }
}

TEST_F(OutputFailureTest, FailedWriteSetsOutputFailedOnce) {
  for (Fault fault : {Fault::kDiskFull, Fault::kIoError}) {
    std::filesystem::remove(dir + "/out.prn");
    machine.output.text.clear();
    files.Reset();
    files.fault = fault;
    files.failAt = 100;
    platform::Platform services = machine.Services();
    services.files = &files;
    Job job{services};
    job.settings.destinationName = "OUT.PRN";
    OutputChannel channel(job);
    channel.ChooseDestination();
    ASSERT_EQ(job.jobStatus, 0) << machine.output.text;
    channel.SendFill(3 * OutputChannel::kBufferSize);
    channel.Flush();
    EXPECT_EQ(job.jobStatus, status::kOutputFailed)
        << FaultName(fault) << ": have status " << int(job.jobStatus) << ", want 22";
    EXPECT_EQ(files.failedWrites, 1) << FaultName(fault) << ": writes go on after the failure";
    EXPECT_EQ(machine.output.text, "\r\nOutput error\r\n");
    channel.Close();
  }
}

// The picture can no longer be read after `reads` reads: the job ends with the reader's
// message and exit code 1, and every block of extended memory is given back.
TEST_F(OutputFailureTest, PictureThatDisappearsEndsTheJob) {
  struct Case {
    const char* what;
    bool interlaced;  // interlaced pictures are read into the image store first
    int reads;
  };
  const Case cases[] = {
      {"before the header", false, 0},      {"before the header, interlaced", true, 0},
      {"while printing", false, 1},         {"while filling the image store", true, 1},
      {"late in the image store", true, 4},
  };
  for (const Case& c : cases) {
    WritePicture("big.gif", 256, 64, c.interlaced);
    ASSERT_GT(std::filesystem::file_size(dir + "/big.gif"), 5u * 2048) << "too small to vanish";
    machine.output.text.clear();
    files.Reset();
    files.vanishing = "BIG.GIF";
    files.readsBeforeVanishing = c.reads;
    uint16_t result = Run("/GBIG.GIF /FL /L2,1 /DOUT.PRN");
    EXPECT_EQ(result, 1) << c.what << ": have exit code " << result << ", want 1\n"
                         << machine.output.text;
    EXPECT_NE(machine.output.text.find("Input error\r\n"), std::string::npos)
        << c.what << ":\n"
        << machine.output.text;
    EXPECT_EQ(machine.xms.FreeKilobytes(), kExtendedKilobytes)
        << c.what << ": the image store was not freed";
  }
}

TEST_F(OutputFailureTest, ImageStoreIsFreedAfterAnOutputError) {
  WritePicture("pic.gif", 64, 32, true);
  files.fault = Fault::kIoError;
  files.failAt = 2048;
  ExpectOutputError(Run(kJob), "interlaced picture");
  EXPECT_EQ(machine.xms.FreeKilobytes(), kExtendedKilobytes)
      << "have " << machine.xms.FreeKilobytes() << " KB free, want " << kExtendedKilobytes;
}

// Printing to LPT1 through an intermediate file whose copy to the port stops short: the
// finished printer file stays, whole, for the user to send again; after a complete copy it
// is deleted. The reference is the same job printed straight into a file.
TEST_F(OutputFailureTest, IntermediateFileKeptWhenItsCopyStopsShort) {
  const std::string job = "/GPIC.GIF /FL /L4,2";
  ASSERT_EQ(Run(job + " /DREF.PRN"), 0) << machine.output.text;
  const std::string stream = Read("ref.prn");
  ASSERT_GT(stream.size(), 2u * 4096) << "the copy must read more than one block";

  struct Case {
    const char* what;
    int readsBeforeFailing;  // reads of the intermediate file that work; -1: all
    size_t breakAt;          // Ctrl-B once the printer has this many bytes; 0: never
    uint16_t exitCode;
    size_t printed;  // bytes at the printer
    bool kept;
  };
  const Case cases[] = {
      {"second block unreadable", 1, 0, 1, 4096, true},
      {"first block unreadable", 0, 0, 1, 0, true},
      {"Ctrl-B at a stalled printer", -1, 5000, 2, 5000, true},
      {"complete copy", -1, 0, 0, stream.size(), false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "/spool.tmp");
    machine.output.text.clear();
    files.Reset();
    if (c.readsBeforeFailing >= 0) {
      files.vanishing = "SPOOL.TMP";
      files.readsBeforeVanishing = c.readsBeforeFailing;
    }
    platform::ScriptedPrinterPorts::Port& printer = machine.printerPorts.ports[0];
    printer = {};
    breakAtPrinterByte = c.breakAt;
    breakGiven = false;
    if (c.breakAt != 0) {
      printer.stallAfter = c.breakAt;  // refuses every byte from there on, until Ctrl-B
      printer.refusals.assign(100000, platform::printer_status::kTimeOut);
    }

    const uint16_t result = Run(job + " /D1 /ISPOOL.TMP");
    const std::string& console = machine.output.text;
    EXPECT_EQ(result, c.exitCode) << c.what << "\n" << console;
    EXPECT_TRUE(printer.received == stream.substr(0, c.printed))
        << c.what << ": the printer has " << printer.received.size() << " bytes, want the first "
        << c.printed;
    EXPECT_EQ(std::filesystem::exists(dir + "/spool.tmp"), c.kept) << c.what;
    if (c.kept) {
      EXPECT_TRUE(Read("spool.tmp") == stream)
          << c.what << ": the kept file has " << Read("spool.tmp").size() << " bytes, want "
          << stream.size();
    }
    const bool readFailed = c.readsBeforeFailing >= 0;
    EXPECT_EQ(console.find("\r\nError copying SPOOL.TMP\r\n") != std::string::npos, readFailed)
        << c.what << "\n"
        << console;
  }
}

}  // namespace
}  // namespace quillet
