// Pictures for the tests that read through the image interpreter: written with
// GraphicsMagick at test time (TIFF, BMP, JPEG, GIF) from known pixels, and GraphicsMagick's
// own decoding of a file as the reference for lossy formats.
#pragma once

#include <magick/api.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quillet::testing {

// Red, green and blue bytes per pixel, rows top first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Eight colours in diagonal stripes; no two rows alike.
inline RgbPicture Stripes(int width, int height) {
  static constexpr uint8_t kColours[8][3] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 30},
                                             {30, 160, 40}, {20, 40, 220},   {128, 128, 128},
                                             {250, 220, 0}, {90, 10, 120}};
  RgbPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = kColours[(x / 5 + y / 3) % 8];
      picture.rgb.insert(picture.rgb.end(), c, c + 3);
    }
  }
  return picture;
}

inline void StartMagick() {
  static const bool started = [] {
    InitializeMagick(nullptr);
    return true;
  }();
  (void)started;
}

struct MagickWrite {
  std::string magick;    // the coder: "TIFF", "BMP3", "JPEG", "GIF"
  bool palette = false;  // stored as palette indexes
  CompressionType compression = UndefinedCompression;
  unsigned quality = 0;  // JPEG quality, 0 = the coder's default
};

// Writes `picture` to `path`; false when GraphicsMagick refuses.
inline bool WriteWithMagick(const std::string& path, const RgbPicture& picture,
                            const MagickWrite& how) {
  StartMagick();
  ExceptionInfo exception;
  GetExceptionInfo(&exception);
  Image* image = ConstituteImage(static_cast<unsigned long>(picture.width),
                                 static_cast<unsigned long>(picture.height), "RGB", CharPixel,
                                 picture.rgb.data(), &exception);
  bool written = false;
  if (image != nullptr) {
    ImageInfo* info = CloneImageInfo(nullptr);
    if (how.palette) SetImageType(image, PaletteType);
    if (how.compression != UndefinedCompression) {
      info->compression = how.compression;
      image->compression = how.compression;
    }
    if (how.quality != 0) info->quality = how.quality;
    const std::string target = how.magick + ":" + path;
    std::strncpy(image->filename, target.c_str(), MaxTextExtent - 1);
    std::strncpy(info->filename, target.c_str(), MaxTextExtent - 1);
    written = WriteImage(info, image) != 0;
    DestroyImageInfo(info);
    DestroyImage(image);
  }
  DestroyExceptionInfo(&exception);
  return written;
}

// GraphicsMagick's reading of the file's first picture; width 0 when it cannot read it.
inline RgbPicture DecodeWithMagick(const std::string& path) {
  StartMagick();
  RgbPicture picture;
  ExceptionInfo exception;
  GetExceptionInfo(&exception);
  ImageInfo* info = CloneImageInfo(nullptr);
  std::strncpy(info->filename, path.c_str(), MaxTextExtent - 1);
  Image* image = ReadImage(info, &exception);
  if (image != nullptr) {
    picture.width = static_cast<int>(image->columns);
    picture.height = static_cast<int>(image->rows);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    if (DispatchImage(image, 0, 0, image->columns, image->rows, "RGB", CharPixel,
                      picture.rgb.data(), &exception) == 0) {
      picture = RgbPicture{};
    }
    DestroyImage(image);
  }
  DestroyImageInfo(info);
  DestroyExceptionInfo(&exception);
  return picture;
}

}  // namespace quillet::testing
