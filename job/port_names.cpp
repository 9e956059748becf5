#include "job/port_names.h"

#include <string>

namespace quillet {

namespace {

// Fifteen 3-byte cells, each a name padded with NUL bytes; cell 0 is empty.
constexpr std::string_view kPortNames(
    "\0\0\0"
    "1\0\0"
    "2\0\0"
    "3\0\0"
    "H1\0X1\0H2\0X2\0H3\0X3\0H4\0X4\0"
    "P1\0P2\0P3\0",
    45);

}  // namespace

int PortNameCell(std::string_view name) {
  std::string key(1, '\0');
  key.append(name);
  key.push_back('\0');
  size_t at = kPortNames.find(key);
  if (at == std::string_view::npos) return 0;
  return static_cast<int>((at + 1) / 3);  // positions count from 1
}

}  // namespace quillet
