// The printer ports over the Linux printer drivers and ppdev.
#include "platform/printer_ports.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace quillet::platform {

namespace {

// The addresses the BIOS would list for the three ports.
constexpr uint16_t kBaseAddresses[3] = {0x378, 0x278, 0x3BC};

}  // namespace

// Three bits keep their places and only the error bit is inverted: D8h (no error) gives 90h, while
// 30h (paper out, error line low) gives 38h.
uint8_t BiosPrinterStatus(uint8_t driverStatus) {
  uint8_t bios = driverStatus & (printer_status::kNotBusy | printer_status::kOutOfPaper |
                                 printer_status::kSelected);
  if ((driverStatus & LP_PERRORP) == 0) bios |= printer_status::kIoError;  // active low
  return bios;
}

LinuxPrinterPorts::LinuxPrinterPorts() {
  for (int n = 0; n < 3; ++n) {
    ports_[n].printerNodes = {"/dev/lp" + std::to_string(n), "/dev/usb/lp" + std::to_string(n)};
    ports_[n].parallelNode = "/dev/parport" + std::to_string(n);
  }
}

LinuxPrinterPorts::~LinuxPrinterPorts() {
  for (int n = 0; n < 3; ++n) Release(n);
}

void LinuxPrinterPorts::SetPrinterNodes(int port, std::vector<std::string> nodes) {
  // Releasing first closes descriptors opened from the old nodes, so the next use opens the new
  // ones. A port outside 0..2 is ignored.
  if (Port* p = Find(port)) {
    Release(port);
    p->printerNodes = std::move(nodes);
  }
}

void LinuxPrinterPorts::SetParallelNode(int port, std::string node) {
  if (Port* p = Find(port)) {
    Release(port);
    p->parallelNode = std::move(node);
  }
}

LinuxPrinterPorts::Port* LinuxPrinterPorts::Find(int port) {
  return (port >= 0 && port < 3) ? &ports_[port] : nullptr;
}

int LinuxPrinterPorts::PrinterFd(int port) {
  Port* p = Find(port);
  if (p == nullptr) return -1;
  // An open descriptor skips the loop and the first success ends it. Failure is not remembered, so
  // a later call tries every node again.
  for (size_t i = 0; p->printerFd < 0 && i < p->printerNodes.size(); ++i) {
    // Non-blocking, so that a printer that cannot take a byte answers at once.
    p->printerFd = open(p->printerNodes[i].c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  return p->printerFd;
}

int LinuxPrinterPorts::ParallelFd(int port) {
  Port* p = Find(port);
  if (p == nullptr) return -1;
  if (p->parallelFd < 0 && !p->parallelNode.empty()) {
    int fd = open(p->parallelNode.c_str(), O_RDWR | O_CLOEXEC);
    // ppdev gives register access only to a descriptor that has claimed the port. One that cannot
    // claim it is closed, and the port then counts as absent.
    if (fd >= 0 && ioctl(fd, PPCLAIM) != 0) {
      close(fd);
      fd = -1;
    }
    p->parallelFd = fd;
  }
  return p->parallelFd;
}

bool LinuxPrinterPorts::PrinterPresent(int port) {
  return PrinterFd(port) >= 0;
}

uint8_t LinuxPrinterPorts::TimeOut(int port) {
  Port* p = Find(port);
  return p == nullptr ? 0 : p->timeOut;
}

void LinuxPrinterPorts::SetTimeOut(int port, uint8_t value) {
  if (Port* p = Find(port)) p->timeOut = value;
}

PrinterSendResult LinuxPrinterPorts::Send(int port, std::span<const uint8_t> bytes) {
  PrinterSendResult result;
  int fd = PrinterFd(port);
  if (fd < 0) {
    result.status = printer_status::kTimeOut | printer_status::kIoError;
    return result;
  }
  int error = 0;
  // A write may take only part of the bytes, so each pass resumes after those already sent. An
  // empty span writes nothing and just fetches the status.
  while (result.sent < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + result.sent, bytes.size() - result.sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved now because the status ioctl below may change errno. A write of zero bytes counts as
      // a full device, which also keeps the loop from spinning.
      error = n < 0 ? errno : EAGAIN;
      break;
    }
    result.sent += static_cast<size_t>(n);
  }
  int driverStatus = 0;
  // Stands in when the node does not answer the status request: ready and selected, 90h.
  uint8_t status = printer_status::kNotBusy | printer_status::kSelected;
  if (ioctl(fd, LPGETSTATUS, &driverStatus) == 0) {
    status = BiosPrinterStatus(static_cast<uint8_t>(driverStatus));
  }
  // Once every byte is accepted the error bits are cleared, whatever the driver reports. If 3 of 5
  // bytes go before EAGAIN with status 90h, the result is sent 3, status 91h.
  if (result.sent == bytes.size()) {
    result.status = status & ~(printer_status::kTimeOut | printer_status::kIoError |
                               printer_status::kOutOfPaper);
  } else if (error == EAGAIN || error == EWOULDBLOCK) {
    result.status = status | printer_status::kTimeOut;  // the printer did not take it in time
  } else {
    result.status = status | printer_status::kIoError;
  }
  return result;
}

uint16_t LinuxPrinterPorts::BaseAddress(int port) {
  // Asking for the address opens and claims the port. ParallelFd gives -1 outside 0..2, which
  // keeps the index within the table.
  return ParallelFd(port) >= 0 ? kBaseAddresses[port] : 0;
}

void LinuxPrinterPorts::WriteData(int port, uint8_t value) {
  int fd = ParallelFd(port);
  if (fd >= 0) ioctl(fd, PPWDATA, &value);
}

uint8_t LinuxPrinterPorts::ReadStatus(int port) {
  int fd = ParallelFd(port);
  unsigned char value = 0;
  if (fd < 0 || ioctl(fd, PPRSTATUS, &value) != 0) return 0;
  return value;
}

void LinuxPrinterPorts::WriteControl(int port, uint8_t value) {
  int fd = ParallelFd(port);
  if (fd >= 0) ioctl(fd, PPWCONTROL, &value);
}

// Node names and the time-out byte survive, so a later call can reopen the port. Setting both
// descriptors to -1 makes a repeated release harmless.
void LinuxPrinterPorts::Release(int port) {
  Port* p = Find(port);
  if (p == nullptr) return;
  if (p->printerFd >= 0) close(p->printerFd);
  if (p->parallelFd >= 0) {
    ioctl(p->parallelFd, PPRELEASE);
    close(p->parallelFd);
  }
  p->printerFd = -1;
  p->parallelFd = -1;
}

}  // namespace quillet::platform
