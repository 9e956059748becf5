// The DOS file services over POSIX files: "\" paths with an optional drive, names matched
// exactly and then without regard to case, new files created in lower case, the DOS
// device names mapped to /dev nodes, "-" for standard output and FIFOs taken as devices,
// find-first/next with 8.3 aliases for long names, and Linux paths as the user writes them
// under short aliases of the layer's own ("\~QLn\NAME") that options can carry.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform {

// DOS file attributes.
namespace attributes {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace attributes

// One directory entry as find-first/next report it.
struct FoundFile {
  std::string name;  // 8.3 form, upper case ("PICTURE.GIF", "LONGNA~1.JPE")
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time and date of the last change
  uint16_t date = 0;
};

// The search a find-first starts and find-next continues; owned by the caller.
struct FindState {
  std::vector<FoundFile> matches;
  size_t next = 0;
};

enum class SeekOrigin { kStart, kCurrent, kEnd };

// File handles are never 0; 0 is the answer of a failed open or create.
class DosFiles {
 public:
  virtual ~DosFiles() = default;
  virtual uint16_t OpenForReading(std::string_view name) = 0;  // 3D00h
  virtual uint16_t OpenReadWrite(std::string_view name) = 0;   // 3D02h
  virtual uint16_t Create(std::string_view name) = 0;          // 3C00h: empties a file
  // Bytes read or written, -1 on an error. Writing 0 bytes cuts a file at its position.
  virtual long Read(uint16_t handle, std::span<uint8_t> buffer) = 0;
  virtual long Write(uint16_t handle, std::span<const uint8_t> bytes) = 0;
  virtual long Seek(uint16_t handle, long offset, SeekOrigin origin) = 0;  // new position
  virtual bool Close(uint16_t handle) = 0;
  virtual bool Delete(std::string_view name) = 0;       // 41h
  virtual bool IsCharacterDevice(uint16_t handle) = 0;  // IOCTL 4400h, bit 7
  virtual void SetRawMode(uint16_t handle) = 0;         // IOCTL 4401h, raw bit
  // Entries of the pattern's directory whose 8.3 names match its wildcards ("*", "?").
  // Directories and hidden entries are reported only when asked for in `attributes`.
  virtual bool FindFirst(std::string_view pattern, uint8_t attributes, FindState& state,
                         FoundFile& found) = 0;
  bool FindNext(FindState& state, FoundFile& found);

  // For programs that open files themselves: the host path that OpenForReading would
  // open for `name` (a missing file gets the path it would have), empty when a directory
  // is missing, the device is absent or the layer has no host files. `isDevice` tells a
  // DOS device name.
  virtual std::string HostPathForReading(std::string_view name, bool& isDevice);
  // The host descriptor behind an open handle, -1 when it has none.
  virtual int HostDescriptor(uint16_t handle);
  // Lets the file be run as a program: whoever may read it may also execute it (the umask
  // chose the readers when it was created). False for a missing file, a device or a layer
  // without host files.
  virtual bool MakeExecutable(std::string_view name);
  // The DOS name under which OpenForReading finds an existing host file or directory:
  // "\" between directories, and every part that is not a valid 8.3 name (a long name, or
  // one with a blank or a comma, which an option cannot carry) written as its 8.3 alias.
  // Written from the DOS root or relative to the current directory ("..\" included),
  // whichever is shorter. Empty when the path does not exist or the layer has no host
  // files.
  virtual std::string DosNameOfHostPath(std::string_view hostPath);
  // True when the last open failed only because it named a FIFO that no program reads
  // yet; trying again later may succeed.
  virtual bool OpenAwaitsReader() const { return false; }
  // True when both names stand for one existing host file (same device and inode).
  virtual bool SameFile(std::string_view first, std::string_view second);

  // A Linux path as the user wrote it ("/tmp/out dir/page.prn", "~/photos/cat.gif",
  // "longfilename.pcl"), existing or new, as a DOS name that an option can carry: upper
  // case, no blank, "," or "+", at most 80 characters, never a device name. Every later
  // open, create, delete or search under that name reaches the host path, for the life of
  // the layer. `mask` lets the last part hold the wildcards "*" and "?". Empty when the
  // path's directory does not exist, the path ends in "/" or the layer has no host files.
  virtual std::string AliasOfLinuxPath(std::string_view typed, bool mask = false);
  // The name to show the user for a DOS name: for a name made by AliasOfLinuxPath, the
  // Linux path as it was written (a name changed in its last part shows that part as the
  // host names it); any other name as it is.
  virtual std::string ShownName(std::string_view dosName);
};

// True when a text is written as a Linux path rather than a DOS name: it starts with "/",
// "~/" or "./", or holds a "/" after a name, or is "~".
bool LooksLikeLinuxPath(std::string_view text);

// The destination name that stands for standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// The host nodes that stand for the DOS devices. Each device lists its candidates; the
// first that exists is used, none existing makes the device absent.
struct DevicePaths {
  // CON, NUL, COM1..COM4, LPT1..LPT3 (AUX is COM1, PRN is LPT1).
  std::map<std::string, std::vector<std::string>, std::less<>> nodes;

  static DevicePaths Linux();  // CON /dev/tty, NUL /dev/null, /dev/ttySn, /dev/lpn...
  static DevicePaths Quiet();  // CON and NUL to /dev/null, every port absent (tests)
};

// DOS names resolved to host paths: "X:" is dropped, a name starting with "\" starts at
// `root`, any other at `currentDirectory`.
class PosixDosFiles : public DosFiles {
 public:
  explicit PosixDosFiles(DevicePaths devices = DevicePaths::Linux(), std::string root = "/",
                         std::string currentDirectory = ".");
  ~PosixDosFiles() override;
  PosixDosFiles(const PosixDosFiles&) = delete;
  PosixDosFiles& operator=(const PosixDosFiles&) = delete;

  uint16_t OpenForReading(std::string_view name) override;
  uint16_t OpenReadWrite(std::string_view name) override;
  uint16_t Create(std::string_view name) override;
  long Read(uint16_t handle, std::span<uint8_t> buffer) override;
  long Write(uint16_t handle, std::span<const uint8_t> bytes) override;
  long Seek(uint16_t handle, long offset, SeekOrigin origin) override;
  bool Close(uint16_t handle) override;
  bool Delete(std::string_view name) override;
  bool IsCharacterDevice(uint16_t handle) override;
  void SetRawMode(uint16_t handle) override;
  bool FindFirst(std::string_view pattern, uint8_t attributes, FindState& state,
                 FoundFile& found) override;
  std::string HostPathForReading(std::string_view name, bool& isDevice) override;
  int HostDescriptor(uint16_t handle) override;
  bool MakeExecutable(std::string_view name) override;
  std::string DosNameOfHostPath(std::string_view hostPath) override;
  bool OpenAwaitsReader() const override { return awaitsReader_; }
  bool SameFile(std::string_view first, std::string_view second) override;
  std::string AliasOfLinuxPath(std::string_view typed, bool mask = false) override;
  std::string ShownName(std::string_view dosName) override;

  void SetDevice(std::string_view device, std::vector<std::string> candidates);
  void SetRoot(std::string root) { root_ = std::move(root); }
  void SetCurrentDirectory(std::string directory) { currentDirectory_ = std::move(directory); }

  // The host path a DOS name stands for: a device node, an existing entry, or (for the
  // last component only) a new lower-case name. Empty when a directory is missing or the
  // device is absent.
  std::string HostPath(std::string_view name, bool* isDevice = nullptr) const;

 private:
  struct OpenFile;
  // A directory that aliases stand for: "\~QLn\" with n its place in aliases_ plus 1.
  struct AliasedDirectory {
    std::string hostDirectory;   // as the host finds it
    std::string typedDirectory;  // as the user wrote it: empty, or ending in "/"
    std::map<std::string, std::string, std::less<>> files;  // alias of a last part: its host name
  };
  // The aliased directory a DOS name starts in, and the rest of the name after it.
  const AliasedDirectory* AliasedStart(std::string_view name, std::string_view& rest) const;
  // The host path of the "\"-separated parts of `name` under the host directory `path`.
  std::string ResolveParts(std::string path, std::string_view name) const;
  uint16_t Open(std::string_view name, int flags, bool create);
  OpenFile* Find(uint16_t handle);

  DevicePaths devices_;
  std::string root_;
  std::string currentDirectory_;
  std::map<uint16_t, OpenFile> open_;
  uint16_t nextHandle_ = 5;  // 0..4 are the standard handles
  bool awaitsReader_ = false;
  std::vector<AliasedDirectory> aliases_;
};

// The 8.3 names a directory's entries are shown by, in the order of `entries`: a name that
// is a valid 8.3 name (in any case) is shown upper-cased; any other gets NAME~n.EXT with
// the lowest n that collides with no other shown name.
std::vector<std::string> ShortNames(const std::vector<std::string>& entries);

}  // namespace quillet::platform
