// The emulated display adapter: the BIOS and VESA modes, planar memory behind the
// sequencer's map mask, the CGA and Hercules interleaved banks, banked VESA windows of a
// chosen granularity, and the DAC; the displayed picture is read back from its memory.
#include "platform/video_bios.h"

#include <algorithm>
#include <utility>

namespace quillet::platform {
namespace {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint32_t kSegmentA = 0xA0000;  // linear address of segment A000h
constexpr uint32_t kSegmentB = 0xB0000;
constexpr uint32_t kCgaBase = 0x8000;  // B800h within the B000h memory
// Distance between interleaved banks: Pixel uses two of them for CGA and four for Hercules.
constexpr uint32_t kBankStep = 0x2000;
// planes_ holds the four planes one after another, so a byte lies at plane * kPlaneBytes +
// address.
constexpr uint32_t kPlaneBytes = 256 * 1024;
// Room for the largest mode in AllVesaModes: 1280 x 1024 x 3 = 3932160 bytes.
constexpr uint32_t kLinearBytes = 4 * 1024 * 1024;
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
      // Counts the bytes of one plane only: 800 pixels take 100.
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

// The last field stays false here; SetVesaMode sets vesa itself after calling this.
DisplayMode Planar(int width, int height, int bits) {
  return {MemoryLayout::kPlanar, width, height, bits, static_cast<uint32_t>(width / 8), false};
}

// The standard BIOS modes; nullopt-like kText with width 0 for numbers it does not know.
DisplayMode StandardMode(uint8_t mode, bool& known) {
  known = true;
  switch (mode) {
    case 0:
    case 1:
      // A text line is counted as two bytes a cell, so 40 columns take 80 bytes.
      return {MemoryLayout::kText, 40, 25, 0, 80, false};
    case 2:
    case 3:
    case 7:
      return {MemoryLayout::kText, 80, 25, 0, 160, false};
    case 4:
    case 5:
      // Both CGA layouts need 80 bytes a line: 320 pixels of 2 bits or 640 of 1 bit.
      return {MemoryLayout::kCga, 320, 200, 2, 80, false};
    case 6:
      return {MemoryLayout::kCga, 640, 200, 1, 80, false};
    case 0x0D:
      return Planar(320, 200, 4);
    case 0x0E:
      return Planar(640, 200, 4);
    case 0x0F:
      return Planar(640, 350, 1);
    case 0x10:
      return Planar(640, 350, 4);
    case 0x11:
      return Planar(640, 480, 1);
    case 0x12:
      return Planar(640, 480, 4);
    case 0x13:
      return {MemoryLayout::kPacked, 320, 200, 8, 320, false};
    default:
      // The returned mode is empty, so callers have to look at `known` before using it.
      known = false;
      return {};
  }
}

// The EGA colours the BIOS loads into registers 0 to 15 (brown at 6), then a grey ramp.
void LoadDefaultDac(std::array<uint8_t, 768>& dac) {
  dac.fill(0);
  for (int i = 0; i < 16; ++i) {
    // DAC components have six bits, and 42 + 21 reaches their top of 63. Colour 12 becomes 63, 21,
    // 21.
    const uint8_t bright = (i & 8) ? 21 : 0;
    uint8_t* rgb = &dac[static_cast<size_t>(3 * i)];
    rgb[0] = static_cast<uint8_t>(((i & 4) ? 42 : 0) + bright);
    rgb[1] = static_cast<uint8_t>(((i & 2) ? 42 : 0) + bright);
    rgb[2] = static_cast<uint8_t>(((i & 1) ? 42 : 0) + bright);
  }
  // The loop made colour 6 a dark yellow, 42, 42, 0; halving the green turns it into brown.
  dac[3 * 6 + 1] = 21;
  for (int i = 0; i < 16; ++i) {
    // Sixteen steps from 0 to 63, rounded down: i = 8 gives 504 / 15 = 33.
    const uint8_t grey = static_cast<uint8_t>(i * 63 / 15);
    std::fill_n(&dac[static_cast<size_t>(3 * (16 + i))], 3, grey);
  }
}

// Maps 0..top onto 0..255, rounding to nearest: 42 of 63 gives 10741 / 63 = 170. `top` must not be
// 0.
uint8_t Scale(uint32_t value, uint32_t top) {
  return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

// ControllerInfo reports the numbers in this order when the configuration names no modes of its
// own.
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

// Graphics memory is not allocated here; the first mode set or memory write does that through
// SetGraphicsMemory.
EmulatedAdapter::EmulatedAdapter(AdapterConfig config) : config_(std::move(config)) {
  if (config_.modes.empty()) config_.modes = AllVesaModes();
  LoadDefaultDac(dac_);
  bool known = false;
  display_ = StandardMode(biosMode_, known);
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

// The pointer leads into config_.modes and holds only while that vector is unchanged. Null means
// no VESA support or an unlisted number.
const EmulatedMode* EmulatedAdapter::FindVesaMode(uint16_t number) const {
  if (!config_.hasVesa) return nullptr;
  for (const EmulatedMode& mode : config_.modes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

VesaModeInfo EmulatedAdapter::ModeInfo(uint16_t number) {
  VesaModeInfo info;
  // Failure is the starting state; only a mode that is found clears it.
  info.status = kFailed;
  const EmulatedMode* mode = FindVesaMode(number);
  if (mode == nullptr) return info;
  info.status = 0;
  info.modeAttributes = kSupported | kOptionalInfo | kColour | kGraphics;
  if (config_.biosTextOutput) info.modeAttributes |= kBiosText;
  // A read-only window A comes with a second window B at the same address for writing.
  info.windowAAttributes = config_.windowAWritable ? kWindowReadWrite : kWindowReadOnly;
  // With a writable window A there is no window B, which matches SelectWindow refusing window 1.
  info.windowBAttributes = config_.windowAWritable ? 0 : kWindowReadWrite;
  info.windowGranularityKb = config_.windowGranularityKb;
  info.windowSizeKb = config_.windowSizeKb;
  info.windowASegment = kVideoSegment;
  info.windowBSegment = kVideoSegment;
  info.bytesPerScanLine = BytesPerScanLine(*mode);
  info.width = mode->width;
  info.height = mode->height;
  info.bitsPerPixel = mode->bitsPerPixel;
  return info;
}

// Fresh memory is zeroed whatever `clear` says; the flag matters only for memory that already
// exists.
void EmulatedAdapter::SetGraphicsMemory(bool clear) {
  // planes_ and linear_ are allocated together, so an empty planes_ stands for both; WriteMemory
  // and Pixel rely on the same test.
  if (planes_.empty()) {
    planes_.assign(4 * kPlaneBytes, 0);
    linear_.assign(kLinearBytes, 0);
  } else if (clear) {
    std::fill(planes_.begin(), planes_.end(), 0);
    std::fill(linear_.begin(), linear_.end(), 0);
  }
  if (segmentB_.empty()) {
    segmentB_.assign(0x10000, 0);
  } else if (clear) {
    std::fill(segmentB_.begin(), segmentB_.end(), 0);
  }
}

void EmulatedAdapter::SetMode(uint8_t value) {
  // Has to be read before the state below changes, since Display() depends on display_ and on the
  // Hercules mode control.
  const bool wasGraphics = Display().layout != MemoryLayout::kText;
  // Bit 7 is a request to keep the memory: 93h sets mode 13h without clearing.
  const uint8_t mode = value & 0x7F;
  bool known = false;
  DisplayMode display = StandardMode(mode, known);
  if (!known) {
    // A number that neither the standard list nor config_.biosModes knows ends up as 800 x 600 in
    // 16 colours.
    display = Planar(800, 600, 4);
    for (const EmulatedMode& extra : config_.biosModes) {
      // The search goes on after a match, so the last of several entries with the same number
      // counts.
      if (extra.number != mode) continue;
      display =
          extra.bitsPerPixel == 4
              ? Planar(extra.width, extra.height, 4)
              : DisplayMode{MemoryLayout::kPacked,   extra.width, extra.height, extra.bitsPerPixel,
                            BytesPerScanLine(extra), false};
    }
  }
  biosMode_ = mode;
  vesaMode_ = 0;
  display_ = display;
  windowPosition_ = {0, 0};
  // All four planes are writable again, so a program that never touches the sequencer writes to
  // each of them.
  mapMask_ = 0x0F;
  // Display() puts Hercules graphics ahead of display_; a value left here could hide the new mode.
  herculesModeControl_ = 0;
  LoadDefaultDac(dac_);
  SetGraphicsMemory((value & 0x80) == 0);
  // Only a change from graphics to text tells the presenter. A new graphics mode shows nothing
  // until Present.
  if (wasGraphics && display_.layout == MemoryLayout::kText && presenter_ != nullptr) {
    presenter_->ShowText();
  }
}

uint8_t EmulatedAdapter::SetVesaMode(uint16_t value) {
  // Bits 9 to 14 are dropped, and bit 15 asks to keep the memory: 8101h sets mode 101h without
  // clearing.
  const uint16_t number = value & 0x1FF;
  if (!config_.hasVesa) return kFailed;
  if (number < 0x100) {
    // Numbers below 100h are BIOS modes, so the keep-memory flag moves from bit 15 to bit 7: 8013h
    // becomes 93h.
    SetMode(static_cast<uint8_t>(number | ((value & 0x8000) ? 0x80 : 0)));
    return 0;
  }
  const EmulatedMode* mode = FindVesaMode(number);
  if (mode == nullptr) return kFailed;
  // A nonzero vesaMode_ is what lets SelectWindow work; SetMode puts it back to 0. biosMode_ keeps
  // its earlier value.
  vesaMode_ = number;
  display_ =
      mode->bitsPerPixel == 4
          ? Planar(mode->width, mode->height, 4)
          : DisplayMode{MemoryLayout::kPacked,   mode->width, mode->height, mode->bitsPerPixel,
                        BytesPerScanLine(*mode), true};
  display_.vesa = true;
  windowPosition_ = {0, 0};
  mapMask_ = 0x0F;
  herculesModeControl_ = 0;
  LoadDefaultDac(dac_);
  SetGraphicsMemory((value & 0x8000) == 0);
  return 0;
}

uint8_t EmulatedAdapter::SelectWindow(int window, uint16_t position) {
  // Counts refused calls too.
  ++windowSelections;
  if (vesaMode_ == 0 || window < 0 || window > 1) return kFailed;
  if (window == 1 && config_.windowAWritable) return kFailed;  // no window B
  const uint32_t granularity = uint32_t{config_.windowGranularityKb} * 1024;
  // Positions count in granularity units. With 64 KB units, 63 is the last one accepted, as 64 x
  // 65536 is already the end of linear_. The 64-bit product cannot overflow.
  if (granularity == 0 || uint64_t{position} * granularity >= kLinearBytes) return kFailed;
  windowPosition_[static_cast<size_t>(window)] = position;
  return 0;
}

void EmulatedAdapter::SetCursor(int row, int column) {
  // In text modes the cursor call is ignored, as there is no picture for the cursor to lie on.
  if (presenter_ != nullptr && Display().layout != MemoryLayout::kText) {
    presenter_->MoveCursor(row, column);
  }
}

void EmulatedAdapter::SetDacRegisters(int first, std::span<const uint8_t> rgb) {
  // Counts the whole triples passed in, including those that the loop drops past register 255.
  lastDacLoadCount = static_cast<int>(rgb.size() / 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    const size_t at = static_cast<size_t>(first) * 3 + i;
    if (at >= dac_.size()) break;
    // Only six bits are stored, which is the range Rgb scales from.
    dac_[at] = rgb[i] & 0x3F;
  }
}

std::array<uint8_t, 3> EmulatedAdapter::DacRegister(int index) const {
  // The index wraps at 256, so the three reads stay within the table.
  const size_t at = static_cast<size_t>(index & 0xFF) * 3;
  return {dac_[at], dac_[at + 1], dac_[at + 2]};
}

void EmulatedAdapter::WritePort(uint16_t port, uint8_t value) {
  switch (port) {
    case ports::kSequencerIndex:
      sequencerIndex_ = value;
      break;
    case ports::kSequencerData:
      // Only sequencer register 2, the map mask, has an effect; its low four bits stand for planes
      // 0 to 3.
      if (sequencerIndex_ == 2) mapMask_ = value & 0x0F;
      break;
    case ports::kHerculesCrtcIndex:
      // The index port only selects a register; the value arrives through the data port. Five bits
      // keep the index within 0 to 31.
      crtcIndex_ = value & 31;
      break;
    case ports::kHerculesCrtcData:
      crtc_[crtcIndex_] = value;
      break;
    case ports::kHerculesModeControl:
      herculesModeControl_ = value;
      break;
    case ports::kHerculesConfiguration:
      herculesConfiguration_ = value;
      break;
    default:
      break;
  }
}

// `address` is already past the window translation. Anything beyond the memory is dropped, and so
// are writes in layouts that do not use this memory.
void EmulatedAdapter::StoreWindowed(uint32_t address, uint8_t value) {
  if (display_.layout == MemoryLayout::kPlanar) {
    if (address >= kPlaneBytes) return;
    for (uint32_t plane = 0; plane < 4; ++plane) {
      // One write can reach several planes: a mask of 5 stores the same byte in planes 0 and 2.
      if (mapMask_ & (1u << plane)) planes_[plane * kPlaneBytes + address] = value;
    }
  } else if (display_.layout == MemoryLayout::kPacked) {
    if (address < kLinearBytes) linear_[address] = value;
  }
}

void EmulatedAdapter::StoreByte(uint32_t linear, uint8_t value) {
  // Segment B000h is handled first and in every mode, so CGA and Hercules writes never pass the
  // VESA windows.
  if (linear >= kSegmentB && linear < kSegmentB + 0x10000) {
    segmentB_[linear - kSegmentB] = value;
    return;
  }
  if (linear < kSegmentA || linear >= kSegmentB + 0x10000) return;
  const uint32_t offset = linear - kSegmentA;
  if (!display_.vesa) {
    if (offset < 0x10000) StoreWindowed(offset, value);
    return;
  }
  // Writes go through window A when it is writable, else through window B; both sit at
  // the same segment.
  const uint32_t windowSize = uint32_t{config_.windowSizeKb} * 1024;
  // Bytes past the end of the window reach no memory.
  if (offset >= windowSize) return;
  const size_t window = config_.windowAWritable ? 0 : 1;
  const uint32_t granularity = uint32_t{config_.windowGranularityKb} * 1024;
  // With 64 KB granularity, position 2 and offset 10h store at 20010h.
  StoreWindowed(windowPosition_[window] * granularity + offset, value);
}

void EmulatedAdapter::WriteMemory(uint16_t segment, uint16_t offset,
                                  std::span<const uint8_t> bytes) {
  // A program may write before it sets a mode; StoreByte needs the buffers to exist.
  if (planes_.empty()) SetGraphicsMemory(true);
  const uint32_t base = uint32_t{segment} * 16;
  // Must stay 16 bits wide, because the wrap at the end of the segment depends on it.
  uint16_t at = offset;
  for (uint8_t value : bytes) {
    StoreByte(base + at, value);
    ++at;  // wraps at 64 KB
  }
}

DisplayMode EmulatedAdapter::Display() const {
  // Hercules graphics: graphics and display on in the mode control port, graphics allowed
  // by the configuration port; the size comes from the CRT controller.
  if ((herculesConfiguration_ & 1) && (herculesModeControl_ & 0x0A) == 0x0A) {
    // Register 1 counts units of 16 pixels, register 6 the character rows, register 9 the lines in
    // a row less one. Values 45, 87 and 3 give 720 x 348 with 90 bytes a line.
    const int width = crtc_[1] * 16;
    const int height = crtc_[6] * (crtc_[9] + 1);
    return {MemoryLayout::kHercules, width, height, 1, static_cast<uint32_t>(crtc_[1] * 2), false};
  }
  return display_;
}

// Returns the raw value from memory, which Rgb turns into a colour. Points outside the screen,
// text modes and memory not yet allocated give 0.
uint32_t EmulatedAdapter::Pixel(int x, int y) const {
  const DisplayMode d = Display();
  if (d.layout == MemoryLayout::kText || x < 0 || y < 0 || x >= d.width || y >= d.height ||
      planes_.empty()) {
    return 0;
  }
  const uint32_t ux = static_cast<uint32_t>(x);
  const uint32_t uy = static_cast<uint32_t>(y);
  switch (d.layout) {
    case MemoryLayout::kCga: {
      const uint32_t at = kCgaBase + kBankStep * (uy & 1) + d.bytesPerLine * (uy >> 1);
      if (d.bitsPerPixel == 1) return (segmentB_[at + ux / 8] >> (7 - ux % 8)) & 1;
      // The leftmost pixel sits in the highest bits: x = 5 is in byte 1, shifted down by 4.
      return (segmentB_[at + ux / 4] >> (6 - 2 * (ux % 4))) & 3;
    }
    case MemoryLayout::kHercules: {
      // Bit 7 of the mode control selects the second 32 KB page.
      const uint32_t page = (herculesModeControl_ & 0x80) ? 0x8000 : 0;
      const uint32_t at = page + kBankStep * (uy % 4) + d.bytesPerLine * (uy / 4) + ux / 8;
      // The CRT controller can describe a screen larger than the memory, so the mask keeps the
      // read inside the 64 KB.
      return (segmentB_[at & 0xFFFF] >> (7 - ux % 8)) & 1;
    }
    case MemoryLayout::kPlanar: {
      const uint32_t at = d.bytesPerLine * uy + ux / 8;
      if (at >= kPlaneBytes) return 0;
      const int bit = 7 - static_cast<int>(ux % 8);
      // One-bit planar modes are read from plane 0 alone.
      if (d.bitsPerPixel == 1) return (planes_[at] >> bit) & 1;
      uint32_t value = 0;
      for (uint32_t plane = 0; plane < 4; ++plane) {
        // Plane n supplies bit n of the colour: a pixel set in planes 0 and 2 is colour 5.
        value |= ((planes_[plane * kPlaneBytes + at] >> bit) & 1u) << plane;
      }
      return value;
    }
    case MemoryLayout::kPacked: {
      const uint32_t bytes = d.bitsPerPixel == 24 ? 3 : d.bitsPerPixel == 8 ? 1 : 2;
      const uint32_t at = d.bytesPerLine * uy + bytes * ux;
      // The test covers the pixel's last byte, so one that straddles the end of memory reads as 0.
      if (at + bytes > kLinearBytes) return 0;
      uint32_t value = 0;
      // The lowest address holds the lowest byte, which for 24 bits means blue, green, red in
      // memory.
      for (uint32_t i = 0; i < bytes; ++i) value |= uint32_t{linear_[at + i]} << (8 * i);
      return value;
    }
    case MemoryLayout::kText:
      break;
  }
  return 0;
}

std::array<uint8_t, 3> EmulatedAdapter::Rgb(uint32_t pixel) const {
  const DisplayMode d = Display();
  switch (d.bitsPerPixel) {
    case 1:
      // One-bit modes bypass the DAC: palette changes do not affect them.
      return pixel ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 0};
    case 15:
      return {Scale((pixel >> 10) & 31, 31), Scale((pixel >> 5) & 31, 31), Scale(pixel & 31, 31)};
    case 16:
      // Green has six bits here, so it is scaled from 63 while red and blue are scaled from 31.
      return {Scale((pixel >> 11) & 31, 31), Scale((pixel >> 5) & 63, 63), Scale(pixel & 31, 31)};
    case 24:
      return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
              static_cast<uint8_t>(pixel)};
    default: {
      // Modes of 2, 4 and 8 bits use the pixel value directly as the DAC register number.
      const std::array<uint8_t, 3> dac = DacRegister(static_cast<int>(pixel));
      return {Scale(dac[0], 63), Scale(dac[1], 63), Scale(dac[2], 63)};
    }
  }
}

ScreenPicture EmulatedAdapter::Picture() const {
  ScreenPicture picture;
  const DisplayMode d = Display();
  // Text modes have no picture, so the result stays default-built.
  if (d.layout == MemoryLayout::kText) return picture;
  picture.width = d.width;
  picture.height = d.height;
  // Three bytes a pixel, row after row without padding, the layout in which FitPicture and the
  // encoders index it.
  picture.rgb.resize(static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 3);
  uint8_t* out = picture.rgb.data();
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const std::array<uint8_t, 3> rgb = Rgb(Pixel(x, y));
      out = std::copy(rgb.begin(), rgb.end(), out);
    }
  }
  return picture;
}

// Memory and DAC writes draw nothing by themselves; this call reads the current state back pixel
// by pixel and hands it over. Without a presenter it does nothing.
void EmulatedAdapter::Present() {
  if (presenter_ == nullptr) return;
  if (Display().layout == MemoryLayout::kText) {
    presenter_->ShowText();
  } else {
    presenter_->ShowPicture(Picture());
  }
}

}  // namespace quillet::platform
