// The image interpreter's two callbacks, the channel to the interpreter program with its
// message checks, key polls and silence limit, and the in-process library route.
#include "input/interpreter_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "input/dos_picture_files.h"
#include "input/gif_reader.h"
#include "input/image_store.h"
#include "input/interpreter_protocol.h"
#include "job/job.h"
#include "job/job_status.h"
#include "job/text_utils.h"
#include "platform/child_program.h"
#include "platform/dos_files.h"
#include "platform/extended_memory.h"
#include "platform/shared_library.h"

namespace quillet {
namespace {

namespace protocol = interpreter_protocol;
using platform::ChildPrograms;

constexpr std::string_view kKitName = QUILLET_KIT_NAME;
constexpr std::string_view kKitCopyright = QUILLET_KIT_COPYRIGHT;

constexpr std::string_view kProgramName = "quillet.ovr";
constexpr std::string_view kLibraryName = "quillet.so";
constexpr size_t kMaxNameLength = 120;

// The widest RGB row the row buffer holds; palette rows are held up to kMaxRowPixels.
constexpr int kMaxRgbRowPixels = kRowBufferSize / 3;
static_assert(kMaxRgbRowPixels == 3072);
static_assert(kMaxRowPixels <= kRowBufferSize);
// A landscape page reads the stored picture's columns as its rows, an RGB pixel as four
// bytes, so a colour picture may be 3071 rows tall there and a palette picture 4096.
constexpr int kMaxLandscapeRgbRow = (kRowBufferSize - 1) / 3;
static_assert(kMaxLandscapeRgbRow == 3071);
// Upright, the height is limited only by the 16-bit row numbers.
constexpr uint32_t kMaxHeight = 65535;
// The progress line is cleared over this many columns (over the whole line when it tells
// of a reduction).
constexpr size_t kClearedColumns = 24;

// Keys are polled at least once a BIOS tick (about 55 ms) while the child is waited for.
constexpr int kPollMilliseconds = 55;
// A child that sends nothing for a minute is taken to hang: 60 s of 18.2065 ticks.
constexpr uint32_t kSilenceTicks = 1092;

// Outcome codes, as the child's exit code or the library's negated status: 0 read, 2 the
// file could not be opened, anything else the picture could not be read. A child that
// cannot be started, or breaks the channel's rules, counts as the last.
constexpr int kOutcomeCannotOpen = 2;
constexpr int kOutcomeFailed = 255;
// The status of a picture the interpreter could not read (the code of a too-wide GIF).
constexpr uint8_t kNotRead = status::kImageTooWide;

// The interpreter names the same formats under the same codes, and some more after them.
constexpr bool SameNamesAsInterpreter() {
  for (int code = 0; code < kFormatCount; ++code) {
    if (protocol::kFormatNames[static_cast<size_t>(code)] !=
        FormatNames[static_cast<size_t>(code)]) {
      return false;
    }
  }
  return protocol::kFormatNames.size() >= kFormatCount;
}
static_assert(SameNamesAsInterpreter());

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int DepthBits(RowFormat format) {
  switch (format) {
    case RowFormat::kBit:
      return 1;
    case RowFormat::kNibble:
      return 4;
    case RowFormat::kRgb:
      return 24;
    case RowFormat::kByte:
      break;
  }
  return 8;
}

InterpreterContext& ContextOf(void* user) {
  return *static_cast<InterpreterContext*>(user);
}

// The picture as the interpreter sends its rows: the description itself unless it is
// being reduced.
const ImageDescription& SourceOf(const InterpreterContext& context) {
  const PictureReduction* reduction = context.reduction;
  return reduction != nullptr && reduction->active ? reduction->source : context.reader->image;
}

// The largest picture the row buffer and the store take in this row format.
ReducedSize Limits(bool rgbRows, bool landscape) {
  const uint32_t width = rgbRows ? kMaxRgbRowPixels : kMaxRowPixels;
  const uint32_t height = !landscape ? kMaxHeight : rgbRows ? kMaxLandscapeRgbRow : kMaxRowPixels;
  return {width, height};
}

// The colour table entries that a row of this format can use are all grey.
bool GreyTable(const ImageDescription& image) {
  const int entries = image.rowFormat == RowFormat::kBit      ? 2
                      : image.rowFormat == RowFormat::kNibble ? 16
                                                              : 256;
  for (int i = 0; i < entries; ++i) {
    const uint8_t* entry = &image.palette[static_cast<size_t>(3 * i)];
    if (entry[0] != entry[1] || entry[1] != entry[2]) return false;
  }
  return true;
}

// Plans the reduction of a picture too large for the row buffer and describes the
// reduced picture in `image`; false (and nothing changed) when the picture fits.
bool PlanReduction(const JobSettings& s, PictureReduction& reduction, ImageDescription& image) {
  reduction.active = false;
  reduction.source = image;
  reduction.rowsTaken = 0;
  const uint32_t width = image.imageWidth;
  const uint32_t height = image.imageHeight;
  const bool rgbRows = image.rowFormat == RowFormat::kRgb;
  const ReducedSize limits = Limits(rgbRows, s.landscape);
  if (width == 0 || height == 0 || (width <= limits.width && height <= limits.height)) {
    return false;
  }

  // Averages need levels, not table indexes: a grey table gives grey levels, any other
  // table colours, which take the narrower colour limits.
  const bool grey = !rgbRows && GreyTable(image);
  const ReducedSize fitted =
      FitWithin(width, height, Limits(!grey, s.landscape).width, Limits(!grey, s.landscape).height);
  reduction.channels = grey ? 1 : 3;
  reduction.pixels.assign(size_t{width} * static_cast<size_t>(reduction.channels), 0);
  reduction.reducer.Start(width, height, fitted.width, fitted.height, reduction.channels);
  reduction.active = true;

  image.imageWidth = static_cast<uint16_t>(fitted.width);
  image.imageHeight = static_cast<uint16_t>(fitted.height);
  image.rowFormat = grey ? RowFormat::kByte : RowFormat::kRgb;
  if (grey) {
    for (int i = 0; i < 256; ++i) {
      std::fill_n(image.palette.begin() + 3 * i, 3, static_cast<uint8_t>(i));
    }
  }
  return true;
}

// One source row as grey or colour bytes: red, green, blue from blue, green, red, or the
// table's levels for the row's indexes.
template <typename IndexOf>
void ExpandIndexes(const ImageDescription& source, int channels, IndexOf indexOf, uint8_t* out) {
  const uint8_t* const table = source.palette.data();
  const uint32_t width = source.imageWidth;
  if (channels == 1) {
    for (uint32_t x = 0; x < width; ++x) out[x] = table[3 * indexOf(x)];
    return;
  }
  for (uint32_t x = 0; x < width; ++x, out += 3) {
    const uint8_t* entry = table + 3 * indexOf(x);
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
  }
}

void ExpandRow(const PictureReduction& reduction, const uint8_t* row, uint8_t* out) {
  const ImageDescription& source = reduction.source;
  const int channels = reduction.channels;
  switch (source.rowFormat) {
    case RowFormat::kRgb:
      for (uint32_t at = 0; at < 3u * source.imageWidth; at += 3) {
        out[at] = row[at + 2];
        out[at + 1] = row[at + 1];
        out[at + 2] = row[at];
      }
      return;
    case RowFormat::kByte:
      ExpandIndexes(
          source, channels, [row](uint32_t x) { return row[x]; }, out);
      return;
    case RowFormat::kNibble:
      ExpandIndexes(
          source, channels,
          [row](uint32_t x) { return (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F; }, out);
      return;
    case RowFormat::kBit:
      ExpandIndexes(
          source, channels, [row](uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }, out);
      return;
  }
}

// The `filled` bytes in the row buffer padded to the store's pitch, mirrored when the job
// asks for it, and moved to row `rowIndex` of the store.
void StoreRow(Job& job, GifReader& reader, const ImageStore& store, uint32_t filled,
              uint32_t rowIndex) {
  const uint32_t pitch = std::min<uint32_t>(store.pitch, kRowBufferSize);
  uint8_t* const buffer = reader.row.data();
  if (pitch > filled) std::memset(buffer + filled, 0, pitch - filled);
  if (job.settings.mirror) MirrorRow(reader.row, reader.image.imageWidth, reader.image.rowFormat);
  job.platform.xms->MoveToBlock(static_cast<uint16_t>(store.imageStoreHandle),
                                rowIndex * store.pitch, std::span<const uint8_t>(buffer, pitch));
}

// A source row into the reducer, and a completed reduced row into the store. False for a
// row out of order.
bool ReduceRow(Job& job, InterpreterContext& context, const uint8_t* row, uint16_t rowIndex) {
  PictureReduction& reduction = *context.reduction;
  const uint32_t height = reduction.source.imageHeight;
  if (reduction.rowsTaken == 0) reduction.bottomUp = rowIndex != 0 && rowIndex == height - 1;
  const uint32_t expected =
      reduction.bottomUp ? height - 1 - reduction.rowsTaken : reduction.rowsTaken;
  if (rowIndex != expected) return false;
  ++reduction.rowsTaken;

  // Box weights are the same read from either end, so rows that come bottom first are
  // reduced as if the picture were upside down and land upside down again.
  ExpandRow(reduction, row, reduction.pixels.data());
  if (!reduction.reducer.AddRow(reduction.pixels)) return true;
  const std::span<const uint8_t> reduced = reduction.reducer.Row();
  std::copy(reduced.begin(), reduced.end(), context.reader->row.begin());
  const uint32_t index = reduction.reducer.RowIndex();
  const uint32_t storedIndex =
      reduction.bottomUp ? uint32_t{context.reader->image.imageHeight} - 1 - index : index;
  StoreRow(job, *context.reader, *context.store, static_cast<uint32_t>(reduced.size()),
           storedIndex);
  return true;
}

// The host path of a DOS name, as the DOS file layer would open it.
std::string HostPath(Job& job, std::string_view dosName, bool& isDevice) {
  isDevice = false;
  if (job.platform.files == nullptr) return {};
  return job.platform.files->HostPathForReading(dosName, isDevice);
}

// ---- The interpreter program and its channel.

enum class Heard { kOk, kClosed, kStopped, kFault };

class ChildSession {
 public:
  ChildSession(Job& job, ChildPrograms& child)
      : job_(job), child_(child), lastHeard_(job.platform.ticks->ReadTicks()) {}

  // Fills `bytes` whole. kClosed when the child closed the channel before the first byte
  // and `mayClose` allows it; a close anywhere else is a fault.
  Heard Receive(std::span<uint8_t> bytes, bool mayClose) {
    size_t got = 0;
    while (got < bytes.size()) {
      const long n = child_.Read(bytes.subspan(got), kPollMilliseconds);
      if (n > 0) {
        got += static_cast<size_t>(n);
        lastHeard_ = job_.platform.ticks->ReadTicks();
        continue;
      }
      if (n == ChildPrograms::kTimedOut) {
        const Heard waiting = StillWaiting();
        if (waiting != Heard::kOk) return waiting;
        continue;
      }
      if (n == 0 && mayClose && got == 0) return Heard::kClosed;
      return Heard::kFault;
    }
    return Heard::kOk;
  }

  // Reads and drops `count` bytes, through `scratch`.
  Heard Skip(uint32_t count, std::span<uint8_t> scratch) {
    while (count > 0) {
      const size_t n = std::min<size_t>(count, scratch.size());
      const Heard heard = Receive(scratch.first(n), false);
      if (heard != Heard::kOk) return heard;
      count -= static_cast<uint32_t>(n);
    }
    return Heard::kOk;
  }

  Heard Answer(int16_t answer) {
    const auto bytes = protocol::EncodeAnswer(answer);
    size_t sent = 0;
    while (sent < bytes.size()) {
      const long n = child_.Write(std::span<const uint8_t>(bytes).subspan(sent), kPollMilliseconds);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n == ChildPrograms::kTimedOut) {
        const Heard waiting = StillWaiting();
        if (waiting != Heard::kOk) return waiting;
        continue;
      }
      return Heard::kFault;
    }
    return Heard::kOk;
  }

  // The exit code once the child has ended on its own.
  Heard WaitForEnd(int& exitCode) {
    for (;;) {
      exitCode = child_.Wait(kPollMilliseconds);
      if (exitCode != ChildPrograms::kStillRunning) return Heard::kOk;
      const Heard waiting = StillWaiting();
      if (waiting != Heard::kOk) return waiting;
    }
  }

 private:
  // One poll period has passed without a word: the user's keys, and the silence limit.
  Heard StillWaiting() {
    PollKeys(job_);
    if (job_.jobStatus != status::kOk) return Heard::kStopped;
    const uint32_t now = job_.platform.ticks->ReadTicks();
    const uint32_t silent = (now + platform::kTicksPerDay - lastHeard_) % platform::kTicksPerDay;
    return silent >= kSilenceTicks ? Heard::kFault : Heard::kOk;
  }

  Job& job_;
  ChildPrograms& child_;
  uint32_t lastHeard_;
};

// Answers the child's callback messages until it closes the channel, then fetches its
// exit code. Every fault of the channel kills the child; so does a stop by the user.
int TalkToChild(Job& job, ChildSession& session, InterpreterContext& context) {
  std::array<uint8_t, protocol::kImageInfoSize> info{};
  // Row payloads land here before the row callback copies them into the row buffer;
  // longer payloads than the buffer only come with pictures to be reduced (the buffer
  // grows once for them) or with padding after the row, which is passed over.
  std::vector<uint8_t> row(kRowBufferSize);
  bool described = false;

  for (;;) {
    std::array<uint8_t, protocol::kHeaderSize> headerBytes{};
    Heard heard = session.Receive(headerBytes, true);
    if (heard == Heard::kClosed) break;
    if (heard != Heard::kOk) return kOutcomeFailed;
    const protocol::MessageHeader header = protocol::DecodeHeader(headerBytes);

    int16_t answer = 0;
    context.formatCode = header.formatCode;
    if (header.callback == protocol::kImageInfoCallbackNumber) {
      if (described || header.payloadLength != protocol::kImageInfoSize) return kOutcomeFailed;
      if (session.Receive(info, false) != Heard::kOk) return kOutcomeFailed;
      described = true;
      answer = ImageInfoCallback(info.data(), &context);
      // A picture that is reduced sends rows longer than the row buffer.
      const uint32_t sourceRow = PackedRowBytes(SourceOf(context));
      if (answer == 0 && row.size() < sourceRow) row.resize(sourceRow);
    } else if (header.callback == protocol::kRowCallbackNumber) {
      const ImageDescription& source = SourceOf(context);
      if (!described || header.payloadLength > protocol::kMaxPayload ||
          header.rowIndex >= source.imageHeight || header.payloadLength < PackedRowBytes(source)) {
        return kOutcomeFailed;
      }
      const uint32_t kept =
          std::min<uint32_t>(header.payloadLength, static_cast<uint32_t>(row.size()));
      if (session.Receive(std::span<uint8_t>(row).first(kept), false) != Heard::kOk ||
          session.Skip(header.payloadLength - kept, info) != Heard::kOk) {
        return kOutcomeFailed;
      }
      answer = RowCallback(row.data(), &context, header.rowIndex, header.byteCount);
    } else {
      return kOutcomeFailed;
    }
    if (session.Answer(answer) != Heard::kOk) return kOutcomeFailed;
    // A stop by the user (or any other status) ends the child at once.
    if (job.jobStatus != status::kOk) return kOutcomeFailed;
  }

  int exitCode = kOutcomeFailed;
  if (session.WaitForEnd(exitCode) != Heard::kOk) return kOutcomeFailed;
  // A child that claims success without having described a picture has read nothing.
  if (exitCode == 0 && !described) return kOutcomeFailed;
  return exitCode;
}

int ReadThroughChild(Job& job, InterpreterContext& context, const std::string& name) {
  ChildPrograms* child = job.platform.children;
  bool isDevice = false;
  const std::string picture = HostPath(job, name, isDevice);
  // The program opens the picture itself; a device or a missing directory is a file it
  // could not open.
  if (picture.empty() || isDevice) return kOutcomeCannotOpen;
  const std::string program =
      HostPath(job, ProgramDirectory(*job.platform.program) + std::string(kProgramName), isDevice);
  if (child == nullptr || program.empty() || isDevice) return kOutcomeFailed;

  const auto pageIndex = static_cast<int16_t>(job.settings.pageNumber - 1);
  const std::vector<std::string> arguments = {picture, std::to_string(pageIndex),
                                              std::to_string(child->ChannelNumber()),
                                              std::to_string(protocol::kImageInfoCallbackNumber),
                                              std::to_string(protocol::kRowCallbackNumber)};
  if (!child->Start(program, arguments)) return kOutcomeFailed;

  ChildSession session(job, *child);
  const int outcome = TalkToChild(job, session, context);
  // Ended or not, the child is gone and reaped when this returns.
  child->Kill();
  return outcome;
}

// ---- The interpreter library.

// 0, 2 or another outcome; or -1 when the library could not be loaded (status 33 set).
int ReadThroughLibrary(Job& job, InterpreterContext& context, const std::string& name) {
  platform::SharedLibraries& libraries = *job.platform.libraries;
  bool isDevice = false;
  const std::string path =
      HostPath(job, ProgramDirectory(*job.platform.program) + std::string(kLibraryName), isDevice);
  void* library = path.empty() || isDevice ? nullptr : libraries.Load(path);
  const auto identify =
      reinterpret_cast<protocol::IdentifyFormatEntry>(libraries.Lookup(library, "IdentifyFormat"));
  const auto readPage =
      reinterpret_cast<protocol::ReadPageEntry>(libraries.Lookup(library, "ReadPage"));
  if (identify == nullptr || readPage == nullptr) {
    if (library != nullptr) libraries.Free(library);
    WriteConsole(job, "\r\nCannot load " + std::string(kLibraryName) + "\r\n");
    job.jobStatus = status::kLibraryMissing;
    return -1;
  }

  // A device is no picture: the kit would wait on it, so it is never handed over.
  const std::string picture = HostPath(job, name, isDevice);
  if (!isDevice) context.formatCode = identify(picture.c_str());
  int outcome = kOutcomeCannotOpen;
  platform::DosFiles& files = *job.platform.files;
  const uint16_t handle = isDevice ? 0 : files.OpenForReading(name);
  const int descriptor = handle != 0 ? files.HostDescriptor(handle) : -1;
  if (descriptor >= 0) {
    const auto pageIndex = static_cast<int16_t>(job.settings.pageNumber - 1);
    const int16_t result =
        readPage(descriptor, 0, pageIndex, &RowCallback, &context.formatCode, &ImageInfoCallback);
    outcome = -static_cast<int>(result);
    if (outcome == 0 && context.store->imageStoreHandle == 0) outcome = kOutcomeFailed;
  }
  if (handle != 0) files.Close(handle);
  libraries.Free(library);
  return outcome;
}

}  // namespace

std::string FormatName(int16_t formatCode) {
  if (formatCode >= 0 && formatCode < kFormatCount) return std::string(FormatNames[formatCode]);
  if (formatCode >= 0 && static_cast<size_t>(formatCode) < protocol::kFormatNames.size()) {
    return std::string(protocol::kFormatNames[static_cast<size_t>(formatCode)]);
  }
  return "format " + std::to_string(formatCode);
}

std::string_view KitName() {
  return kKitName;
}

std::string_view KitCopyright() {
  return kKitCopyright;
}

int16_t ImageInfoCallback(const uint8_t* info, void* user) {
  InterpreterContext& context = ContextOf(user);
  Job& job = *context.job;
  ImageStore& store = *context.store;
  ImageDescription& image = context.reader->image;

  const uint16_t bits = Le16(info + 14);
  image.rowFormat = bits == 1    ? RowFormat::kBit
                    : bits == 4  ? RowFormat::kNibble
                    : bits == 24 ? RowFormat::kRgb
                                 : RowFormat::kByte;
  image.imageWidth = static_cast<uint16_t>(Le32(info + 4));
  image.imageHeight = static_cast<uint16_t>(Le32(info + 8));
  image.interlaced = false;

  // Pixels per metre across and down; the aspect is a pixel's width over its height.
  const auto across = static_cast<int32_t>(Le32(info + 24));
  const auto down = static_cast<int32_t>(Le32(info + 28));
  image.pixelAspect = (across <= 0 || down <= 0) ? 0.0 : static_cast<double>(down) / across;

  const uint8_t* entry = info + 40;
  for (int i = 0; i < 256; ++i, entry += 4) {
    image.palette[3 * i] = entry[2];
    image.palette[3 * i + 1] = entry[1];
    image.palette[3 * i + 2] = entry[0];
  }
  image.colourCount = 256;
  image.imageBits = 8;

  const int depth = DepthBits(image.rowFormat);
  const bool reduced =
      context.reduction != nullptr && PlanReduction(job.settings, *context.reduction, image);
  job.settings.rowsCarryRgb = image.rowFormat == RowFormat::kRgb;
  if (image.imageWidth > kMaxRowPixels ||
      (image.rowFormat == RowFormat::kRgb && image.imageWidth > kMaxRgbRowPixels)) {
    job.jobStatus = status::kInterpreterTooWide;
  }

  CreateImageStore(job, store, image);
  PollKeys(job);
  if (job.jobStatus != status::kOk || store.imageStoreHandle == -1) return -1;
  std::string line =
      "Reading " + FormatName(context.formatCode) + " " + std::to_string(depth) + " bit";
  if (reduced) {
    line +=
        " reduced to " + std::to_string(image.imageWidth) + "x" + std::to_string(image.imageHeight);
  }
  line += "   0%";
  if (reduced) context.reduction->readingLineLength = line.size();
  WriteNewLineText(job, line);
  return 0;
}

int16_t RowCallback(const uint8_t* row, void* user, uint16_t rowIndex, uint16_t) {
  InterpreterContext& context = ContextOf(user);
  Job& job = *context.job;
  ImageStore& store = *context.store;
  GifReader& reader = *context.reader;
  ImageDescription& image = reader.image;

  if (job.jobStatus == status::kOk && store.imageStoreHandle != -1) {
    const bool reducing = context.reduction != nullptr && context.reduction->active;
    const ImageDescription& source = SourceOf(context);
    if (store.imageStoreHandle == 0 || rowIndex >= source.imageHeight) return -1;
    if (reducing) {
      if (!ReduceRow(job, context, row, rowIndex)) return -1;
    } else {
      const uint32_t packed = PackedRowBytes(image);
      uint8_t* const buffer = reader.row.data();
      if (image.rowFormat == RowFormat::kRgb) {
        // Blue, green, red becomes red, green, blue.
        for (uint32_t at = 0; at + 2 < packed; at += 3) {
          buffer[at] = row[at + 2];
          buffer[at + 1] = row[at + 1];
          buffer[at + 2] = row[at];
        }
      } else {
        std::memcpy(buffer, row, packed);
      }
      StoreRow(job, reader, store, packed, rowIndex);
    }

    // Rows received in percent of the height, halves rounded up.
    ++image.rowsRead;
    const uint64_t height = source.imageHeight;
    const uint64_t percent = (uint64_t(image.rowsRead) * 200 + height) / (2 * height);
    char text[24];
    const int n = std::snprintf(text, sizeof text, "\b\b\b\b%3u%%", static_cast<unsigned>(percent));
    WriteConsole(job, std::string_view(text, static_cast<size_t>(n)));
  }
  PollKeys(job);
  return (job.jobStatus != status::kOk || store.imageStoreHandle == -1) ? -1 : 0;
}

namespace {

// A GIF the interpreter could not read may simply be cut short: walked quietly with the GIF
// reader, it gets the same message the GIF reader gives for the same file. True when it did.
bool ReportCutGif(Job& job) {
  if (job.platform.files == nullptr) return false;
  Job quiet(job.platform);
  quiet.settings = job.settings;
  quiet.settings.consoleOutput = false;
  quiet.settings.mirror = false;
  auto walker = std::make_unique<GifReader>();
  DosPictureFiles pictures(*job.platform.files);
  OpenGif(quiet, *walker, pictures);
  while (quiet.jobStatus == status::kOk && walker->image.rowsRead >= 0 &&
         walker->image.rowsRead < walker->image.imageHeight && !walker->dataCut) {
    NextRow(quiet, *walker);
  }
  if (!walker->dataCut) return false;
  ReportCutPicture(job, *walker);
  return true;
}

}  // namespace

void ReadWithInterpreter(Job& job, GifReader& reader, ImageStore& store) {
  const JobSettings& s = job.settings;
  std::string name = s.inputName.substr(0, kMaxNameLength);
  UpperCaseText(name, static_cast<int>(name.size()));
  if (s.verbose) WriteNewLineText(job, "Reading " + ShownName(job.platform.files, name));
  WriteNewLineText(job, "Reading via " + std::string(kKitName) + "  " + std::string(kKitCopyright));
  WriteNewLine(job);

  // A fresh description and no store; the GIF reader's file is not used.
  reader.file.reset();
  reader.shadePattern = false;
  reader.image = ImageDescription{};
  FreeImageStore(job, store);

  PictureReduction reduction;
  InterpreterContext context{0, &job, &reader, &store, &reduction};
  const int outcome = job.platform.libraries != nullptr ? ReadThroughLibrary(job, context, name)
                                                        : ReadThroughChild(job, context, name);

  const size_t cleared =
      reduction.active ? std::max(kClearedColumns, reduction.readingLineLength) : kClearedColumns;
  WriteConsole(job, "\r" + std::string(cleared, ' ') + "\r");
  if (job.jobStatus == status::kInterpreterTooWide) {
    WriteConsole(job, "\r\nMaximum image width exceeded\r\n");
  } else if (store.imageStoreHandle == -1) {
    WriteConsole(job, "\r\nXMS memory is not available\r\n");
    job.jobStatus = kNotRead;
  } else if (job.jobStatus == status::kOk && outcome == kOutcomeCannotOpen) {
    WriteConsole(job, "\r\nCannot open file\r\n");
    job.jobStatus = kNotRead;
  } else if (job.jobStatus == status::kOk && outcome != 0 && ReportCutGif(job)) {
    // reported as the GIF reader reports a cut picture
  } else if (job.jobStatus == status::kOk && outcome != 0) {
    WriteConsole(job, "\r\nCannot interpret file\r\n");
    job.jobStatus = kNotRead;
  }
  if (job.jobStatus == status::kOk) WriteLine(job, std::string(kKitName) + " finished");
  reader.image.rowsRead = 0;
}

}  // namespace quillet
