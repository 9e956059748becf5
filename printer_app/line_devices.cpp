// Line printer devices for PAPPL.
#include "printer_app/line_devices.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <pappl/pappl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace quillet::printer_app {
namespace {

// The usblp driver's request for the printer's IEEE 1284 device ID: two bytes of length
// (big-endian, counting themselves), then the ID.
constexpr unsigned long UsbDeviceIdRequest(size_t length) {
  // The buffer size is part of the request number, and the driver reads from it how much it may
  // return. The length given here must therefore be that of the buffer passed to ioctl.
  return _IOC(_IOC_READ, 'P', 1, length);
}

// The file the device list offers, if any; set once before the server starts.
std::string& OfferedFile() {
  static std::string path;
  return path;
}

// Open creates one on the heap and attaches it to the PAPPL device; the other callbacks fetch it
// from there, and Close deletes it.
struct OpenDevice {
  int fd = -1;
  std::string path;
};

// The path of "lp:///dev/lp0" or "file:///tmp/out.prn".
std::string PathOf(const char* uri) {
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  // CUPS numbers its errors below OK and its warnings above, so a URI with a mere warning is still
  // used.
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    return {};
  }
  return resource;
}

bool Open(pappl_device_t* device, const char* uri, int flags) {
  const std::string path = PathOf(uri);
  if (path.empty() || path.front() != '/') {
    papplDeviceError(device, "The device URI \"%s\" names no file.", uri);
    return false;
  }
  int fd = -1;
  do {
    // O_NOCTTY keeps a serial port from becoming the server's controlling terminal, and O_CLOEXEC
    // keeps child processes from inheriting the printer.
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    papplDeviceError(device, "Unable to open %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  // A file standing for a printer holds one job.
  struct stat info {};
  // Without this, a shorter job would leave the tail of a longer one behind it. Only regular files
  // are cut; device nodes are left as they are.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) (void)ftruncate(fd, 0);
  // A serial port sends raw bytes.
  if (isatty(fd) != 0) {
    termios modes{};
    if (tcgetattr(fd, &modes) == 0) {
      // Otherwise the terminal layer could alter the data, for example by sending a line feed as
      // carriage return and line feed.
      cfmakeraw(&modes);
      tcsetattr(fd, TCSANOW, &modes);
    }
  }
  papplDeviceSetData(device, new OpenDevice{fd, path});
  return true;
}

bool OpenLine(pappl_device_t* device, const char* uri, const char*) {
  // Reading is needed as well as writing, because Read uses the same descriptor.
  return Open(device, uri, O_RDWR);
}

void Close(pappl_device_t* device) {
  auto* open = static_cast<OpenDevice*>(papplDeviceGetData(device));
  if (open == nullptr) return;
  close(open->fd);
  delete open;
  // Clearing the pointer makes later callbacks see a closed device and return early instead of
  // using freed memory.
  papplDeviceSetData(device, nullptr);
}

ssize_t Write(pappl_device_t* device, const void* buffer, size_t bytes) {
  auto* open = static_cast<OpenDevice*>(papplDeviceGetData(device));
  if (open == nullptr) return -1;
  const auto* data = static_cast<const char*>(buffer);
  size_t sent = 0;
  while (sent < bytes) {
    const ssize_t n = write(open->fd, data + sent, bytes - sent);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A write may take only part of the data, so the loop goes on from `sent`. Zero counts as a
    // failure, since repeating it might never end. The result is the full count or -1, even if
    // some bytes had already gone out.
    if (n <= 0) {
      papplDeviceError(device, "The printer at %s stopped taking data: %s", open->path.c_str(),
                       n < 0 ? std::strerror(errno) : "nothing written");
      return -1;
    }
    sent += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(sent);
}

ssize_t Read(pappl_device_t* device, void* buffer, size_t bytes) {
  auto* open = static_cast<OpenDevice*>(papplDeviceGetData(device));
  if (open == nullptr) return -1;
  ssize_t n = 0;
  do {
    n = read(open->fd, buffer, bytes);
  } while (n < 0 && errno == EINTR);
  return n;
}

pappl_preason_t Status(pappl_device_t*) {
  return PAPPL_PREASON_NONE;
}

// The 1284 device ID a USB printer reports; empty for a parallel port or a serial port.
std::string DeviceIdOf(int fd) {
  char id[1024] = {};
  if (ioctl(fd, UsbDeviceIdRequest(sizeof id), id) != 0) return {};
  // The unsigned casts keep a byte of 80h or more from turning negative. Bytes 01h and 2Ch give
  // 300, which leaves 298 characters of ID after the two length bytes.
  size_t length = (static_cast<unsigned char>(id[0]) << 8) | static_cast<unsigned char>(id[1]);
  if (length < 2) return {};
  // The reported length is capped at 1021, so the copy stays inside the buffer whatever the
  // printer claims.
  length = std::min(length - 2, sizeof id - 3);
  return std::string(id + 2, length);
}

char* DeviceId(pappl_device_t* device, char* buffer, size_t size) {
  auto* open = static_cast<OpenDevice*>(papplDeviceGetData(device));
  if (open == nullptr || size == 0) return nullptr;
  const std::string id = DeviceIdOf(open->fd);
  if (id.empty()) return nullptr;
  std::snprintf(buffer, size, "%s", id.c_str());
  return buffer;
}

// The line printer devices present: /dev/lp0.. and /dev/usb/lp0.. (with the printer's
// device ID where it reports one).
bool ListLine(pappl_device_cb_t found, void* data, pappl_deverror_cb_t, void*) {
  for (const char* directory : {"/dev", "/dev/usb"}) {
    DIR* dir = opendir(directory);
    if (dir == nullptr) continue;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // At least one digit must follow, and nothing else: "lp0" and "lp12" pass, "lp" and "lpx" do
      // not.
      if (!name.starts_with("lp") || name.size() < 3 ||
          name.find_first_not_of("0123456789", 2) != std::string::npos) {
        continue;
      }
      const std::string path = std::string(directory) + "/" + name;
      std::string id;
      // O_NONBLOCK keeps the listing from waiting on a printer that is not ready. A device that
      // cannot be opened is still listed, with an empty ID.
      const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        id = DeviceIdOf(fd);
        close(fd);
      }
      const std::string info =
          std::string(std::strcmp(directory, "/dev") == 0 ? "Parallel port " : "USB printer ") +
          path;
      // The path starts with a slash, so the URI has three and an empty host, the form PathOf
      // takes apart again.
      const std::string uri = "lp://" + path;
      // A true result from the callback ends the search, so the directory has to be closed here
      // too.
      if (found(info.c_str(), uri.c_str(), id.c_str(), data)) {
        closedir(dir);
        return true;
      }
    }
    closedir(dir);
  }
  // The file comes last, and only if the callback accepted none of the devices.
  if (const std::string& file = OfferedFile(); !file.empty()) {
    const std::string info = "File " + file;
    const std::string uri = "lp://" + file;
    if (found(info.c_str(), uri.c_str(), "", data)) return true;
  }
  return false;
}

}  // namespace

void AddLineDevices() {
  papplDeviceAddScheme("lp", PAPPL_DEVTYPE_CUSTOM_LOCAL, ListLine, OpenLine, Close, Read, Write,
                       Status, DeviceId);
}

void OfferFileDevice(std::string path) {
  OfferedFile() = std::move(path);
}

}  // namespace quillet::printer_app
