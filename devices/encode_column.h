// Column printers (encoder families 1, 2 and 3): nine-pin dot-matrix printers, 24-pin
// printers and the column ink-jets with 48 and 64 nozzles, and the IBM Quietwriter 2 and
// 3. They all take the picture as column bytes, top dot in the top bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/band_edges.h"

namespace quillet {

struct JobSettings;
class OutputChannel;

// What a page needs besides the settings, from the page layout and the job driver.
struct ColumnPage {
  int outputWidth = 0;     // dots across
  int leftMarginDots = 0;  // dots from the paper's left edge to the picture
  int topMarginSkip = 0;   // feed units from the top of the page to the picture
  int rowsRemaining = 0;   // picture rows still to print, this band's rows included
};

class ColumnEncoder {
 public:
  // Sizes the line and carried-row buffers for rows of `outputWidth` dots.
  explicit ColumnEncoder(int outputWidth);

  // The next band is the first of a page.
  void StartPage();

  // Sends one band (bandHeight rows, column-byte layout) and moves the paper past it.
  // `edges` are the band's inked columns over the output width, as the job driver found
  // them before the call.
  void EncodeBand(const JobSettings& settings, const ColumnPage& page, Band& band,
                  const BandEdges& edges, OutputChannel& channel);

  // After the last band: prints what the overlap mode of the 40-row Canon BJ Epson band
  // still holds back (the other half of the last seam row). Nothing for other printers.
  void EndPage(const JobSettings& settings, const ColumnPage& page, OutputChannel& channel);

  // Moves the paper down by `feedUnits` (`feedUnitsPerInch`) in the printer's own
  // command, in steps of at most 240 units. Nothing for 0 or less.
  static void MoveVertically(const JobSettings& settings, int feedUnits, OutputChannel& channel);

  // Where a head nozzle takes its dot from: a band row, the row carried over from the
  // previous band, or nothing; and which columns it prints.
  enum class Columns : uint8_t { kAll, kEven, kOdd, kSeam, kNotSeam };
  struct Nozzle {
    int16_t row = -1;  // band dot row; kCarriedRow; -1 never fires
    Columns columns = Columns::kAll;
  };
  static constexpr int16_t kCarriedRow = 1000;
  static constexpr int kMaxNozzles = 64;

  // One vertical pass of the head over a band.
  struct Pass {
    int bytesPerColumn = 3;
    bool straight = true;     // nozzle i prints band row i on every column
    bool narrowMode = false;  // a 24-nozzle pass of a 48-nozzle head (IBM mode byte 0x0C)
    std::array<Nozzle, kMaxNozzles> nozzles{};
  };

 private:
  void EncodeNinePin(const JobSettings& settings, const ColumnPage& page, Band& band,
                     const BandEdges& edges, OutputChannel& channel);
  void EncodeTwentyFourPin(const JobSettings& settings, const ColumnPage& page, Band& band,
                           const BandEdges& edges, OutputChannel& channel);
  void EncodeQuietwriter(const JobSettings& settings, const ColumnPage& page, Band& band,
                         const BandEdges& edges, OutputChannel& channel);
  // Fills line_ with the column bytes of columns first..last for one pass and plane;
  // with two horizontal passes the columns of the other parity stay 0x00.
  void BuildColumns(const Pass& pass, Band& band, int plane, bool colourJob, int first, int last,
                    int horizontalPasses, int horizontalPass);
  void SendSegmentHeader(const JobSettings& settings, const Pass& pass, int position, int columns,
                         OutputChannel& channel);
  void AfterBand(const JobSettings& settings, const ColumnPage& page, int verticalPasses,
                 OutputChannel& channel);

  int outputWidth_ = 0;
  int bandsPrinted_ = 0;
  std::vector<uint8_t> line_;
  std::string header_;
  std::vector<Segment> segments_;
  // The seam row held back per plane (one byte per column, the dot in the top bit).
  std::array<std::vector<uint8_t>, 4> carried_;
  bool carrying_ = false;
};

}  // namespace quillet
