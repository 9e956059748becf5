// The document path: pages that are already rasters at the printer's own dots (from a print
// queue or a printer application) printed through the engine's stages, tone, halftoning,
// the family's encoder and the output channel, with no option text, no scaler, no image
// store and no limit on the row's width but the printer's. The job owns the page's framing:
// each family's job start and page start put the printable area where the paper's
// imageable area says, whatever state the printer was left in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.h"

namespace quillet {

// Where the paper comes from, as the printers' commands name their trays.
enum class PaperSource : uint8_t {
  kPrinterDefault,  // no command: the printer's own choice
  kUpperTray,
  kLowerTray,
  kManualFeed,
  kEnvelopeFeeder,
};

// The media a page printer is told it prints on.
enum class MediaKind : uint8_t {
  kPrinterDefault,  // no command
  kPlain,
  kBond,
  kSpecial,  // coated ink-jet paper
  kGlossy,
  kTransparency,
};

enum class DuplexMode : uint8_t { kOff, kLongEdge, kShortEdge };

// Everything a document job needs to know, typed. Values out of their range are the
// caller's to refuse (the CUPS filter clamps them with a warning).
struct DocumentSettings {
  // The device row, as its "/F" code names it ("I+", "A!", "T"), and whether pages are
  // printed in colour on a colour row.
  std::string deviceCode;
  bool colour = false;

  // Tone: brightness 0 to 200 and contrast -200 to 200 (50 normal; a negative contrast
  // reverses), gamma 0 for the device's own or 0.1 to 10, gray balance type 'R', 'H' or ' '
  // (off) with its cyan, magenta and yellow values x 256.
  int16_t brightness = 50;
  int16_t contrast = 50;
  double gamma = 0;
  char grayBalanceType = ' ';
  int16_t grayBalance = 256;

  // Halftoning: pattern size 1, 2, 4 or 8 (1 is error diffusion), the diffusion kind
  // ('R', 'P', 'F', 'S' or 'X' for plain rounding), blur 0 to 2.
  int16_t ditherSize = 1;
  char diffusionKind = 'R';
  int16_t blurLevel = 0;

  // Toner or ink saving: solid areas print every other dot.
  bool inkSaving = false;

  // Page printers' paper handling; printers without the commands ignore them.
  PaperSource source = PaperSource::kPrinterDefault;
  MediaKind media = MediaKind::kPrinterDefault;
  DuplexMode duplex = DuplexMode::kOff;

  // A PCL laser: its logical page is moved onto the sheet's corner by offset
  // registration. PCL ink-jets place pages from the corner of their printable area.
  bool pclLaser = false;
};

// One page: the paper, where its imageable area lies on it, and the raster rows, which
// cover the imageable area from its top left corner (rows and columns beyond the raster
// print white; raster beyond the area is the caller's to leave out). All in dots at the
// device row's resolution.
struct DocumentPage {
  uint32_t paperWidth = 0;  // the sheet, in points (1/72 inch)
  uint32_t paperHeight = 0;
  uint32_t areaLeft = 0;  // the imageable area's top left corner on the sheet, in dots
  uint32_t areaTop = 0;
  uint32_t width = 0;  // raster dots across and rows down
  uint32_t height = 0;
  bool rgb = false;  // red, green, blue bytes a dot; else one grey byte (0 black, 255 white)
};

// Where a page's rows come from, top row first: one call per row.
class DocumentRows {
 public:
  virtual ~DocumentRows() = default;
  // Fills `row` (width bytes, or 3 x width for RGB) with the next row; false when the data
  // ends or fails.
  [[nodiscard]] virtual bool ReadRow(std::span<uint8_t> row) = 0;
};

enum class DocumentResult : uint8_t {
  kPrinted,
  kStopped,    // the platform's keyboard asked to stop (Ctrl-B): nothing more was sent
  kRowsEnded,  // the page's rows ended early: the part read was printed and ejected
  kRefused,    // bad settings or a page the printer cannot take: nothing was sent
  kOutputFailed,
};

class DocumentJob {
 public:
  // The job's output goes to `destination` as the engine's "/D" names it ("-" is standard
  // output). The machine's keyboard is polled between bands for Ctrl-B.
  DocumentJob(const platform::Platform& machine, const DocumentSettings& settings,
              std::string destination = "-");
  ~DocumentJob();
  DocumentJob(const DocumentJob&) = delete;
  DocumentJob& operator=(const DocumentJob&) = delete;

  // Prints one page; the first page opens the destination and sends the job's start.
  [[nodiscard]] DocumentResult PrintPage(const DocumentPage& page, DocumentRows& rows);

  // Sends the job's end and closes the destination.
  [[nodiscard]] DocumentResult Finish();

  // The last failure, in plain words for the user ("The HP LaserJet 4 row does not take
  // pages wider than ..."); empty after success.
  const std::string& message() const { return message_; }

  // The device row's resolution, dots per inch across and down; 0 when the code names no
  // printer row.
  double horizontalDpi() const;
  double verticalDpi() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string message_;
};

}  // namespace quillet
