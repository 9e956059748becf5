// The video BIOS, the VESA BIOS and the display adapter's memory and registers as the
// engine sees them, answered by an emulated display adapter. Adapters for tests are built
// with a chosen set of modes, without VESA, or with a read-only window A; a presenter
// shows the adapter's picture to the user.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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

// Adapter ports the engine programs.
namespace ports {
inline constexpr uint16_t kSequencerIndex = 0x3C4;  // register 2: map mask
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kHerculesCrtcIndex = 0x3B4;
inline constexpr uint16_t kHerculesCrtcData = 0x3B5;
inline constexpr uint16_t kHerculesModeControl = 0x3B8;
inline constexpr uint16_t kHerculesConfiguration = 0x3BF;
}  // namespace ports

// What the display shows, 8 bits a component, rows top first.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3: red, green, blue
};

// Shows the adapter's picture to the user: the terminal, a window, an image file.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void ShowPicture(const ScreenPicture& picture) = 0;
  virtual void ShowText() = 0;  // the adapter is back in a text mode
  // Text written while a picture is shown goes here (0, 0 = the top line's start).
  virtual void MoveCursor(int /*row*/, int /*column*/) {}
};

// Interrupt 10h, the VESA functions 4Fxxh, the adapter's ports and its memory. Functions
// without an answer do nothing, as an absent adapter would.
class VideoBios {
 public:
  virtual ~VideoBios() = default;
  virtual VesaControllerInfo ControllerInfo() = 0;
  virtual VesaModeInfo ModeInfo(uint16_t mode) = 0;

  virtual void SetMode(uint8_t /*mode*/) {}               // function 00h; bit 7 keeps video memory
  virtual uint8_t CurrentMode() { return 3; }             // function 0Fh
  virtual void SetCursor(int /*row*/, int /*column*/) {}  // function 02h, page 0
  // Function 1012h: `rgb` holds three 6-bit values per register from `first` on.
  virtual void SetDacRegisters(int /*first*/, std::span<const uint8_t> /*rgb*/) {}
  virtual uint8_t SetVesaMode(uint16_t /*mode*/) { return 1; }                       // 4F02h; AH
  virtual uint8_t SelectWindow(int /*window*/, uint16_t /*position*/) { return 1; }  // 4F05h
  virtual void WritePort(uint16_t /*port*/, uint8_t /*value*/) {}
  // OUT DX, AX: the low byte to `port`, the high byte to port + 1.
  void WritePortWord(uint16_t port, uint16_t value) {
    WritePort(port, static_cast<uint8_t>(value));
    WritePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
  // A string move into video memory at segment:offset; the offset wraps within the
  // segment as 16-bit addressing does.
  virtual void WriteMemory(uint16_t /*segment*/, uint16_t /*offset*/,
                           std::span<const uint8_t> /*bytes*/) {}
  // The drawing is complete for now: the presenter shows it.
  virtual void Present() {}
  // False when a picture drawn here would be seen by nobody (no terminal to show it on).
  virtual bool CanShowPictures() { return true; }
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
  // BIOS modes beyond the standard ones (numbers from 14h on); a number in neither list
  // is taken as an 800 x 600 16-colour mode, the usual meaning of such vendor modes.
  std::vector<EmulatedMode> biosModes;
  // An adapter without a presenter is still looked at (a test reads its memory back);
  // the program's own adapter is seen only through a presenter.
  bool seenWithoutPresenter = true;
};

// The VESA modes of the 16-colour, 256-colour and high-colour screens.
std::vector<EmulatedMode> AllVesaModes();

// How the adapter's memory is turned into pixels.
enum class MemoryLayout {
  kText,      // a text mode: no picture
  kCga,       // B800h, 1 or 2 bits a pixel, even lines from 0, odd lines from 2000h
  kHercules,  // B000h, 1 bit a pixel, four banks 2000h apart
  kPlanar,    // A000h, four planes behind the map mask (monochrome: plane 0 alone)
  kPacked,    // A000h or the VESA window, 8, 15, 16 or 24 bits a pixel
};

// What the adapter shows now.
struct DisplayMode {
  MemoryLayout layout = MemoryLayout::kText;
  int width = 80;  // pixels (characters in a text mode)
  int height = 25;
  int bitsPerPixel = 0;  // 1, 2, 4, 8, 15, 16 or 24
  uint32_t bytesPerLine = 0;
  bool vesa = false;
};

class EmulatedAdapter : public VideoBios {
 public:
  explicit EmulatedAdapter(AdapterConfig config = {});
  VesaControllerInfo ControllerInfo() override;
  VesaModeInfo ModeInfo(uint16_t mode) override;

  void SetMode(uint8_t mode) override;
  uint8_t CurrentMode() override { return biosMode_; }
  void SetCursor(int row, int column) override;
  void SetDacRegisters(int first, std::span<const uint8_t> rgb) override;
  uint8_t SetVesaMode(uint16_t mode) override;
  uint8_t SelectWindow(int window, uint16_t position) override;
  void WritePort(uint16_t port, uint8_t value) override;
  void WriteMemory(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) override;
  void Present() override;
  bool CanShowPictures() override { return presenter_ != nullptr || config_.seenWithoutPresenter; }

  // Not owned; null shows nothing.
  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }

  // Reading the adapter back.
  DisplayMode Display() const;
  uint16_t CurrentVesaMode() const { return vesaMode_; }
  // The pixel's stored value: a colour index up to 8 bits, the packed 15- or 16-bit
  // word, or blue | green << 8 | red << 16 for 24 bits. 0 outside the display.
  uint32_t Pixel(int x, int y) const;
  ScreenPicture Picture() const;
  std::array<uint8_t, 3> DacRegister(int index) const;  // 6-bit values
  int windowSelections = 0;  // 4F05h calls that changed nothing are counted as well
  int lastDacLoadCount = 0;  // registers loaded by the last 1012h call
  uint8_t CrtcRegister(int index) const { return crtc_[static_cast<size_t>(index & 31)]; }

 private:
  void SetGraphicsMemory(bool clear);
  void StoreByte(uint32_t linearAddress, uint8_t value);
  void StoreWindowed(uint32_t videoAddress, uint8_t value);
  const EmulatedMode* FindVesaMode(uint16_t number) const;
  std::array<uint8_t, 3> Rgb(uint32_t pixel) const;

  AdapterConfig config_;
  Presenter* presenter_ = nullptr;
  uint8_t biosMode_ = 3;
  uint16_t vesaMode_ = 0;  // 0: a BIOS mode is set
  DisplayMode display_;
  std::array<uint32_t, 2> windowPosition_{};
  uint8_t sequencerIndex_ = 0;
  uint8_t mapMask_ = 0x0F;
  uint8_t crtcIndex_ = 0;
  std::array<uint8_t, 32> crtc_{};
  uint8_t herculesConfiguration_ = 0;
  uint8_t herculesModeControl_ = 0;
  std::array<uint8_t, 768> dac_{};
  // Planar modes use four planes; packed modes one linear memory behind the A000h
  // window; CGA and Hercules the 64 KB at B000h.
  std::vector<uint8_t> planes_;
  std::vector<uint8_t> linear_;
  std::vector<uint8_t> segmentB_;
};

}  // namespace quillet::platform
