// quillet.ovr: the program the console edition starts to read a picture that is not a GIF.
// It joins its command line to the kit: each of the kit's callbacks becomes one message on
// the channel the engine handed down, followed by a wait for the engine's 16-bit answer.
//
// Command line: picture, page index (0 = first), channel descriptor, number of the image
// description callback, number of the row callback. Exit code: the read's status negated
// (0 read, 2 cannot open). Started by hand with fewer arguments it prints a usage line and
// ends with 2.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>

#include "input/interpreter_protocol.h"
#include "interpreter/kit.h"

namespace {

namespace protocol = quillet::interpreter_protocol;

constexpr int kUsageExitCode = 2;
constexpr int kCannotOpenExitCode = 2;

// What the callbacks need. The format code comes first: the user pointer the kit hands on is
// the address of this record, and so also the address of the code.
struct Channel {
  int16_t formatCode = 0;
  int fd = -1;
  uint16_t infoNumber = 0;
  uint16_t rowNumber = 0;
  uint32_t rowSize = 0;  // the packed row's bytes, from the image description
};
static_assert(std::is_standard_layout_v<Channel> && offsetof(Channel, formatCode) == 0);

// A decimal number as the command line gives it; `otherwise` when the text is not one.
long long Decimal(const char* text, long long otherwise) {
  long long value = 0;
  const char* end = text + std::strlen(text);
  if (*text == '+') ++text;
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end ? value : otherwise;
}

// Writes both parts whole, going on after short writes and interruptions.
bool WriteMessage(int fd, std::span<const uint8_t> header, std::span<const uint8_t> payload) {
  iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()},
                    {const_cast<uint8_t*>(payload.data()), payload.size()}};
  iovec* next = parts;
  int count = payload.empty() ? 1 : 2;
  while (count > 0) {
    const ssize_t sent = writev(fd, next, count);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    size_t left = static_cast<size_t>(sent);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return true;
}

bool ReadAnswer(int fd, std::span<uint8_t, protocol::kAnswerSize> answer) {
  size_t done = 0;
  while (done < answer.size()) {
    const ssize_t got = read(fd, answer.data() + done, answer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// One synchronous call into the engine. A channel that fails (the engine is gone) stops the
// read like an answer of -1.
int16_t CallEngine(const Channel& channel, uint16_t callback, uint16_t rowIndex, uint16_t byteCount,
                   std::span<const uint8_t> payload) {
  protocol::MessageHeader message;
  message.callback = callback;
  message.formatCode = channel.formatCode;
  message.rowIndex = rowIndex;
  message.byteCount = byteCount;
  message.payloadLength = static_cast<uint32_t>(payload.size());
  const auto header = protocol::EncodeHeader(message);
  std::array<uint8_t, protocol::kAnswerSize> answer{};
  if (!WriteMessage(channel.fd, header, payload) || !ReadAnswer(channel.fd, answer)) return -1;
  return protocol::DecodeAnswer(answer);
}

uint32_t PackedRowSize(const uint8_t* info) {
  const uint32_t width = static_cast<uint32_t>(info[4] | info[5] << 8 | info[6] << 16) |
                         static_cast<uint32_t>(info[7]) << 24;
  return quillet::kit::PackedRowSize(width, info[14] | info[15] << 8);
}

int16_t ImageInfoCallback(const uint8_t* info, void* user) {
  auto& channel = *static_cast<Channel*>(user);
  channel.rowSize = PackedRowSize(info);
  return CallEngine(channel, channel.infoNumber, 0, 0,
                    std::span(info, quillet::kit::kImageInfoSize));
}

int16_t RowCallback(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t byteCount) {
  auto& channel = *static_cast<Channel*>(user);
  const uint32_t size = channel.rowSize != 0 ? channel.rowSize : byteCount;
  return CallEngine(channel, channel.rowNumber, rowIndex, byteCount, std::span(row, size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: quillet.ovr PICTURE PAGE CHANNEL INFO-CALLBACK ROW-CALLBACK\n");
    return kUsageExitCode;
  }
  // A closed channel must end in a failed write, not in a signal.
  std::signal(SIGPIPE, SIG_IGN);

  Channel channel;
  // The page index is a 16-bit number; a channel that is no number fails at the first call.
  const auto pageIndex = static_cast<int16_t>(static_cast<uint16_t>(Decimal(argv[2], 0)));
  channel.fd = static_cast<int>(Decimal(argv[3], -1));
  channel.infoNumber = static_cast<uint16_t>(Decimal(argv[4], 0));
  channel.rowNumber = static_cast<uint16_t>(Decimal(argv[5], 0));

  channel.formatCode = IdentifyFormat(argv[1]);
  const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (file < 0) return kCannotOpenExitCode;
  const int16_t status = ReadPage(file, 0, pageIndex, RowCallback, &channel, ImageInfoCallback);
  close(file);
  return (-status) & 0xFF;
}
