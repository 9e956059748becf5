// The serial ports over the Linux tty driver.
#include "platform/serial_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace quillet::platform {

namespace {

// The addresses the BIOS would list for COM1..COM4.
constexpr uint16_t kBaseAddresses[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// The transmitter counts as empty while the driver holds fewer bytes than a UART FIFO, so
// that an XOFF from the printer stops output within a few bytes.
constexpr int kTransmitFifo = 16;

}  // namespace

struct LinuxSerialPorts::Port {
  int fd = -1;
  termios saved{};
  bool haveSaved = false;
  int modemControl = -1;  // last value written; -1 before the first
};

LinuxSerialPorts::LinuxSerialPorts() {
  for (int n = 0; n < 4; ++n) {
    nodes_[n] = {"/dev/ttyS" + std::to_string(n), "/dev/ttyUSB" + std::to_string(n)};
  }
}

LinuxSerialPorts::~LinuxSerialPorts() {
  for (int n = 0; n < 4; ++n) Release(n);
}

void LinuxSerialPorts::SetNodes(int port, std::vector<std::string> nodes) {
  if (port < 0 || port >= 4) return;
  Release(port);
  nodes_[port] = std::move(nodes);
}

LinuxSerialPorts::Port* LinuxSerialPorts::Open(int port) {
  if (port < 0 || port >= 4) return nullptr;
  if (open_[port]) return open_[port].get();
  for (const std::string& node : nodes_[port]) {
    // Non-blocking: the open must not wait for a carrier, and no write may block.
    int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (!isatty(fd)) {
      close(fd);
      continue;
    }
    auto p = std::make_unique<Port>();
    p->fd = fd;
    // The UART passes bytes unchanged: no line editing, echo, flow control or output
    // translation. Speed, word length, stop bits and parity are left as they were.
    if (tcgetattr(fd, &p->saved) == 0) {
      p->haveSaved = true;
      termios mode = p->saved;
      mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY);
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      mode.c_cc[VMIN] = 0;
      mode.c_cc[VTIME] = 0;
      tcsetattr(fd, TCSANOW, &mode);
    }
    open_[port] = std::move(p);
    return open_[port].get();
  }
  return nullptr;
}

uint16_t LinuxSerialPorts::BaseAddress(int port) {
  return Open(port) != nullptr ? kBaseAddresses[port] : 0;
}

void LinuxSerialPorts::WriteModemControl(int port, uint8_t value) {
  Port* p = Open(port);
  if (p == nullptr || p->modemControl == value) return;  // unchanged lines cost no call
  int on = 0;
  int off = 0;
  ((value & uart::kDtr) ? on : off) |= TIOCM_DTR;
  ((value & uart::kRts) ? on : off) |= TIOCM_RTS;
  // A pseudo-terminal has no modem lines; the calls then fail and change nothing.
  if (on != 0) ioctl(p->fd, TIOCMBIS, &on);
  if (off != 0) ioctl(p->fd, TIOCMBIC, &off);
  p->modemControl = value;
}

uint8_t LinuxSerialPorts::ReadModemStatus(int port) {
  Port* p = Open(port);
  int lines = 0;
  if (p == nullptr || ioctl(p->fd, TIOCMGET, &lines) != 0) return 0;
  uint8_t status = 0;
  if (lines & TIOCM_CTS) status |= uart::kCts;
  if (lines & TIOCM_DSR) status |= uart::kDsr;
  if (lines & TIOCM_RI) status |= uart::kRing;
  if (lines & TIOCM_CD) status |= uart::kCarrier;
  return status;
}

uint8_t LinuxSerialPorts::ReadLineStatus(int port) {
  Port* p = Open(port);
  if (p == nullptr) return 0;
  uint8_t status = 0;
  int waiting = 0;
  if (ioctl(p->fd, FIONREAD, &waiting) == 0 && waiting > 0) status |= uart::kDataReady;
  pollfd check{p->fd, POLLOUT, 0};
  int queued = 0;
  bool room = poll(&check, 1, 0) == 1 && (check.revents & POLLOUT) != 0;
  if (room && (ioctl(p->fd, TIOCOUTQ, &queued) != 0 || queued < kTransmitFifo)) {
    status |= uart::kHoldingEmpty;
    if (queued == 0) status |= uart::kShiftEmpty;
  }
  return status;
}

uint8_t LinuxSerialPorts::ReadData(int port) {
  Port* p = Open(port);
  uint8_t value = 0;
  if (p != nullptr) {
    ssize_t n;
    do {
      n = read(p->fd, &value, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) value = 0;
  }
  return value;
}

void LinuxSerialPorts::WriteData(int port, uint8_t value) {
  Port* p = Open(port);
  if (p == nullptr) return;
  ssize_t n;
  do {
    n = write(p->fd, &value, 1);
  } while (n < 0 && errno == EINTR);
}

void LinuxSerialPorts::Release(int port) {
  if (port < 0 || port >= 4 || !open_[port]) return;
  Port& p = *open_[port];
  if (p.haveSaved) tcsetattr(p.fd, TCSADRAIN, &p.saved);
  close(p.fd);
  open_[port].reset();
}

}  // namespace quillet::platform
