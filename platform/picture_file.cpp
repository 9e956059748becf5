// Read-only picture files over POSIX descriptors.
#include "platform/picture_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillet::platform {
namespace {

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  int Read(std::span<uint8_t> destination) override {
    for (;;) {
      ssize_t count = read(fd_, destination.data(), destination.size());
      if (count < 0 && errno == EINTR) continue;
      return count < 0 ? -1 : static_cast<int>(count);
    }
  }

 private:
  int fd_;
};

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `part` without regard to case; the first
// in name order when several do, so the choice does not depend on the directory's order.
std::string CaselessMatch(const std::string& directory, const std::string& part) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return part;
  std::string best;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, part.c_str()) != 0) continue;
    if (best.empty() || best > entry->d_name) best = entry->d_name;
  }
  closedir(dir);
  return best.empty() ? part : best;
}

}  // namespace

std::string HostPathOf(std::string_view dosName) {
  if (dosName.size() >= 2 && dosName[1] == ':') dosName.remove_prefix(2);
  std::string path;
  if (!dosName.empty() && dosName.front() == '\\') {
    path = "/";
    dosName.remove_prefix(1);
  }
  while (!dosName.empty()) {
    size_t cut = dosName.find('\\');
    std::string part(dosName.substr(0, cut));
    dosName.remove_prefix(cut == std::string_view::npos ? dosName.size() : cut + 1);
    if (part.empty()) continue;
    std::string directory = path;
    std::string candidate = path + part;
    if (part != "." && part != ".." && !Exists(candidate)) {
      candidate = path + CaselessMatch(directory, part);
    }
    path = candidate;
    if (!dosName.empty()) path += '/';
  }
  return path;
}

std::unique_ptr<InputFile> PosixPictureFiles::OpenRead(std::string_view dosName) {
  const std::string path = HostPathOf(dosName);
  if (path.empty()) return nullptr;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A directory opens read-only on Linux but is not a picture file.
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixInputFile>(fd);
}

}  // namespace quillet::platform
