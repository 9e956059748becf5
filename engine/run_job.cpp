// The job driver: options and settings, the picture, the sizes and tables, memory, the
// destination, the page band by band through the halftoning and the device's encoder,
// and on every path the release of what the job obtained and the exit code.
#include "engine/run_job.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "devices/band_edges.h"
#include "devices/encode_column.h"
#include "devices/encode_pcx.h"
#include "devices/encode_postscript.h"
#include "devices/encode_primera.h"
#include "devices/encode_raster.h"
#include "devices/encode_row_colour.h"
#include "devices/output_channel.h"
#include "engine/job.h"
#include "engine/job_status.h"
#include "engine/option_parser.h"
#include "input/dos_picture_files.h"
#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/working_memory.h"
#include "processing/geometry.h"
#include "processing/halftone.h"
#include "processing/scaler.h"
#include "processing/tone.h"

namespace quillet {
namespace {

// Keeps the break keys quiet and the keyboard in job mode for the life of a job.
class JobBracket {
 public:
  explicit JobBracket(const platform::Platform& machine) : machine_(machine) {
    machine_.breakHandlers->Install();
    machine_.keyboard->BeginJob();
  }
  ~JobBracket() {
    machine_.keyboard->EndJob();
    machine_.breakHandlers->Restore();
  }
  JobBracket(const JobBracket&) = delete;
  JobBracket& operator=(const JobBracket&) = delete;

 private:
  const platform::Platform& machine_;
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

// The band buffer as the halftoning (dot rows) and the encoders (byte rows) address it.
class BandBuffer : public DotRows, public BandRows {
 public:
  explicit BandBuffer(const WorkingMemory& memory) : memory_(memory) {}
  uint8_t* RowAddress(int row, int plane) override { return BandRowAddress(memory_, row, plane); }
  uint8_t* Row(int plane, int byteRow) override {
    return BandRowAddress(memory_, memory_.rowBitLayout ? byteRow : byteRow * 8, plane);
  }

 private:
  const WorkingMemory& memory_;
};

// Everything a job obtains. Owners release: the destructor frees what is left.
struct JobParts {
  explicit JobParts(Job& job) : channel(job) {}
  ~JobParts() { ReleaseWorkingMemory(memory); }

  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
  ImageStore store;
  WorkingMemory memory;
  Layout layout;
  ToneTables tone;
  Palette savedPalette{};
  Palette palette{};
  Scaler scaler;
  std::unique_ptr<Halftoner> halftoner = std::make_unique<Halftoner>();
  OutputChannel channel;
  // The encoder of the device's family; one of them is made for a job.
  std::unique_ptr<RasterEncoder> raster;
  std::unique_ptr<ColumnEncoder> column;
  std::unique_ptr<PostScriptEncoder> postScript;
  std::unique_ptr<PcxWriter> pcx;
  std::unique_ptr<PrimeraEncoder> primera;
  std::unique_ptr<RowColourEncoder> rowColour;
};

// Makes the encoder of the job's device.
void MakeEncoder(const JobSettings& s, JobParts& parts) {
  const int width = parts.layout.outputWidth;
  if (s.isPcxFile) {
    parts.pcx = std::make_unique<PcxWriter>(width, parts.layout.outputHeight);
    return;
  }
  switch (s.encoderFamily) {
    case 1:
    case 2:
    case 3:
      parts.column = std::make_unique<ColumnEncoder>(width);
      break;
    case 4:
      parts.raster = std::make_unique<RasterEncoder>(width);
      break;
    case 5:
      parts.primera = std::make_unique<PrimeraEncoder>(width);
      break;
    case 6:
      parts.rowColour = std::make_unique<RowColourEncoder>(width);
      break;
    default:
      parts.postScript = std::make_unique<PostScriptEncoder>(width, parts.layout.outputHeight);
      break;
  }
}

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
  if (s.useInterpreter) {
    // Other formats come through the image interpreter, which this build lacks.
    WriteConsole(job, "\r\nInput file error\r\n");
    job.jobStatus = status::kOptionError;
    return;
  }
  DosPictureFiles pictures(*job.platform.files);
  OpenGif(job, reader, pictures);
  if (job.jobStatus != status::kOk) return;
  const ImageDescription& image = reader.image;
  if (image.imageWidth > kMaxRowPixels) {
    WriteConsole(job, "\r\nMaximum image width exceeded\r\n");
    job.jobStatus = status::kImageTooWide;
    return;
  }
  if (s.landscape && !CheckLandscapeHeight(job, image)) return;

  Layout& layout = parts.layout;
  layout.imageWidth = image.imageWidth;
  layout.imageHeight = image.imageHeight;
  layout.pixelAspect = image.pixelAspect;
  ComputeWindow(s, layout);
  ComputeLayout(s, layout);

  if (s.verbose) {
    WriteText(job, "\r\nInput size:  " + std::to_string(layout.windowPixelWidth) + "x" +
                       std::to_string(layout.windowPixelHeight) + "\r\nOutput size: " +
                       std::to_string(layout.cellsAcross) + "x" + std::to_string(layout.cellsDown) +
                       (s.colourComponents == 1 ? "    monochrome" : "    color") + "\r\n");
  }
  if (layout.cellsAcross > 7200 * (4 - s.colourComponents)) {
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

// The bytes of one band on the device, through the encoder of its family.
void EncodeBand(Job& job, JobParts& parts, BandBuffer& band, int pass, int rowsLeft) {
  const JobSettings& s = job.settings;
  const Layout& layout = parts.layout;
  OutputChannel& channel = parts.channel;
  if (parts.pcx) {
    parts.pcx->EncodeBand(s, band, channel);
    return;
  }
  // The inked columns of each plane, which the encoders use to skip blank stretches.
  BandShape shape{s.rowBitLayout, s.planeCount, s.rowBitLayout ? s.bandHeight : s.bandHeight / 8,
                  s.columnStep};
  BandEdges edges;
  if (!s.primeraPr && !s.nativeSize) edges = ScanBandEdges(band, shape, 0, layout.outputWidth - 1);
  const RasterPage page{layout.outputWidth, layout.leftMargin, layout.topSkip};
  if (parts.column) {
    const ColumnPage columnPage{layout.outputWidth, layout.leftMargin, layout.topSkip, rowsLeft};
    parts.column->EncodeBand(s, columnPage, band, edges, channel);
  } else if (parts.raster) {
    parts.raster->EncodeBand(s, page, band, edges, channel);
  } else if (parts.primera) {
    parts.primera->EncodeBand(s, page, band, pass, channel);
  } else if (parts.rowColour) {
    parts.rowColour->EncodeBand(s, page, band, edges, channel);
  } else if (parts.postScript) {
    parts.postScript->EncodeBand(s, band, channel);
  }
}

// The page's opening bytes with what each family adds: the Primera PR's ROM code and the
// move down to the picture's top.
void StartPage(Job& job, JobParts& parts) {
  JobSettings& s = job.settings;
  OutputChannel& channel = parts.channel;
  const int skip = parts.layout.topSkip;
  if (parts.raster) parts.raster->StartPage();
  if (parts.column) parts.column->StartPage();
  if (parts.postScript) parts.postScript->StartPage();
  if (parts.pcx) parts.pcx->StartPage();
  if (parts.primera) parts.primera->StartPage();

  PageStartHooks hooks;
  hooks.copyRomCode = [&](ByteSink&) { PrimeraEncoder::CopyRomCode(job, channel); };
  hooks.moveTopMargin = [&](ByteSink&) {
    if (parts.raster) RasterEncoder::MoveVertically(s, skip, channel);
    if (parts.column) ColumnEncoder::MoveVertically(s, skip, channel);
    if (parts.rowColour) RowColourEncoder::MoveVertically(s, skip, channel);
  };
  SendPageStart(s, channel, hooks);
}

void PrintPage(Job& job, JobParts& parts) {
  JobSettings& s = job.settings;
  Layout& layout = parts.layout;
  GifReader& reader = *parts.reader;
  ImageStore& store = parts.store;
  OutputChannel& channel = parts.channel;

  WriteNewLine(job);
  if (job.jobStatus == status::kOk &&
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
  if (job.jobStatus != status::kOk) return;

  if (s.verbose) {
    WriteText(job, std::string(s.appendOutput ? "Appending " : "Writing ") +
                       channel.DestinationMessage() + "\r\n\r\n");
  }
  if (s.pauseForPaper) {
    WriteConsole(job, "\rPress Enter");
    while (WaitKey(job) != platform::keys::kEnter && job.jobStatus == status::kOk) {
    }
    WriteConsole(job, "\r");
  }

  StartPage(job, parts);
  channel.Flush();

  BandBuffer band(parts.memory);
  PictureRows rows(job, reader, store);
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
    while (rowsLeft > 0 && job.jobStatus == status::kOk) {
      const int after = std::max(0, rowsLeft - static_cast<int>(s.bandHeight));
      int percent = (height - after) * 100 / height;
      if (s.passCount > 1) percent = (percent + 100 * pass - 100) / s.passCount;
      WriteText(job, "\rProcessing " + Percent(percent) + "% ");

      PollKeys(job);
      parts.halftoner->HalftoneBand(job, parts.scaler, band);
      if (s.planeCount == 4 && pass == s.passCount) GenerateBlack(s, layout, band);
      WriteText(job, "\b\b\b\b\b\b\b\b\bed  " + Percent(percent) + "%    ");

      PollKeys(job);
      if (job.jobStatus == status::kOk) {
        WriteText(job, "Writing " + Percent(percent) + "% ");
        EncodeBand(job, parts, band, pass, rowsLeft);
        rowsLeft -= s.bandHeight;
      }
      channel.Flush();
      PollKeys(job);
      if (job.jobStatus == status::kOk) {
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

  // The page end goes out even after Esc, so the page is ejected; after Ctrl-B the
  // channel sends nothing more.
  if (parts.column) {
    const ColumnPage columnPage{layout.outputWidth, layout.leftMargin, layout.topSkip, 0};
    parts.column->EndPage(s, columnPage, channel);
  }
  SendPageEnd(s, channel);
  channel.Flush();
  WriteNewLine(job);
}

void RunSteps(Job& job, JobParts& parts, std::string_view options) {
  const JobSettings& s = job.settings;
  SetUpJob(job, parts, options);
  if (job.jobStatus != status::kOk) return;

  if (s.isScreen) {
    // Pictures on the screen come with the display adapter's drawing.
    WriteConsole(job, "\r\nThis build cannot show pictures on the screen (" + s.deviceCode +
                          "); choose a printer or file device with /F\r\n");
    job.jobStatus = status::kOptionError;
    return;
  }

  BandLayout bands{static_cast<uint32_t>(parts.layout.rowStride), s.rowBitLayout, s.bandHeight,
                   s.bandOverlapRows, s.planeCount};
  if (!ObtainWorkingMemory(job, parts.memory, bands, s.diffusionKind != 'X')) return;
  MakeEncoder(s, parts);

  parts.channel.ChooseDestination();
  if (job.jobStatus == status::kOk) PrintPage(job, parts);
  parts.reader->file.reset();

  ElapsedSeconds(job, true);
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
      FreeImageStore(job, parts.store);
    }
  }
  result = ExitCode(job.jobStatus);
  job.jobStatus = status::kOk;
  return result;
}

}  // namespace quillet
