// Screen output: the VESA probe that device selection runs for the VESA screens and the
// 256-colour depths, the graphics modes, palettes and register settings of each screen,
// and the copying of band rows into video memory through banks and VESA windows.
#include "devices/screen_display.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "devices/band_edges.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/desktop.h"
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

constexpr uint16_t kSegmentEga = 0xA000;
constexpr uint16_t kSegmentCga = 0xB800;
constexpr uint16_t kSegmentHercules = 0xB000;
constexpr uint16_t kCgaOddBank = 0xBA00;
constexpr uint16_t kHerculesBankStep = 0x200;  // banks at B000h, B200h, B400h, B600h
constexpr size_t kHerculesClearBytes = 32406;  // to the end of line 347, four banks

// Ink plane 1 magenta, 2 cyan, 3 yellow, 4 black go to the green, red, blue and
// intensity planes: missing ink shows as its complementary light.
constexpr uint8_t kMapMask[4] = {2, 4, 1, 8};

// Hercules CRT controller for 720 x 348 graphics: index, value (R8 is left alone).
constexpr std::array<std::array<uint8_t, 2>, 9> kHerculesCrtc = {{
    {0, 0x35},  // horizontal total
    {1, 0x2D},  // horizontal displayed: 45 words, 720 dots
    {2, 0x2E},  // horizontal sync position
    {3, 0x07},  // sync width
    {4, 0x5B},  // vertical total
    {5, 0x02},  // vertical adjust
    {6, 0x57},  // vertical displayed: 87 rows of 4 lines
    {7, 0x57},  // vertical sync position
    {9, 0x03},  // scan lines per row - 1
}};

bool IsDeepColour(char variant) {
  return variant == '2' || variant == '3' || variant == '4';
}

int BytesPerPixel(char variant) {
  if (variant == '4') return 3;
  return IsDeepColour(variant) ? 2 : 1;
}

// VGA colour registers for the 256-colour screens, 6 bits a component. Register 0 is
// black and 1 to 15 white; the greys (2k for k = 0 to 30) or the 6 x 6 x 6 cube (12 per
// level) follow from register 16, as the halftoning numbers its pixels.
std::vector<uint8_t> ScreenPalette(bool grey) {
  const int count = grey ? 47 : 232;
  std::vector<uint8_t> rgb(static_cast<size_t>(count) * 3, 63);
  std::fill_n(rgb.begin(), 3, 0);
  for (int index = 16; index < count; ++index) {
    uint8_t* entry = &rgb[static_cast<size_t>(index) * 3];
    const int k = index - 16;
    if (grey) {
      std::fill_n(entry, 3, static_cast<uint8_t>(2 * k));
    } else {
      entry[0] = static_cast<uint8_t>(12 * (k / 36));
      entry[1] = static_cast<uint8_t>(12 * (k / 6 % 6));
      entry[2] = static_cast<uint8_t>(12 * (k % 6));
    }
  }
  return rgb;
}

void EnterGraphicsMode(Job& job) {
  const JobSettings& s = job.settings;
  DisplayState& display = job.display;
  platform::VideoBios& video = *job.platform.video;
  if (s.deviceLetter == 'H') {
    display.videoSegment = kSegmentHercules;
    const std::vector<uint8_t> blank(kHerculesClearBytes, 0);
    video.WriteMemory(kSegmentHercules, 0, blank);
    video.WritePort(platform::ports::kHerculesConfiguration, 1);  // allow graphics
    video.WritePort(platform::ports::kHerculesModeControl, 0);    // display off
    for (const auto& [index, value] : kHerculesCrtc) {
      video.WritePortWord(platform::ports::kHerculesCrtcIndex,
                          static_cast<uint16_t>(value << 8 | index));
    }
    video.WritePort(platform::ports::kHerculesModeControl, 0x0A);  // graphics on, page 0
  } else if (s.videoMode == kVesaMode) {
    display.videoSegment = display.vesaWindowSegment;
    (void)video.SetVesaMode(display.vesaMode);
  } else {
    display.videoSegment = s.deviceLetter == 'C' ? kSegmentCga : kSegmentEga;
    uint8_t mode = s.videoMode;
    if (s.deviceLetter == 'M') mode = 0x0F;
    if (s.deviceCode == "FV~") mode = 0x11;
    video.SetMode(mode);
    display.biosTextOutput = true;  // every BIOS mode writes text
  }
  if (s.deviceLetter == 'U' && !IsDeepColour(s.colourVariant)) {
    video.SetDacRegisters(0, ScreenPalette(s.colourComponents == 1));
  }
  job.graphicsActive = true;
  CallKeyRoutine(job, key_event::kPictureShown);
}

// Copies one row to video memory at `offset`. VESA rows go in pieces: each piece lies
// within the selected window position and within one 64 KB segment of the window, and
// the window is selected only when its position changes.
void CopyRow(Job& job, uint16_t segment, uint32_t offset, std::span<const uint8_t> row) {
  DisplayState& d = job.display;
  platform::VideoBios& video = *job.platform.video;
  if (job.settings.videoMode != kVesaMode || d.vesaGranularity == 0) {
    video.WriteMemory(segment, static_cast<uint16_t>(offset), row);
    return;
  }
  while (!row.empty()) {
    const uint32_t position = offset / d.vesaGranularity;
    const uint32_t inWindow = offset - position * d.vesaGranularity;
    if (static_cast<int32_t>(position) != d.vesaCurrentWindow) {
      (void)video.SelectWindow(d.vesaWindow, static_cast<uint16_t>(position));
      d.vesaCurrentWindow = static_cast<int32_t>(position);
    }
    size_t piece = row.size();
    if (d.vesaWindowSize > inWindow) piece = std::min<size_t>(piece, d.vesaWindowSize - inWindow);
    uint16_t pieceSegment = d.vesaWindowSegment;
    uint32_t pieceOffset = inWindow;
    if (inWindow >= 0x10000) {
      pieceSegment = static_cast<uint16_t>(pieceSegment + 0x1000);
      pieceOffset -= 0x10000;
    } else {
      piece = std::min<size_t>(piece, 0x10000 - inWindow);
    }
    video.WriteMemory(pieceSegment, static_cast<uint16_t>(pieceOffset), row.first(piece));
    row = row.subspan(piece);
    offset += static_cast<uint32_t>(piece);
  }
}

// The console window of the windowed edition. Its 4-bit rows take a colour number per
// pixel, the left pixel in the high nibble: ink planes 1 to 4 light green (2), red (4),
// blue (1) and intensity (8); a single plane gives white (15); without the intensity
// plane each colour is bright (+ 8).
constexpr int kWindowPlaneColour[4] = {2, 4, 1, 8};
constexpr int kWindowColourBits = 4;
constexpr int kWindowTrueColourBits = 24;

// Byte b of a plane spread over 8 nibbles of 0 or 1, its bit 7 in the highest nibble, so
// that one multiplication by a colour number gives the plane's 8 pixels.
constexpr std::array<uint32_t, 256> SpreadBits() {
  std::array<uint32_t, 256> spread{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (int bit = 0; bit < 8; ++bit) {
      if (b & (1u << bit)) spread[b] |= 1u << (4 * bit);
    }
  }
  return spread;
}
constexpr std::array<uint32_t, 256> kSpreadBits = SpreadBits();
static_assert(kSpreadBits[0x80] == 0x10000000 && kSpreadBits[0x01] == 0x00000001);

// The picture goes into the console window: once the window is not minimised (the job
// may be stopped while it waits), the window grows around the picture. False when the
// job was stopped first.
bool EnterWindowDisplay(Job& job, platform::WindowDisplay& window, int width, int height) {
  while (window.Minimised()) {
    PollKeys(job);
    if (job.jobStatus != status::kOk) return false;
  }
  window.BeginPicture(width, height);
  job.graphicsActive = true;
  CallKeyRoutine(job, key_event::kPictureShown);
  return true;
}

// One band into the console window, rows from the window's top: letter U's rows are
// already 24-bit rows, the planes of the other screens become a 4-bit row.
void DrawWindowBand(Job& job, platform::WindowDisplay& window, const ScreenBand& band,
                    int& rowsLeftOnPage) {
  const JobSettings& s = job.settings;
  DisplayState& d = job.display;
  const int width = band.outputWidth;
  if (band.firstOfPage) d.windowRow = 0;
  if (!job.graphicsActive && !EnterWindowDisplay(job, window, width, rowsLeftOnPage)) return;

  const bool letterU = s.deviceLetter == 'U';
  const int planes = s.planeCount <= 1 ? 1 : s.screenPlanes == 3 ? 3 : 4;
  const size_t planeBytes = static_cast<size_t>(width + 7) / 8;
  std::vector<uint8_t>& row4 = d.windowRowBytes;
  row4.resize(planeBytes * 4);
  for (int row = 0; row < band.bandRows && rowsLeftOnPage > 0 && job.jobStatus == status::kOk;
       ++row) {
    if (letterU) {
      window.DrawBitmapRow(d.windowRow, width, kWindowTrueColourBits,
                           std::span<const uint8_t>(band.rows.ByteRow(ink::kGrey, row),
                                                    static_cast<size_t>(width) * 3));
    } else {
      std::fill(row4.begin(), row4.end(), uint8_t{0});
      for (int plane = 1; plane <= planes; ++plane) {
        const uint32_t colour = planes == 1 ? 15u
                                : planes == 3
                                    ? kWindowPlaneColour[plane - 1] + 8u
                                    : static_cast<uint32_t>(kWindowPlaneColour[plane - 1]);
        const uint8_t* bits = band.rows.ByteRow(plane, row);
        uint8_t* out = row4.data();
        for (size_t i = 0; i < planeBytes; ++i, out += 4) {
          const uint32_t pixels = kSpreadBits[bits[i]] * colour;
          out[0] = static_cast<uint8_t>(out[0] | pixels >> 24);
          out[1] = static_cast<uint8_t>(out[1] | pixels >> 16);
          out[2] = static_cast<uint8_t>(out[2] | pixels >> 8);
          out[3] = static_cast<uint8_t>(out[3] | pixels);
        }
      }
      window.DrawBitmapRow(
          d.windowRow, width, kWindowColourBits,
          std::span<const uint8_t>(row4.data(), static_cast<size_t>(width + 1) / 2));
    }
    ++d.windowRow;
    --rowsLeftOnPage;
  }
}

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

void DrawScreenBand(Job& job, const ScreenBand& band, int& rowsLeftOnPage) {
  const JobSettings& s = job.settings;
  DisplayState& d = job.display;
  const bool letterU = s.deviceLetter == 'U';
  const int planes = std::max<int>(1, s.planeCount);
  platform::WindowDisplay* window =
      job.platform.desktop != nullptr ? job.platform.desktop->window : nullptr;
  if (d.windowDisplay ? window == nullptr : job.platform.video == nullptr) return;

  // Ink is dark on paper and light on the screen: the band is inverted once, in place.
  if (!letterU) {
    for (int plane = 1; plane <= planes; ++plane) {
      for (int row = 0; row < band.bandRows; ++row) {
        uint8_t* bytes = band.rows.ByteRow(plane, row);
        for (int i = 0; i < band.rowStride; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
      }
    }
  }
  if (d.windowDisplay) {
    DrawWindowBand(job, *window, band, rowsLeftOnPage);
    return;
  }
  if (!job.graphicsActive) EnterGraphicsMode(job);
  platform::VideoBios& video = *job.platform.video;

  const size_t rowBytes = letterU ? static_cast<size_t>(band.outputWidth) *
                                        static_cast<size_t>(BytesPerPixel(s.colourVariant))
                                  : static_cast<size_t>(band.outputWidth / 8);
  const uint32_t lineStep = !letterU                   ? s.device.horizontalDpi
                            : s.videoMode == kVesaMode ? d.vesaLineLength
                                                       : 320;
  if (band.firstOfPage) {
    d.lineOffset =
        lineStep * static_cast<uint32_t>(band.topOffset) + static_cast<uint32_t>(band.leftOffset);
  }

  const bool cga = s.deviceLetter == 'C';
  const bool hercules = s.deviceLetter == 'H';
  uint32_t offset = d.lineOffset;
  for (int row = 0; row < band.bandRows && rowsLeftOnPage > 0 && job.jobStatus == status::kOk;
       ++row) {
    const int c = row % 4;
    uint16_t segment = d.videoSegment;
    // CGA keeps even lines at B800h and odd lines at BA00h, Hercules line 4k + c in bank
    // c: the lines of a pair (or of four) share one offset.
    if (cga) {
      segment = (c % 2 == 0) ? kSegmentCga : kCgaOddBank;
      if (c % 2 == 1) offset -= lineStep;
    } else if (hercules) {
      segment = static_cast<uint16_t>(kSegmentHercules + c * kHerculesBankStep);
      if (c != 0) offset -= lineStep;
    }
    for (int plane = 1; plane <= planes; ++plane) {
      if (planes > 1) {
        video.WritePort(platform::ports::kSequencerIndex, 2);  // map mask register
        video.WritePort(platform::ports::kSequencerData, kMapMask[plane - 1]);
      }
      CopyRow(job, segment, offset,
              std::span<const uint8_t>(band.rows.ByteRow(plane, row), rowBytes));
    }
    offset += lineStep;
    --rowsLeftOnPage;
  }
  d.lineOffset = offset;
}

void RestoreTextMode(Job& job) {
  if (job.display.windowDisplay) {
    // The console window gets its text size and position back.
    if (job.platform.desktop != nullptr && job.platform.desktop->window != nullptr) {
      job.platform.desktop->window->EndPicture();
    }
  } else if (job.platform.video != nullptr) {
    job.platform.video->SetMode(job.display.savedVideoMode);
  }
  job.graphicsActive = false;
}

}  // namespace quillet
