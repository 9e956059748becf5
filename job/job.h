// A print job's state: its settings, its status, the platform it runs on and what the
// stages keep between calls. Passed to every stage; nothing of a job lives in globals.
#pragma once

#include <cstdint>
#include <vector>

#include "job/display_state.h"
#include "job/job_settings.h"
#include "platform/platform.h"

namespace quillet {

struct Job {
  explicit Job(const platform::Platform& services) : platform(services) {}

  platform::Platform platform;
  JobSettings settings;
  uint8_t jobStatus = 0;
  bool graphicsActive = false;  // a picture is on the screen
  uint32_t timerStart = 0;      // tick count at the last restart
  DisplayState display;

  // Option gathering: the further option texts already followed ("/&"), so that a
  // chain that comes back to one of them is refused instead of read forever.
  std::vector<FarAddress> followedOptionTexts;
};

}  // namespace quillet
