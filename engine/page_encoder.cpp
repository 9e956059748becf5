// The encoders of the device families behind one small surface.
#include "engine/page_encoder.h"

#include "devices/band_edges.h"
#include "devices/device_table.h"
#include "devices/output_channel.h"
#include "job/band.h"
#include "job/job.h"

namespace quillet {
namespace {

// A visitor made of one lambda per encoder type.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Deduces the handler types from the braced lambdas, whose closure types have no name a caller
// could write out.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

// Each emplace destroys the encoder held before and builds the new one in place, so no state
// carries over from an earlier page.
void MakePageEncoder(const JobSettings& s, const PageGeometry& page, PageEncoder& encoder) {
  const int width = page.outputWidth;
  const int height = page.outputHeight;
  // Tested before the family, so a PCX file gets its writer whatever family the device has.
  if (s.isPcxFile) {
    encoder.emplace<PcxWriter>(width, height);
    return;
  }
  switch (s.encoderFamily) {
    // These three families share one encoder type; what sets them apart has to come from the
    // settings passed with each call.
    case EncoderFamily::kNinePin:
    case EncoderFamily::kTwentyFourPin:
    case EncoderFamily::kQuietwriter:
      encoder.emplace<ColumnEncoder>(width);
      break;
    case EncoderFamily::kRaster:
      encoder.emplace<RasterEncoder>(width);
      break;
    case EncoderFamily::kPrimera:
      encoder.emplace<PrimeraEncoder>(width);
      break;
    case EncoderFamily::kRowColour:
      encoder.emplace<RowColourEncoder>(width);
      break;
    case EncoderFamily::kPostScript:
      encoder.emplace<PostScriptEncoder>(width, height);
      break;
    case EncoderFamily::kNone:
      encoder.emplace<std::monostate>();
      break;
  }
}

void StartEncodedPage(Job& job, const PageGeometry& page, PageEncoder& encoder,
                      OutputChannel& channel, bool sendOpening) {
  JobSettings& s = job.settings;
  const int skip = page.topSkip;
  // An exact handler wins over the generic one, which therefore starts the PCX, column, raster and
  // Primera encoders. This step runs even when the opening bytes are not wanted.
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [](RowColourEncoder&) {},
                 [&](PostScriptEncoder& e) { e.StartPage(channel); },
                 [](auto& e) { e.StartPage(); },
             },
             encoder);
  if (!sendOpening) return;

  // The hooks capture this call's locals by reference, so they must not be kept after it returns.
  // They ignore the sink they are handed and write to the channel.
  PageStartHooks hooks;
  hooks.copyRomCode = [&](ByteSink&) { PrimeraEncoder::CopyRomCode(job, channel); };
  // MoveVertically needs no encoder object; the visit only picks the function by the type held.
  hooks.moveTopMargin = [&](ByteSink&) {
    std::visit(Overloaded{
                   [&](RasterEncoder&) { RasterEncoder::MoveVertically(s, skip, channel); },
                   [&](ColumnEncoder&) { ColumnEncoder::MoveVertically(s, skip, channel); },
                   [&](RowColourEncoder&) { RowColourEncoder::MoveVertically(s, skip, channel); },
                   [](auto&) {},  // the others place the picture themselves
               },
               encoder);
  };
  SendPageStart(s, channel, hooks);
}

void EncodePageBand(const JobSettings& s, const PageGeometry& geometry, PageEncoder& encoder,
                    Band& band, int pass, int rowsLeft, OutputChannel& channel) {
  // The inked columns of each plane, which the encoders use to skip blank stretches.
  BandEdges edges;
  // For the excluded kinds the edges stay default-constructed.
  if (!s.isPcxFile && !s.primeraPr && !s.nativeSize) {
    edges = ScanBandEdges(ShapeOf(band, s.columnStep), 0, geometry.outputWidth - 1);
  }
  const RasterPage page{geometry.outputWidth, geometry.leftMargin, geometry.topSkip};
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&](PcxWriter& e) { e.EncodeBand(s, band, channel); },
                 [&](ColumnEncoder& e) {
                   // Only the column encoder is told the rows left. DrawPage lowers the count by
                   // the band height after each band: 100 rows in bands of 48 give 100, 52, 4, so
                   // the last band may be only partly filled.
                   const ColumnPage columnPage{geometry.outputWidth, geometry.leftMargin,
                                               geometry.topSkip, rowsLeft};
                   e.EncodeBand(s, columnPage, band, edges, channel);
                 },
                 [&](RasterEncoder& e) { e.EncodeBand(s, page, band, edges, channel); },
                 [&](PrimeraEncoder& e) { e.EncodeBand(s, page, band, pass, channel); },
                 [&](RowColourEncoder& e) { e.EncodeBand(s, page, band, edges, channel); },
                 [&](PostScriptEncoder& e) { e.EncodeBand(s, band, channel); },
             },
             encoder);
}

void EndEncodedPage(const JobSettings& s, const PageGeometry& page, PageEncoder& encoder,
                    OutputChannel& channel) {
  // Null for every other encoder, which then sends nothing here. DrawPage calls this before
  // SendPageEnd, so held rows still land on their own page.
  if (auto* column = std::get_if<ColumnEncoder>(&encoder)) {
    const ColumnPage columnPage{page.outputWidth, page.leftMargin, page.topSkip, 0};
    column->EndPage(s, columnPage, channel);
  }
}

}  // namespace quillet
