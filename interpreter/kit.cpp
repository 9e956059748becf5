// The kit's three C entry points, shared by the interpreter program and the loadable
// library: identify a file by name, read a page from an open descriptor, name the kit.
#include "interpreter/kit.h"

#include <fcntl.h>
#include <magick/api.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "input/interpreter_protocol.h"
#include "interpreter/format_identify.h"
#include "interpreter/page_reader.h"

namespace quillet::kit {
namespace {

// The engine finds the entry points by name and calls them through these types, and
// shows the format names it is told.
namespace protocol = interpreter_protocol;
static_assert(std::is_same_v<decltype(&IdentifyFormat), protocol::IdentifyFormatEntry>);
static_assert(std::is_same_v<decltype(&ReadPage), protocol::ReadPageEntry>);
static_assert(kImageInfoSize == protocol::kImageInfoSize);
constexpr bool SameNamesAsProtocol() {
  if (protocol::kFormatNames.size() != kFormatCount) return false;
  for (int code = 0; code < kFormatCount; ++code) {
    if (kFormats[code].code != code ||
        kFormats[code].name != protocol::kFormatNames[static_cast<size_t>(code)]) {
      return false;
    }
  }
  return true;
}
static_assert(SameNamesAsProtocol());

// Identification reads the first 64 KB once and anything further (a TIFF directory at the
// end of the file) with one positioned read per request.
constexpr size_t kCachedBytes = 64 * 1024;
constexpr size_t kReadChunk = 1 << 20;

// Reads as much as the descriptor gives at `offset`, retrying interrupted reads. -1 on error.
ssize_t ReadFully(int fd, uint64_t offset, std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    const ssize_t got =
        pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(int fd) : fd_(fd), cache_(kCachedBytes) {
    const ssize_t got = ReadFully(fd_, 0, cache_);
    failed_ = got < 0;
    cache_.resize(got < 0 ? 0 : static_cast<size_t>(got));
  }
  bool failed() const { return failed_; }

  size_t Read(uint64_t offset, std::span<uint8_t> into) override {
    if (offset + into.size() <= cache_.size() || cache_.size() < kCachedBytes) {
      return MemoryBytes(cache_).Read(offset, into);
    }
    const ssize_t got = ReadFully(fd_, offset, into);
    return got < 0 ? 0 : static_cast<size_t>(got);
  }

 private:
  int fd_;
  std::vector<uint8_t> cache_;
  bool failed_ = false;
};

// The whole file from `offset` on. False when the descriptor cannot be read. Descriptors
// that cannot seek (a pipe) are read from where they stand.
bool ReadWholeFile(int fd, uint64_t offset, std::vector<uint8_t>& bytes) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > offset) {
    // Room for the file and the one chunk read that finds its end.
    bytes.reserve(static_cast<size_t>(static_cast<uint64_t>(status.st_size) - offset) + kReadChunk);
  }
  bool seekable = true;
  for (;;) {
    const size_t have = bytes.size();
    bytes.resize(have + kReadChunk);
    ssize_t got =
        seekable ? pread(fd, bytes.data() + have, kReadChunk, static_cast<off_t>(offset + have))
                 : read(fd, bytes.data() + have, kReadChunk);
    if (got < 0 && errno == ESPIPE && seekable && have == 0 && offset == 0) {
      seekable = false;
      got = read(fd, bytes.data() + have, kReadChunk);
    }
    if (got < 0 && errno == EINTR) {
      bytes.resize(have);
      continue;
    }
    bytes.resize(have + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) return false;
    if (got == 0) return true;
  }
}

}  // namespace
}  // namespace quillet::kit

extern "C" {

int16_t IdentifyFormat(const char* name) {
  using namespace quillet::kit;
  if (name == nullptr) return kCannotRead;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kCannotRead;
  int16_t code = kCannotRead;
  try {
    FileBytes source(fd);
    if (!source.failed()) code = IdentifyContents(source).code;
  } catch (const std::bad_alloc&) {
    code = kNoMemory;
  }
  close(fd);
  return code;
}

int16_t ReadPage(int handle, int32_t startOffset, int16_t pageIndex, RowCallbackFn rowCallback,
                 void* user, ImageInfoCallbackFn infoCallback) {
  using namespace quillet::kit;
  if (handle < 0 || startOffset < 0) return kCannotRead;
  try {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(handle, static_cast<uint64_t>(startOffset), file)) return kCannotRead;
    return ReadPageFromMemory(file, pageIndex, {infoCallback, rowCallback, user});
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

const char* KitDescription() {
  // "GraphicsMagick 1.3.40  Copyright (C) ..." : the first line of the notice only.
  static const std::string description = [] {
    const std::string notice = GetMagickCopyright();
    return std::string(MagickPackageName " " MagickLibVersionText "  ") +
           notice.substr(0, notice.find('\n'));
  }();
  return description.c_str();
}
}
