// PWG raster test pages written with the CUPS raster library.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::testing_support {

// A PWG raster file of `pages` Letter pages at `dpi`: black text-like bars, a grey ramp
// and, in colour, a red-to-blue band, with ink up to every edge of the sheet so that the
// placement in the printable area shows. With `apple`, the same pages as Apple raster (URF).
inline bool WritePwgRaster(const std::string& path, int xDpi, int yDpi, bool rgb, int pages,
                           bool apple = false) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster =
      cupsRasterOpen(fd, apple ? CUPS_RASTER_WRITE_APPLE : CUPS_RASTER_WRITE_PWG);
  bool written = raster != nullptr;
  for (int page = 0; written && page < pages; ++page) {
    cups_page_header2_t header;
    written = cupsRasterInitPWGHeader(&header, pwgMediaForPWG("na_letter_8.5x11in"),
                                      rgb ? "srgb_8" : "sgray_8", xDpi, yDpi, "one-sided",
                                      nullptr) != 0 &&
              cupsRasterWriteHeader2(raster, &header) != 0;
    const unsigned width = header.cupsWidth;
    const unsigned step = rgb ? 3 : 1;
    std::vector<uint8_t> line(header.cupsBytesPerLine);
    for (unsigned y = 0; written && y < header.cupsHeight; ++y) {
      for (unsigned x = 0; x < width; ++x) {
        uint8_t grey = 255;
        uint8_t red = 255, green = 255, blue = 255;
        if (y < 40 || y + 40 >= header.cupsHeight || x < 40 || x + 40 >= width) grey = 0;  // frame
        if ((y / 30) % 4 == 1 && (x / 17 + page) % 3 != 0) grey = 0;                       // "text"
        if (y > header.cupsHeight / 2 && y < header.cupsHeight / 2 + 200) {
          grey = static_cast<uint8_t>(x * 255 / width);  // ramp
          red = grey;
          blue = static_cast<uint8_t>(255 - grey);
          green = 128;
        } else {
          red = green = blue = grey;
        }
        if (rgb) {
          line[x * step] = red;
          line[x * step + 1] = green;
          line[x * step + 2] = blue;
        } else {
          line[x] = grey;
        }
      }
      written = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) ==
                header.cupsBytesPerLine;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  close(fd);
  return written;
}

}  // namespace quillet::testing_support
