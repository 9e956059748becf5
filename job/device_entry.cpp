/*
 * Packs a device row into its 21 stored bytes field by field, so neither struct padding nor the
 * machine's byte order can reach the result.
 */
#include "job/device_entry.h"

namespace quillet {

std::array<uint8_t, 21> DeviceEntry::ToBytes() const {
  // The list order is the stored order; 360 dpi (0x0168) goes out as 0x68, 0x01.
  return {static_cast<uint8_t>(verticalDpi & 0xFF),
          static_cast<uint8_t>(verticalDpi >> 8),
          static_cast<uint8_t>(horizontalDpi & 0xFF),
          static_cast<uint8_t>(horizontalDpi >> 8),
          bandHeight,
          initString,
          endString,
          lineHeader,
          formFeedInit,
          formFeedEnd,
          static_cast<uint8_t>(code1[0]),
          static_cast<uint8_t>(code1[1]),
          static_cast<uint8_t>(code2[0]),
          static_cast<uint8_t>(code2[1]),
          static_cast<uint8_t>(feedUnitsPerInch & 0xFF),
          static_cast<uint8_t>(feedUnitsPerInch >> 8),
          topMarginStep,
          columnStep,
          layout,
          colourByte,
          encoderFamily};
}

}  // namespace quillet
