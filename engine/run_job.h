// The engine's one entry point: a print job from option string to exit code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace quillet {

// Longest option string a caller can hand over.
inline constexpr size_t kMaxOptionString = 255;

// Runs one job on the given machine. `options` is the caller's option string (at most
// 255 characters are read); `result` receives the exit code (0 done, 1 error, 2 stopped),
// which is also returned.
uint16_t RunJob(const platform::Platform& machine, std::string_view options, uint16_t& result);

}  // namespace quillet
