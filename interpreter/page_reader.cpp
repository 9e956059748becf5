// One page of a picture in memory, decoded by GraphicsMagick and handed on row by row.
// Palette pictures keep their palette (1, 4 or 8 bits a pixel), black-and-white pictures
// become 1 bit, grey ones 8 bits with a grey ramp, everything else 24 bits (blue, green, red).
#include "interpreter/page_reader.h"

#include <fcntl.h>
#include <magick/api.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "interpreter/format_identify.h"

namespace quillet::kit {
namespace {

constexpr int kInfoHeaderSize = 40;
constexpr int kPaletteEntries = 256;
constexpr unsigned long kMaxSide = 65535;  // rows are numbered and sized in 16 bits

void QuietHandler(const ExceptionType, const char*, const char*) {}

struct ImageListDeleter {
  void operator()(Image* image) const { DestroyImageList(image); }
};
struct ImageInfoDeleter {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
using ImageList = std::unique_ptr<Image, ImageListDeleter>;
using ImageInfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;

// An ExceptionInfo that is always released.
class Exception {
 public:
  Exception() { GetExceptionInfo(&info_); }
  ~Exception() { DestroyExceptionInfo(&info_); }
  Exception(const Exception&) = delete;
  Exception& operator=(const Exception&) = delete;
  ExceptionInfo* get() { return &info_; }
  ExceptionType severity() const { return info_.severity; }

 private:
  ExceptionInfo info_;
};

// Some decoders GraphicsMagick calls (the metafile renderer above all) write their complaints
// about a damaged file straight to standard output and standard error, past every handler.
// While a picture decodes both point to the null device; the program has no console of its
// own, and the windowed edition has no other thread that could be writing meanwhile.
class SilencedOutput {
 public:
  SilencedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0) return;
    for (int i = 0; i < 2; ++i) {
      saved_[i] = fcntl(kStreams[i], F_DUPFD_CLOEXEC, 3);
      if (saved_[i] >= 0) dup2(nothing, kStreams[i]);
    }
    close(nothing);
  }
  ~SilencedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
      if (saved_[i] < 0) continue;
      dup2(saved_[i], kStreams[i]);
      close(saved_[i]);
    }
  }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  static constexpr int kStreams[2] = {STDOUT_FILENO, STDERR_FILENO};
  int saved_[2] = {-1, -1};
};

int16_t FailureStatus(ExceptionType severity) {
  return severity == ResourceLimitError ? kNoMemory : kDamaged;
}

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value);
  PutU16(at + 2, value >> 16);
}

// The picture's resolution in pixels per metre; 0 when it gives none (no unit, or none at
// all: a ratio without a unit is not a resolution).
int32_t PixelsPerMetre(double resolution, ResolutionType units) {
  double perMetre = 0;
  if (units == PixelsPerInchResolution) perMetre = resolution * 10000.0 / 254.0;
  if (units == PixelsPerCentimeterResolution) perMetre = resolution * 100.0;
  if (!(perMetre >= 0.5) || perMetre > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(std::lround(perMetre));
}

// How the rows of the chosen page go out.
struct RowLayout {
  int bits = 24;         // 1, 4, 8 or 24
  bool palette = false;  // indexes into the picture's own colour map
  bool bilevel = false;  // a direct black-and-white picture sent as 1 bit, 0 black, 1 white
  bool grey = false;     // a direct grey picture sent as 8-bit indexes of a grey ramp
  uint32_t packedSize = 0;
};

RowLayout ChooseLayout(Image* image, ExceptionInfo* exception) {
  RowLayout layout;
  const unsigned long colours = image->colors;
  layout.palette = image->storage_class == PseudoClass && image->colormap != nullptr &&
                   colours >= 1 && colours <= kPaletteEntries;
  if (layout.palette) {
    layout.bits = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
  } else if (IsMonochromeImage(image, exception)) {
    // Fax pictures decode to direct pixels that are only black or white.
    layout.bilevel = true;
    layout.bits = 1;
  } else if (IsGrayImage(image, exception)) {
    layout.grey = true;
    layout.bits = 8;
  }
  const uint32_t width = static_cast<uint32_t>(image->columns);
  layout.packedSize = kit::PackedRowSize(width, layout.bits);
  return layout;
}

// The 1064-byte description: BITMAPINFOHEADER, then 256 palette entries of blue, green, red
// and a zero byte.
std::array<uint8_t, kImageInfoSize> DescribeImage(const Image& image, const RowLayout& layout) {
  std::array<uint8_t, kImageInfoSize> info{};
  const uint64_t stride = (uint64_t{layout.packedSize} + 3) / 4 * 4;
  const uint64_t imageSize = stride * image.rows;
  uint32_t coloursUsed = 0;
  if (layout.palette) coloursUsed = static_cast<uint32_t>(image.colors);
  if (layout.bilevel) coloursUsed = 2;
  if (layout.grey) coloursUsed = kPaletteEntries;

  PutU32(&info[0], kInfoHeaderSize);
  PutU32(&info[4], static_cast<uint32_t>(image.columns));
  PutU32(&info[8], static_cast<uint32_t>(image.rows));
  PutU16(&info[12], 1);  // planes
  PutU16(&info[14], static_cast<uint32_t>(layout.bits));
  PutU32(&info[16], 0);  // no compression
  PutU32(&info[20], static_cast<uint32_t>(std::min<uint64_t>(imageSize, 0xFFFFFFFFu)));
  PutU32(&info[24], static_cast<uint32_t>(PixelsPerMetre(image.x_resolution, image.units)));
  PutU32(&info[28], static_cast<uint32_t>(PixelsPerMetre(image.y_resolution, image.units)));
  PutU32(&info[32], coloursUsed);
  PutU32(&info[36], 0);  // every colour is important

  uint8_t* entry = &info[kInfoHeaderSize];
  if (layout.palette) {
    for (unsigned long i = 0; i < image.colors; ++i, entry += 4) {
      const PixelPacket& colour = image.colormap[i];
      entry[0] = ScaleQuantumToChar(colour.blue);
      entry[1] = ScaleQuantumToChar(colour.green);
      entry[2] = ScaleQuantumToChar(colour.red);
    }
  } else if (layout.bilevel) {
    entry[4] = entry[5] = entry[6] = 0xFF;  // entry 0 black, entry 1 white
  } else if (layout.grey) {
    for (int i = 0; i < kPaletteEntries; ++i, entry += 4) {
      entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
  }
  return info;
}

// Packs row `y` into `row` (packedSize bytes). False when the pixel cache refuses the row.
bool PackRow(Image* image, long y, const RowLayout& layout, std::span<uint8_t> row,
             ExceptionInfo* exception) {
  const unsigned long width = image->columns;
  const PixelPacket* pixels = AcquireImagePixels(image, 0, y, width, 1, exception);
  if (pixels == nullptr) return false;

  if (layout.bilevel) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    for (unsigned long x = 0; x < width; ++x) {
      if (pixels[x].red != 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return true;
  }
  if (!layout.palette) {
    uint8_t* out = row.data();
    if (layout.grey) {
      for (unsigned long x = 0; x < width; ++x) out[x] = ScaleQuantumToChar(pixels[x].red);
    } else {
      for (unsigned long x = 0; x < width; ++x, out += 3) {
        out[0] = ScaleQuantumToChar(pixels[x].blue);
        out[1] = ScaleQuantumToChar(pixels[x].green);
        out[2] = ScaleQuantumToChar(pixels[x].red);
      }
    }
    return true;
  }

  const IndexPacket* indexes = AccessImmutableIndexes(image);
  if (indexes == nullptr) return false;
  // An index past the colour map (damaged data the decoder let through) shows colour 0.
  const unsigned long colours = image->colors;
  uint8_t* out = row.data();
  switch (layout.bits) {
    case 1:
      std::fill(row.begin(), row.end(), uint8_t{0});
      for (unsigned long x = 0; x < width; ++x) {
        const unsigned index = indexes[x] < colours ? indexes[x] : 0;
        out[x >> 3] |= static_cast<uint8_t>(index << (7 - (x & 7)));
      }
      break;
    case 4:
      std::fill(row.begin(), row.end(), uint8_t{0});
      for (unsigned long x = 0; x < width; ++x) {
        const unsigned index = indexes[x] < colours ? indexes[x] : 0;
        out[x >> 1] |= static_cast<uint8_t>((x & 1) != 0 ? index : index << 4);
      }
      break;
    default:
      for (unsigned long x = 0; x < width; ++x) {
        out[x] = static_cast<uint8_t>(indexes[x] < colours ? indexes[x] : 0);
      }
      break;
  }
  return true;
}

// The image of page `pageIndex` in the list the decoder returned. Coders that honour the
// page selection return that page alone, numbered as in the file; the others return the
// pages up to it.
Image* FindPage(Image* list, int pageIndex) {
  int position = 0;
  Image* atPosition = nullptr;
  for (Image* image = list; image != nullptr; image = image->next, ++position) {
    if (image->scene == static_cast<unsigned long>(pageIndex)) return image;
    if (position == pageIndex) atPosition = image;
  }
  return atPosition;
}

}  // namespace

// Sends the page: the description, then every row, bottom row first when the file stores
// them so. Stops at once when a callback asks to.
int16_t DeliverPage(Image* image, bool bottomUp, const PageCallbacks& callbacks) {
  Exception exception;
  if (!IsRGBCompatibleColorspace(image->colorspace) &&
      TransformColorspace(image, RGBColorspace) == MagickFail) {
    return kDamaged;
  }
  const RowLayout layout = ChooseLayout(image, exception.get());
  const auto info = DescribeImage(*image, layout);
  if (callbacks.info != nullptr && callbacks.info(info.data(), callbacks.user) < 0) {
    return kStoppedByCallback;
  }

  std::vector<uint8_t> row(layout.packedSize);
  const long height = static_cast<long>(image->rows);
  const auto byteCount = static_cast<uint16_t>(layout.packedSize);
  for (long i = 0; i < height; ++i) {
    const long y = bottomUp ? height - 1 - i : i;
    if (!PackRow(image, y, layout, row, exception.get())) {
      return FailureStatus(exception.severity());
    }
    if (callbacks.row != nullptr &&
        callbacks.row(row.data(), callbacks.user, static_cast<uint16_t>(y), byteCount) < 0) {
      return kStoppedByCallback;
    }
  }
  return kReadWhole;
}

void StartMagick() {
  static std::once_flag started;
  std::call_once(started, [] {
    InitializeMagick(nullptr);
    SetWarningHandler(QuietHandler);
    SetErrorHandler(QuietHandler);
  });
}

int16_t ReadPageFromMemory(std::span<const uint8_t> file, int16_t pageIndex,
                           const PageCallbacks& callbacks) {
  if (file.empty()) return kCannotRead;
  MemoryBytes source(file);
  const Identification found = IdentifyContents(source);
  if (found.code < 0) return kNotRecognised;
  if (!found.headerComplete) return kCannotRead;
  if (pageIndex < 0) return kNoSuchPage;

  // An EPS file is read through its preview picture; the PostScript is never interpreted.
  std::span<const uint8_t> picture = file;
  std::string_view magick = kFormats[found.code].magick;
  if (found.code == kEps) {
    const EpsPreview preview = FindEpsPreview(file);
    if (!preview.found) return kNotRecognised;
    if (!preview.inside) return kCannotRead;
    picture = preview.bytes;
    magick = preview.isTiff ? "TIFF" : "WMF";
  }
  // The TIFF decoder fails alike on a missing page and on a damaged one; count first.
  if (magick == "TIFF" && CountTiffPages(picture) <= pageIndex) return kNoSuchPage;
  const bool bottomUp = (found.code == kBmp || found.code == kBmpRle) && BmpIsBottomUp(picture);

  StartMagick();
  ImageInfoPtr imageInfo(CloneImageInfo(nullptr));
  if (imageInfo == nullptr) return kNoMemory;
  // "TIFF:" names the decoder outright, so GraphicsMagick does not guess again.
  std::memcpy(imageInfo->magick, magick.data(), magick.size());
  imageInfo->magick[magick.size()] = '\0';
  std::memcpy(imageInfo->filename, magick.data(), magick.size());
  imageInfo->filename[magick.size()] = ':';
  imageInfo->filename[magick.size() + 1] = '\0';
  imageInfo->subimage = static_cast<unsigned long>(pageIndex);
  imageInfo->subrange = 1;

  Exception exception;
  ImageList images;
  {
    SilencedOutput quiet;
    images.reset(BlobToImage(imageInfo.get(), picture.data(), picture.size(), exception.get()));
  }
  if (images == nullptr || exception.severity() >= ErrorException) {
    return FailureStatus(exception.severity());
  }
  Image* page = FindPage(images.get(), pageIndex);
  if (page == nullptr) return kNoSuchPage;
  if (page->columns == 0 || page->rows == 0) return kDamaged;
  if (page->columns > kMaxSide || page->rows > kMaxSide) return kTooLarge;
  return DeliverPage(page, bottomUp, callbacks);
}

}  // namespace quillet::kit
