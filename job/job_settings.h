// The one settings record of a print job: filled by the options, completed by
// FinishSettings, read by every stage of the engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "job/device_entry.h"
#include "platform/handle_registry.h"

namespace quillet {

using platform::FarAddress;

// The encoder a printer's device row names.
enum class EncoderFamily : uint8_t {
  kNone = 0,           // screens: the row names a video mode instead
  kNinePin = 1,        // nine-pin column printers
  kTwentyFourPin = 2,  // 24-pin and ink-jet column printers
  kQuietwriter = 3,    // 40-row column printers
  kRaster = 4,         // PCL, HP-RTL, CaPSL and PPDS raster printers
  kPrimera = 5,        // thermal colour printers
  kRowColour = 6,      // Star SJ-144, Canon native, Tektronix
  kPostScript = 7,
};

// The raster printers' command dialects.
enum class RasterDialect : uint8_t {
  kOwnCommands = 0,  // PPDS and CaPSL: their own raster blocks
  kLaserJet = 1,     // PCL, raster restarted and positioned for every segment
  kQuietJet = 2,     // as the LaserJet, the start command without its "1"
  kPaintJet = 3,     // PCL, raster set up once per page
  kDeskJet = 4,      // as the PaintJet
};

// A screen's video mode that stands for the VESA mode the probe finds.
inline constexpr uint8_t kVesaMode = 1;

// Whether `dialect` starts raster graphics once a page rather than once a segment.
constexpr bool RasterByPage(RasterDialect dialect) {
  return dialect == RasterDialect::kPaintJet || dialect == RasterDialect::kDeskJet;
}

// Text limits (characters; a length byte in the original layout).
inline constexpr size_t kNameLength = 80;
inline constexpr size_t kCodeListLength = 42;
inline constexpr size_t kSavedPageOptionLength = 70;
inline constexpr size_t kPageCodesLength = 100;
inline constexpr size_t kFormFeedCodesLength = 20;
inline constexpr size_t kLineHeaderLength = 50;
inline constexpr size_t kLineHeaderTemplateLength = 20;

struct JobSettings {
  // Console and control (/X, /&, /@).
  bool consoleOutput = true;
  bool showBanner = true;
  bool bannerNewline = true;
  bool verbose = true;
  bool pauseForPaper = false;
  FarAddress keyCallback;   // nil: the engine's own keyboard routine
  FarAddress textCallback;  // nil: direct console output
  FarAddress moreOptions;   // nil: no further option text
  uint16_t memorySegment = 0;
  uint16_t memorySize = 0;  // paragraphs; 1 = allocate from DOS
  bool noUpperMemory = false;
  bool keepLowMemory = false;

  // Input (/G, /N, /E).
  std::string inputName;
  int16_t shadeLevels = 0;  // 4..256 prints the shade test pattern
  int16_t pageNumber = 1;
  bool useInterpreter = false;

  // Destination (/D, /I, /J, /K). Names are kept without the NUL DOS needs.
  std::string destinationName = "1";
  bool appendOutput = false;
  bool destinationIsDevice = false;
  std::string intermediateName;
  std::string prefixCodes;
  std::string suffixCodes;

  // Picture window and page (/A, /L).
  bool landscape = false;
  bool mirror = false;
  bool stretch = false;
  int16_t windowX = 50;
  int16_t windowY = 50;
  int16_t windowWidth = 100;
  int16_t windowHeight = 100;
  std::array<int16_t, 4> givenWindow = {50, 50, 100, 100};
  double pictureWidth = 8;
  double pictureHeight = 6;  // 0: follow the picture's aspect
  double leftMargin = 0;
  double topMargin = 0;
  bool formFeed = true;
  std::string savedPageOption = "L8,6";
  uint16_t topMarginStep = 1;

  // Tone and colour (/B, /C, /Y, /Z, /X Z).
  std::array<int16_t, 3> brightness = {50, 50, 50};
  std::array<int16_t, 3> contrast = {50, 50, 50};
  std::array<double, 4> gamma = {0, 0, 0, 0};  // red, green, blue, black; 0 = device default
  bool gammaBlack = false;
  char grayBalanceType = ' ';  // 'R', 'H' or blank (off)
  std::array<int16_t, 3> grayBalance = {256, 256, 256};
  bool negative = false;

  // Halftoning (/Q).
  int16_t ditherSize = 1;
  char diffusionKind = 'R';
  int16_t blurLevel = 0;
  bool edgeSmoothing = false;
  int16_t levelCount = 1;
  int16_t levelScale = 240;

  // Device (/F): reset and set by device selection.
  std::string deviceCode = "FV";
  char deviceLetter = 'V';
  char resolutionVariant = ' ';
  char modelVariant = ' ';
  char colourVariant = ' ';
  DeviceEntry device;
  double horizontalDpi = 80;
  double verticalDpi = 80;
  uint16_t feedUnitsPerInch = 80;
  uint16_t bandHeight = 8;
  uint16_t columnStep = 8;
  bool rowBitLayout = true;
  uint8_t colourCommandSet = 0;
  int16_t colourComponents = 1;
  int16_t planeCount = 1;
  int16_t screenPlanes = 4;
  EncoderFamily encoderFamily = EncoderFamily::kNone;
  // Screens: the BIOS video mode to set, 1 for a VESA mode, 0 for the Hercules card.
  uint8_t videoMode = 18;
  uint16_t gapSkipWidth = 0;
  uint16_t bandOverlapRows = 0;
  RasterDialect rasterDialect = RasterDialect::kOwnCommands;
  uint8_t rasterCompression = 0;
  bool isScreen = true;
  bool isPcxFile = false;
  bool primeraPr = false;
  bool separatePassFlag = false;
  bool nativeSize = false;
  uint8_t passCount = 1;
  uint8_t primeraHeat = 20;
  std::string pageStartCodes;
  std::string pageEndCodes;
  std::string formFeedStartCodes;
  std::string formFeedEndCodes;
  std::string lineHeader;
  std::string lineHeaderTemplate;

  // Row format of the picture reader: false = one palette index per pixel.
  bool rowsCarryRgb = false;
};

}  // namespace quillet
