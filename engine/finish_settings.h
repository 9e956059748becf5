// What the options leave open, derived once they are all read: halftone levels by device,
// the band height, the intermediate file, gamma defaults, the device's escape strings.
#pragma once

#include <cstdint>

#include "job/job_settings.h"

namespace quillet {

// Run once all options are parsed and before the picture is opened.
void FinishSettings(JobSettings& settings);

// The part that needs the output width in dots: the gap skip width and the level scale.
void FinishSettingsForOutput(JobSettings& settings, uint32_t outputWidth);

}  // namespace quillet
