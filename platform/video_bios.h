// The video BIOS and VESA BIOS as the engine sees them, answered by an emulated display
// adapter that lists its modes and their attributes. Adapters for tests are built with a
// chosen set of modes, without VESA, or with a read-only window A.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quillet::platform {

// VESA function 4F00h: controller information.
struct VesaControllerInfo {
  uint8_t status = 0;  // AH: 0 = success
  uint16_t version = 0x0200;
  std::vector<uint16_t> modes;  // the mode list, without its 0FFFFh terminator
};

// VESA function 4F01h: mode information (the fields the engine reads).
struct VesaModeInfo {
  uint8_t status = 0;             // AH: 0 = success
  uint16_t modeAttributes = 0;    // bit 0 supported, bit 2 BIOS text output
  uint8_t windowAAttributes = 0;  // bit 0 exists, bit 1 readable, bit 2 writable
  uint8_t windowBAttributes = 0;
  uint16_t windowGranularityKb = 0;
  uint16_t windowSizeKb = 0;
  uint16_t windowASegment = 0;
  uint16_t windowBSegment = 0;
  uint16_t bytesPerScanLine = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;
};

class VideoBios {
 public:
  virtual ~VideoBios() = default;
  virtual VesaControllerInfo ControllerInfo() = 0;
  virtual VesaModeInfo ModeInfo(uint16_t mode) = 0;
};

// One VESA mode an emulated adapter offers.
struct EmulatedMode {
  uint16_t number = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;  // 4, 8, 15, 16 or 24
};

struct AdapterConfig {
  bool hasVesa = true;
  std::vector<EmulatedMode> modes;  // empty: every mode the engine knows
  uint16_t windowGranularityKb = 64;
  uint16_t windowSizeKb = 64;
  bool windowAWritable = true;
  bool biosTextOutput = true;
};

// The VESA modes of the 16-colour, 256-colour and high-colour screens.
std::vector<EmulatedMode> AllVesaModes();

class EmulatedAdapter : public VideoBios {
 public:
  explicit EmulatedAdapter(AdapterConfig config = {});
  VesaControllerInfo ControllerInfo() override;
  VesaModeInfo ModeInfo(uint16_t mode) override;

 private:
  AdapterConfig config_;
};

}  // namespace quillet::platform
