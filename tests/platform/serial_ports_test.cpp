// The serial ports over the Linux tty driver, against a pseudo-terminal: received bytes
// and the transmitter through the line status, bytes passed unchanged, the line settings
// left as found and restored after the job.
#include "platform/serial_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace quillet::platform {
namespace {

// Runs LinuxSerialPorts over the slave side of a pseudo-terminal while the test plays the
// connected device on the master side. SetUp opens the slave a second time as an observer, so a
// test can read the line settings without going through the ports object. A test that uses port 1
// asks for its base address first, then moves bytes or compares settings. TearDown releases the
// port before the descriptors close.
class SerialPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
    observer = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    // The first node does not exist, so port 1 works only if the search goes on to the second one.
    ports.SetNodes(1, {"/nonexistent/ttyS1", slave});
  }
  void TearDown() override {
    ports.Release(1);
    close(observer);
    close(master);
  }
  std::string PeerReads(size_t want) {
    std::string got;
    pollfd wait{master, POLLIN, 0};
    // A read may return only part of the bytes, hence the loop; two silent seconds end it with a
    // short string, which fails the caller's comparison instead of hanging.
    while (got.size() < want && poll(&wait, 1, 2000) == 1) {
      char buffer[64];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  int master = -1;
  int observer = -1;
  std::string slave;
  LinuxSerialPorts ports;
};

TEST_F(SerialPortsTest, MissingNodeIsMissingPort) {
  ports.SetNodes(2, {"/nonexistent/ttyS2", "/nonexistent/ttyUSB2"});
  EXPECT_EQ(ports.BaseAddress(2), 0);
  EXPECT_EQ(ports.BaseAddress(4), 0) << "there is no COM5";
  // Ports count from zero, so index 1 is COM2 at 2F8h and index 4 would be COM5.
  EXPECT_EQ(ports.BaseAddress(1), 0x2F8);
}

TEST_F(SerialPortsTest, BytesBothWays) {
  ASSERT_NE(ports.BaseAddress(1), 0);
  EXPECT_NE(ports.ReadLineStatus(1) & uart::kHoldingEmpty, 0);
  EXPECT_EQ(ports.ReadLineStatus(1) & uart::kDataReady, 0);
  const char peer[] = {0x13, 0x11};
  ASSERT_EQ(write(master, peer, 2), 2);
  bool ready = false;
  for (int i = 0; i < 2000 && !ready; ++i) {
    ready = (ports.ReadLineStatus(1) & uart::kDataReady) != 0;
    if (!ready) usleep(1000);
  }
  ASSERT_TRUE(ready);
  EXPECT_EQ(ports.ReadData(1), 0x13) << "XOFF reaches the program, not the tty driver";
  EXPECT_EQ(ports.ReadData(1), 0x11);
  // The NUL is appended on its own because building the string from a literal stops at the first
  // NUL.
  const std::string sent = std::string("\n\r\x1a\x03\x11\x13") + '\0';
  for (char c : sent) ports.WriteData(1, static_cast<uint8_t>(c));
  EXPECT_EQ(PeerReads(sent.size()), sent);
  // A pseudo-terminal has no modem lines: nothing is reported, and setting them is quiet.
  ports.WriteModemControl(1, uart::kDtr | uart::kRts);
  EXPECT_EQ(ports.ReadModemStatus(1), 0);
}

TEST_F(SerialPortsTest, LineSettingsKeptAndRestored) {
  // Taken before BaseAddress, which is the only call on the port between the two snapshots.
  termios before{};
  tcgetattr(observer, &before);
  ASSERT_NE(ports.BaseAddress(1), 0);
  termios during{};
  tcgetattr(observer, &during);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB), before.c_cflag & (CSIZE | PARENB | CSTOPB));
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u);
  ports.Release(1);
  termios after{};
  tcgetattr(observer, &after);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace quillet::platform
