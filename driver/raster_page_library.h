// A page of CUPS raster rows handed to the engine in process. The engine reads pictures of
// other formats through an image interpreter library whose ReadPage entry describes the
// picture and delivers its rows through two callbacks; this library is such an
// interpreter, loaded from memory instead of a file, whose picture is the raster page the
// filter has just read the header of. Rows stream from the raster into the engine one by
// one, so no page is ever held outside the engine's own image store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/shared_library.h"

namespace quillet::driver {

// Where a page's raster lines come from, top line first.
class RasterLines {
 public:
  virtual ~RasterLines() = default;
  // Fills `line` with the next whole raster line; false when the stream ends or fails.
  [[nodiscard]] virtual bool ReadLine(std::span<uint8_t> line) = 0;
};

// One raster page and the part of it the engine is given.
struct RasterPage {
  uint32_t lineBytes = 0;  // bytes of one raster line
  uint32_t lineCount = 0;  // raster lines on the page
  bool rgb = false;        // red, green, blue bytes a pixel; else one grey byte (0 black)
  uint32_t xDpi = 0;
  uint32_t yDpi = 0;
  // The printable area in pixels: the columns and lines the engine gets.
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

class RasterPageLibrary : public platform::SharedLibraries {
 public:
  // The page the next job reads, its lines taken from `lines` (kept, not owned, until the
  // next SetPage). Sizes the row buffers once for the page.
  void SetPage(const RasterPage& page, RasterLines& lines);
  // Raster lines of the current page read so far.
  uint32_t LinesRead() const { return linesRead_; }
  // Reads and drops the page's lines the engine did not take; false when the stream fails.
  [[nodiscard]] bool SkipRestOfPage();

  // Any path loads this library; its entries are "IdentifyFormat" and "ReadPage".
  void* Load(const std::string& path) override;
  void* Lookup(void* library, const char* name) override;
  void Free(void* library) override;

  // The format code the engine is told the pictures have: past the named formats, so its
  // progress line says "format 24" rather than name a file format.
  static constexpr int16_t kFormatCode = 24;

  // ReadPage for the loaded library: describes the page and delivers the printable
  // area's rows; 0 when every row was taken, -255 when the engine stopped or the raster
  // ended early.
  int16_t DeliverPage(void* rowCallback, void* user, void* infoCallback);

 private:
  bool ReadLine();

  RasterPage page_;
  RasterLines* lines_ = nullptr;
  uint32_t linesRead_ = 0;
  std::vector<uint8_t> line_;  // one raster line as read
  std::vector<uint8_t> row_;   // one row for the engine: blue, green, red for colour
};

}  // namespace quillet::driver
