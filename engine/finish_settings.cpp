// Settings derived after the options: levels, bands, intermediate file, gamma, strings.
#include "engine/finish_settings.h"

#include <algorithm>

#include "devices/device_table.h"
#include "job/port_names.h"

namespace quillet {

namespace {

void SetLevels(JobSettings& s) {
  if (s.primeraPr) {
    s.ditherSize = 1;
    s.levelCount = 15;
  } else if (s.nativeSize) {
    s.ditherSize = 1;
    s.levelCount = 85;
  } else if (s.deviceLetter == 'U') {
    // 256-colour and high-colour screens: levels per component of the pixel format.
    s.ditherSize = 1;
    if (s.colourComponents == 1 || s.colourVariant == '2' || s.colourVariant == '3') {
      s.levelCount = 30;
    } else if (s.colourVariant == '4') {
      s.levelCount = 240;
      s.diffusionKind = 'X';
    } else {
      s.levelCount = 5;
    }
  } else {
    s.levelCount = static_cast<int16_t>(s.ditherSize * s.ditherSize);
  }
}

// Output to a port may go through a file first: the names swap, so the job writes the
// file and the final copy sends it to the port.
void ChooseIntermediateFile(JobSettings& s) {
  if (s.intermediateName.empty()) return;
  if (s.isScreen || PortNameCell(s.destinationName) == 0) {
    s.intermediateName.clear();
    return;
  }
  std::swap(s.destinationName, s.intermediateName);
  s.appendOutput = false;
  if (s.deviceLetter == '8') s.bandHeight = 8;
}

void SetGammaDefaults(JobSettings& s) {
  if (s.gamma[0] == 0) {
    double value = 0.5;
    if (s.primeraPr || s.nativeSize || s.deviceLetter == 'U') {
      value = 1.0;
    } else if (s.isScreen) {
      value = 1.5;
    }
    s.gamma = {value, value, value, value};
  }
  if (s.primeraPr) {
    for (double& g : s.gamma) g *= 1.5;
  }
}

void CopyDeviceStrings(JobSettings& s) {
  s.rowBitLayout = s.device.layout == 1;
  s.pageStartCodes = EscapeString(s.device.initString);
  s.pageEndCodes = EscapeString(s.device.endString);
  s.lineHeader = EscapeString(s.device.lineHeader);
  s.formFeedStartCodes = EscapeString(s.device.formFeedInit);
  s.formFeedEndCodes = EscapeString(s.device.formFeedEnd);
  s.lineHeaderTemplate = s.lineHeader.substr(0, kLineHeaderTemplateLength);

  if (s.deviceLetter == '8' && s.pageStartCodes.size() >= 5) {
    // Thermal printer start: ESC 0 FFh, the ribbon code, the heat + 31.
    char ribbon;
    if (s.primeraPr) {
      ribbon = s.colourComponents == 1 ? '5' : '4';
    } else {
      ribbon = s.passCount == 1 ? '2' : s.passCount == 3 ? '1' : '3';
    }
    s.pageStartCodes[3] = ribbon;
    s.pageStartCodes[4] = static_cast<char>(s.primeraHeat + 31);
    // The Primera has a single line code; the PR one per heat bit.
    if (!s.primeraPr) s.lineHeader = "\x85";
  }
  if (s.deviceLetter == '@' && s.colourComponents == 3 && s.formFeedStartCodes.size() >= 13) {
    s.formFeedStartCodes[12] = '1';  // colour mode in the bubble-jet's start sequence
  }
}

}  // namespace

void FinishSettings(JobSettings& s) {
  SetLevels(s);
  s.bandHeight = std::max<uint16_t>(s.bandHeight, static_cast<uint16_t>(s.ditherSize));
  ChooseIntermediateFile(s);
  SetGammaDefaults(s);
  if (s.colourComponents == 1) s.grayBalanceType = ' ';
  CopyDeviceStrings(s);
  s.rowsCarryRgb = false;
  if (s.useInterpreter && s.shadeLevels != 0) s.useInterpreter = false;
}

void FinishSettingsForOutput(JobSettings& s, uint32_t outputWidth) {
  // Lines are split into positioned segments no narrower than the printer can take.
  while (s.gapSkipWidth != 0 && outputWidth / s.gapSkipWidth > 156) {
    s.gapSkipWidth = static_cast<uint16_t>(s.gapSkipWidth + s.columnStep);
  }
  s.levelScale = s.levelCount == 64 ? 192 : s.levelCount == 85 ? 170 : 240;
}

}  // namespace quillet
