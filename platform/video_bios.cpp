// The emulated adapter's VESA BIOS: controller information (4F00h) and mode information
// (4F01h) for the modes it was built with, both windows at segment A000h.
#include "platform/video_bios.h"

#include <utility>

namespace quillet::platform {
namespace {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint8_t kFailed = 1;  // AH of a VESA call that failed

// Mode attributes: bit 0 supported, 1 optional information present, 2 BIOS text output,
// 3 colour, 4 graphics.
constexpr uint16_t kSupported = 0x01;
constexpr uint16_t kOptionalInfo = 0x02;
constexpr uint16_t kBiosText = 0x04;
constexpr uint16_t kColour = 0x08;
constexpr uint16_t kGraphics = 0x10;

// Window attributes: bit 0 exists, 1 readable, 2 writable.
constexpr uint8_t kWindowReadWrite = 0x07;
constexpr uint8_t kWindowReadOnly = 0x03;

// 16-colour modes are planar: one bit per pixel in each of four planes.
uint16_t BytesPerScanLine(const EmulatedMode& mode) {
  switch (mode.bitsPerPixel) {
    case 4:
      return mode.width / 8;
    case 8:
      return mode.width;
    case 15:
    case 16:
      return mode.width * 2;
    default:
      return mode.width * 3;
  }
}

}  // namespace

std::vector<EmulatedMode> AllVesaModes() {
  return {
      // 16 colours
      {0x102, 800, 600, 4},
      {0x104, 1024, 768, 4},
      {0x106, 1280, 1024, 4},
      // 256 colours
      {0x101, 640, 480, 8},
      {0x103, 800, 600, 8},
      {0x105, 1024, 768, 8},
      {0x107, 1280, 1024, 8},
      // 32K colours (5:5:5)
      {0x10D, 320, 200, 15},
      {0x110, 640, 480, 15},
      {0x113, 800, 600, 15},
      {0x116, 1024, 768, 15},
      {0x119, 1280, 1024, 15},
      // 64K colours (5:6:5)
      {0x10E, 320, 200, 16},
      {0x111, 640, 480, 16},
      {0x114, 800, 600, 16},
      {0x117, 1024, 768, 16},
      {0x11A, 1280, 1024, 16},
      // 16M colours, three bytes a pixel
      {0x10F, 320, 200, 24},
      {0x112, 640, 480, 24},
      {0x115, 800, 600, 24},
      {0x118, 1024, 768, 24},
      {0x11B, 1280, 1024, 24},
  };
}

EmulatedAdapter::EmulatedAdapter(AdapterConfig config) : config_(std::move(config)) {
  if (config_.modes.empty()) config_.modes = AllVesaModes();
}

VesaControllerInfo EmulatedAdapter::ControllerInfo() {
  VesaControllerInfo info;
  if (!config_.hasVesa) {
    info.status = kFailed;
    info.version = 0;
    return info;
  }
  info.modes.reserve(config_.modes.size());
  for (const EmulatedMode& mode : config_.modes) info.modes.push_back(mode.number);
  return info;
}

VesaModeInfo EmulatedAdapter::ModeInfo(uint16_t number) {
  VesaModeInfo info;
  info.status = kFailed;
  if (!config_.hasVesa) return info;
  for (const EmulatedMode& mode : config_.modes) {
    if (mode.number != number) continue;
    info.status = 0;
    info.modeAttributes = kSupported | kOptionalInfo | kColour | kGraphics;
    if (config_.biosTextOutput) info.modeAttributes |= kBiosText;
    // A read-only window A comes with a second window B at the same address for writing.
    info.windowAAttributes = config_.windowAWritable ? kWindowReadWrite : kWindowReadOnly;
    info.windowBAttributes = config_.windowAWritable ? 0 : kWindowReadWrite;
    info.windowGranularityKb = config_.windowGranularityKb;
    info.windowSizeKb = config_.windowSizeKb;
    info.windowASegment = kVideoSegment;
    info.windowBSegment = kVideoSegment;
    info.bytesPerScanLine = BytesPerScanLine(mode);
    info.width = mode.width;
    info.height = mode.height;
    info.bitsPerPixel = mode.bitsPerPixel;
    return info;
  }
  return info;
}

}  // namespace quillet::platform
