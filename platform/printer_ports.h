// The PC's printer ports as the engine sees them: the BIOS printer service (send bytes,
// status, the time-out byte of the BIOS data area) and the port registers (data, status,
// control). Over Linux the first is the printer driver (/dev/lpN, /dev/usb/lpN), the
// second ppdev (/dev/parportN).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet::platform {

// Status bits of the BIOS printer service.
namespace printer_status {
inline constexpr uint8_t kTimeOut = 0x01;
inline constexpr uint8_t kIoError = 0x08;
inline constexpr uint8_t kSelected = 0x10;
inline constexpr uint8_t kOutOfPaper = 0x20;
inline constexpr uint8_t kNotBusy = 0x80;
}  // namespace printer_status

struct PrinterSendResult {
  size_t sent = 0;     // bytes that went, from the first
  uint8_t status = 0;  // of the last attempt; an error bit when a byte was refused
};

// Ports are numbered 0..2 for LPT1..LPT3.
class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;

  // BIOS service. A port the BIOS does not list is absent.
  virtual bool PrinterPresent(int port) = 0;
  virtual uint8_t TimeOut(int port) = 0;  // BIOS data area byte 0078h + port
  virtual void SetTimeOut(int port, uint8_t value) = 0;
  // Sends the bytes in order until one is refused (busy, off line, out of paper, error).
  virtual PrinterSendResult Send(int port, std::span<const uint8_t> bytes) = 0;

  // Port registers. A base address of 0 is a port that does not exist.
  virtual uint16_t BaseAddress(int port) = 0;
  virtual void WriteData(int port, uint8_t value) = 0;
  virtual uint8_t ReadStatus(int port) = 0;                // base + 1
  virtual void WriteControl(int port, uint8_t value) = 0;  // base + 2

  // The job is over with this port: devices opened for it are closed.
  virtual void Release(int port) = 0;
};

// The Linux printer drivers and ppdev. Each port lists its candidate nodes; the first that
// opens is used.
class LinuxPrinterPorts : public PrinterPorts {
 public:
  LinuxPrinterPorts();  // /dev/lpN else /dev/usb/lpN; /dev/parportN
  ~LinuxPrinterPorts() override;
  LinuxPrinterPorts(const LinuxPrinterPorts&) = delete;
  LinuxPrinterPorts& operator=(const LinuxPrinterPorts&) = delete;

  bool PrinterPresent(int port) override;
  uint8_t TimeOut(int port) override;
  void SetTimeOut(int port, uint8_t value) override;
  PrinterSendResult Send(int port, std::span<const uint8_t> bytes) override;
  uint16_t BaseAddress(int port) override;
  void WriteData(int port, uint8_t value) override;
  uint8_t ReadStatus(int port) override;
  void WriteControl(int port, uint8_t value) override;
  void Release(int port) override;

  void SetPrinterNodes(int port, std::vector<std::string> nodes);
  void SetParallelNode(int port, std::string node);

 private:
  struct Port {
    std::vector<std::string> printerNodes;
    std::string parallelNode;
    int printerFd = -1;
    int parallelFd = -1;
    uint8_t timeOut = 20;  // the BIOS default
  };
  Port* Find(int port);
  int PrinterFd(int port);
  int ParallelFd(int port);

  std::array<Port, 3> ports_;
};

// BIOS status bits from the printer driver's status byte (that of the port's status
// register: 80h not busy, 20h paper out, 10h selected, 08h no error).
uint8_t BiosPrinterStatus(uint8_t driverStatus);

}  // namespace quillet::platform
