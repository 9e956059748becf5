// The document path: a page of raster rows at the printer's dots goes through the tone
// tables, the halftoning (only where the page is grey), the family's encoder and the output
// channel, band by band. Pure black and pure white dots print as they are: a text page is
// printed exactly, and the error diffusion only spreads the error of grey dots.
#include "engine/document_job.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "devices/device_table.h"
#include "devices/output_channel.h"
#include "engine/finish_settings.h"
#include "engine/page_encoder.h"
#include "job/band.h"
#include "job/job.h"
#include "job/job_status.h"
#include "processing/geometry.h"
#include "processing/halftone.h"
#include "processing/tone.h"

namespace quillet {
namespace {

using namespace std::literals;

// What a raster row holds, which decides how much work it needs.
enum class RowKind : uint8_t {
  kWhite,  // every dot white: nothing to print
  kPure,   // only black and white dots: printed as they are
  kGrey,   // grey or colour dots: halftoned
};

// The PCL page size codes of the sheets the page printers take, by size in points.
struct PclPaper {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t code = 0;
};
constexpr std::array<PclPaper, 10> kPclPapers = {{
    {522, 756, 1},    // Executive
    {612, 792, 2},    // Letter
    {612, 1008, 3},   // Legal
    {792, 1224, 6},   // Ledger
    {420, 595, 25},   // A5
    {595, 842, 26},   // A4
    {842, 1191, 27},  // A3
    {499, 709, 100},  // B5
    {297, 684, 81},   // envelope #10
    {312, 624, 90},   // envelope DL
}};

// The sheet's PCL page size code; 0 when it has none (the printer keeps its own).
uint16_t PclPaperCode(uint32_t width, uint32_t height) {
  for (const PclPaper& paper : kPclPapers) {
    if (std::abs(static_cast<int>(paper.width) - static_cast<int>(width)) <= 2 &&
        std::abs(static_cast<int>(paper.height) - static_cast<int>(height)) <= 2) {
      return paper.code;
    }
  }
  return 0;
}

bool IsPclDialect(const JobSettings& s) {
  return s.encoderFamily == EncoderFamily::kRaster && s.deviceLetter != '0' &&
         s.rasterDialect != RasterDialect::kOwnCommands;
}

// Where a PCL printer's cursor position (0, 0) lies on the sheet once the page is framed,
// in 1/300 inch. A laser's logical page is moved onto the sheet's corner by offset
// registration (left -0.25 inch, down 0.05 inch), so the cursor's origin is the corner; an
// ink-jet's origin is the corner of its printable area.
struct PclOrigin {
  int left = 0;
  int top = 0;
};
constexpr PclOrigin kLaserOrigin{0, 0};
constexpr PclOrigin kInkJetOrigin{38, 27};

}  // namespace

struct DocumentJob::State {
  explicit State(const platform::Platform& machine) : job(machine), channel(job) {}

  Job job;
  OutputChannel channel;
  DocumentSettings settings;
  bool usable = false;
  bool started = false;
  bool pcl = false;
  PclOrigin origin;

  ToneTables tone;
  std::array<uint8_t, 256> greyCells{};  // grey value to cell intensity, pure ends exact
  // Red, green and blue to cell intensities one by one, where the tone stage treats the
  // three apart (no gray balance, no under-colour removal).
  std::array<std::array<uint8_t, 256>, 3> colourCells{};
  bool colourSeparable = false;
  Halftoner halftoner;
};

namespace {

// Cell rows for the halftoning from the band's raster rows: grey values through the tone
// tables into 0 (dark) to levelScale; a cell of a pattern averages ditherSize x
// ditherSize dots. A row that holds only white reports itself blank, so the halftoning
// writes no dots there and forgets its error.
class BandCells : public CellSource {
 public:
  void Prepare(int planes, int width, int cells, int dither, int levelScale, bool rgb) {
    planes_ = planes;
    width_ = width;
    cellsAcross_ = cells;
    dither_ = dither;
    levelScale_ = levelScale;
    rgb_ = rgb;
    sums_.assign(static_cast<size_t>(planes) * static_cast<size_t>(cells), 0);
    converted_.assign(static_cast<size_t>(planes) * static_cast<size_t>(width), 0);
  }

  // The band's rows: `rows` of `rowBytes` bytes each, their kinds, and how to turn a dot
  // into intensities.
  void StartBand(const uint8_t* rows, size_t rowBytes, const RowKind* kinds, int rowCount,
                 const std::array<uint8_t, 256>* greyCells, const ToneTables* tone,
                 const std::array<std::array<uint8_t, 256>, 3>* colourCells) {
    rows_ = rows;
    rowBytes_ = rowBytes;
    kinds_ = kinds;
    rowCount_ = rowCount;
    greyCells_ = greyCells;
    tone_ = tone;
    colourCells_ = colourCells;
    next_ = 0;
  }

  bool NextCellRow(CellRow& cells) override {
    if (cells.planes() != planes_ || cells.width() != cellsAcross_) {
      cells.Resize(planes_, cellsAcross_);
    }
    const int first = next_;
    next_ += dither_;
    bool white = true;
    for (int r = first; r < first + dither_ && r < rowCount_; ++r) {
      white = white && kinds_[r] == RowKind::kWhite;
    }
    if (white) {
      cells.Fill(static_cast<uint8_t>(levelScale_));
      return false;
    }
    if (dither_ == 1 && !rgb_) {
      // One cell a dot: the grey values through the table straight into the cells.
      const uint8_t* row = rows_ + static_cast<size_t>(first) * rowBytes_;
      const uint8_t* table = greyCells_->data();
      uint8_t* out = cells.Plane(0);
      for (int x = 0; x < cellsAcross_; ++x) out[x] = table[row[x]];
      for (int p = 1; p < planes_; ++p) {
        std::memcpy(cells.Plane(p), out, static_cast<size_t>(cellsAcross_));
      }
      return true;
    }
    if (dither_ == 1) {
      Convert(first, [&](int p, const uint8_t* values) {
        std::memcpy(cells.Plane(p), values, static_cast<size_t>(cellsAcross_));
      });
      return true;
    }
    // Patterns: the mean of each cell's dots, rows past the band's end counting white.
    std::fill(sums_.begin(), sums_.end(), 0);
    for (int r = first; r < first + dither_; ++r) {
      if (r >= rowCount_ || kinds_[r] == RowKind::kWhite) {
        for (uint32_t& sum : sums_) sum += static_cast<uint32_t>(levelScale_ * dither_);
        continue;
      }
      Convert(r, [&](int p, const uint8_t* values) {
        uint32_t* sums = sums_.data() + static_cast<size_t>(p) * cellsAcross_;
        for (int c = 0; c < cellsAcross_; ++c) {
          const uint8_t* dots = values + c * dither_;
          uint32_t sum = 0;
          for (int k = 0; k < dither_; ++k) sum += dots[k];
          sums[c] += sum;
        }
      });
    }
    const uint32_t count = static_cast<uint32_t>(dither_ * dither_);
    for (int p = 0; p < planes_; ++p) {
      const uint32_t* sums = sums_.data() + static_cast<size_t>(p) * cellsAcross_;
      uint8_t* out = cells.Plane(p);
      for (int c = 0; c < cellsAcross_; ++c) {
        out[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
      }
    }
    return true;
  }

 private:
  // Row `r` as cell intensities, plane by plane, handed to `use`.
  template <class Use>
  void Convert(int r, Use use) {
    const uint8_t* row = rows_ + static_cast<size_t>(r) * rowBytes_;
    const int width = width_;
    if (!rgb_) {
      uint8_t* out = converted_.data();
      const uint8_t* table = greyCells_->data();
      for (int x = 0; x < width; ++x) out[x] = table[row[x]];
      for (int p = 0; p < planes_; ++p) use(p, out);
      return;
    }
    uint8_t* planes[3] = {converted_.data(), converted_.data() + width,
                          converted_.data() + 2 * static_cast<size_t>(width)};
    if (colourCells_ != nullptr && planes_ == 3) {
      // Each colour through its own table; pure white and black take the ends exactly.
      const uint8_t* red = (*colourCells_)[0].data();
      const uint8_t* green = (*colourCells_)[1].data();
      const uint8_t* blue = (*colourCells_)[2].data();
      const uint8_t top = static_cast<uint8_t>(levelScale_);
      for (int x = 0; x < width; ++x) {
        const uint8_t* dot = row + 3 * x;
        if ((dot[0] & dot[1] & dot[2]) == 0xFF) {
          planes[0][x] = planes[1][x] = planes[2][x] = top;
        } else if ((dot[0] | dot[1] | dot[2]) == 0) {
          planes[0][x] = planes[1][x] = planes[2][x] = 0;
        } else {
          planes[0][x] = red[dot[0]];
          planes[1][x] = green[dot[1]];
          planes[2][x] = blue[dot[2]];
        }
      }
      for (int p = 0; p < 3; ++p) use(p, planes[p]);
      return;
    }
    // Colour dots one by one through the tone stage; runs of one colour (most of a page)
    // are converted once.
    std::array<uint8_t, 3> last{};
    int lastRgb = -1;
    const uint32_t scale = static_cast<uint32_t>(levelScale_ + 2);
    const uint8_t top = static_cast<uint8_t>(levelScale_);
    for (int x = 0; x < width; ++x) {
      const uint8_t* dot = row + 3 * x;
      const int rgb = dot[0] << 16 | dot[1] << 8 | dot[2];
      if (rgb != lastRgb) {
        lastRgb = rgb;
        if (rgb == 0xFFFFFF) {
          last = {top, top, top};
        } else if (rgb == 0) {
          last = {0, 0, 0};
        } else {
          const auto out = ConvertColour(*tone_, 1, dot[0], dot[1], dot[2]);
          for (size_t p = 0; p < 3; ++p) {
            last[p] = static_cast<uint8_t>(std::min<uint32_t>(top, (out[p] * scale + 128) >> 8));
          }
        }
      }
      for (int p = 0; p < planes_; ++p) planes[p][x] = last[static_cast<size_t>(p)];
    }
    for (int p = 0; p < planes_; ++p) use(p, planes[p]);
  }

  int planes_ = 1;
  int width_ = 0;
  int cellsAcross_ = 0;
  int dither_ = 1;
  int levelScale_ = 240;
  bool rgb_ = false;
  const uint8_t* rows_ = nullptr;
  size_t rowBytes_ = 0;
  const RowKind* kinds_ = nullptr;
  int rowCount_ = 0;
  const std::array<uint8_t, 256>* greyCells_ = nullptr;
  const ToneTables* tone_ = nullptr;
  const std::array<std::array<uint8_t, 256>, 3>* colourCells_ = nullptr;  // null: not separable
  int next_ = 0;
  std::vector<uint32_t> sums_;
  std::vector<uint8_t> converted_;
};

// Eight bytes at a time: the top bit of each byte of the result is set where the byte is
// 00h. Adding 7Fh to the low seven bits carries into the top bit exactly when they are not
// all zero; or-ing the byte itself covers the top bit.
inline uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((word & kLow) + kLow) | word) & ~kLow;
}

// The top bits of eight bytes gathered into one byte, the first byte's in bit 7 (the
// partial products of the multiplication never overlap).
inline uint8_t GatherTopBits(uint64_t bits) {
  return static_cast<uint8_t>(((bits >> 7) * 0x8040201008040201u) >> 56);
}

// Sorts a row and marks its pure dots as bits, the leftmost in bit 7: `black` where the
// dot is black (0, or 0, 0, 0), `white` where it is white. `width` is a multiple of 8 and
// the row holds that many dots.
RowKind ClassifyRow(const uint8_t* row, int width, bool rgb, uint8_t* black, uint8_t* white) {
  const int bytes = width / 8;
  uint8_t anyInk = 0;
  uint8_t grey = 0;
  if (!rgb) {
    for (int b = 0; b < bytes; ++b) {
      uint64_t word;
      std::memcpy(&word, row + 8 * b, 8);
      const uint8_t blacks = GatherTopBits(ZeroBytes(word));
      const uint8_t whites = GatherTopBits(ZeroBytes(~word));
      black[b] = blacks;
      white[b] = whites;
      anyInk |= static_cast<uint8_t>(~whites);
      grey |= static_cast<uint8_t>(~(blacks | whites));
    }
  } else {
    for (int b = 0; b < bytes; ++b) {
      uint8_t blacks = 0;
      uint8_t whites = 0;
      for (int k = 0; k < 8; ++k) {
        const uint8_t* dot = row + 3 * (8 * b + k);
        const uint8_t bit = static_cast<uint8_t>(0x80 >> k);
        if ((dot[0] | dot[1] | dot[2]) == 0) blacks |= bit;
        if ((dot[0] & dot[1] & dot[2]) == 0xFF) whites |= bit;
      }
      black[b] = blacks;
      white[b] = whites;
      anyInk |= static_cast<uint8_t>(~whites);
      grey |= static_cast<uint8_t>(~(blacks | whites));
    }
  }
  if (anyInk == 0) return RowKind::kWhite;
  return grey == 0 ? RowKind::kPure : RowKind::kGrey;
}

// The inks a black dot is printed with: black alone where there is a black plane (the
// black generation after this moves three inks to black), else the three.
std::span<const int> BlackInks(int planeCount) {
  static constexpr std::array<int, 3> kThree = {ink::kCyan, ink::kMagenta, ink::kYellow};
  static constexpr std::array<int, 1> kOne = {ink::kGrey};
  if (planeCount >= 3) return kThree;
  return kOne;
}

}  // namespace

DocumentJob::DocumentJob(const platform::Platform& machine, const DocumentSettings& settings,
                         std::string destination)
    : state_(std::make_unique<State>(machine)) {
  State& st = *state_;
  st.settings = settings;
  Job& job = st.job;
  JobSettings& s = job.settings;
  std::string code = settings.deviceCode;
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (code.empty() || !SelectDevice(code, job) || s.isScreen || s.isPcxFile) {
    message_ = "The device code \"" + settings.deviceCode + "\" names no printer.";
    return;
  }
  if (s.passCount > 1 || s.primeraPr || s.nativeSize) {
    // Printers that take a page in several passes, or values instead of dots, need the
    // whole page at once; the document path streams it.
    message_ = "The device code \"" + settings.deviceCode +
               "\" prints pages in passes or levels, which the document path does not do.";
    return;
  }
  s.brightness = {settings.brightness, settings.brightness, settings.brightness};
  s.contrast = {settings.contrast, settings.contrast, settings.contrast};
  if (settings.gamma > 0)
    s.gamma = {settings.gamma, settings.gamma, settings.gamma, settings.gamma};
  s.grayBalanceType = settings.grayBalanceType;
  s.grayBalance = {settings.grayBalance, settings.grayBalance, settings.grayBalance};
  s.ditherSize = settings.ditherSize;
  s.diffusionKind = settings.diffusionKind;
  s.blurLevel = settings.blurLevel;
  s.destinationName = std::move(destination);
  s.formFeed = true;
  s.verbose = false;
  s.showBanner = false;
  FinishSettings(s);
  st.pcl = IsPclDialect(s);
  st.origin = settings.pclLaser ? kLaserOrigin : kInkJetOrigin;
  st.usable = true;
}

DocumentJob::~DocumentJob() = default;

double DocumentJob::horizontalDpi() const {
  return state_->usable ? state_->job.settings.horizontalDpi : 0;
}

double DocumentJob::verticalDpi() const {
  return state_->usable ? state_->job.settings.verticalDpi : 0;
}

DocumentResult DocumentJob::PrintPage(const DocumentPage& page, DocumentRows& rows) {
  State& st = *state_;
  Job& job = st.job;
  JobSettings& s = job.settings;
  if (!st.usable) return DocumentResult::kRefused;
  if (page.width == 0 || page.height == 0 || page.width > 32000 || page.height > 1000000) {
    message_ = "A page of " + std::to_string(page.width) + " x " + std::to_string(page.height) +
               " dots cannot be printed.";
    return DocumentResult::kRefused;
  }
  message_.clear();

  // The page's geometry: the raster's width rounded up to whole bytes (and cells), placed
  // at the imageable area.
  const int dither = std::clamp<int>(s.ditherSize, 1, 8);
  Layout layout;
  layout.outputWidth = static_cast<int>((page.width + 7) / 8 * 8);
  layout.outputHeight = static_cast<int>(page.height);
  layout.cellsAcross = layout.outputWidth / dither;
  layout.cellsDown = (layout.outputHeight + dither - 1) / dither;
  layout.imageWidth = layout.outputWidth;
  layout.imageHeight = layout.outputHeight;
  const int stride = s.rowBitLayout ? (layout.outputWidth + 8) / 8 : layout.outputWidth + 8;
  layout.rowStride = (stride + 15) / 16 * 16;
  FinishSettingsForOutput(s, static_cast<uint32_t>(layout.outputWidth));

  PageGeometry geometry{layout.outputWidth, layout.outputHeight, 0, 0};
  const double xDpi = s.horizontalDpi;
  const double yDpi = s.verticalDpi;
  if (st.pcl) {
    // The cursor is put on the imageable area's top left; the encoder's segments start
    // from the cursor's column 0.
    geometry.leftMargin = static_cast<int>(page.areaLeft);
    geometry.topSkip = 0;
  } else {
    geometry.leftMargin = static_cast<int>(page.areaLeft);
    geometry.topSkip = static_cast<int>(
        std::lround(page.areaTop * static_cast<double>(s.feedUnitsPerInch) / yDpi));
  }
  layout.leftMargin = geometry.leftMargin;
  layout.topSkip = geometry.topSkip;

  // Tables: the tone stage once a page (cheap), the halftoning for this width.
  if (!st.started) {
    BuildToneTables(s, st.tone);
    const uint32_t scale = static_cast<uint32_t>(s.levelScale + 2);
    for (int v = 0; v < 256; ++v) {
      const auto out = ConvertColour(st.tone, 1, static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                                     static_cast<uint8_t>(v));
      st.greyCells[static_cast<size_t>(v)] =
          static_cast<uint8_t>(std::min<uint32_t>(s.levelScale, (out[0] * scale + 128) >> 8));
    }
    st.greyCells[0] = 0;
    st.greyCells[255] = static_cast<uint8_t>(s.levelScale);
    const ToneTables& t = st.tone;
    st.colourSeparable = !t.grey && !t.underColourRemoval && t.grayBalanceType == ' ' &&
                         !t.separatePasses && !t.negative;
    for (size_t p = 0; p < 3 && st.colourSeparable; ++p) {
      for (size_t v = 0; v < 256; ++v) {
        const int out = t.gamma[p][t.brightnessContrast[p][v]];
        st.colourCells[p][v] = static_cast<uint8_t>(
            std::min<uint32_t>(s.levelScale, (static_cast<uint32_t>(out) * scale + 128) >> 8));
      }
    }
  }
  st.halftoner.Prepare(job, layout);
  st.halftoner.SkipBlankRows(true);
  const int planes = (s.colourComponents == 3) ? 3 : 1;
  BandCells cells;
  cells.Prepare(planes, layout.outputWidth, layout.cellsAcross, dither, s.levelScale, page.rgb);

  const BandLayout bandLayout{static_cast<uint32_t>(layout.rowStride), s.rowBitLayout, s.bandHeight,
                              0, s.planeCount};
  Band band(bandLayout);
  PageEncoder encoder;
  MakePageEncoder(s, geometry, encoder);

  // The destination and the job's opening, once.
  OutputChannel& channel = st.channel;
  if (!st.started) {
    channel.ChooseDestination();
    if (job.jobStatus != status::kOk) {
      message_ = "The printer's output cannot be opened.";
      return DocumentResult::kOutputFailed;
    }
    st.started = true;
    if (st.pcl) {
      channel.SendString(
          "\x1B"
          "E"sv);  // reset
      if (st.settings.duplex != DuplexMode::kOff) {
        channel.SendString(st.settings.duplex == DuplexMode::kLongEdge ? "\x1B&l1S"sv
                                                                       : "\x1B&l2S"sv);
      }
    } else if (s.deviceLetter == 'D') {
      // Canon's CaPSL lasers: a full reset, so that each page's moves start from the
      // printer's own first position and units, not from what the last job left.
      channel.SendString(
          "\x1B;\x1B"
          "c\x1B;"sv);
    }
  }

  // The page's opening. PCL printers are told the sheet, the tray, the media, portrait,
  // no perforation skip and no top margin, then the cursor goes to the imageable area:
  // the page lands there whatever state the printer was in.
  StartEncodedPage(job, geometry, encoder, channel, !st.pcl);
  if (st.pcl) {
    const uint16_t paper = PclPaperCode(page.paperWidth, page.paperHeight);
    if (paper != 0) {
      channel.SendString("\x1B&l"sv);
      channel.SendDecimal(static_cast<int16_t>(paper));
      channel.SendByte('A');  // page size
    }
    static constexpr std::array<int16_t, 5> kTrays = {0, 1, 4, 2, 6};
    const int16_t tray = kTrays[static_cast<size_t>(st.settings.source)];
    if (tray != 0) {
      channel.SendString("\x1B&l"sv);
      channel.SendDecimal(tray);
      channel.SendByte('H');  // paper source
    }
    if (st.settings.media != MediaKind::kPrinterDefault) {
      channel.SendString("\x1B&l"sv);
      channel.SendDecimal(static_cast<int16_t>(static_cast<int>(st.settings.media) - 1));
      channel.SendByte('M');  // media type
    }
    channel.SendString("\x1B&l0o0l0E"sv);  // portrait, no perforation skip, top margin 0
    if (st.settings.pclLaser) channel.SendString("\x1B&l-180u36Z"sv);  // offset registration
    const double left = page.areaLeft * 300.0 / xDpi - st.origin.left;
    const double top = page.areaTop * 300.0 / yDpi - st.origin.top;
    channel.SendString("\x1B&a0H"sv);  // column 0
    channel.SendString("\x1B*p"sv);
    channel.SendDecimal(static_cast<int16_t>(std::lround(std::max(0.0, top))));
    channel.SendByte('Y');  // absolute row, 1/300 inch
    // The encoder's segments are placed from the cursor's column 0: the area's left edge
    // is its left margin, less what lies left of the printer's origin.
    geometry.leftMargin = static_cast<int>(std::lround(std::max(0.0, left) * xDpi / 300));
  }
  channel.Flush();

  // Band by band: the raster rows read, sorted by kind, halftoned where grey, pure dots
  // put back as they are, then sent.
  const bool rgb = page.rgb;
  const size_t rowBytes = static_cast<size_t>(layout.outputWidth) * (rgb ? 3 : 1);
  const size_t rasterBytes = static_cast<size_t>(page.width) * (rgb ? 3 : 1);
  std::vector<uint8_t> raster(rowBytes * s.bandHeight, 0xFF);
  std::vector<RowKind> kinds(s.bandHeight, RowKind::kWhite);
  // Each band row's black and white dots as bits.
  const size_t bitBytes = static_cast<size_t>(layout.outputWidth / 8);
  std::vector<uint8_t> blackBits(bitBytes * s.bandHeight, 0);
  std::vector<uint8_t> whiteBits(bitBytes * s.bandHeight, 0);
  const auto inks = BlackInks(s.planeCount);
  DocumentResult result = DocumentResult::kPrinted;
  int rowsLeft = layout.outputHeight;
  uint32_t rowsRead = 0;
  while (rowsLeft > 0 && job.jobStatus == status::kOk) {
    const int bandRows = std::min<int>(rowsLeft, s.bandHeight);
    bool anyGrey = false;
    bool anyInk = false;
    for (int r = 0; r < s.bandHeight; ++r) {
      uint8_t* row = raster.data() + static_cast<size_t>(r) * rowBytes;
      kinds[static_cast<size_t>(r)] = RowKind::kWhite;
      if (r >= bandRows || result == DocumentResult::kRowsEnded) continue;
      if (!rows.ReadRow(std::span<uint8_t>(row, rasterBytes))) {
        std::memset(row, 0xFF, rowBytes);
        result = DocumentResult::kRowsEnded;
        continue;
      }
      ++rowsRead;
      if (rowBytes > rasterBytes) std::memset(row + rasterBytes, 0xFF, rowBytes - rasterBytes);
      const RowKind kind =
          ClassifyRow(row, layout.outputWidth, rgb, blackBits.data() + r * bitBytes,
                      whiteBits.data() + r * bitBytes);
      kinds[static_cast<size_t>(r)] = kind;
      anyGrey = anyGrey || kind == RowKind::kGrey;
      anyInk = anyInk || kind != RowKind::kWhite;
    }

    PollKeys(job);
    if (job.jobStatus != status::kOk) break;
    if (anyGrey) {
      cells.StartBand(raster.data(), rowBytes, kinds.data(), s.bandHeight, &st.greyCells, &st.tone,
                      st.colourSeparable ? &st.colourCells : nullptr);
      st.halftoner.HalftoneBand(job, cells, band);
    } else {
      // Only black and white: no halftoning, and no error carried past these rows.
      for (int plane = 1; plane <= s.planeCount; ++plane) {
        for (int r = 0; r < band.byteRows(); ++r) {
          std::memset(band.ByteRow(plane, r), 0, static_cast<size_t>(layout.rowStride));
        }
      }
      st.halftoner.ForgetErrors();
    }
    if (anyInk) {
      // Pure dots as they are: black inked, white blank, whatever the halftoning did.
      for (int r = 0; r < bandRows; ++r) {
        const RowKind kind = kinds[static_cast<size_t>(r)];
        if (kind == RowKind::kWhite) continue;
        const uint8_t* black = blackBits.data() + r * bitBytes;
        const uint8_t* white = whiteBits.data() + r * bitBytes;
        for (int plane = 1; plane <= s.planeCount; ++plane) {
          const bool inked = std::find(inks.begin(), inks.end(), plane) != inks.end();
          if (s.rowBitLayout) {
            uint8_t* dots = band.DotRow(plane, r);
            if (kind == RowKind::kPure && !anyGrey) {
              if (inked) std::memcpy(dots, black, bitBytes);
              continue;
            }
            for (size_t i = 0; i < bitBytes; ++i) {
              const uint8_t set = inked ? black[i] : 0;
              const uint8_t clear = static_cast<uint8_t>(white[i] | black[i]);
              dots[i] = static_cast<uint8_t>((dots[i] & ~clear) | set);
            }
          } else {
            uint8_t* columns = band.DotRow(plane, r);
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (r & 7));
            for (int x = 0; x < layout.outputWidth; ++x) {
              const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
              const bool isBlack = (black[x >> 3] & mask) != 0;
              const bool isWhite = (white[x >> 3] & mask) != 0;
              if (isBlack && inked) {
                columns[x] = static_cast<uint8_t>(columns[x] | bit);
              } else if (isWhite || isBlack) {
                columns[x] = static_cast<uint8_t>(columns[x] & ~bit);
              }
            }
          }
        }
      }
    }
    if (s.planeCount == 4) GenerateBlack(s, layout, band);
    if (st.settings.inkSaving) {
      // Every other dot, in a checkerboard, so solid areas keep their shape at half the ink.
      for (int plane = 1; plane <= s.planeCount; ++plane) {
        for (int r = 0; r < band.byteRows(); ++r) {
          uint8_t* bytes = band.ByteRow(plane, r);
          if (s.rowBitLayout) {
            const uint8_t mask = (r & 1) != 0 ? 0x55 : 0xAA;
            for (int i = 0; i < layout.rowStride; ++i) bytes[i] &= mask;
          } else {
            for (int x = 0; x < layout.outputWidth; ++x) bytes[x] &= (x & 1) != 0 ? 0x55 : 0xAA;
          }
        }
      }
    }
    EncodePageBand(s, geometry, encoder, band, 1, rowsLeft, channel);
    rowsLeft -= s.bandHeight;
    channel.Flush();
    PollKeys(job);
    if (result == DocumentResult::kRowsEnded) break;
  }

  if ((job.jobStatus & 1) != 0) {
    // Ctrl-B: nothing more goes to the printer.
    message_ = "The job was stopped.";
    return DocumentResult::kStopped;
  }
  EndEncodedPage(s, geometry, encoder, channel);
  SendPageEnd(s, channel);
  channel.Flush();
  if (job.jobStatus != status::kOk) {
    message_ = "The printer's output failed after " + std::to_string(rowsRead) + " rows.";
    return DocumentResult::kOutputFailed;
  }
  if (result == DocumentResult::kRowsEnded) {
    message_ = "The page's data ended after " + std::to_string(rowsRead) + " of " +
               std::to_string(page.height) + " rows.";
  }
  return result;
}

DocumentResult DocumentJob::Finish() {
  State& st = *state_;
  if (!st.usable || !st.started) return DocumentResult::kPrinted;
  if (st.pcl && st.job.jobStatus == status::kOk)
    st.channel.SendString(
        "\x1B"
        "E"sv);  // reset
  st.channel.Flush();
  st.channel.Close();
  st.started = false;
  if ((st.job.jobStatus & 1) != 0) return DocumentResult::kStopped;
  if (st.job.jobStatus != status::kOk) {
    message_ = "The printer's output failed.";
    return DocumentResult::kOutputFailed;
  }
  return DocumentResult::kPrinted;
}

}  // namespace quillet
