// Raster printers. Each band goes out as one or more segments of raster rows; blank
// bands only move the paper. LaserJet and QuietJet (dialects 1, 2) restart and position
// the raster for every segment; the other PCL printers and RTL (dialects 3, 4) set it up
// once per page at the left margin and send every row from the picture's column 0, so
// that each dot lands where it belongs whatever column a band's ink starts at. CaPSL and
// PPDS (dialect 0) have their own raster block headers with the data size up front.
#include "devices/encode_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "devices/output_channel.h"
#include "devices/row_compression.h"
#include "job/job_settings.h"

namespace quillet {
namespace {

using namespace std::literals;

bool IsPpds(const JobSettings& s) {
  return s.rasterDialect == RasterDialect::kOwnCommands && s.deviceLetter == '4';
}
bool IsCapsl(const JobSettings& s) {
  return s.rasterDialect == RasterDialect::kOwnCommands &&
         (s.deviceLetter == '@' || s.deviceLetter == 'D');
}
bool IsRtl(const JobSettings& s) {
  return s.deviceLetter == '0';
}

// Planes of a dot row in the order the printers take them: black, cyan, magenta, yellow.
std::span<const int> PlaneOrder(int planeCount) {
  static constexpr std::array<int, 4> kFour = {ink::kBlack, ink::kCyan, ink::kMagenta,
                                               ink::kYellow};
  static constexpr std::array<int, 3> kThree = {ink::kCyan, ink::kMagenta, ink::kYellow};
  static constexpr std::array<int, 1> kOne = {ink::kGrey};
  if (planeCount == 4) return kFour;
  if (planeCount == 3) return kThree;
  return kOne;
}

// Bytes of one plane's row in a segment from column s: the segment's width, or with
// several planes of colour command set 2 the plane's own inked width.
int PlaneRowBytes(const JobSettings& s, const BandEdges& edges, const Segment& segment, int plane,
                  int segmentBytes) {
  if (s.rasterCompression == 0 || s.planeCount == 1 || s.colourCommandSet != 2) {
    return segmentBytes;
  }
  int end = edges.planeEnd[static_cast<size_t>(plane - 1)];
  return std::max(0, end / 8 - segment.start / 8 + 1);
}

}  // namespace

RasterEncoder::RasterEncoder(int outputWidth)
    : packed_(MaxCompressedSize(static_cast<size_t>(outputWidth / 8 + 1))) {
  segments_.reserve(160);
}

std::span<const uint8_t> RasterEncoder::PackRow(const uint8_t* row, int count, int method) {
  std::span<const uint8_t> source(row, static_cast<size_t>(count));
  if (method == 0) return source;
  size_t length = CompressRow(source, method, packed_);
  return std::span<const uint8_t>(packed_.data(), length);
}

std::span<const uint8_t> RasterEncoder::PackSegment(const JobSettings& s, Band& band,
                                                    const BandShape& shape, const BandEdges& edges,
                                                    const Segment& segment) {
  const int n = segment.end / 8 - segment.start / 8 + 1;
  const auto order = PlaneOrder(s.planeCount);
  // Room for every row of the widest segment at its longest: the same for every band of a
  // job, so the buffer grows on the job's first block only.
  const size_t room = packed_.size() * static_cast<size_t>(shape.byteRows) * order.size();
  if (segmentData_.size() < room) segmentData_.resize(room);
  const std::span<uint8_t> out(segmentData_);
  size_t length = 0;
  for (int row = 0; row < shape.byteRows; ++row) {
    for (int plane : order) {
      const int count = PlaneRowBytes(s, edges, segment, plane, n);
      std::span<const uint8_t> source(band.ByteRow(plane, row) + segment.start / 8,
                                      static_cast<size_t>(count));
      length += CompressRow(source, s.rasterCompression, out.subspan(length));
    }
  }
  return out.first(length);
}

void RasterEncoder::MoveVertically(const JobSettings& s, int feedUnits, OutputChannel& channel) {
  if (feedUnits == 0) return;
  if (IsPpds(s)) {
    channel.SendString("\x1B[Q\x06\x00\x03\x04\x00\x00"sv);  // relative move
    int unitsPerDot = std::max(1, s.feedUnitsPerInch / 300);
    channel.SendWordBigEndian(static_cast<uint16_t>(feedUnits / unitsPerDot));
    return;
  }
  const double decipoints = static_cast<double>(feedUnits) / s.feedUnitsPerInch * 720;
  if (IsCapsl(s)) {
    channel.SendString("\x1B["sv);
    channel.SendReal(decipoints);
    channel.SendByte('e');  // vertical relative move
    return;
  }
  channel.SendString(feedUnits > 0 ? "\x1B&a+"sv : "\x1B&a"sv);
  channel.SendReal(decipoints);
  channel.SendByte('V');  // vertical position in decipoints
}

void RasterEncoder::EncodeBand(const JobSettings& s, const RasterPage& page, Band& band,
                               const BandEdges& scanned, OutputChannel& channel) {
  const bool firstBand = firstBand_;
  firstBand_ = false;
  const int rowBytes = (page.outputWidth + 7) / 8;
  const BandShape shape = ShapeOf(band, s.columnStep);
  BandEdges edges = scanned;

  // Colour command set 1 takes RGB-style bits: a set bit leaves the ink off.
  bool fullWidth = false;
  if (s.colourCommandSet == 1 && s.planeCount > 1) {
    for (int plane = 1; plane <= s.planeCount; ++plane) {
      for (int row = 0; row < shape.byteRows; ++row) {
        uint8_t* bytes = band.ByteRow(plane, row);
        for (int i = 0; i < rowBytes; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
      }
    }
    if (s.deviceLetter != '@') {
      fullWidth = true;
      edges.blank = false;
      edges.start = 0;
      edges.end = page.outputWidth - 1;
    }
  }

  const int feedPerBand = (s.feedUnitsPerInch / static_cast<int>(s.verticalDpi)) * s.bandHeight;
  if (edges.blank && !RasterByPage(s.rasterDialect)) {
    MoveVertically(s, feedPerBand, channel);
    return;
  }

  const bool pageRaster = RasterByPage(s.rasterDialect);
  if (edges.blank) {
    segments_.assign(1, Segment{0, 0});
  } else if (pageRaster) {
    segments_.assign(1, Segment{0, edges.end});  // every row from the picture's column 0
  } else if (fullWidth) {
    segments_.assign(1, Segment{edges.start, edges.end});
  } else {
    SplitSegments(shape, edges, s.gapSkipWidth, segments_);
  }

  const int method = s.rasterCompression;
  const auto order = PlaneOrder(s.planeCount);
  for (size_t index = 0; index < segments_.size(); ++index) {
    const Segment& segment = segments_[index];
    const bool last = index + 1 == segments_.size();
    const int n = segment.end / 8 - segment.start / 8 + 1;
    const double x = (segment.start + page.leftMarginDots) / s.horizontalDpi;
    // CaPSL and PPDS give the size of the segment's rows in its header: the rows are packed
    // once, before the header, and go out after it as one block.
    std::span<const uint8_t> block;
    if (s.rasterDialect == RasterDialect::kOwnCommands)
      block = PackSegment(s, band, shape, edges, segment);

    if (s.rasterDialect == RasterDialect::kLaserJet ||
        s.rasterDialect == RasterDialect::kQuietJet || (pageRaster && firstBand)) {
      channel.SendString("\x1B*t"sv);
      channel.SendDecimal(static_cast<int16_t>(std::lround(s.horizontalDpi)));
      channel.SendByte('R');  // raster resolution
      channel.SendString("\x1B&a+"sv);
      channel.SendReal(x * 720);
      channel.SendByte('H');  // horizontal position in decipoints
      if (s.colourCommandSet != 0) {
        if (IsRtl(s)) {
          channel.SendString("\x1B*v6W"sv);  // configure image data: 6 bytes follow
          const uint8_t config[6] = {0, 0, static_cast<uint8_t>(s.planeCount), 8, 8, 8};
          channel.SendBytes(config, 6, 1);
        } else {
          channel.SendString(s.colourCommandSet == 2 ? "\x1B*r-"sv : "\x1B*r"sv);
          channel.SendDecimal(static_cast<int16_t>(s.planeCount));
          channel.SendByte('U');  // planes per row
        }
        channel.SendString("\x1B*r"sv);
        channel.SendDecimal(static_cast<int16_t>((page.outputWidth + 7) / 8 * 8));
        channel.SendByte('S');  // raster width in dots
      }
      if (method != 0) {
        channel.SendString("\x1B*b"sv);
        channel.SendDecimal(static_cast<int16_t>(method));
        channel.SendByte('M');  // compression method
      }
      channel.SendString(s.rasterDialect == RasterDialect::kQuietJet
                             ? "\x1B*rA"sv
                             : "\x1B*r1A"sv);  // start raster
      if (IsRtl(s) && firstBand && page.topMarginSkip > 0) {
        channel.SendString("\x1B*b"sv);
        channel.SendDecimal(static_cast<int16_t>(page.topMarginSkip));
        channel.SendByte('Y');  // skip rows: the top margin
      }
    } else if (IsPpds(s)) {
      channel.SendString("\x1B[Q\x06\x00\x03\x04"sv);  // relative move to the segment
      channel.SendWordBigEndian(static_cast<uint16_t>(std::lround(x * 300)));
      channel.SendString("\x00\x00\x1B[h"sv);  // raster image block
      channel.SendWordLittleEndian(static_cast<uint16_t>(7 + method + block.size()));
      channel.SendByte(static_cast<uint8_t>(6 + method));
      channel.SendWordBigEndian(static_cast<uint16_t>(std::lround(s.horizontalDpi)));
      channel.SendWordBigEndian(static_cast<uint16_t>(std::lround(s.horizontalDpi)));
      channel.SendWordBigEndian(static_cast<uint16_t>(n));
      if (method != 0) channel.SendString("\x00\x11"sv);  // packed bits
    } else if (IsCapsl(s)) {
      std::string header = "\x1B[" + std::to_string(std::lround(x * 720)) + "a";  // position
      header += "\x1B[" + std::to_string(block.size()) + ";" + std::to_string(n) + ";" +
                std::to_string(std::lround(s.horizontalDpi));
      if (method != 0) {
        header += ";11;" + std::to_string(s.bandHeight);
        header += s.planeCount == 1 ? ";;;0;;" : ";;;11;;";
      }
      header += ".r";  // raster image
      channel.SendString(header);
    }
    // A blank band of a page raster has no rows: it only sets the raster up on the
    // page's first band, and its rows are skipped below.
    if (edges.blank) break;

    if (s.rasterDialect == RasterDialect::kOwnCommands) {
      channel.SendBytes(block, block.size(), 1);
    } else {
      // The rows, top to bottom, each plane of a dot row in printer order.
      for (int row = 0; row < shape.byteRows; ++row) {
        for (size_t k = 0; k < order.size(); ++k) {
          const int plane = order[k];
          const int count = PlaneRowBytes(s, edges, segment, plane, n);
          std::span<const uint8_t> bytes =
              PackRow(band.ByteRow(plane, row) + segment.start / 8, count, method);
          channel.SendString("\x1B*b"sv);
          channel.SendDecimal(static_cast<int16_t>(bytes.size()));
          channel.SendByte(k + 1 == order.size() ? 'W' : 'V');  // row or plane transfer
          channel.SendBytes(bytes, bytes.size(), 1);
        }
      }
    }

    if (IsCapsl(s)) {
      if (last) MoveVertically(s, feedPerBand, channel);
      channel.SendByte('\r');
    } else if (s.rasterDialect == RasterDialect::kLaserJet ||
               s.rasterDialect == RasterDialect::kQuietJet) {
      channel.SendString("\x1B*rB\r"sv);  // end raster
      if (!last) MoveVertically(s, -feedPerBand, channel);
    } else if (IsPpds(s)) {
      channel.SendByte('\r');
      if (!last) MoveVertically(s, -feedPerBand, channel);
    }
  }

  if (edges.blank && pageRaster) {
    channel.SendString("\x1B*b"sv);
    channel.SendDecimal(static_cast<int16_t>(s.bandHeight));
    channel.SendByte('Y');  // skip the band's rows
  }
}

}  // namespace quillet
