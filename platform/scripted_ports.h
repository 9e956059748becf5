// Scripted printer and serial ports for tests: a printer that refuses bytes with chosen
// statuses after a chosen number of bytes, port registers that stay busy for a chosen
// number of status reads, and a UART whose modem lines and received bytes the test sets.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/printer_ports.h"
#include "platform/serial_ports.h"

namespace quillet::platform {

class ScriptedPrinterPorts : public PrinterPorts {
 public:
  struct Port {
    bool present = true;  // the BIOS lists the port
    uint16_t base = 0;    // port registers; 0 = none
    // Once `stallAfter` bytes have gone, each attempt takes the next status from
    // `refusals` and fails with it; when they run out every byte goes.
    size_t stallAfter = 0;
    std::deque<uint8_t> refusals;
    // Registers: once `stallAfter` bytes have gone, `busyReads` status reads answer
    // `busyStatus`; every other read answers `readyStatus`.
    long busyReads = 0;
    uint8_t busyStatus = 0x10;   // selected, busy
    uint8_t readyStatus = 0xDF;  // not busy, selected, no error
    uint8_t data = 0;
    uint8_t control = 0x0C;
    long statusReads = 0;
    std::vector<uint8_t> controlWrites;

    std::string received;               // bytes that went (BIOS call or strobe)
    uint8_t timeOut = 20;               // BIOS data area byte
    std::vector<uint8_t> timeOutsSeen;  // its value at each BIOS send
    int releases = 0;
  };

  bool PrinterPresent(int port) override { return Valid(port) && ports[port].present; }
  uint8_t TimeOut(int port) override { return Valid(port) ? ports[port].timeOut : 0; }
  void SetTimeOut(int port, uint8_t value) override {
    if (Valid(port)) ports[port].timeOut = value;
  }
  PrinterSendResult Send(int port, std::span<const uint8_t> bytes) override {
    PrinterSendResult result;
    if (!PrinterPresent(port)) return {0, printer_status::kTimeOut};
    Port& p = ports[port];
    p.timeOutsSeen.push_back(p.timeOut);
    for (uint8_t byte : bytes) {
      if (p.received.size() >= p.stallAfter && !p.refusals.empty()) {
        result.status = p.refusals.front();
        p.refusals.pop_front();
        return result;
      }
      p.received += static_cast<char>(byte);
      ++result.sent;
    }
    result.status = printer_status::kNotBusy | printer_status::kSelected;
    return result;
  }
  uint16_t BaseAddress(int port) override { return Valid(port) ? ports[port].base : 0; }
  void WriteData(int port, uint8_t value) override {
    if (Valid(port)) ports[port].data = value;
  }
  uint8_t ReadStatus(int port) override {
    if (!Valid(port)) return 0xFF;
    Port& p = ports[port];
    ++p.statusReads;
    if (p.received.size() >= p.stallAfter && p.busyReads > 0) {
      --p.busyReads;
      return p.busyStatus;
    }
    return p.readyStatus;
  }
  void WriteControl(int port, uint8_t value) override {
    if (!Valid(port)) return;
    Port& p = ports[port];
    // The printer latches the data on the falling edge of the strobe (bit 0).
    if ((p.control & 1) != 0 && (value & 1) == 0) p.received += static_cast<char>(p.data);
    p.control = value;
    p.controlWrites.push_back(value);
  }
  void Release(int port) override {
    if (Valid(port)) ++ports[port].releases;
  }

  std::array<Port, 3> ports;

 private:
  static bool Valid(int port) { return port >= 0 && port < 3; }
};

class ScriptedSerialPorts : public SerialPorts {
 public:
  struct Port {
    uint16_t base = 0;  // 0 = none
    uint8_t modemStatus = uart::kCts | uart::kDsr;
    std::deque<uint8_t> incoming;  // what the peer sends, read one byte at a time
    std::string received;          // what the port sent
    // Modem control values and data bytes in the order written: "<3>" for a modem
    // control write of 3, the byte itself for a data write.
    std::string log;
    int releases = 0;
  };

  uint16_t BaseAddress(int port) override { return Valid(port) ? ports[port].base : 0; }
  void WriteModemControl(int port, uint8_t value) override {
    if (Valid(port)) ports[port].log += "<" + std::to_string(value) + ">";
  }
  uint8_t ReadModemStatus(int port) override { return Valid(port) ? ports[port].modemStatus : 0; }
  uint8_t ReadLineStatus(int port) override {
    if (!Valid(port)) return 0;
    uint8_t status = uart::kHoldingEmpty | uart::kShiftEmpty;
    if (!ports[port].incoming.empty()) status |= uart::kDataReady;
    return status;
  }
  uint8_t ReadData(int port) override {
    if (!Valid(port) || ports[port].incoming.empty()) return 0;
    uint8_t value = ports[port].incoming.front();
    ports[port].incoming.pop_front();
    return value;
  }
  void WriteData(int port, uint8_t value) override {
    if (!Valid(port)) return;
    ports[port].received += static_cast<char>(value);
    ports[port].log += static_cast<char>(value);
  }
  void Release(int port) override {
    if (Valid(port)) ++ports[port].releases;
  }

  std::array<Port, 4> ports;

 private:
  static bool Valid(int port) { return port >= 0 && port < 4; }
};

}  // namespace quillet::platform
