// The printer ports over Linux: the driver's status byte as BIOS bits, missing nodes as
// missing ports, and non-blocking sends that report a time-out instead of waiting.
#include "platform/printer_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillet::platform {
namespace {

TEST(BiosPrinterStatus, FromDriverStatus) {
  // Driver bits: 80h not busy, 40h acknowledge, 20h paper out, 10h selected, 08h no error.
  const std::pair<uint8_t, uint8_t> cases[] = {
      {0xD8, 0x90},  // ready: not busy, selected
      {0x18, 0x10},  // busy
      {0x30, 0x38},  // paper out, error line active
      {0x88, 0x80},  // off line
      {0x00, 0x08},  // nothing answering: error line low
  };
  for (auto [driver, bios] : cases) {
    EXPECT_EQ(BiosPrinterStatus(driver), bios) << std::hex << "driver " << int(driver);
  }
}

TEST(LinuxPrinterPorts, MissingNodesAreMissingPorts) {
  LinuxPrinterPorts ports;
  ports.SetPrinterNodes(1, {"/nonexistent/lp1", "/nonexistent/usb/lp1"});
  ports.SetParallelNode(1, "/nonexistent/parport1");
  EXPECT_FALSE(ports.PrinterPresent(1));
  EXPECT_EQ(ports.BaseAddress(1), 0);
  EXPECT_FALSE(ports.PrinterPresent(3)) << "there is no LPT4";
  EXPECT_EQ(ports.Send(1, std::vector<uint8_t>{'a'}).sent, 0u);
}

// A FIFO stands in for a printer that takes bytes until its buffer is full.
TEST(LinuxPrinterPorts, NonBlockingSendReportsTimeOut) {
  char pattern[] = "/tmp/quillet-lp-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string fifo = std::string(pattern) + "/lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int printer = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(printer, 0);

  LinuxPrinterPorts ports;
  ports.SetPrinterNodes(0, {std::string(pattern) + "/missing", fifo});
  ASSERT_TRUE(ports.PrinterPresent(0));
  EXPECT_EQ(ports.TimeOut(0), 20);
  ports.SetTimeOut(0, 1);
  EXPECT_EQ(ports.TimeOut(0), 1);

  std::vector<uint8_t> page(1 << 20, 'x');
  PrinterSendResult result = ports.Send(0, page);
  EXPECT_GT(result.sent, 0u);
  EXPECT_LT(result.sent, page.size());
  EXPECT_NE(result.status & printer_status::kTimeOut, 0) << "status " << int(result.status);

  std::vector<char> drain(result.sent);
  size_t drained = 0;
  while (drained < result.sent) {
    ssize_t n = read(printer, drain.data() + drained, result.sent - drained);
    ASSERT_GT(n, 0);
    drained += static_cast<size_t>(n);
  }
  result = ports.Send(0, std::vector<uint8_t>{'a', 'b'});
  EXPECT_EQ(result.sent, 2u);
  EXPECT_EQ(result.status &
                (printer_status::kTimeOut | printer_status::kIoError | printer_status::kOutOfPaper),
            0);
  ports.Release(0);
  close(printer);
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace quillet::platform
