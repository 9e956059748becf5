// The destination names that stand for printer and serial ports.
#pragma once

#include <string_view>

namespace quillet {

// The cell of a destination name in the port-name table: 0 for a file or device, 1..11
// for "1".."3", "H1".."X4" (kind = cell - 1), 12..14 for "P1".."P3" (kind = cell - 12,
// driven through the port registers).
int PortNameCell(std::string_view name);

}  // namespace quillet
