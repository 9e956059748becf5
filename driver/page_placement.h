// Where a raster page lands on the paper: the part of a CUPS or PWG raster page that lies in
// the printer model's printable area, the document page the engine prints it as, and the
// settings a raster page prints with. The CUPS filter and the printer application place
// pages alike, so a page prints the same by either route.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <span>

#include "driver/ppd_options.h"
#include "driver/printer_models.h"
#include "engine/document_job.h"

namespace quillet::driver {

// Where a page's raster lies and which part of it the printer gets, in pixels.
struct PagePlacement {
  uint32_t left = 0;  // the first raster column and line inside the printable area
  uint32_t top = 0;
  uint32_t width = 0;  // columns and lines of the raster inside it
  uint32_t height = 0;
  uint32_t areaLeft = 0;  // where they start in the printable area
  uint32_t areaTop = 0;

  bool Empty() const { return width == 0 || height == 0; }
  // The part of a raster line the printer gets.
  std::span<const uint8_t> Cut(const uint8_t* line, bool rgb) const {
    const size_t step = rgb ? 3 : 1;
    return {line + static_cast<size_t>(left) * step, static_cast<size_t>(width) * step};
  }
};

// A raster covers either the whole page (Ghostscript's, PWG raster) or only its imaging box
// (CUPS's image filter); its pixels inside the printable area `area` of the page are
// printed. Empty when the raster and the printable area do not meet.
PagePlacement PlaceRaster(const cups_page_header2_t& header, const ImageableBox& area);

// The document page of a placed raster: the sheet, the printable area's corner and the
// placed raster's size, in the page's dots.
DocumentPage PlacedPage(const cups_page_header2_t& header, const ImageableBox& area,
                        const PagePlacement& placement, bool rgb);

// The raster page's colour: one grey byte or red, green and blue bytes a pixel at 8 bits,
// chunky; anything else the engine does not take.
enum class RasterColour : uint8_t { kGrey, kRgb, kUnusable };
RasterColour ColourOf(const cups_page_header2_t& header);

// The settings a raster page of `model` prints with (the job's options, else the queue's
// defaults): ChooseSettings at the page's resolution, with the black ink of a colour
// printer that has one and the laser's page placement. The device code is empty when the
// model does not print at the page's resolution.
ChosenSettings RasterPageSettings(const PrinterModel& model, const cups_page_header2_t& header,
                                  const OptionLookup& jobOption, const OptionLookup& queueDefault);

}  // namespace quillet::driver
