// The image store on the XMS layer: creation, the pre-load with its progress line and
// the interlace passes, and the row reads upright and rotated.
#include "input/image_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "job/job.h"
#include "job/job_status.h"
#include "platform/extended_memory.h"

namespace quillet {
namespace {

// Landscape reads keep the column after the current one in the upper half of the row
// buffer.
constexpr int kPairOffset = kRowBufferSize / 2;

int MaxLandscapeRow(RowFormat format) {
  // An RGB pixel is read as four bytes, the fourth overwritten by the next pixel.
  return format == RowFormat::kRgb ? (kRowBufferSize - 1) / 3 : kMaxRowPixels;
}

// Moves `length` bytes of the store at `offset` into `destination`, cut at the store's
// end so that a two-byte read of the last byte still finds that byte.
void LoadFromStore(platform::ExtendedMemory& xms, const ImageStore& store, uint64_t offset,
                   uint8_t* destination, uint32_t length) {
  if (offset >= store.storeBytes) return;
  length = static_cast<uint32_t>(std::min<uint64_t>(length, store.storeBytes - offset));
  xms.MoveFromBlock(static_cast<uint16_t>(store.imageStoreHandle), static_cast<uint32_t>(offset),
                    std::span<uint8_t>(destination, length));
}

}  // namespace

uint32_t PackedRowBytes(const ImageDescription& image) {
  const uint32_t width = image.imageWidth;
  switch (image.rowFormat) {
    case RowFormat::kRgb:
      return 3 * width;
    case RowFormat::kByte:
      return width;
    case RowFormat::kNibble:
      return (width + 1) / 2;
    case RowFormat::kBit:
      return (width + 7) / 8;
  }
  return width;
}

uint32_t StoredRowPitch(const ImageDescription& image) {
  return (PackedRowBytes(image) + 15) / 16 * 16;
}

uint32_t EmulatedBlockCount(uint32_t pitch, uint32_t height) {
  if (pitch == 0 || height == 0) return 0;
  const uint32_t rowsPerBlock = std::min(kEmulatedBlockBytes / pitch, height);
  if (rowsPerBlock == 0) return kEmulatedBlockLimit + 1;
  return (height + rowsPerBlock - 1) / rowsPerBlock;
}

void CreateImageStore(Job& job, ImageStore& store, const ImageDescription& image) {
  // A store made again (the pre-load makes its own) gives its old block back first.
  FreeImageStore(job, store);
  store.imageStoreHandle = -1;
  platform::ExtendedMemory* xms = job.platform.xms;
  if (xms == nullptr || !xms->Present()) return;
  store.pitch = StoredRowPitch(image);
  // The windowed edition answers the driver's calls itself, with blocks of whole rows.
  if (job.platform.desktop != nullptr &&
      EmulatedBlockCount(store.pitch, image.imageHeight) > kEmulatedBlockLimit) {
    return;
  }
  const uint64_t kilobytes = (uint64_t{image.imageHeight} * store.pitch + 1023) / 1024;
  if (kilobytes > 0xFFFFFFFFu / 1024) return;
  const uint16_t handle = xms->Allocate(static_cast<uint32_t>(kilobytes));
  if (handle == 0) return;
  store.imageStoreHandle = handle;
  store.storeBytes = static_cast<uint32_t>(kilobytes * 1024);
  store.storedWidth = image.imageWidth;
  store.storedHeight = image.imageHeight;
  store.rowFormat = image.rowFormat;
}

void PreloadImage(Job& job, GifReader& reader, ImageStore& store) {
  ImageDescription& im = reader.image;
  CreateImageStore(job, store, im);
  if (store.imageStoreHandle == -1) return;
  platform::ExtendedMemory& xms = *job.platform.xms;

  const bool show = !job.graphicsActive || job.display.biosTextOutput;
  if (show) WriteConsole(job, "Reading   0%");

  // Rows that never arrive repeat the last one decoded; before the first there is none.
  reader.row.fill(0);
  static constexpr int kPassStart[4] = {0, 4, 2, 1};
  static constexpr int kPassStep[4] = {8, 8, 4, 2};
  const int height = im.imageHeight;
  const uint32_t moveBytes = std::min<uint32_t>(store.pitch, kRowBufferSize);
  int pass = 0;
  int target = 0;
  double percent = 0;
  long shown = 0;
  for (int i = 0; i < height; ++i) {
    if (im.rowsRead >= 0) NextRow(job, reader);
    percent += 100.0 / height;
    const long rounded = std::lround(percent);
    if (rounded != shown) {
      shown = rounded;
      if (show) {
        char text[16];
        int n = std::snprintf(text, sizeof text, "\b\b\b\b%3ld%%", rounded);
        WriteConsole(job, std::string_view(text, static_cast<size_t>(n)));
      }
    }
    xms.MoveToBlock(static_cast<uint16_t>(store.imageStoreHandle),
                    static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(target)} * store.pitch),
                    std::span<const uint8_t>(reader.row.data(), moveBytes));
    if (!im.interlaced) {
      ++target;
      continue;
    }
    // Interlaced rows: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
    // from 1; a pass that starts beyond the picture is passed over.
    target += kPassStep[pass];
    while (target >= height && pass < 3) {
      ++pass;
      target = kPassStart[pass];
    }
  }
  im.rowsRead = 0;
  store.pairedColumn = -1;
  if (show) WriteConsole(job, "\r            \r");
}

void ReadStoredRow(Job& job, GifReader& reader, ImageStore& store) {
  ImageDescription& im = reader.image;
  if (store.imageStoreHandle <= 0 || im.rowsRead < 0) {
    im.rowsRead = -1;
    return;
  }
  platform::ExtendedMemory& xms = *job.platform.xms;
  const int32_t r = im.rowsRead;
  uint8_t* const row = reader.row.data();
  const RowFormat format = store.rowFormat;

  if (!job.settings.landscape) {
    if (r >= store.storedHeight) {
      im.rowsRead = -1;
      return;
    }
    const uint32_t length = std::min<uint32_t>(store.pitch, kRowBufferSize);
    LoadFromStore(xms, store, uint64_t{static_cast<uint32_t>(r)} * store.pitch, row, length);
    // Packed rows are spread to a byte a pixel from the last pixel back, so no byte is
    // overwritten before it has been read.
    const int width = std::min<int>(store.storedWidth, kMaxRowPixels);
    if (format == RowFormat::kBit) {
      for (int j = width - 1; j >= 0; --j) row[j] = (row[j / 8] >> (7 - j % 8)) & 1;
    } else if (format == RowFormat::kNibble) {
      for (int j = width - 1; j >= 0; --j) row[j] = (row[j / 2] >> (j % 2 ? 0 : 4)) & 15;
    }
    ++im.rowsRead;
    return;
  }

  // Rotated clockwise: output row r is stored column r, output pixel j its pixel in
  // stored row (rows - 1 - j).
  if (r >= store.storedWidth) {
    im.rowsRead = -1;
    return;
  }
  const int rows = std::min<int>(store.storedHeight, MaxLandscapeRow(format));
  if (format == RowFormat::kRgb) {
    for (int j = 0; j < rows; ++j) {
      const uint64_t offset =
          uint64_t{static_cast<uint32_t>(rows - 1 - j)} * store.pitch + 3 * uint64_t(r);
      LoadFromStore(xms, store, offset, row + 3 * j, 4);
    }
  } else if ((r & 1) != 0 && store.pairedColumn == r) {
    // Fetched with the column before it.
    std::memcpy(row, row + kPairOffset, static_cast<size_t>(rows));
  } else {
    uint32_t byteOffset = static_cast<uint32_t>(r);
    if (format == RowFormat::kNibble) byteOffset = static_cast<uint32_t>(r) / 2;
    if (format == RowFormat::kBit) byteOffset = static_cast<uint32_t>(r) / 8;
    const bool paired = (r & 1) == 0;
    for (int j = 0; j < rows; ++j) {
      uint8_t bytes[2] = {0, 0};
      const uint64_t offset =
          uint64_t{static_cast<uint32_t>(rows - 1 - j)} * store.pitch + byteOffset;
      LoadFromStore(xms, store, offset, bytes, 2);
      uint8_t pixel = bytes[0];
      uint8_t next = bytes[1];
      if (format == RowFormat::kNibble) {
        pixel = (r & 1) ? bytes[0] & 15 : bytes[0] >> 4;
        next = bytes[0] & 15;
      } else if (format == RowFormat::kBit) {
        pixel = (bytes[0] >> (7 - r % 8)) & 1;
        next = paired ? (bytes[0] >> (6 - r % 8)) & 1 : 0;
      }
      row[j] = pixel;
      if (paired) row[kPairOffset + j] = next;
    }
    store.pairedColumn = paired ? r + 1 : -1;
  }
  ++im.rowsRead;
}

void FreeImageStore(Job& job, ImageStore& store) {
  if (store.imageStoreHandle > 0 && job.platform.xms != nullptr) {
    job.platform.xms->Free(static_cast<uint16_t>(store.imageStoreHandle));
  }
  store = ImageStore{};
}

bool CheckLandscapeHeight(Job& job, const ImageDescription& image) {
  if (!job.settings.landscape || image.imageHeight <= MaxLandscapeRow(image.rowFormat)) {
    return true;
  }
  WriteConsole(job, "\r\nMaximum image width exceeded\r\n");
  job.jobStatus = status::kImageTooWide;
  return false;
}

}  // namespace quillet
