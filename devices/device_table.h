// The built-in device table: one row per printer, screen mode or file format, the escape
// strings the rows name, the colour select strings, device selection for "/F", and the
// device-independent bytes that open and close every printed page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "job/device_entry.h"

namespace quillet {

struct Job;
struct JobSettings;

inline constexpr int kDeviceRowCount = 54;
inline constexpr int kEscapeEntryCount = 70;

// Rows 1 to 54 of the table (index 0 is row 1).
std::span<const DeviceEntry, kDeviceRowCount> DeviceRows();

// Escape-table entry n (1..70); entry 0 behaves as entry 1 (empty).
std::string_view EscapeString(int number);

// Colour select string of a colour command set (1..3) for ink plane 1..4.
std::string_view ColourSelectString(int commandSet, int plane);

// The "/F" handler: reads variants, letter and number from `argument` (already upper
// case) and sets every device field of the job's settings. False rejects the option.
[[nodiscard]] bool SelectDevice(std::string argument, Job& job);

// Where page bytes go: the output channel later, a string in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Send(std::string_view bytes) = 0;
};

// What the encoders add to a page's opening: the Primera PR's ROM code copy and the
// vertical move by the top-margin skip, each given the sink to write to.
struct PageStartHooks {
  std::function<void(ByteSink&)> copyRomCode;
  std::function<void(ByteSink&)> moveTopMargin;
};

// The device-independent opening and closing bytes of every page (not for screens).
void SendPageStart(const JobSettings& settings, ByteSink& sink, const PageStartHooks& hooks);
void SendPageEnd(const JobSettings& settings, ByteSink& sink);

}  // namespace quillet
