// The serial ports COM1..COM4 as the engine sees them: the UART's data, line status,
// modem control and modem status registers. Over Linux they are the tty driver on
// /dev/ttySN or /dev/ttyUSBN; speed, word length and parity stay as the system set them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet::platform {

namespace uart {
inline constexpr uint8_t kDtr = 0x01;           // modem control
inline constexpr uint8_t kRts = 0x02;           // modem control
inline constexpr uint8_t kDataReady = 0x01;     // line status
inline constexpr uint8_t kHoldingEmpty = 0x20;  // line status
inline constexpr uint8_t kShiftEmpty = 0x40;    // line status
inline constexpr uint8_t kCts = 0x10;           // modem status
inline constexpr uint8_t kDsr = 0x20;           // modem status
inline constexpr uint8_t kRing = 0x40;          // modem status
inline constexpr uint8_t kCarrier = 0x80;       // modem status
}  // namespace uart

// Ports are numbered 0..3 for COM1..COM4.
class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  virtual uint16_t BaseAddress(int port) = 0;  // 0: no such port
  virtual void WriteModemControl(int port, uint8_t value) = 0;
  virtual uint8_t ReadModemStatus(int port) = 0;
  virtual uint8_t ReadLineStatus(int port) = 0;
  virtual uint8_t ReadData(int port) = 0;  // the received byte
  virtual void WriteData(int port, uint8_t value) = 0;
  // The job is over with this port: its device is closed and its line settings restored.
  virtual void Release(int port) = 0;
};

class LinuxSerialPorts : public SerialPorts {
 public:
  LinuxSerialPorts();  // /dev/ttyS(n-1) else /dev/ttyUSB(n-1)
  ~LinuxSerialPorts() override;
  LinuxSerialPorts(const LinuxSerialPorts&) = delete;
  LinuxSerialPorts& operator=(const LinuxSerialPorts&) = delete;

  uint16_t BaseAddress(int port) override;
  void WriteModemControl(int port, uint8_t value) override;
  uint8_t ReadModemStatus(int port) override;
  uint8_t ReadLineStatus(int port) override;
  uint8_t ReadData(int port) override;
  void WriteData(int port, uint8_t value) override;
  void Release(int port) override;

  void SetNodes(int port, std::vector<std::string> nodes);

 private:
  struct Port;
  Port* Open(int port);

  std::array<std::vector<std::string>, 4> nodes_;
  std::array<std::unique_ptr<Port>, 4> open_;
};

}  // namespace quillet::platform
