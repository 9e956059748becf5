// The in-process interpreter library over a CUPS raster page.
#include "driver/raster_page_library.h"

#include <algorithm>
#include <array>

#include "input/interpreter_protocol.h"

namespace quillet::driver {
namespace {

namespace protocol = interpreter_protocol;

// The engine calls the entries through plain function pointers with no room for a
// library of ours, so the entries find the library loaded on this thread here. One job
// runs at a time on a thread, and Free clears it.
thread_local RasterPageLibrary* loadedLibrary = nullptr;

int16_t IdentifyFormat(const char*) {
  return RasterPageLibrary::kFormatCode;
}

int16_t ReadPage(int, int32_t, int16_t, protocol::RowCallback rowCallback, void* user,
                 protocol::ImageInfoCallback infoCallback) {
  if (loadedLibrary == nullptr) return -255;
  return loadedLibrary->DeliverPage(reinterpret_cast<void*>(rowCallback), user,
                                    reinterpret_cast<void*>(infoCallback));
}

void PutLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
  PutLe16(at, value);
  PutLe16(at + 2, value >> 16);
}

// Pixels per metre for the picture description: dots per inch times 10000 / 254.
uint32_t PerMetre(uint32_t dpi) {
  return (dpi * 10000 + 127) / 254;
}

}  // namespace

void RasterPageLibrary::SetPage(const RasterPage& page, RasterLines& lines) {
  page_ = page;
  lines_ = &lines;
  linesRead_ = 0;
  line_.assign(page.lineBytes, 0);
  row_.assign(static_cast<size_t>(page.width) * (page.rgb ? 3 : 1), 0);
}

bool RasterPageLibrary::ReadLine() {
  if (lines_ == nullptr || linesRead_ >= page_.lineCount || !lines_->ReadLine(line_)) return false;
  ++linesRead_;
  return true;
}

bool RasterPageLibrary::SkipRestOfPage() {
  while (linesRead_ < page_.lineCount) {
    if (!ReadLine()) return false;
  }
  return true;
}

void* RasterPageLibrary::Load(const std::string&) {
  loadedLibrary = this;
  return this;
}

void* RasterPageLibrary::Lookup(void* library, const char* name) {
  if (library != this) return nullptr;
  const std::string_view wanted(name);
  if (wanted == "IdentifyFormat") return reinterpret_cast<void*>(&IdentifyFormat);
  if (wanted == "ReadPage") return reinterpret_cast<void*>(&ReadPage);
  return nullptr;
}

void RasterPageLibrary::Free(void* library) {
  if (library == this && loadedLibrary == this) loadedLibrary = nullptr;
}

int16_t RasterPageLibrary::DeliverPage(void* rowCallbackAddress, void* user,
                                       void* infoCallbackAddress) {
  const auto rowCallback = reinterpret_cast<protocol::RowCallback>(rowCallbackAddress);
  const auto infoCallback = reinterpret_cast<protocol::ImageInfoCallback>(infoCallbackAddress);
  constexpr int16_t kFailed = -255;

  // The description: a bitmap header (width, height, bits a pixel, pixels per metre)
  // and 256 blue, green, red, 0 entries; grey pages use the table as the grey ramp.
  std::array<uint8_t, protocol::kImageInfoSize> info{};
  PutLe32(&info[0], 40);
  PutLe32(&info[4], page_.width);
  PutLe32(&info[8], page_.height);
  PutLe16(&info[12], 1);
  PutLe16(&info[14], page_.rgb ? 24 : 8);
  PutLe32(&info[24], PerMetre(page_.xDpi));
  PutLe32(&info[28], PerMetre(page_.yDpi));
  for (uint32_t i = 0; i < 256; ++i) std::fill_n(&info[40 + 4 * i], 3, static_cast<uint8_t>(i));
  if (infoCallback(info.data(), user) != 0) return kFailed;

  while (linesRead_ < page_.top) {
    if (!ReadLine()) return kFailed;
  }
  const uint32_t rowBytes = static_cast<uint32_t>(row_.size());
  for (uint32_t y = 0; y < page_.height; ++y) {
    if (!ReadLine()) return kFailed;
    const uint8_t* from = line_.data() + static_cast<size_t>(page_.left) * (page_.rgb ? 3 : 1);
    const uint8_t* row = from;
    if (page_.rgb) {
      // The interpreter's colour rows are blue, green, red.
      uint8_t* to = row_.data();
      for (uint32_t at = 0; at < rowBytes; at += 3) {
        to[at] = from[at + 2];
        to[at + 1] = from[at + 1];
        to[at + 2] = from[at];
      }
      row = to;
    }
    if (rowCallback(row, user, static_cast<uint16_t>(y), static_cast<uint16_t>(rowBytes)) != 0) {
      return kFailed;
    }
  }
  return 0;
}

}  // namespace quillet::driver
