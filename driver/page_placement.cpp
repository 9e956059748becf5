// Raster pages placed in the printable area.
#include "driver/page_placement.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quillet::driver {

// Cuts a raster page down to the part inside the printable area and turns the result into the
// engine's page and settings. PlaceRaster works in points from the page's top left, although the
// boxes it is given count upwards from the bottom, and changes to pixels at the end. PlacedPage
// adds the printable area's own corner to those offsets, so it needs the same header and area.
// ColourOf checks the pixel layout, and RasterPageSettings uses its answer to pick colour or grey
// settings.
PagePlacement PlaceRaster(const cups_page_header2_t& header, const ImageableBox& area) {
  const double xDpi = header.HWResolution[0];
  const double yDpi = header.HWResolution[1];
  const double pageWidth = header.PageSize[0];
  const double pageHeight = header.PageSize[1];
  const double rasterWidth = header.cupsWidth * 72.0 / xDpi;  // points
  const double rasterHeight = header.cupsHeight * 72.0 / yDpi;
  // The raster's top left corner on the page, in points from the page's top left.
  double rasterLeft = 0;
  double rasterTop = 0;
  // The box in whole points loses a fraction of the printable area's margins (14.4 points
  // become 14, three dot rows at 600 dpi); the box in real numbers keeps them.
  const float* exact = header.cupsImagingBBox;
  const unsigned* box = header.ImagingBoundingBox;
  // Whole pixels can make a full-page raster differ slightly from the page size, so up to 1.5
  // points are allowed. Such a raster starts at the page corner even when the header also carries
  // a box.
  const bool wholePage =
      std::abs(rasterWidth - pageWidth) < 1.5 && std::abs(rasterHeight - pageHeight) < 1.5;
  if (!wholePage && exact[2] > exact[0] && exact[3] > exact[1]) {
    rasterLeft = exact[0];
    rasterTop = pageHeight - exact[3];
  } else if (!wholePage && box[2] > box[0] && box[3] > box[1]) {
    rasterLeft = box[0];
    rasterTop = pageHeight - box[3];
  }
  const double areaLeft = area.left;
  const double areaTop = pageHeight - area.top;
  const double left = std::max(areaLeft, rasterLeft);
  const double top = std::max(areaTop, rasterTop);
  const double right = std::min(area.right, rasterLeft + rasterWidth);
  const double bottom = std::min(pageHeight - area.bottom, rasterTop + rasterHeight);
  PagePlacement placement;
  if (right <= left || bottom <= top) return placement;
  const auto columns = [&](double points) {
    return static_cast<uint32_t>(std::lround(points * xDpi / 72));
  };
  const auto lines = [&](double points) {
    return static_cast<uint32_t>(std::lround(points * yDpi / 72));
  };
  placement.left = std::min(columns(left - rasterLeft), header.cupsWidth);
  placement.top = std::min(lines(top - rasterTop), header.cupsHeight);
  // Both edges are rounded before subtracting, so left + width stays within cupsWidth, and right >
  // left keeps the unsigned difference from wrapping. A whole Letter page at 600 dpi with side
  // margins of 14.4 points gives left 120, right edge 4980 and width 4860.
  placement.width = std::min(columns(right - rasterLeft), header.cupsWidth) - placement.left;
  placement.height = std::min(lines(bottom - rasterTop), header.cupsHeight) - placement.top;
  // Zero unless the raster begins inside the printable area: at 600 dpi, a raster at 18 points in
  // an area starting at 14.4 gives 30.
  placement.areaLeft = columns(left - areaLeft);
  placement.areaTop = lines(top - areaTop);
  return placement;
}

DocumentPage PlacedPage(const cups_page_header2_t& header, const ImageableBox& area,
                        const PagePlacement& placement, bool rgb) {
  const double xDpi = header.HWResolution[0];
  const double yDpi = header.HWResolution[1];
  DocumentPage page;
  page.paperWidth = header.PageSize[0];
  page.paperHeight = header.PageSize[1];
  page.areaLeft = static_cast<uint32_t>(std::lround(area.left * xDpi / 72)) + placement.areaLeft;
  page.areaTop = static_cast<uint32_t>(std::lround((header.PageSize[1] - area.top) * yDpi / 72)) +
                 placement.areaTop;
  page.width = placement.width;
  page.height = placement.height;
  page.rgb = rgb;
  return page;
}

RasterColour ColourOf(const cups_page_header2_t& header) {
  const bool grey =
      header.cupsColorSpace == CUPS_CSPACE_W || header.cupsColorSpace == CUPS_CSPACE_SW;
  const bool rgb =
      header.cupsColorSpace == CUPS_CSPACE_RGB || header.cupsColorSpace == CUPS_CSPACE_SRGB;
  // A line too short for its pixels is refused, because PagePlacement::Cut may take up to
  // cupsWidth pixels from it; padding after the pixels is accepted.
  if (header.cupsBitsPerColor != 8 || header.cupsColorOrder != CUPS_ORDER_CHUNKED ||
      (!grey && !rgb) || header.cupsBytesPerLine < header.cupsWidth * (rgb ? 3 : 1)) {
    return RasterColour::kUnusable;
  }
  return rgb ? RasterColour::kRgb : RasterColour::kGrey;
}

ChosenSettings RasterPageSettings(const PrinterModel& model, const cups_page_header2_t& header,
                                  const OptionLookup& jobOption, const OptionLookup& queueDefault) {
  // An unusable raster counts as grey here without any report, so a caller has to ask ColourOf
  // itself.
  const bool rgb = ColourOf(header) == RasterColour::kRgb;
  const int xDpi = static_cast<int>(header.HWResolution[0]);
  const int yDpi = static_cast<int>(header.HWResolution[1]);
  ChosenSettings chosen = ChooseSettings(model, xDpi, yDpi, rgb, jobOption, queueDefault);
  DocumentSettings& settings = chosen.settings;
  // Printers with a black ink beside the colours print black with it.
  if (!settings.deviceCode.empty() && rgb && model.blackInk &&
      settings.deviceCode.find('`') == std::string::npos) {
    settings.deviceCode += '`';
  }
  settings.pclLaser = model.toner;
  return chosen;
}

}  // namespace quillet::driver
