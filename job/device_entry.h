// One row of the device table as the job keeps it: resolutions, band height, the escape
// strings it names, the device codes, layout and colour rules, and the encoder family.
#pragma once

#include <array>
#include <cstdint>

namespace quillet {

// One row of the device table, in the order of its 21 stored bytes.
struct DeviceEntry {
  uint16_t verticalDpi = 0;
  uint16_t horizontalDpi = 0;
  uint8_t bandHeight = 0;
  uint8_t initString = 0;      // escape-table entry sent at every page start
  uint8_t endString = 0;       // entry sent at every page end
  uint8_t lineHeader = 0;      // per-line graphics header template; 1 = none
  uint8_t formFeedInit = 0;    // sent at page start only with form feed
  uint8_t formFeedEnd = 0;     // sent at page end only with form feed
  char code1[2] = {' ', ' '};  // letter, resolution variant
  char code2[2] = {' ', ' '};  // two blanks: none
  uint16_t feedUnitsPerInch = 0;
  uint8_t topMarginStep = 0;
  uint8_t columnStep = 0;
  uint8_t layout = 0;         // 1 row-bit, 0 column-byte
  uint8_t colourByte = 0;     // bits 0-1/2-3 colour set, 4-5/6-7 model rule of code 1/2
  uint8_t encoderFamily = 0;  // or the BIOS video mode of a screen row

  // The row as the 21 bytes it is stored as (words little-endian).
  std::array<uint8_t, 21> ToBytes() const;
};

}  // namespace quillet
