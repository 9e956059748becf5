// Column printers. A band goes out as lines of graphics, one line per vertical pass, ink
// plane and horizontal pass; each line is one positioned graphics command per segment
// (nine-pin printers and the Quietwriter pad from the left edge with blank columns
// instead), ended by CR. Between vertical passes and after the band the paper moves in
// the printer's own command. Notes on the head layouts are at the end of the file.
#include "devices/encode_column.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "devices/device_table.h"
#include "devices/output_channel.h"
#include "job/job_settings.h"

namespace quillet {
namespace {

using namespace std::literals;

constexpr uint8_t kEsc = 0x1B;
// Byte rows a head reaches: 64 nozzles, eight dot rows to a byte row.
constexpr int kMaxGroups = ColumnEncoder::kMaxNozzles / 8;

// Ink planes of a line in the order the printers lay them over each other: yellow, cyan,
// magenta, then black.
std::span<const int> PlaneOrder(int planeCount) {
  static constexpr std::array<int, 4> kFour = {ink::kYellow, ink::kCyan, ink::kMagenta,
                                               ink::kBlack};
  static constexpr std::array<int, 3> kThree = {ink::kYellow, ink::kCyan, ink::kMagenta};
  static constexpr std::array<int, 1> kOne = {ink::kGrey};
  if (planeCount == 4) return kFour;
  if (planeCount == 3) return kThree;
  return kOne;
}

bool ColourJob(const JobSettings& s) {
  return s.colourComponents != 1;
}

// The seam row of the 40-row Canon BJ Epson band goes out on these columns with the band
// above it; the others with the band below.
bool SeamColumn(int column, bool colourJob) {
  return colourJob ? column % 4 == 0 : column % 2 == 0;
}

bool Prints(ColumnEncoder::Columns columns, int column, bool colourJob) {
  using Columns = ColumnEncoder::Columns;
  switch (columns) {
    case Columns::kAll:
      return true;
    case Columns::kEven:
      return column % 2 == 0;
    case Columns::kOdd:
      return column % 2 == 1;
    case Columns::kSeam:
      return SeamColumn(column, colourJob);
    case Columns::kNotSeam:
      return !SeamColumn(column, colourJob);
  }
  return false;
}

void FlushDevice(OutputChannel& channel) {
  if (channel.kind() == destination::kDevice) channel.Flush();
}

// Heads and passes of a band. Nozzle i of a pass sits i dot rows below the head's top.
struct HeadPlan {
  int horizontalPasses = 1;
  int verticalPasses = 1;
  bool seamCarry = false;  // the 40-row Canon BJ Epson overlap band
  std::array<ColumnEncoder::Pass, 3> passes{};
};

using Pass = ColumnEncoder::Pass;
using Columns = ColumnEncoder::Columns;

// Pass p of n interleaved passes prints the rows p, p + n, p + 2n, ... of the band.
Pass InterleavedPass(int bytesPerColumn, int passes, int p, int bandRows) {
  Pass pass;
  pass.bytesPerColumn = bytesPerColumn;
  pass.straight = passes == 1 && bytesPerColumn * 8 <= bandRows;
  for (int i = 0; i < bytesPerColumn * 8; ++i) {
    int row = i * passes + p;
    if (row < bandRows) pass.nozzles[static_cast<size_t>(i)].row = static_cast<int16_t>(row);
  }
  return pass;
}

HeadPlan NinePinPlan(const JobSettings& s, bool blank) {
  HeadPlan plan;
  plan.horizontalPasses = std::max(1, static_cast<int>(s.horizontalDpi) / 120);
  plan.verticalPasses = blank ? 1 : std::clamp(static_cast<int>(s.verticalDpi) / 72, 1, 3);
  for (int p = 0; p < plan.verticalPasses; ++p) {
    plan.passes[static_cast<size_t>(p)] = InterleavedPass(1, plan.verticalPasses, p, s.bandHeight);
  }
  return plan;
}

HeadPlan TwentyFourPinPlan(const JobSettings& s) {
  HeadPlan plan;
  const char letter = s.deviceLetter;
  const int vertical = static_cast<int>(s.verticalDpi);
  const bool overlap = s.bandOverlapRows != 0;
  int h = std::max(1, static_cast<int>(s.horizontalDpi) / 180);
  int v = std::clamp(vertical / 180, 1, 2);
  int bytesPerColumn = 3;
  if (letter == '#') {
    h = 1;
  } else if ((letter == '7' || letter == 'B' || letter == 'J') && vertical == 360) {
    h = 1;
    v = 1;
    bytesPerColumn = 6;
  } else if (letter == 'G') {
    h = 1;
    v = 1;
    bytesPerColumn = 8;
  }
  plan.horizontalPasses = h;
  plan.verticalPasses = v;
  for (int p = 0; p < v; ++p) {
    plan.passes[static_cast<size_t>(p)] = InterleavedPass(bytesPerColumn, v, p, s.bandHeight);
  }
  if (!overlap || vertical != 360) return plan;

  if (letter == '7') {
    // Two passes 8 rows apart. The full head prints rows 0-7 and 32-47, and rows 8-31 on
    // even columns; after the 8-row step its top 24 nozzles print rows 8-31 (the band
    // shifted by one row group) on odd columns.
    plan.verticalPasses = 2;
    Pass& full = plan.passes[0];
    full.straight = false;
    for (int i = 8; i < 32; ++i) full.nozzles[static_cast<size_t>(i)].columns = Columns::kEven;
    Pass narrow;
    narrow.bytesPerColumn = 3;
    narrow.straight = false;
    narrow.narrowMode = true;
    for (int i = 0; i < 24; ++i) {
      narrow.nozzles[static_cast<size_t>(i)] = {static_cast<int16_t>(8 + i), Columns::kOdd};
    }
    plan.passes[1] = narrow;
  } else if (letter == 'B') {
    // 40 rows under a 48-nozzle head that sits one row above the band: nozzle 0 prints
    // what the band above left of its last row, nozzles 1-39 the rows 0-38, and nozzle
    // 40 the seam columns of row 39; the rest of row 39 waits for the next band.
    plan.seamCarry = true;
    Pass& pass = plan.passes[0];
    pass = Pass{};
    pass.bytesPerColumn = 6;
    pass.straight = false;
    pass.nozzles[0].row = ColumnEncoder::kCarriedRow;
    const int last = s.bandHeight - 1;
    for (int i = 1; i <= last; ++i) pass.nozzles[static_cast<size_t>(i)].row = int16_t(i - 1);
    pass.nozzles[static_cast<size_t>(last + 1)] = {static_cast<int16_t>(last), Columns::kSeam};
  }
  return plan;
}

// Column bytes from the 6-bit printers' point of view: 24 dots become four bytes of six,
// top dot in the high bit of the first. Works backwards so it can expand in place.
void ToSixBitColumns(std::vector<uint8_t>& line, int columns) {
  for (int c = columns - 1; c >= 0; --c) {
    const uint8_t* in = &line[static_cast<size_t>(c * 3)];
    const uint32_t dots = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    uint8_t* out = &line[static_cast<size_t>(c * 4)];
    out[3] = static_cast<uint8_t>(dots & 0x3F);
    out[2] = static_cast<uint8_t>((dots >> 6) & 0x3F);
    out[1] = static_cast<uint8_t>((dots >> 12) & 0x3F);
    out[0] = static_cast<uint8_t>((dots >> 18) & 0x3F);
  }
}

void SendWordAt(std::string& text, size_t at, int value) {
  text[at] = static_cast<char>(value & 0xFF);
  text[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

ColumnEncoder::ColumnEncoder(int outputWidth) : outputWidth_(std::max(outputWidth, 1)) {
  line_.reserve(static_cast<size_t>(outputWidth_) * 8);
  segments_.reserve(160);
  for (auto& row : carried_) row.assign(static_cast<size_t>(outputWidth_), 0);
}

void ColumnEncoder::StartPage() {
  bandsPrinted_ = 0;
  for (auto& row : carried_) std::fill(row.begin(), row.end(), 0);
  carrying_ = false;
}

void ColumnEncoder::MoveVertically(const JobSettings& s, int feedUnits, OutputChannel& channel) {
  while (feedUnits > 0) {
    const int step = std::min(feedUnits, 240);
    feedUnits -= step;
    const auto n = static_cast<uint8_t>(step);
    switch (s.deviceLetter) {
      case 'O':  // Toshiba: line spacing in 1/48 inch, then LF
        channel.SendString("\x1BL"sv);
        channel.SendDecimalTail(static_cast<int16_t>(100 + step / 5));
        channel.SendByte('\n');
        break;
      case 'G':
      case 'J':
        channel.SendString(
            "\x1C"
            "CJ\x04"sv);  // paper feed
        channel.SendByte(n);
        break;
      case 'W':
        channel.SendString(
            "\x1B"
            "3"sv);  // line spacing n/216, then LF
        channel.SendByte(n);
        channel.SendByte('\n');
        break;
      case '&':
        channel.SendString("\x1B(e\x02\x00\x00"sv);  // Canon native paper feed
        channel.SendByte(n);
        break;
      case ':':
        channel.SendString("\x1B\x1CJ"sv);  // Star paper feed
        channel.SendByte(n);
        break;
      case 'R':
        for (int i = 0; i < step; ++i)
          channel.SendString(
              "\x1B"
              "A"sv);  // one feed unit
        break;
      default:
        channel.SendString("\x1BJ"sv);  // paper feed n units
        channel.SendByte(n);
        break;
    }
  }
}

void ColumnEncoder::EncodeBand(const JobSettings& s, const ColumnPage& page, Band& band,
                               const BandEdges& edges, OutputChannel& channel) {
  if (s.encoderFamily == EncoderFamily::kNinePin) {
    EncodeNinePin(s, page, band, edges, channel);
  } else if (s.encoderFamily == EncoderFamily::kQuietwriter) {
    EncodeQuietwriter(s, page, band, edges, channel);
  } else {
    EncodeTwentyFourPin(s, page, band, edges, channel);
  }
  ++bandsPrinted_;
}

void ColumnEncoder::BuildColumns(const Pass& pass, Band& band, int plane, bool colourJob, int first,
                                 int last, int horizontalPasses, int horizontalPass) {
  const int bytes = pass.bytesPerColumn;
  const int columns = last - first + 1;
  line_.assign(static_cast<size_t>(columns * std::max(bytes, 4)), 0);
  std::array<const uint8_t*, kMaxGroups> groups{};
  const int groupCount = std::min(band.byteRows(), kMaxGroups);
  for (int g = 0; g < groupCount; ++g) groups[static_cast<size_t>(g)] = band.ByteRow(plane, g);
  const uint8_t* carried = carried_[static_cast<size_t>(plane - 1)].data();

  if (pass.straight) {
    for (int column = first; column <= last; ++column) {
      if (horizontalPasses == 2 && ((column + horizontalPass) & 1) != 0) continue;
      uint8_t* out = &line_[static_cast<size_t>((column - first) * bytes)];
      for (int b = 0; b < bytes; ++b) out[b] = groups[static_cast<size_t>(b)][column];
    }
    return;
  }

  // Nozzle by nozzle: each sets its bit in the column bytes of the columns it prints.
  uint8_t* line = line_.data();
  for (int n = 0; n < bytes * 8; ++n) {
    const Nozzle& nozzle = pass.nozzles[static_cast<size_t>(n)];
    if (nozzle.row < 0) continue;
    const bool fromCarried = nozzle.row == kCarriedRow;
    const uint8_t* source = fromCarried ? carried : groups[static_cast<size_t>(nozzle.row >> 3)];
    const int down = fromCarried ? 7 : 7 - (nozzle.row & 7);  // the dot's bit in its byte
    const int up = 7 - (n & 7);                               // the nozzle's bit
    uint8_t* out = line + (n >> 3);

    // The columns printed: every column, every second or every fourth from a start, or
    // (for the columns off the seam) those the test lets through.
    int start = first;
    int step = 1;
    bool checked = false;
    switch (nozzle.columns) {
      case Columns::kAll:
        break;
      case Columns::kEven:
      case Columns::kOdd:
        step = 2;
        start += (first & 1) != (nozzle.columns == Columns::kOdd ? 1 : 0);
        break;
      case Columns::kSeam:
        step = colourJob ? 4 : 2;
        start = (first + step - 1) / step * step;
        break;
      case Columns::kNotSeam:
        checked = true;
        break;
    }
    if (horizontalPasses == 2) {
      // Only the columns of this horizontal pass's parity.
      const int parity = horizontalPass & 1;
      if (step == 1) {
        step = 2;
        start += (start & 1) != parity;
      } else if ((start & 1) != parity) {
        continue;  // a step of 2 or 4 keeps the start's parity
      }
    }
    for (int column = start; column <= last; column += step) {
      if (checked && !Prints(nozzle.columns, column, colourJob)) continue;
      const int dot = (source[column] >> down) & 1;
      out[static_cast<ptrdiff_t>(column - first) * bytes] |= static_cast<uint8_t>(dot << up);
    }
  }
}

void ColumnEncoder::EncodeNinePin(const JobSettings& s, const ColumnPage& page, Band& band,
                                  const BandEdges& edges, OutputChannel& channel) {
  const HeadPlan plan = NinePinPlan(s, edges.blank);
  const bool colour = ColourJob(s);
  int advanced = 0;
  for (int p = 0; p < plan.verticalPasses; ++p) {
    const Pass& pass = plan.passes[static_cast<size_t>(p)];
    for (int plane : PlaneOrder(s.planeCount)) {
      const int start = edges.planeStart[static_cast<size_t>(plane - 1)];
      const int end = edges.planeEnd[static_cast<size_t>(plane - 1)];
      if (end < 0) continue;
      const int count = page.leftMarginDots + end + 1;
      if (colour) channel.SendString(ColourSelectString(s.colourCommandSet, plane));
      for (int k = 0; k < plan.horizontalPasses; ++k) {
        BuildColumns(pass, band, plane, colour, start, end, plan.horizontalPasses, k);
        channel.SendString(s.lineHeader);  // graphics, count columns follow
        channel.SendWordLittleEndian(static_cast<uint16_t>(count));
        channel.SendFill(static_cast<size_t>(start + page.leftMarginDots));
        channel.SendBytes(line_, static_cast<size_t>(end - start + 1), 1);
        channel.SendByte('\r');
        FlushDevice(channel);
      }
    }
    // Interleaved passes: the head steps down by a fraction of a pin.
    if (p + 1 < plan.verticalPasses) {
      const int n = 4 - plan.verticalPasses;
      MoveVertically(s, n, channel);
      advanced += n;
    }
  }
  MoveVertically(s, 24 - advanced, channel);
}

void ColumnEncoder::SendSegmentHeader(const JobSettings& s, const Pass& pass, int position,
                                      int columns, OutputChannel& channel) {
  header_.assign(s.lineHeader);
  const char letter = s.deviceLetter;
  if (letter == 'O') {
    // Toshiba: position as three printable characters, 16 steps each, then the count in
    // four digits.
    header_[2] = static_cast<char>((position >> 8) + 64);
    header_[3] = static_cast<char>(((position >> 4) & 0x0F) + 64);
    header_[4] = static_cast<char>((position & 0x0F) + 64);
    channel.SendString(header_);  // ESC H position, ESC ; graphics
    channel.SendDecimalTail(static_cast<int16_t>(10000 + columns));
    return;
  }
  const size_t size = header_.size();
  if (header_.back() != 0) {
    // IBM form: a byte count that includes the mode byte.
    SendWordAt(header_, size - 3, columns * pass.bytesPerColumn + 1);
    if (pass.narrowMode) header_.back() = 0x0C;
  } else {
    SendWordAt(header_, size - 2, columns);
  }
  std::string_view text = header_;
  if (letter == 'J') {
    static constexpr uint8_t kSpace = ' ';
    channel.SendBytes(std::span<const uint8_t>(&kSpace, 1), static_cast<size_t>(position), 0);
    channel.SendString(text.substr(5));  // FS C B: graphics
    return;
  }
  if (letter == 'G') {
    if (position != 0) {
      SendWordAt(header_, 2, position + 1);
      text = header_;
      channel.SendByte(kEsc);
      channel.SendString(text.substr(0, 5));  // ESC [ g n "2": skip columns
    }
    channel.SendString(text.substr(5));  // ESC [ g n mode: graphics
    return;
  }
  SendWordAt(header_, 2, position);
  channel.SendString(header_);  // position, then graphics
}

void ColumnEncoder::EncodeTwentyFourPin(const JobSettings& s, const ColumnPage& page, Band& band,
                                        const BandEdges& edges, OutputChannel& channel) {
  const HeadPlan plan = TwentyFourPinPlan(s);
  const bool colour = ColourJob(s);
  const char letter = s.deviceLetter;
  const int groups = std::min(band.byteRows(), kMaxGroups);
  const int step = std::max<int>(1, s.columnStep);
  const std::string_view tmpl = s.lineHeaderTemplate;
  const bool absolute = tmpl.size() > 1 && tmpl[1] == '$';
  int dotsPerUnit = tmpl.size() > 3 ? static_cast<uint8_t>(tmpl[2]) : 1;
  const int unitsPerStep = tmpl.size() > 3 ? static_cast<uint8_t>(tmpl[3]) : 1;
  // A BJ130 space is a tenth of an inch: 36 dots at 360 dpi, 18 at 180.
  if (letter == 'J') dotsPerUnit = dotsPerUnit * static_cast<int>(s.horizontalDpi) / 360;
  dotsPerUnit = std::max(dotsPerUnit, 1);

  if (letter == 'G') {
    channel.SendString("\x1B[g"sv);  // line width
    channel.SendWordLittleEndian(static_cast<uint16_t>(3 * (edges.end + page.leftMarginDots + 1)));
    channel.SendByte('3');
  }

  for (int p = 0; p < plan.verticalPasses; ++p) {
    if (p > 0) {
      // One step of the interleave.
      switch (letter) {
        case 'O':
          channel.SendString("\x1B~L03001\n"sv);
          break;
        case '5':
        case 'X':
          channel.SendString("\x1BJ\x01"sv);
          break;
        case '6':
          channel.SendString("\x1BJ\x03"sv);
          break;
        case '9':
          channel.SendString(
              "\x1C"
              "3\x01\n"sv);  // NEC line spacing n/360, LF
          break;
        case '7':
          channel.SendString("\x1BJ\x04"sv);
          break;
        default:
          channel.SendString("\x1B+\x01\n"sv);  // line spacing n/360, LF
          break;
      }
    }
    const Pass& pass = plan.passes[static_cast<size_t>(p)];
    for (int plane : PlaneOrder(s.planeCount)) {
      // The plane seen as a band of one plane, with the carried seam row (if any) as one
      // more byte row below the band's own, so that edges and segments cover it.
      std::array<uint8_t*, kMaxGroups + 1> rows{};
      std::copy_n(band.ByteRows(plane).begin(), groups, rows.begin());
      rows[static_cast<size_t>(groups)] = carried_[static_cast<size_t>(plane - 1)].data();
      const int viewRows = groups + (plan.seamCarry ? 1 : 0);
      const BandShape view{false, 1, viewRows, step, {PlaneRows(rows).first(viewRows)}};
      BandEdges planeEdges;
      if (plan.seamCarry) {
        planeEdges = ScanBandEdges(view, 0, outputWidth_ - 1);
      } else if (edges.planeEnd[static_cast<size_t>(plane - 1)] >= 0) {
        planeEdges.blank = false;
        planeEdges.start = edges.planeStart[static_cast<size_t>(plane - 1)];
        planeEdges.start -= planeEdges.start % step;
        planeEdges.end = edges.planeEnd[static_cast<size_t>(plane - 1)];
      }
      if (planeEdges.blank) continue;
      SplitSegments(view, planeEdges, s.gapSkipWidth, segments_);
      for (size_t i = 0; i + 1 < segments_.size(); ++i) {
        segments_[i].end = (segments_[i].end / step + 1) * step - 1;
      }
      if (colour) channel.SendString(ColourSelectString(s.colourCommandSet, plane));
      for (int k = 0; k < plan.horizontalPasses; ++k) {
        int previousEnd = -1;
        for (size_t i = 0; i < segments_.size(); ++i) {
          const Segment& segment = segments_[i];
          const int columns = segment.end - segment.start + 1;
          const int dots = (i == 0 || absolute) ? segment.start + page.leftMarginDots
                                                : segment.start - previousEnd - 1;
          const int position = dots / dotsPerUnit * unitsPerStep;
          BuildColumns(pass, band, plane, colour, segment.start, segment.end, plan.horizontalPasses,
                       k);
          SendSegmentHeader(s, pass, position, columns, channel);
          size_t bytes = static_cast<size_t>(columns * pass.bytesPerColumn);
          if (letter == 'O') {
            ToSixBitColumns(line_, columns);
            bytes = static_cast<size_t>(columns * 4);
          }
          channel.SendBytes(line_, bytes, 1);
          previousEnd = segment.end;
        }
        channel.SendByte('\r');
        FlushDevice(channel);
      }
    }
  }
  AfterBand(s, page, plan.verticalPasses, channel);

  if (plan.seamCarry) {
    // Hold back the seam row's other columns for the next band's top nozzle.
    const int lastRow = s.bandHeight - 1;
    carrying_ = false;
    for (int plane = 1; plane <= s.planeCount; ++plane) {
      const uint8_t* row = band.ByteRow(plane, lastRow / 8);
      const int bit = 0x80 >> (lastRow % 8);
      uint8_t* carried = carried_[static_cast<size_t>(plane - 1)].data();
      for (int column = 0; column < outputWidth_; ++column) {
        const bool dot = (row[column] & bit) != 0 && !SeamColumn(column, colour);
        carried[column] = dot ? 0x80 : 0;
        carrying_ = carrying_ || dot;
      }
    }
  }
}

void ColumnEncoder::AfterBand(const JobSettings& s, const ColumnPage& page, int verticalPasses,
                              OutputChannel& channel) {
  const char letter = s.deviceLetter;
  if (letter == '6') {
    // 182-dpi rows: 29 and 28 units in turn, 28.5/216 inch a band on average.
    int n = verticalPasses == 1 ? 29 : 26;
    if (bandsPrinted_ % 2 == 1) {
      --n;
    } else if (page.rowsRemaining < s.bandHeight - 7) {
      ++n;
    }
    channel.SendString("\x1BJ"sv);
    channel.SendByte(static_cast<uint8_t>(n));
    return;
  }
  if (verticalPasses == 1) {
    const bool feedsBand =
        (letter == 'B' && s.verticalDpi == 360) || letter == 'J' || letter == 'G';
    if (feedsBand) {
      MoveVertically(s, s.bandHeight * s.feedUnitsPerInch / static_cast<int>(s.verticalDpi),
                     channel);
    } else if (letter == 'O') {
      channel.SendString("\x1BL07\n"sv);  // line spacing 7/48 inch, LF
    } else {
      channel.SendString("\x1BJ\x18"sv);  // paper feed 24/180 inch
    }
    return;
  }
  switch (letter) {
    case '5':
    case 'X':
      channel.SendString("\x1BJ\x2F"sv);
      break;
    case 'O':
      channel.SendString("\x1B~L03015\n"sv);
      break;
    case '9':
      channel.SendString(
          "\x1C"
          "3\x2F\n"sv);  // NEC line spacing 47/360, LF
      break;
    case '7':
      channel.SendString("\x1BJ\x14"sv);
      break;
    default:
      channel.SendString("\x1B+\x2F\n"sv);  // line spacing 47/360, LF
      break;
  }
}

void ColumnEncoder::EncodeQuietwriter(const JobSettings& s, const ColumnPage& page, Band& band,
                                      const BandEdges& edges, OutputChannel& channel) {
  const int x = edges.start + page.leftMarginDots;
  // An even column count: the printer takes columns in pairs.
  const int count = (edges.end - edges.start + 2) / 2 * 2;
  const int available = std::max(0, std::min(count, outputWidth_ - edges.start));
  for (int group = 0; group < s.bandHeight / 8; ++group) {
    if (!edges.blank) {
      int pad = x;
      if (s.deviceLetter == '3') {
        channel.SendString(
            "\x1B"
            "d"sv);  // move right in 1/120 inch
        channel.SendWordLittleEndian(static_cast<uint16_t>(x / 2));
        pad = 0;
      }
      channel.SendString(s.lineHeader);  // graphics, count columns follow
      channel.SendWordLittleEndian(static_cast<uint16_t>(count + pad));
      channel.SendFill(static_cast<size_t>(pad));
      const uint8_t* row = band.ByteRow(ink::kGrey, group) + edges.start;
      channel.SendBytes(std::span<const uint8_t>(row, static_cast<size_t>(available)),
                        static_cast<size_t>(available), 1);
      channel.SendFill(static_cast<size_t>(count - available));
    }
    channel.SendString("\r\n"sv);
    FlushDevice(channel);
  }
}

void ColumnEncoder::EndPage(const JobSettings& s, const ColumnPage& page, OutputChannel& channel) {
  if (!carrying_ || s.encoderFamily != EncoderFamily::kTwentyFourPin) return;
  // The head stands with its top nozzle on the held-back row: one more line for it.
  Pass pass;
  pass.bytesPerColumn = 6;
  pass.straight = false;
  const bool colour = ColourJob(s);
  const std::string_view tmpl = s.lineHeaderTemplate;
  const int dotsPerUnit = std::max<int>(1, static_cast<uint8_t>(tmpl[2]));
  const int unitsPerStep = static_cast<uint8_t>(tmpl[3]);
  const int step = std::max<int>(1, s.columnStep);
  for (int plane : PlaneOrder(s.planeCount)) {
    const uint8_t* carried = carried_[static_cast<size_t>(plane - 1)].data();
    int first = 0;
    while (first < outputWidth_ && carried[first] == 0) ++first;
    if (first == outputWidth_) continue;
    int last = outputWidth_ - 1;
    while (carried[last] == 0) --last;
    first -= first % step;
    const int columns = last - first + 1;
    line_.assign(static_cast<size_t>(columns * 6), 0);
    for (int column = first; column <= last; ++column) {
      line_[static_cast<size_t>((column - first) * 6)] = carried[column] & 0x80;
    }
    if (colour) channel.SendString(ColourSelectString(s.colourCommandSet, plane));
    SendSegmentHeader(s, pass, (first + page.leftMarginDots) / dotsPerUnit * unitsPerStep, columns,
                      channel);
    channel.SendBytes(line_, static_cast<size_t>(columns * 6), 1);
    channel.SendByte('\r');
    FlushDevice(channel);
  }
  StartPage();
}

}  // namespace quillet

// Head layouts
// ------------
// Nine-pin printers use 8 pins 1/72 inch apart. With n vertical passes (n = 2, 3) the band
// holds 8n rows; pass p prints rows p, p + n, ... and the paper moves (4 - n)/216 inch
// between passes, 24/216 inch in all.
//
// 24-pin printers at 360 dpi down print the even rows, step 1/360 inch, print the odd
// rows, then move 47/360 inch. Ink-jets with 48 or 64 nozzles print the band at once.
//
// Overlap modes (band overlap 8), to hide the seam between bands:
// - Canon BJ Epson, 40-row bands: the 48-nozzle head stands one row above the band; its
//   top nozzle prints the columns of the previous band's last row that were held back,
//   nozzles 1-39 rows 0-38, and nozzle 40 (the sixth byte's top bit) row 39 on the seam
//   columns (even columns of grey jobs, every fourth column of colour jobs). Row 39's
//   other columns are held back for the next band; after the last band of the page one
//   more line prints them. The picture starts one 1/360-inch row below the head's top.
// - Canon BJ IBM and ExecJet at 360 dpi: two passes 8 rows apart (ESC J 4, then ESC J
//   20, units of 1/180 inch). The first pass (48 nozzles) prints rows 0-7 and 32-47, and
//   rows 8-31 on even columns; the second sends 3 bytes a column from the top 24 nozzles,
//   rows 8-31 on odd columns, with the IBM mode byte 0x0C.
// - IBM X24, Toshiba and PDP: one pass; the column goes out as the band holds it.
