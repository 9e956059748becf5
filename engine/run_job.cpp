// The job driver: options and settings, the picture, the sizes and tables, memory, the
// destination, the page band by band through the halftoning and the device's encoder,
// and on every path the release of what the job obtained and the exit code.
#include "engine/run_job.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "devices/command_numbers.h"
#include "devices/output_channel.h"
#include "devices/screen_display.h"
#include "engine/finish_settings.h"
#include "engine/option_parser.h"
#include "engine/page_encoder.h"
#include "input/dos_picture_files.h"
#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/interpreter_reader.h"
#include "input/working_memory.h"
#include "job/band.h"
#include "job/job.h"
#include "job/job_status.h"
#include "platform/video_bios.h"
#include "processing/geometry.h"
#include "processing/halftone.h"
#include "processing/scaler.h"
#include "processing/tone.h"

namespace quillet {
namespace {

// Keeps the break keys quiet and the keyboard in job mode for the life of a job. The
// windowed edition has no break keys to quieten: its window delivers every key.
class JobBracket {
 public:
  explicit JobBracket(const platform::Platform& machine)
      : machine_(machine), quietBreaks_(machine.desktop == nullptr) {
    if (quietBreaks_) machine_.breakHandlers->Install();
    machine_.keyboard->BeginJob();
  }
  ~JobBracket() {
    machine_.keyboard->EndJob();
    if (quietBreaks_) machine_.breakHandlers->Restore();
  }
  JobBracket(const JobBracket&) = delete;
  JobBracket& operator=(const JobBracket&) = delete;

 private:
  const platform::Platform& machine_;
  bool quietBreaks_;
};

// The picture's rows for the scaler: from the image store when the picture was loaded
// into it, else straight from the GIF decoder.
class PictureRows : public SourceRows {
 public:
  PictureRows(Job& job, GifReader& reader, ImageStore& store)
      : job_(job), reader_(reader), store_(store) {}

  std::span<const uint8_t> NextRow() override {
    if (store_.imageStoreHandle > 0) {
      ReadStoredRow(job_, reader_, store_);
    } else {
      quillet::NextRow(job_, reader_);
    }
    // The row buffer always holds a whole row; past the picture's end it holds what the
    // reader left there, which the scaler reads no further than the window.
    const size_t bytes = static_cast<size_t>(reader_.image.imageWidth) *
                         (reader_.image.rowFormat == RowFormat::kRgb ? 3 : 1);
    return std::span<const uint8_t>(reader_.row.data(), std::min(bytes, reader_.row.size()));
  }

 private:
  Job& job_;
  GifReader& reader_;
  ImageStore& store_;
};

// The band over the band blocks: every byte row of every plane is looked up once here,
// so that the halftoning and the encoders never meet a missing row.
std::optional<Band> BandOverBlocks(const WorkingMemory& memory, const BandLayout& layout) {
  const int byteRows = layout.ByteRows();
  std::vector<uint8_t*> rows;
  rows.reserve(static_cast<size_t>(ink::kMaxPlanes * byteRows));
  for (int plane = 1; plane <= ink::kMaxPlanes; ++plane) {
    for (int r = 0; r < byteRows; ++r) {
      rows.push_back(BandRowAddress(memory, layout.rowBitLayout ? r : 8 * r, plane));
    }
  }
  return Band::Over(layout, std::move(rows));
}

// The screen preview's step (the window moves by its full, half, quarter or eighth
// size) and whether the user asked for a redraw; kept across the drawings of a job.
struct PreviewState {
  int step = 2;
  bool redrawAsked = false;
};

// Everything a job obtains. Owners release: the destructor frees what is left.
struct JobParts {
  explicit JobParts(Job& job) : channel(job) {}
  ~JobParts() { ReleaseWorkingMemory(memory); }

  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
  ImageStore store;
  WorkingMemory memory;
  BandLayout bandLayout;
  std::optional<Band> band;  // over the band blocks, once the planes are laid out
  Layout layout;
  ToneTables tone;
  Palette savedPalette{};
  Palette palette{};
  Scaler scaler;
  std::unique_ptr<Halftoner> halftoner = std::make_unique<Halftoner>();
  OutputChannel channel;
  // The encoder of the device's family, made once the page's size is known; none for a
  // screen.
  PageEncoder encoder;
};

void WriteText(Job& job, const std::string& text) {
  WriteConsole(job, text);
}

std::string Percent(int percent) {
  std::string digits = std::to_string(percent);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

// Options, settings, the picture's header, the sizes and the tables.
void SetUpJob(Job& job, JobParts& parts, std::string_view options) {
  JobSettings& s = job.settings;
  s.gammaBlack = false;
  s.savedPageOption.clear();
  s.inputName.clear();
  s.useInterpreter = false;

  GatherOptions(options, job);
  if (job.jobStatus != status::kOk) return;
  FinishSettings(s);

  GifReader& reader = *parts.reader;
  const ImageDescription& image = reader.image;
  if (s.useInterpreter) {
    // Other formats come through the image interpreter, straight into the image store;
    // it refuses too wide pictures itself.
    ReadWithInterpreter(job, reader, parts.store);
    if (job.jobStatus != status::kOk) return;
  } else {
    DosPictureFiles pictures(*job.platform.files);
    OpenGif(job, reader, pictures);
    if (job.jobStatus != status::kOk) return;
    // The shade pattern's rows hold red, green and blue bytes, not palette indexes.
    s.rowsCarryRgb = image.rowFormat == RowFormat::kRgb;
    if (image.imageWidth > kMaxRowPixels) {
      WriteConsole(job, "\r\nMaximum image width exceeded\r\n");
      job.jobStatus = status::kImageTooWide;
      return;
    }
  }
  if (s.landscape && !CheckLandscapeHeight(job, image)) return;

  Layout& layout = parts.layout;
  layout.imageWidth = image.imageWidth;
  layout.imageHeight = image.imageHeight;
  layout.pixelAspect = image.pixelAspect;
  layout.inConsoleWindow = job.display.windowDisplay;
  ComputeWindow(s, layout);
  ComputeLayout(s, layout);

  if (s.verbose) {
    WriteText(job, "\r\nInput size:  " + std::to_string(layout.windowPixelWidth) + "x" +
                       std::to_string(layout.windowPixelHeight) + "\r\nOutput size: " +
                       std::to_string(layout.cellsAcross) + "x" + std::to_string(layout.cellsDown) +
                       (s.colourComponents == 1 ? "    monochrome" : "    color") + "\r\n");
  }
  // Too many cells for the halftoning, or numbers the device's commands cannot carry:
  // refused before the destination is opened, so no byte of the page is written.
  const PageExtent extent{layout.outputWidth, layout.outputHeight, layout.leftMargin,
                          layout.topSkip};
  if (layout.cellsAcross > 7200 * (4 - s.colourComponents) || !PageNumbersFit(s, extent)) {
    WriteConsole(job, "\r\nOutput size exceeds maximum - increase the dither pattern size\r\n");
    job.jobStatus = status::kOutputTooWide;
  }

  FinishSettingsForOutput(s, static_cast<uint32_t>(layout.outputWidth));
  BuildToneTables(s, parts.tone);
  std::copy(image.palette.begin(), image.palette.end(), parts.savedPalette.begin());
  parts.palette = parts.savedPalette;
  if (image.rowFormat != RowFormat::kRgb) {
    ConvertPalette(parts.tone, 1, parts.savedPalette, parts.palette);
  }
  parts.halftoner->Prepare(job, layout);
}

// Where the page's dots go, from the layout.
PageGeometry GeometryOf(const Layout& layout) {
  return PageGeometry{layout.outputWidth, layout.outputHeight, layout.leftMargin, layout.topSkip};
}

// Steps before the first band: the image store when the picture must be read out of
// order, the landscape exchange, the band planes, the destination line and the paper
// pause. False when the page cannot be printed.
bool PreparePage(Job& job, JobParts& parts) {
  JobSettings& s = job.settings;
  Layout& layout = parts.layout;
  GifReader& reader = *parts.reader;
  ImageStore& store = parts.store;

  WriteNewLine(job);
  // A picture from the interpreter is in the store already.
  if (job.jobStatus == status::kOk && !s.useInterpreter &&
      (reader.image.interlaced || s.landscape || s.deviceLetter == '8')) {
    CreateImageStore(job, store, reader.image);
    if (store.imageStoreHandle > 0) PreloadImage(job, reader, store);
  }
  if (s.landscape) {
    ExchangeForLandscape(s, layout);
    std::swap(reader.image.imageWidth, reader.image.imageHeight);
  }
  if (store.imageStoreHandle == -1) {
    WriteConsole(job, "XMS memory is not available\r\n");
    job.jobStatus = status::kNoExtendedMemory;
  }
  LayOutPlanes(parts.memory);
  if (job.jobStatus != status::kOk) return false;
  parts.band = BandOverBlocks(parts.memory, parts.bandLayout);
  if (!parts.band) {
    WriteConsole(job, "\r\nInsufficient memory\r\n");
    job.jobStatus = status::kSystemTooSmall;
    return false;
  }

  if (s.isScreen) return true;
  if (s.verbose) {
    WriteText(job, std::string(s.appendOutput ? "Appending " : "Writing ") +
                       parts.channel.DestinationMessage() + "\r\n\r\n");
  }
  if (s.pauseForPaper) {
    WriteConsole(job, "\rPress Enter");
    while (WaitKey(job) != platform::keys::kEnter && job.jobStatus == status::kOk) {
    }
    WriteConsole(job, "\r");
  }
  return true;
}

// The page band by band: on a printer the page start, each band encoded with its
// progress line, and the page end; on a screen each band drawn into video memory.
void DrawPage(Job& job, JobParts& parts) {
  JobSettings& s = job.settings;
  Layout& layout = parts.layout;
  GifReader& reader = *parts.reader;
  OutputChannel& channel = parts.channel;

  if (!s.isScreen) {
    StartEncodedPage(job, GeometryOf(layout), parts.encoder, channel);
    channel.Flush();
  }

  Band& band = *parts.band;
  PictureRows rows(job, reader, parts.store);
  parts.scaler.Prepare(s, layout);
  const int height = std::max(1, layout.outputHeight);
  for (int pass = 1; pass <= s.passCount && job.jobStatus == status::kOk; ++pass) {
    if (pass > 1) {
      reader.image.rowsRead = 0;
      if (reader.image.rowFormat != RowFormat::kRgb) {
        ConvertPalette(parts.tone, pass, parts.savedPalette, parts.palette);
      }
    }
    parts.scaler.StartPass(rows, parts.palette, parts.tone, pass);
    parts.halftoner->StartPass();
    int rowsLeft = layout.outputHeight;
    bool firstBand = true;
    while (rowsLeft > 0 && job.jobStatus == status::kOk) {
      const int after = std::max(0, rowsLeft - static_cast<int>(s.bandHeight));
      int percent = (height - after) * 100 / height;
      if (s.passCount > 1) percent = (percent + 100 * pass - 100) / s.passCount;
      if (!s.isScreen) WriteText(job, "\rProcessing " + Percent(percent) + "% ");

      PollKeys(job);
      parts.halftoner->HalftoneBand(job, parts.scaler, band);
      if (s.planeCount == 4 && pass == s.passCount) GenerateBlack(s, layout, band);
      if (!s.isScreen) WriteText(job, "\b\b\b\b\b\b\b\b\bed  " + Percent(percent) + "%    ");

      PollKeys(job);
      if (job.jobStatus == status::kOk) {
        if (s.isScreen) {
          const ScreenBand screenBand{band,         layout.rowStride,  layout.outputWidth,
                                      s.bandHeight, layout.leftMargin, layout.topSkip,
                                      firstBand};
          DrawScreenBand(job, screenBand, rowsLeft);
          firstBand = false;
        } else {
          WriteText(job, "Writing " + Percent(percent) + "% ");
          EncodePageBand(s, GeometryOf(layout), parts.encoder, band, pass, rowsLeft, channel);
          rowsLeft -= s.bandHeight;
        }
      }
      channel.Flush();
      PollKeys(job);
      if (job.jobStatus == status::kOk && !s.isScreen) {
        std::string line = "\b\b\b\b\b\b\b\b\bten " + Percent(percent) + "% ";
        if (s.verbose) {
          uint32_t seconds = ElapsedSeconds(job, false);
          std::string secs = std::to_string(seconds % 60);
          line += "           Elapsed time (M:S) " + std::to_string(seconds / 60) + ":" +
                  (secs.size() < 2 ? "0" : "") + secs + " ";
        }
        WriteText(job, line);
      }
    }
  }

  if (s.isScreen) {
    if (job.graphicsActive && !job.display.windowDisplay) job.platform.video->Present();
    return;
  }
  // The page end goes out even after Esc, so the page is ejected; after Ctrl-B the
  // channel sends nothing more.
  EndEncodedPage(s, GeometryOf(layout), parts.encoder, channel);
  SendPageEnd(s, channel);
  channel.Flush();
  // On the print manager a page with form feed is a spool job of its own; without form
  // feed the spool job ends with the job.
  if (s.formFeed) channel.EndSpoolJob();
  WriteNewLine(job);
}

// The picture's rows again for a new drawing: from the store when there is one (always
// for a picture from the interpreter), else the GIF file is read once more into a new
// store; the palette is corrected again when the file is reopened.
void ReloadPicture(Job& job, JobParts& parts) {
  GifReader& reader = *parts.reader;
  ImageStore& store = parts.store;
  if (store.imageStoreHandle <= 0 && !job.settings.useInterpreter) {
    DosPictureFiles pictures(*job.platform.files);
    OpenGif(job, reader, pictures);
    if (job.jobStatus == status::kOk) {
      parts.palette = parts.savedPalette;
      if (reader.image.rowFormat != RowFormat::kRgb) {
        ConvertPalette(parts.tone, 1, parts.savedPalette, parts.palette);
      }
      if (store.imageStoreHandle == 0) {
        reader.image.rowsRead = 0;
        CreateImageStore(job, store, reader.image);
        if (store.imageStoreHandle > 0) PreloadImage(job, reader, store);
      }
    }
  }
  reader.image.rowsRead = 0;
}

// The window as the user sees it: centre x, centre y, width, height in percent of the
// picture in its own orientation (a landscape page holds them exchanged).
std::array<int, 4> PictureWindow(const JobSettings& s) {
  if (s.landscape) return {s.windowY, s.windowX, s.windowHeight, s.windowWidth};
  return {s.windowX, s.windowY, s.windowWidth, s.windowHeight};
}

std::array<int, 4> GivenWindow(const JobSettings& s) {
  const auto& g = s.givenWindow;
  if (s.landscape) return {g[1], g[0], g[3], g[2]};
  return {g[0], g[1], g[2], g[3]};
}

// Moves the window to centre (x, y) with the size (width, height) in the picture's own
// orientation and clamps it to the picture (the settings then hold the clamped window).
void SetPictureWindow(JobSettings& s, Layout& layout, const std::array<int, 4>& window) {
  if (s.landscape) ExchangeForLandscape(s, layout);
  s.windowX = static_cast<int16_t>(window[0]);
  s.windowY = static_cast<int16_t>(window[1]);
  s.windowWidth = static_cast<int16_t>(window[2]);
  s.windowHeight = static_cast<int16_t>(window[3]);
  ComputeWindow(s, layout);
  if (s.landscape) ExchangeForLandscape(s, layout);
}

bool IsPreviewKey(uint16_t key) {
  switch (key) {
    case platform::keys::kEnter:
    case 'R':
    case 'r':
    case 'S':
    case 's':
    case platform::keys::kUp:
    case platform::keys::kDown:
    case platform::keys::kLeft:
    case platform::keys::kRight:
    case platform::keys::kPgUp:
    case platform::keys::kPgDn:
      return true;
    default:
      return false;
  }
}

// The screen preview after a drawing: pan, zoom, step size, redraw; Enter (or Esc, or
// any key once the job is stopped) returns to text mode. True when the picture is to be
// drawn again with a new window.
bool ScreenPreview(Job& job, JobParts& parts, PreviewState& preview) {
  JobSettings& s = job.settings;
  platform::VideoBios* video = job.platform.video;  // none needed for the console window
  constexpr char kStepChars[4] = {'f', 'h', 'q', 'e'};
  const std::array<int, 4> start = PictureWindow(s);
  double width = start[2];
  double height = start[3];
  for (;;) {
    std::array<int, 4> window = PictureWindow(s);
    if (job.display.biosTextOutput && (preview.redrawAsked || window != GivenWindow(s))) {
      if (video != nullptr) video->SetCursor(0, 0);
      WriteText(job, std::string(1, kStepChars[preview.step]) + "  /A" + std::to_string(window[0]) +
                         "," + std::to_string(window[1]) + "," + std::to_string(window[2]) + "," +
                         std::to_string(window[3]));
    }
    preview.redrawAsked = false;

    // Keys that mean nothing here are passed over without a word.
    uint16_t key = WaitKey(job);
    while (!IsPreviewKey(key) && job.jobStatus == status::kOk) key = WaitKey(job);
    switch (key) {
      case platform::keys::kEnter:
        RestoreTextMode(job);
        CallKeyRoutine(job, key_event::kTextMode);
        return false;
      case 'R':
      case 'r':
        preview.redrawAsked = true;
        break;
      case 'S':
      case 's':
        preview.step = (preview.step + 1) % 4;
        break;
      case platform::keys::kUp:
        window[1] -= static_cast<int>(height) >> preview.step;
        break;
      case platform::keys::kDown:
        window[1] += static_cast<int>(height) >> preview.step;
        break;
      case platform::keys::kLeft:
        window[0] -= static_cast<int>(width) >> preview.step;
        break;
      case platform::keys::kRight:
        window[0] += static_cast<int>(width) >> preview.step;
        break;
      case platform::keys::kPgUp:
        width *= 1.4142;
        height *= 1.4142;
        break;
      case platform::keys::kPgDn:
        width *= 0.7071;
        height *= 0.7071;
        break;
      default:  // the job was stopped: any key leaves like Enter
        RestoreTextMode(job);
        CallKeyRoutine(job, key_event::kTextMode);
        return false;
    }

    if (job.display.biosTextOutput) {
      if (video != nullptr) video->SetCursor(0, 0);
      WriteText(job, std::string(17, ' ') + "\r");
    }
    const std::array<int, 4> before = PictureWindow(s);
    window[2] = static_cast<int>(std::lround(width));
    window[3] = static_cast<int>(std::lround(height));
    SetPictureWindow(s, parts.layout, window);
    const std::array<int, 4> after = PictureWindow(s);
    width = after[2];
    height = after[3];
    if (preview.redrawAsked || after != before) {
      ReloadPicture(job, parts);
      return true;
    }
  }
}

void RunSteps(Job& job, JobParts& parts, std::string_view options) {
  const JobSettings& s = job.settings;
  SetUpJob(job, parts, options);
  if (job.jobStatus != status::kOk) return;
  platform::VideoBios* video = job.platform.video;
  // A picture in the windowed edition's console window needs no video adapter.
  const bool inWindow = job.display.windowDisplay;
  const bool screen = s.isScreen && (video != nullptr || inWindow);
  if (s.isScreen && !screen) {
    WriteConsole(job, "\r\nOutput error\r\n");
    job.jobStatus = status::kOutputOpenFailed;
    return;
  }
  // A picture nobody would see is not drawn: a forgotten printer letter must not look
  // like a finished job.
  if (screen && !inWindow && !video->CanShowPictures()) {
    WriteConsole(job, "\r\nCannot use display mode\r\n");
    job.jobStatus = status::kOutputOpenFailed;
    return;
  }
  if (screen && !inWindow) job.display.savedVideoMode = video->CurrentMode();

  parts.bandLayout = BandLayout{static_cast<uint32_t>(parts.layout.rowStride), s.rowBitLayout,
                                s.bandHeight, s.bandOverlapRows, s.planeCount};
  if (!ObtainWorkingMemory(job, parts.memory, parts.bandLayout, s.diffusionKind != 'X')) return;

  // The screen is its own destination: no file or port is opened for it.
  if (!screen) {
    MakePageEncoder(s, GeometryOf(parts.layout), parts.encoder);
    parts.channel.ChooseDestination();
  }
  if (job.jobStatus == status::kOk && PreparePage(job, parts)) {
    PreviewState preview;
    for (;;) {
      DrawPage(job, parts);
      parts.reader->file.reset();
      if (!job.graphicsActive || !ScreenPreview(job, parts, preview)) break;
    }
  }
  parts.reader->file.reset();
  // A job never leaves the display in its graphics mode.
  if (job.graphicsActive) {
    RestoreTextMode(job);
    CallKeyRoutine(job, key_event::kTextMode);
  }

  ElapsedSeconds(job, true);
  if (screen) return;
  // The print manager's job ends with a job that failed or was stopped (removed after a
  // failure or Ctrl-B, printed after Esc alone). Without form feed the pages of a run share
  // one spool job: a job that went well leaves it open, and the caller ends it when the run
  // is over.
  if (job.jobStatus != status::kOk || s.formFeed) {
    parts.channel.EndSpoolJob();
  } else {
    parts.channel.LeaveSpoolJobOpen();
  }
  parts.channel.Close();
  FinishIntermediateFile(job, parts.channel);
}

}  // namespace

uint16_t RunJob(const platform::Platform& machine, std::string_view options, uint16_t& result) {
  // A fresh job: nothing survives from the one before.
  const std::string optionString(options.substr(0, kMaxOptionString));
  Job job(machine);
  {
    JobBracket bracket(machine);
    ElapsedSeconds(job, true);

    platform::DosVersion version = machine.dos->Version();
    if (version.major < 3) {
      WriteBanner(job);
      WriteConsole(job, "\r\nRequires DOS 3.0 or greater\r\n");
      job.jobStatus = status::kSystemTooSmall;
    } else {
      JobParts parts(job);
      RunSteps(job, parts, optionString);
      // A picture cut short is printed as far as its data went, then the job fails.
      ReportCutPicture(job, *parts.reader);
      FreeImageStore(job, parts.store);
    }
  }
  result = ExitCode(job.jobStatus);
  job.jobStatus = status::kOk;
  return result;
}

}  // namespace quillet
