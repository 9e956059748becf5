// DOS files over POSIX descriptors.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/terminal_keyboard.h"

namespace quillet::platform {

// State of one open handle, created by Open and dropped by Close. At most one of `regular` and
// `device` is true: `regular` decides whether an empty Write truncates, `device` feeds
// IsCharacterDevice. `savedTerminal` stays empty until SetRawMode has read the terminal's modes,
// so Close restores only what was changed.
struct PosixDosFiles::OpenFile {
  int fd = -1;
  bool regular = false;                  // a file that a zero-byte write cuts
  bool device = false;                   // a DOS device, standard output or a FIFO
  std::optional<termios> savedTerminal;  // restored at close after raw mode
};

namespace {

// ASCII only, independent of the locale: bytes of UTF-8 sequences pass unchanged, so a host name
// keeps its length and its non-ASCII characters when upper-cased for comparison.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}
std::string LowerText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// An empty directory means the current one: Join("", "a.txt") gives "./a.txt", while Join("/",
// "a.txt") gives "/a.txt" without a doubled slash.
std::string Join(const std::string& directory, std::string_view entry) {
  std::string path = directory.empty() ? std::string(".") : directory;
  if (path.back() != '/') path += '/';
  path.append(entry);
  return path;
}

// Entry names of a directory without "." and "..", sorted so that aliases stay stable.
std::vector<std::string> ListDirectory(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  // A directory that can't be opened looks the same as an empty one to callers.
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Letters of both cases are accepted because callers upper-case afterwards. The dot is left out on
// purpose: it separates base and extension and is handled by IsValidShortName.
bool IsShortNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Splits at the first dot, so a second dot lands in the extension and is refused there: "A.TAR.GZ"
// fails. A leading dot gives an empty base and fails too, as does a trailing dot. Such names get a
// "~n" alias from ShortNames.
bool IsValidShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), IsShortNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsShortNameChar);
}

// Keeps only characters legal in a short name, upper-cased, until `limit` of them are collected.
// Dropped characters don't use up the limit: "my documents" with limit 8 gives "MYDOCUME".
std::string ShortNameChars(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (IsShortNameChar(c)) out += Upper(c);
  }
  return out;
}

// A name as the 11 characters of a directory entry: base padded to 8, extension to 3; in
// a pattern "*" fills the rest of its part with "?".
std::string PaddedName(std::string_view name) {
  // The dots of "." and ".." are the name itself, not an extension separator, so they are padded
  // whole to 11 characters.
  if (name == "." || name == "..") return std::string(name) + std::string(11 - name.size(), ' ');
  size_t dot = name.find('.');
  auto pad = [](std::string_view part, size_t width) {
    std::string out;
    for (char c : part) {
      if (out.size() == width) break;
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out += Upper(c);
    }
    out.append(width - out.size(), ' ');
    return out;
  };
  // Without a dot the extension is three blanks, so the pattern "*" matches only names without an
  // extension, while "*.*" turns into eleven "?" and matches every name.
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return pad(name.substr(0, dot), 8) + pad(ext, 3);
}

// `pattern` must already have gone through PaddedName, since 11 characters are read from it. A "?"
// also matches the blank padding, so "A?.TXT" finds "A.TXT".
bool MatchesPattern(std::string_view name, const std::string& pattern) {
  std::string padded = PaddedName(name);
  for (size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != padded[i]) return false;
  }
  return true;
}

// Packs local time into the two DOS words: hours, minutes and two-second units in one, years since
// 1980, month and day in the other. 2024-03-15 13:45:30 gives time (13<<11)|(45<<5)|15 = 28079 and
// date (44<<9)|(3<<5)|15 = 22639.
void PackDosTime(time_t when, uint16_t& time, uint16_t& date) {
  tm local{};
  localtime_r(&when, &local);
  // The year has seven bits, so years before 1980 are stored as 1980 and those after 2107 as 2107
  // instead of spilling out of the field.
  int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = static_cast<uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

constexpr std::string_view kDeviceNames[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                             "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

// The device a DOS name stands for ("PRN" for "c:\out\prn.txt"), or empty.
std::string DeviceOf(std::string_view name) {
  // Only the last part counts, and of that only the text before its first dot, so a device name is
  // recognised in any directory and with any extension.
  size_t slash = name.find_last_of("\\:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string base = UpperText(name.substr(0, name.find('.')));
  if (std::find(std::begin(kDeviceNames), std::end(kDeviceNames), base) == std::end(kDeviceNames)) {
    return {};
  }
  // AUX and PRN are folded into COM1 and LPT1, which is why the DevicePaths tables need no entries
  // of their own for them.
  if (base == "AUX") return "COM1";
  if (base == "PRN") return "LPT1";
  return base;
}

// A FIFO opened without waiting for the other side: reading never waits for a writer;
// writing fails with ENXIO while no program reads it, and then, after a short pause that
// paces the caller's next try, `awaitsReader` is set. Once open, writes block as usual.
int OpenFifo(const std::string& path, int access, bool& awaitsReader) {
  // A request for reading and writing becomes write-only, because the ENXIO answer that reveals a
  // missing reader comes only for a write-only open.
  const int mode = access == O_RDONLY ? O_RDONLY : O_WRONLY;
  int fd = -1;
  do {
    fd = open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO) {
      awaitsReader = true;
      const timespec pause{0, 50'000'000};
      nanosleep(&pause, nullptr);  // a signal ends it early
    }
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  // O_NONBLOCK was needed for the open alone. Left set, it would make later reads and writes fail
  // with EAGAIN instead of waiting.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Follows links, so a symbolic link to a FIFO is treated as the FIFO.
bool IsFifo(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

// Gives each entry, at the same index, the 8.3 name it is shown under. The result depends on the
// whole list and its order, so a name maps back to the same file only if the caller passes the
// sorted, complete listing again; FindFirst, ResolveParts and WriteDosParts all do so.
std::vector<std::string> ShortNames(const std::vector<std::string>& entries) {
  std::vector<std::string> shown(entries.size());
  std::vector<std::string> taken;
  auto isTaken = [&taken](const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  };
  // Names that are already valid claim their upper-cased form first, so that no alias made in the
  // second pass can take the name of a real file.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!IsValidShortName(entries[i])) continue;
    std::string upper = UpperText(entries[i]);
    if (isTaken(upper)) continue;  // differs from an earlier name only in case
    shown[i] = upper;
    taken.push_back(upper);
  }
  // The rest get an alias: "Long name.text" becomes "LONGNA~1.TEX" and ".bashrc" becomes
  // "BASHRC~1". This includes valid names that lost to an earlier one differing only in case.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!shown[i].empty()) continue;
    std::string_view name = entries[i];
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    // The last dot starts the extension here, after leading dots are removed, so "a.tar.gz" keeps
    // "GZ".
    size_t dot = name.rfind('.');
    std::string base = ShortNameChars(name.substr(0, dot), 8);
    std::string ext =
        dot == std::string_view::npos ? std::string() : ShortNameChars(name.substr(dot + 1), 3);
    // A name without a single usable character, such as one wholly in non-Latin letters, still
    // needs a base: it becomes "_~1".
    if (base.empty()) base = "_";
    for (int n = 1;; ++n) {
      std::string tail = "~" + std::to_string(n);
      // The base gives way as the number grows, keeping the total at eight: "LONGNA~1" up to
      // "LONGNA~9", then "LONGN~10".
      std::string alias = base.substr(0, 8 - tail.size()) + tail;
      if (!ext.empty()) alias += "." + ext;
      if (!isTaken(alias)) {
        shown[i] = alias;
        taken.push_back(alias);
        break;
      }
    }
  }
  return shown;
}

// Steps through the matches that FindFirst collected beforehand, so changes in the directory after
// that call don't disturb the walk. False at the end leaves `found` untouched.
bool DosFiles::FindNext(FindState& state, FoundFile& found) {
  if (state.next >= state.matches.size()) return false;
  found = state.matches[state.next++];
  return true;
}

// Default for an implementation without host paths. `isDevice` is still written, so a caller can
// read it whatever the result.
std::string DosFiles::HostPathForReading(std::string_view, bool& isDevice) {
  isDevice = false;
  return {};
}

// -1 means that no descriptor stands behind the handle, the same answer PosixDosFiles gives for an
// unknown handle.
int DosFiles::HostDescriptor(uint16_t) {
  return -1;
}

bool DosFiles::SameFile(std::string_view, std::string_view) {
  return false;
}

bool DosFiles::MakeExecutable(std::string_view) {
  return false;
}

// An empty result means that no alias exists; this default makes none.
std::string DosFiles::AliasOfLinuxPath(std::string_view, bool) {
  return {};
}

// Without aliases the DOS name is already what the user should see.
std::string DosFiles::ShownName(std::string_view dosName) {
  return std::string(dosName);
}

std::string DosFiles::DosNameOfHostPath(std::string_view) {
  return {};
}

// Candidates are listed in order of preference; HostPath takes the first node that exists. DOS
// counts ports from 1 and Linux from 0, so COM1 is /dev/ttyS0, or /dev/ttyUSB0 if the former is
// missing.
DevicePaths DevicePaths::Linux() {
  DevicePaths paths;
  paths.nodes["CON"] = {"/dev/tty"};
  paths.nodes["NUL"] = {"/dev/null"};
  for (int n = 1; n <= 4; ++n) {
    paths.nodes["COM" + std::to_string(n)] = {"/dev/ttyS" + std::to_string(n - 1),
                                              "/dev/ttyUSB" + std::to_string(n - 1)};
  }
  for (int n = 1; n <= 3; ++n) {
    paths.nodes["LPT" + std::to_string(n)] = {"/dev/lp" + std::to_string(n - 1),
                                              "/dev/usb/lp" + std::to_string(n - 1)};
  }
  return paths;
}

// Serial and parallel ports have no entry here, so HostPath reports them as devices with an empty
// path and Open fails, instead of creating a file called "lpt1".
DevicePaths DevicePaths::Quiet() {
  DevicePaths paths;
  paths.nodes["CON"] = {"/dev/null"};
  paths.nodes["NUL"] = {"/dev/null"};
  return paths;
}

PosixDosFiles::PosixDosFiles(DevicePaths devices, std::string root, std::string currentDirectory)
    : devices_(std::move(devices)),
      root_(std::move(root)),
      currentDirectory_(std::move(currentDirectory)) {}

// Close erases the entry, so taking the first one repeatedly empties the map. Going through Close
// also gives back the modes of terminals left in raw mode.
PosixDosFiles::~PosixDosFiles() {
  while (!open_.empty()) Close(open_.begin()->first);
}

// Replaces the whole candidate list. `device` must be the upper-case name that DeviceOf returns,
// such as "LPT1"; a setting for "PRN" would not be looked up.
void PosixDosFiles::SetDevice(std::string_view device, std::vector<std::string> candidates) {
  devices_.nodes[std::string(device)] = std::move(candidates);
}

// DOS names here use backslashes, so any forward slash marks a Linux path; only a bare "~" needs
// recognising without one.
bool LooksLikeLinuxPath(std::string_view text) {
  if (text == "~" || text.starts_with("~/") || text.starts_with("./") || text.starts_with("../")) {
    return true;
  }
  const size_t slash = text.find('/');
  return slash != std::string_view::npos;
}

// Recognises names made by AliasOfLinuxPath, `\~QL<number>` with an optional part after it.
// `\~QL2\A.TXT` yields the second directory and "A.TXT" as `rest`; `\~QL2` yields an empty `rest`.
// Null for everything else, with `rest` left unset.
const PosixDosFiles::AliasedDirectory* PosixDosFiles::AliasedStart(std::string_view name,
                                                                   std::string_view& rest) const {
  constexpr std::string_view kStart = "\\~QL";
  if (name.size() <= kStart.size() || UpperText(name.substr(0, kStart.size())) != kStart) {
    return nullptr;
  }
  size_t at = kStart.size();
  size_t number = 0;
  // Stopping as soon as the number exceeds the count of aliases keeps a long run of digits from
  // overflowing it; the check below then refuses the name.
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && number <= aliases_.size()) {
    number = number * 10 + static_cast<size_t>(name[at++] - '0');
  }
  if (at == kStart.size() || number == 0 || number > aliases_.size()) return nullptr;
  // The number must end the part, so `\~QL1X` stays an ordinary name.
  if (at < name.size() && name[at] != '\\') return nullptr;
  rest = at < name.size() ? name.substr(at + 1) : std::string_view();
  return &aliases_[number - 1];
}

namespace {

// A part of a name that an option carries as it is once upper-cased: printable ASCII
// without the characters that end or split an option or a path, not a device name.
bool Carriable(std::string_view part, bool mask) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    if (c <= ' ' || c > '~') return false;
    if (std::string_view(",+/\\:\"").find(c) != std::string_view::npos) return false;
    if (!mask && (c == '*' || c == '?')) return false;
  }
  const std::string base = UpperText(part.substr(0, part.find('.')));
  return std::find(std::begin(kDeviceNames), std::end(kDeviceNames), base) ==
         std::end(kDeviceNames);
}

// HOME goes first, so a user's override counts; the password database is asked only if it is unset
// or empty. Empty when neither knows a directory.
std::string HomeDirectory() {
  if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return {};
}

// The longest DOS name an option carries, without its NUL.
constexpr size_t kMaxAliasLength = 79;

}  // namespace

// Turns a typed Linux path into a short DOS name that HostPath can lead back to the same file. The
// directory gets a number in `aliases_`, the file a key in that directory's `files`:
// "~/docs/a.txt" may become `\~QL1\A.TXT`. Empty when the path names no file or its directory
// can't be found. The entries stay, so names handed out earlier remain valid.
std::string PosixDosFiles::AliasOfLinuxPath(std::string_view typed, bool mask) {
  const size_t slash = typed.rfind('/');
  // The typed directory keeps its final slash, so ShownName can put a file name straight after it.
  const std::string typedDirectory(slash == std::string_view::npos ? std::string_view()
                                                                   : typed.substr(0, slash + 1));
  const std::string file(slash == std::string_view::npos ? typed : typed.substr(slash + 1));
  if (file.empty() || file == "." || file == ".." || file == "~") return {};

  std::string hostDirectory;
  if (typedDirectory.empty()) {
    hostDirectory = currentDirectory_;
  } else if (typedDirectory.starts_with("~/")) {
    const std::string home = HomeDirectory();
    if (home.empty()) return {};
    // Drops only the "~" and keeps the slash behind it: "~/docs/" becomes the home directory
    // followed by "/docs/".
    hostDirectory = home + typedDirectory.substr(1);
  } else if (typedDirectory.front() == '/') {
    hostDirectory = typedDirectory;
  } else {
    hostDirectory = Join(currentDirectory_, typedDirectory);
  }
  while (hostDirectory.size() > 1 && hostDirectory.back() == '/') hostDirectory.pop_back();
  if (hostDirectory.empty()) hostDirectory = ".";
  struct stat info {};
  if (stat(hostDirectory.c_str(), &info) != 0) {
    // Directories written in another case or by their 8.3 aliases, as the picker shows them.
    const bool absolute = hostDirectory.front() == '/';
    std::string dosParts = absolute ? hostDirectory.substr(1) : hostDirectory;
    std::replace(dosParts.begin(), dosParts.end(), '/', '\\');
    hostDirectory = ResolveParts(absolute ? "/" : "", dosParts);
  }
  // Checked again because ResolveParts also returns a path for a last part that doesn't exist, as
  // if for a new file. Only a real directory may get an alias.
  if (hostDirectory.empty() || stat(hostDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return {};
  }

  // The typed spelling counts as well as the host directory: the same directory reached as "./"
  // and by its full path gets two numbers, so that ShownName can repeat each the way the user
  // wrote it.
  auto same = [&](const AliasedDirectory& d) {
    return d.typedDirectory == typedDirectory && d.hostDirectory == hostDirectory;
  };
  auto found = std::find_if(aliases_.begin(), aliases_.end(), same);
  if (found == aliases_.end()) {
    aliases_.push_back(AliasedDirectory{hostDirectory, typedDirectory, {}});
    found = aliases_.end() - 1;
  }
  AliasedDirectory& directory = *found;
  // Numbers start at 1, matching AliasedStart, which takes 0 as no number.
  const std::string prefix = "\\~QL" + std::to_string(found - aliases_.begin() + 1) + "\\";
  // An existing file written in another case or by its 8.3 alias is the file it names.
  std::string hostName = file;
  if (!mask && !Exists(Join(hostDirectory, file)) && file.find('\\') == std::string::npos) {
    const std::string resolved = ResolveParts(hostDirectory, file);
    if (!resolved.empty() && Exists(resolved)) hostName = resolved.substr(resolved.rfind('/') + 1);
  }
  // Asking again for the same file returns the alias it already has, instead of using up another
  // one.
  for (const auto& [alias, host] : directory.files) {
    if (host == hostName) return prefix + alias;
  }

  // The name itself where an option can carry it; otherwise a short name of the alias's
  // own that keeps the extension, so that a numbered name can still count in it.
  std::string alias = UpperText(file);
  // The last condition catches names that differ only in case: if "a.txt" already holds the key
  // A.TXT, a separate file "A.TXT" has to take a made-up name.
  if (!Carriable(file, mask) || prefix.size() + alias.size() > kMaxAliasLength ||
      directory.files.count(alias) != 0) {
    const size_t dot = file.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : UpperText(file.substr(dot));
    // The size includes the dot, so at most three characters remain. "my notes.txt" becomes
    // "F1.TXT", while "my notes.text" becomes plain "F1".
    if (extension.size() > 4 ||
        !Carriable(extension.substr(std::min<size_t>(1, extension.size())), false)) {
      extension.clear();
    }
    for (int k = 1;; ++k) {
      alias = "F" + std::to_string(k) + extension;
      if (directory.files.count(alias) == 0) break;
    }
  }
  // Keys are upper case and values are the exact host spelling. HostPath and ShownName upper-case
  // what they look up, so an alias works in any case.
  directory.files[alias] = hostName;
  return prefix + alias;
}

// The way back from AliasOfLinuxPath, for messages: an alias is shown as the user typed it, with
// the typed directory before the host's file name.
std::string PosixDosFiles::ShownName(std::string_view dosName) {
  std::string_view rest;
  const AliasedDirectory* directory = AliasedStart(dosName, rest);
  if (directory == nullptr) {
    // A name written from the DOS root (the program's own directory, say) shows as the
    // host path it stands for; names written from the current directory stay as they are.
    std::string_view path = dosName;
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    if (path.empty() || path.front() != '\\') return std::string(dosName);
    bool isDevice = false;
    // A device, or a path that can't be resolved, is shown under its DOS name, since there is no
    // file path to put in its place.
    const std::string host = HostPath(dosName, &isDevice);
    return host.empty() || isDevice ? std::string(dosName) : host;
  }
  if (rest.empty()) return directory->typedDirectory;
  if (auto file = directory->files.find(UpperText(rest)); file != directory->files.end()) {
    return directory->typedDirectory + file->second;
  }
  // A name changed after it was made (a numbered output name): as the host has it, or
  // would create it.
  std::string shown = HostPath(dosName);
  if (shown.size() > directory->hostDirectory.size() &&
      shown.starts_with(directory->hostDirectory)) {
    // Only the part below the aliased directory is kept, because the typed directory takes the
    // place of the host one in front of it.
    shown.erase(0, directory->hostDirectory.size());
  } else {
    shown = LowerText(rest);
  }
  while (!shown.empty() && shown.front() == '/') shown.erase(0, 1);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return directory->typedDirectory + shown;
}

// Maps a DOS name to a host path, trying aliases first, then devices, then ordinary paths. Empty
// means that a directory on the way is missing or that the device has no node. `isDevice` may be
// null and is set even when the path is empty, so callers can tell a missing device from a missing
// file.
std::string PosixDosFiles::HostPath(std::string_view name, bool* isDevice) const {
  std::string_view rest;
  const AliasedDirectory* aliased = AliasedStart(name, rest);
  if (aliased != nullptr) {
    // Names inside an aliased directory are always files; DeviceOf isn't consulted for them.
    if (isDevice != nullptr) *isDevice = false;
    if (rest.empty()) return aliased->hostDirectory;
    if (rest.find('\\') == std::string_view::npos) {
      auto file = aliased->files.find(UpperText(rest));
      if (file != aliased->files.end()) return Join(aliased->hostDirectory, file->second);
    }
    // Reached for a name derived from an alias, such as a numbered output name, or for one in a
    // subdirectory: it is looked up on the host like any other.
    return ResolveParts(aliased->hostDirectory, rest);
  }
  std::string device = DeviceOf(name);
  if (isDevice != nullptr) *isDevice = !device.empty();
  if (!device.empty()) {
    auto it = devices_.nodes.find(device);
    if (it == devices_.nodes.end()) return {};
    for (const std::string& node : it->second) {
      if (Exists(node)) return node;
    }
    return {};
  }
  // The drive letter is ignored: all drives share one tree. A leading backslash starts at `root_`,
  // anything else at the current directory.
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  return ResolveParts((!name.empty() && name.front() == '\\') ? root_ : currentDirectory_, name);
}

std::string PosixDosFiles::ResolveParts(std::string path, std::string_view name) const {
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    size_t slash = name.find('\\');
    std::string_view part = name.substr(0, slash);
    // Empty parts are skipped, so a leading, trailing or doubled backslash makes no difference.
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string exact = Join(path, parts[i]);
    if (Exists(exact)) {
      path = exact;
      continue;
    }
    // Upper-cased DOS names find the host's names in any case, then by their aliases.
    std::vector<std::string> entries = ListDirectory(path);
    std::string wanted = UpperText(parts[i]);
    // If several names differ only in case, the first in sorted order wins, the same one to which
    // ShortNames gives the plain name.
    auto match = std::find_if(entries.begin(), entries.end(),
                              [&](const std::string& e) { return UpperText(e) == wanted; });
    if (match == entries.end()) {
      std::vector<std::string> shown = ShortNames(entries);
      auto alias = std::find(shown.begin(), shown.end(), wanted);
      // `shown` runs parallel to `entries`, so the index of the alias is the index of the host
      // name.
      if (alias != shown.end()) match = entries.begin() + (alias - shown.begin());
    }
    if (match != entries.end()) {
      path = Join(path, *match);
    } else if (i + 1 == parts.size()) {
      path = Join(path, LowerText(parts[i]));  // a new file
    } else {
      return {};
    }
  }
  return path;
}

// Common path of all opens. Returns a handle, or 0 for any failure; 0 is never handed out.
// `awaitsReader_` is cleared first, so that after the call it tells only about this attempt.
uint16_t PosixDosFiles::Open(std::string_view name, int flags, bool create) {
  awaitsReader_ = false;
  int fd = -1;
  // Stays true for standard output even when that is redirected to a file, so `regular` is false
  // below and an empty write can't cut the redirected output.
  bool device = true;
  if (name == kStandardOutputName) {
    // Standard output is shared with the rest of the program, so a copy is opened.
    fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else {
    bool isDevice = false;
    std::string path = HostPath(name, &isDevice);
    if (path.empty()) return 0;
    if (isDevice) {
      // A device is opened, never created; a write-only node is opened for writing.
      int access = flags & O_ACCMODE;
      do {
        // O_NOCTTY keeps a serial port or terminal from becoming the controlling terminal of this
        // process.
        fd = open(path.c_str(), access | O_NOCTTY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0 && access == O_RDWR) fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else if (IsFifo(path)) {
      // A FIFO is a device: never created or emptied, and never waited on at the open.
      fd = OpenFifo(path, flags & O_ACCMODE, awaitsReader_);
    } else {
      device = false;
      if (create) flags |= O_CREAT | O_TRUNC;
      fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    }
  }
  if (fd < 0) return 0;
  struct stat info {};
  // A directory can be opened for reading on the host, but it is no DOS file, so it is refused
  // here.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return 0;
  }
  // Handles 0 to 4 are the standard ones in DOS, so numbering starts at 5, also after the 16-bit
  // counter has wrapped to 0. The loop then passes over handles still open.
  if (nextHandle_ == 0) nextHandle_ = 5;
  while (open_.count(nextHandle_) != 0) ++nextHandle_;
  uint16_t handle = nextHandle_++;
  OpenFile& file = open_[handle];
  file.fd = fd;
  file.device = device;
  file.regular = !device && S_ISREG(info.st_mode);
  return handle;
}

uint16_t PosixDosFiles::OpenForReading(std::string_view name) {
  return Open(name, O_RDONLY, false);
}

uint16_t PosixDosFiles::OpenReadWrite(std::string_view name) {
  // Cleared here too, because the check below can return before Open gets to do it.
  awaitsReader_ = false;
  bool isDevice = false;
  std::string path = HostPath(name, &isDevice);
  // 3D02h opens only what exists; a new name needs a create.
  if (name != kStandardOutputName && !isDevice && (path.empty() || !Exists(path))) return 0;
  return Open(name, O_RDWR, false);
}

// An existing file is emptied. Devices and FIFOs are only opened, since Open looks at `create` for
// ordinary files alone.
uint16_t PosixDosFiles::Create(std::string_view name) {
  return Open(name, O_RDWR, true);
}

PosixDosFiles::OpenFile* PosixDosFiles::Find(uint16_t handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

// Returns the number of bytes read, which may be fewer than asked for, 0 at the end of the file
// and -1 on failure or for an unknown handle.
long PosixDosFiles::Read(uint16_t handle, std::span<uint8_t> buffer) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  ssize_t n;
  do {
    n = read(file->fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<long>(n);
}

// Repeats partial writes until everything is out. If an error comes after some bytes went through,
// their count is returned, so the caller sees a short write as on a full disk; -1 only if nothing
// was written.
long PosixDosFiles::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  if (bytes.empty()) {
    // Writing nothing cuts a file at its position; devices take no notice.
    if (!file->regular) return 0;
    off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) return -1;
    return 0;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(file->fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done == 0 ? -1 : static_cast<long>(done);
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

long PosixDosFiles::Seek(uint16_t handle, long offset, SeekOrigin origin) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  int whence = origin == SeekOrigin::kStart ? SEEK_SET
               : origin == SeekOrigin::kEnd ? SEEK_END
                                            : SEEK_CUR;
  off_t position = lseek(file->fd, offset, whence);
  return position < 0 ? -1 : static_cast<long>(position);
}

// The handle is gone afterwards even if closing reports an error, so a failed Close must not be
// repeated. False also for an unknown handle.
bool PosixDosFiles::Close(uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return false;
  OpenFile& file = it->second;
  // Modes go back before the descriptor is closed. In the background this is skipped, because
  // changing a terminal's modes from there would stop the process.
  if (file.savedTerminal && !InBackgroundOf(file.fd)) {
    tcsetattr(file.fd, TCSADRAIN, &*file.savedTerminal);
  }
  bool ok = close(file.fd) == 0;
  open_.erase(it);
  return ok;
}

// Compares device and inode numbers, so different spellings, symbolic links and hard links to one
// file all count as the same. Both must exist; standard output and devices are never the same as
// anything.
bool PosixDosFiles::SameFile(std::string_view first, std::string_view second) {
  if (first == kStandardOutputName || second == kStandardOutputName) return false;
  bool firstDevice = false;
  bool secondDevice = false;
  const std::string a = HostPath(first, &firstDevice);
  const std::string b = HostPath(second, &secondDevice);
  if (a.empty() || b.empty() || firstDevice || secondDevice) return false;
  struct stat one {};
  struct stat two {};
  if (stat(a.c_str(), &one) != 0 || stat(b.c_str(), &two) != 0) return false;
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool PosixDosFiles::Delete(std::string_view name) {
  bool isDevice = false;
  std::string path = HostPath(name, &isDevice);
  if (isDevice || path.empty()) return false;
  struct stat info {};
  // lstat makes the link itself the object: a symbolic link is removed and its target stays, even
  // if the target is a directory.
  if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

std::string PosixDosFiles::HostPathForReading(std::string_view name, bool& isDevice) {
  return HostPath(name, &isDevice);
}

// The descriptor still belongs to this object: Close ends it, so the caller must not close it.
int PosixDosFiles::HostDescriptor(uint16_t handle) {
  OpenFile* file = Find(handle);
  return file == nullptr ? -1 : file->fd;
}

bool PosixDosFiles::IsCharacterDevice(uint16_t handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return false;
  struct stat info {};
  // The second test catches a character device opened by an ordinary path, which Open did not mark
  // as a device.
  return file->device || (fstat(file->fd, &info) == 0 && S_ISCHR(info.st_mode));
}

void PosixDosFiles::SetRawMode(uint16_t handle) {
  OpenFile* file = Find(handle);
  // A terminal that belongs to the foreground job while this one runs in the background
  // is written as it is: changing its modes would stop this process.
  if (file == nullptr || !isatty(file->fd) || InBackgroundOf(file->fd)) return;
  termios mode{};
  if (tcgetattr(file->fd, &mode) != 0) return;
  // Only the first call saves the modes. A second one would otherwise store the raw modes and
  // Close would restore those.
  if (!file->savedTerminal) file->savedTerminal = mode;
  // Bytes pass unchanged in both directions; speed, word length and parity stay.
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A read waits for at least one byte, without a time limit, and then returns what is there.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(file->fd, TCSADRAIN, &mode);
}

bool PosixDosFiles::FindFirst(std::string_view pattern, uint8_t wanted, FindState& state,
                              FoundFile& found) {
  // All matches are collected now and handed out by FindNext, so an earlier search in the same
  // `state` is dropped first.
  state = FindState{};
  if (pattern.size() >= 2 && pattern[1] == ':') pattern.remove_prefix(2);
  size_t slash = pattern.rfind('\\');
  std::string directory;
  if (slash == std::string_view::npos) {
    directory = currentDirectory_;
  } else if (slash == 0) {
    directory = root_;
  } else {
    // The directory part may itself be written in any case or by its aliases.
    directory = HostPath(pattern.substr(0, slash));
    if (directory.empty()) return false;
  }
  // Without a backslash `slash` is npos, and npos + 1 wraps to 0, so the whole pattern is taken.
  std::string filePattern = PaddedName(pattern.substr(slash + 1));

  std::vector<std::string> entries = ListDirectory(directory);
  std::vector<std::string> shown = ShortNames(entries);
  // The two dot entries are added only after ShortNames has run, so they have no influence on the
  // aliases. The root has none, as in DOS.
  if ((wanted & attributes::kDirectory) != 0 && directory != root_) {
    entries.insert(entries.begin(), {".", ".."});
    shown.insert(shown.begin(), {".", ".."});
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!MatchesPattern(shown[i], filePattern)) continue;
    struct stat info {};
    // Follows links, so size, time and type are those of the target, and a link that leads nowhere
    // is left out.
    if (stat(Join(directory, entries[i]).c_str(), &info) != 0) continue;
    FoundFile file;
    file.name = shown[i];
    if (S_ISDIR(info.st_mode)) file.attributes |= attributes::kDirectory;
    if (S_ISREG(info.st_mode)) file.attributes |= attributes::kArchive;
    if ((info.st_mode & S_IWUSR) == 0) file.attributes |= attributes::kReadOnly;
    if (entries[i].front() == '.' && entries[i] != "." && entries[i] != "..") {
      file.attributes |= attributes::kHidden;
    }
    uint8_t special = file.attributes & (attributes::kDirectory | attributes::kHidden);
    // Directories and hidden files appear only if `wanted` asks for them, and a hidden directory
    // needs both bits. Read-only and archive don't filter: a plain search lists those files too.
    if ((special & ~wanted) != 0) continue;
    // The DOS size field has 32 bits; a larger file is reported as 4294967295 bytes instead of its
    // size modulo 4 GiB.
    file.size = static_cast<uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
    PackDosTime(info.st_mtime, file.time, file.date);
    state.matches.push_back(std::move(file));
  }
  return FindNext(state, found);
}

bool PosixDosFiles::MakeExecutable(std::string_view name) {
  bool isDevice = false;
  const std::string path = HostPath(name, &isDevice);
  struct stat info {};
  if (path.empty() || isDevice || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  const mode_t mode = info.st_mode & 07777;
  // Gives execute permission to exactly those who may read, by moving each read bit two places
  // down: 0644 gives 0444 >> 2 = 0111 and so 0755, while 0600 becomes 0700.
  return chmod(path.c_str(), mode | ((mode & 0444) >> 2)) == 0;
}

namespace {

// Writes `parts`, walked from the host directory `directory`, after `dosName`: ".." as it
// is, a valid 8.3 name as it is, any other part by the alias that find-first shows for it.
// Empty when a part is not in its directory.
std::string WriteDosParts(std::filesystem::path directory, const std::filesystem::path& parts,
                          std::string dosName) {
  // `dosName` already carries its start, a backslash or nothing, so the first part goes in without
  // a separator.
  bool first = true;
  for (const std::filesystem::path& element : parts) {
    const std::string part = element.string();
    if (part.empty() || part == ".") continue;
    if (!first) dosName += '\\';
    first = false;
    if (part == ".." || IsValidShortName(part)) {
      dosName += part;
    } else {
      const std::vector<std::string> entries = ListDirectory(directory.string());
      const auto entry = std::find(entries.begin(), entries.end(), part);
      if (entry == entries.end()) return {};
      dosName += ShortNames(entries)[entry - entries.begin()];
    }
    // `directory` has to follow each part, ".." included, since an alias is valid only within the
    // listing of its own directory.
    directory /= element;
  }
  return dosName;
}

}  // namespace

// The reverse of HostPath for a file that exists: builds a DOS name from the root and one from the
// current directory and returns the shorter. Empty when the path doesn't exist or neither name can
// be written.
std::string PosixDosFiles::DosNameOfHostPath(std::string_view hostPath) {
  namespace fs = std::filesystem;
  if (hostPath.empty()) return {};
  std::error_code error;
  const fs::path current = fs::canonical(currentDirectory_, error);
  if (error) return {};
  // A relative path starts at the current directory, as a relative DOS name does.
  fs::path full = fs::path(hostPath).is_absolute() ? fs::path(hostPath) : current / hostPath;
  if (!Exists(full.string())) return {};
  full = full.lexically_normal();
  // A trailing slash leaves an empty file name, so "docs/" is reduced to "docs" before its last
  // part is taken.
  if (!full.has_filename()) full = full.parent_path();
  // The directories are taken as they really are; a named link stays a link.
  const std::string last = full.filename().string();
  if (last == "." || last == ".." || full == full.root_path()) {
    full = fs::canonical(full, error);
  } else {
    // Only the parent is resolved, so a link keeps the name the user gave, while the directories
    // compare correctly with the canonical root and current directory.
    full = fs::canonical(full.parent_path(), error) / last;
  }
  if (error) return {};

  // From the DOS root, which must be a part of the path, or from the current directory,
  // whichever is shorter.
  std::string fromRoot;
  const fs::path root = fs::canonical(root_.empty() ? std::string("/") : root_, error);
  if (!error) {
    const fs::path inside = full.lexically_relative(root);
    // A relative path that begins with ".." lies outside the DOS root and can't be written from
    // it.
    if (!inside.empty() && *inside.begin() != "..") {
      fromRoot = WriteDosParts(root, inside, "\\");
    }
  }
  std::string fromHere;
  const fs::path relative = full.lexically_relative(current);
  if (!relative.empty()) fromHere = WriteDosParts(current, relative, "");
  // For the current directory itself WriteDosParts skips the "." and returns nothing, so the name
  // is put back here; any other empty result means that a part was not found.
  if (fromHere.empty()) fromHere = relative == "." ? "." : "";
  if (fromRoot.empty()) return fromHere;
  if (fromHere.empty() || fromHere.size() >= fromRoot.size()) return fromRoot;
  return fromHere;
}

}  // namespace quillet::platform
