// Screen output: the VESA probe that device selection runs for the VESA screens and the
// 256-colour depths, filling the window fields the drawing later relies on.
#include "devices/screen_display.h"

#include "engine/job.h"
#include "platform/video_bios.h"

namespace quillet {
namespace {

// VESA modes of letter U: one row per depth ("2" 32K, "3" 64K, "4" 16M colours, any
// other variant 256 colours), one column per resolution variant: "-" 320x200, none
// 640x480, "+" 800x600, "*" 1024x768, "^" 1280x1024. 320x200 in 256 colours is BIOS
// mode 13h, which no VESA BIOS lists.
constexpr uint16_t kScreenModes[4][5] = {
    {0x013, 0x101, 0x103, 0x105, 0x107},  // 256 colours
    {0x10D, 0x110, 0x113, 0x116, 0x119},  // 32K colours, 15 bits a pixel
    {0x10E, 0x111, 0x114, 0x117, 0x11A},  // 64K colours, 16 bits a pixel
    {0x10F, 0x112, 0x115, 0x118, 0x11B},  // 16M colours, 3 bytes a pixel
};

int ResolutionColumn(char variant) {
  switch (variant) {
    case '-':
      return 0;
    case '+':
      return 2;
    case '*':
      return 3;
    case '^':
      return 4;
    default:
      return 1;
  }
}

int DepthRow(char variant) {
  switch (variant) {
    case '2':
      return 1;
    case '3':
      return 2;
    case '4':
      return 3;
    default:
      return 0;
  }
}

uint16_t ChooseMode(const JobSettings& settings) {
  if (settings.deviceLetter == 'U') {
    return kScreenModes[DepthRow(settings.colourVariant)]
                       [ResolutionColumn(settings.resolutionVariant)];
  }
  // The 16-colour screens: 800x600, 1024x768, else 1280x1024.
  switch (settings.resolutionVariant) {
    case '+':
      return 0x102;
    case '*':
      return 0x104;
    default:
      return 0x106;
  }
}

constexpr uint16_t kModeSupported = 0x01;  // mode attribute bit 0
constexpr uint16_t kModeBiosText = 0x04;   // mode attribute bit 2
constexpr uint8_t kWindowUsable = 0x05;    // window attributes: exists (0) and writable (2)

}  // namespace

uint16_t ProbeVesaMode(Job& job) {
  platform::VideoBios* bios = job.platform.video;
  if (bios == nullptr) return 0;
  if (bios->ControllerInfo().status != 0) return 0;  // no VESA BIOS

  const uint16_t mode = ChooseMode(job.settings);
  const platform::VesaModeInfo info = bios->ModeInfo(mode);
  if (info.status != 0 || (info.modeAttributes & kModeSupported) == 0) return 0;

  DisplayState& display = job.display;
  display.vesaMode = mode;
  display.biosTextOutput = (info.modeAttributes & kModeBiosText) != 0;
  // Draw through window A when it can be written, else through window B.
  const bool windowA = (info.windowAAttributes & kWindowUsable) == kWindowUsable;
  display.vesaWindow = windowA ? 0 : 1;
  display.vesaWindowSegment = windowA ? info.windowASegment : info.windowBSegment;
  display.vesaGranularity = static_cast<uint32_t>(info.windowGranularityKb) * 1024;
  display.vesaWindowSize = static_cast<uint32_t>(info.windowSizeKb) * 1024;
  display.vesaLineLength = info.bytesPerScanLine;
  display.vesaCurrentWindow = -1;
  return mode;
}

}  // namespace quillet
