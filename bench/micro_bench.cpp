// Micro-benchmarks of the engine's inner loops, in nanoseconds per output dot: GIF decoding
// against giflib, the area-average scaler, error diffusion of each kind, pattern expansion
// into both band layouts, the row compressors, and the floor of one table lookup and one add
// per dot. Ends with the targets these loops are held to, each marked PASS or MISS.
//   BUILD/bench/micro_bench [--pictures=DIR] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#if QUILLET_BENCH_GIFLIB
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/row_compression.h"
#include "engine/finish_settings.h"
#include "engine/option_parser.h"
#include "input/gif_reader.h"
#include "job/band.h"
#include "job/job.h"
#include "job/job_settings.h"
#include "platform/scripted.h"
#include "processing/geometry.h"
#include "processing/halftone.h"
#include "processing/scaler.h"
#include "processing/tone.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Every benchmark reports its time per output dot (CPU time, as Google Benchmark's rates
// are) in the counter "time/dot".
void CountDots(benchmark::State& state, double dotsPerIteration) {
  state.counters["time/dot"] =
      benchmark::Counter(dotsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// A picture of palette indexes: a diagonal ramp with some texture, served row by row.
class SyntheticPicture : public SourceRows {
 public:
  SyntheticPicture(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        pixels_[static_cast<size_t>(y) * width + x] =
            static_cast<uint8_t>((x / 7 + y / 5 + ((x * y) & 31)) & 0xFF);
      }
    }
  }
  void Rewind() { row_ = 0; }
  std::span<const uint8_t> NextRow() override {
    const int row = row_ < height_ ? row_++ : height_ - 1;
    return {pixels_.data() + static_cast<size_t>(row) * width_, static_cast<size_t>(width_)};
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
  int row_ = 0;
};

// A job on a scripted machine, set up as the job driver does: the options gathered and
// finished, the layout worked out for a picture of the given size, the tone tables built
// and the palette (a ramp of greys and colours) converted.
struct BenchJob {
  BenchJob(const std::string& options, int imageWidth, int imageHeight) {
    GatherOptions("BENCH.GIF /XA " + options, job);
    JobSettings& s = job.settings;
    FinishSettings(s);
    layout.imageWidth = imageWidth;
    layout.imageHeight = imageHeight;
    ComputeWindow(s, layout);
    ComputeLayout(s, layout);
    FinishSettingsForOutput(s, static_cast<uint32_t>(layout.outputWidth));
    BuildToneTables(s, tone);
    Palette saved{};
    for (int i = 0; i < 256; ++i) {
      saved[3 * i] = static_cast<uint8_t>(i);
      saved[3 * i + 1] = static_cast<uint8_t>(255 - i);
      saved[3 * i + 2] = static_cast<uint8_t>((i * 7) & 0xFF);
    }
    ConvertPalette(tone, 1, saved, palette);
  }
  BenchJob(const BenchJob&) = delete;
  BenchJob& operator=(const BenchJob&) = delete;

  bool Ok() const { return job.jobStatus == 0 && layout.outputWidth > 0; }
  double DotsPerBand() const {
    return static_cast<double>(layout.outputWidth) * job.settings.bandHeight;
  }

  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  Layout layout;
  ToneTables tone;
  Palette palette{};
};

// One band in the device's layout, with bytes of its own.
Band BenchBand(const JobSettings& s, const Layout& layout) {
  return Band(BandLayout{static_cast<uint32_t>(layout.rowStride), s.rowBitLayout, s.bandHeight, 0,
                         s.planeCount});
}

// Cell rows made once by the real scaler (spread over the whole page) and handed out again
// and again, so that the halftoning is timed without the scaling. Each hand-out is one
// copy of the row per plane.
class RecordedCells : public CellSource {
 public:
  RecordedCells(BenchJob& bench, int count) {
    SyntheticPicture picture(bench.layout.imageWidth, bench.layout.imageHeight);
    Scaler scaler;
    scaler.Prepare(bench.job.settings, bench.layout);
    scaler.StartPass(picture, bench.palette, bench.tone, 1);
    const int down = std::max(1, bench.layout.cellsDown);
    const int every = std::max(1, down / count);
    CellRow row;
    for (int y = 0; y < down && static_cast<int>(rows_.size()) < count; ++y) {
      scaler.NextCellRow(row);
      if (y % every == 0) rows_.push_back(row);
    }
  }
  bool NextCellRow(CellRow& cells) override {
    const CellRow& from = rows_[next_++ % rows_.size()];
    if (cells.width() != from.width() || cells.planes() != from.planes()) {
      cells.Resize(from.planes(), from.width());
    }
    for (int p = 0; p < from.planes(); ++p) {
      std::memcpy(cells.Plane(p), from.Plane(p), static_cast<size_t>(from.width()));
    }
    return true;
  }

 private:
  std::vector<CellRow> rows_;
  size_t next_ = 0;
};

// ---- the floor ----

// One table lookup and one add per dot over the dots of one 600-dpi LaserJet band (4800
// x 40): the least any per-dot stage can cost.
void Floor(benchmark::State& state) {
  constexpr int kAcross = 4800;
  constexpr int kRows = 40;
  std::vector<uint8_t> row(kAcross);
  for (int x = 0; x < kAcross; ++x) row[x] = static_cast<uint8_t>((x * 13) & 0xFF);
  uint16_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i * 3 + 1);
  uint32_t sum = 0;
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y) {
      row[y] = static_cast<uint8_t>(sum);  // keeps the rows from folding together
      for (int x = 0; x < kAcross; ++x) sum += table[row[x]];
    }
    benchmark::DoNotOptimize(sum);
  }
  CountDots(state, double(kAcross) * kRows);
}

// ---- GIF decoding ----

// One picture file served from memory without copying, as the DOS file layer would serve
// it from the disk cache.
class MemoryPictureFiles : public PictureFiles {
 public:
  explicit MemoryPictureFiles(const std::string& bytes) : bytes_(bytes) {}
  std::unique_ptr<InputFile> OpenRead(std::string_view) override {
    return std::make_unique<File>(bytes_);
  }

 private:
  class File : public InputFile {
   public:
    explicit File(const std::string& bytes) : bytes_(bytes) {}
    int Read(std::span<uint8_t> destination) override {
      const size_t count = std::min(destination.size(), bytes_.size() - position_);
      std::memcpy(destination.data(), bytes_.data() + position_, count);
      position_ += count;
      return static_cast<int>(count);
    }

   private:
    const std::string& bytes_;
    size_t position_ = 0;
  };
  const std::string& bytes_;
};

struct OurDecoder {
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  GifReader reader;

  OurDecoder() {
    job.settings.verbose = false;
    job.settings.consoleOutput = false;
    job.settings.inputName = "BENCH.GIF";
  }
  // Every row of the first image; `full` hashes every pixel, otherwise one pixel a row is
  // summed so that the rows cannot be skipped.
  uint64_t Decode(const std::string& bytes, bool full) {
    MemoryPictureFiles files(bytes);
    job.jobStatus = 0;
    OpenGif(job, reader, files);
    uint64_t sum = 0;
    for (;;) {
      NextRow(job, reader);
      const int32_t y = reader.image.rowsRead;
      if (y < 0 || job.jobStatus != 0) break;
      const int width = reader.image.imageWidth;
      if (full) {
        for (int x = 0; x < width; ++x) sum = sum * 31 + reader.row[x];
      } else {
        sum += reader.row[static_cast<size_t>(y - 1) % width];
      }
    }
    return sum;
  }
  double Pixels() const { return double(reader.image.imageWidth) * reader.image.imageHeight; }
};

#if QUILLET_BENCH_GIFLIB
struct MemoryCursor {
  const std::string* bytes;
  size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* cursor = static_cast<MemoryCursor*>(gif->UserData);
  const size_t count =
      std::min(static_cast<size_t>(length), cursor->bytes->size() - cursor->position);
  std::memcpy(out, cursor->bytes->data() + cursor->position, count);
  cursor->position += count;
  return static_cast<int>(count);
}

// giflib, first image, every row, the same checksums as OurDecoder::Decode.
uint64_t DecodeGiflib(const std::string& bytes, bool full) {
  MemoryCursor cursor{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadFromMemory, &error);
  if (gif == nullptr) return 0;
  uint64_t sum = 0;
  GifRecordType type;
  std::vector<GifPixelType> row;
  while (DGifGetRecordType(gif, &type) != GIF_ERROR && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      DGifGetExtension(gif, &code, &block);
      while (block != nullptr && DGifGetExtensionNext(gif, &block) != GIF_ERROR) {
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
    const int width = gif->Image.Width;
    row.resize(static_cast<size_t>(width));
    for (int y = 0; y < gif->Image.Height; ++y) {
      if (DGifGetLine(gif, row.data(), width) == GIF_ERROR) break;
      if (full) {
        for (int x = 0; x < width; ++x) sum = sum * 31 + row[x];
      } else {
        sum += row[static_cast<size_t>(y) % width];
      }
    }
    break;
  }
  DGifCloseFile(gif, &error);
  return sum;
}
#endif

void DecodeGifOurs(benchmark::State& state, const std::string& bytes) {
  auto decoder = std::make_unique<OurDecoder>();
  decoder->Decode(bytes, false);
  if (decoder->job.jobStatus != 0 || decoder->Pixels() == 0) {
    state.SkipWithError("our reader refused the picture");
    return;
  }
#if QUILLET_BENCH_GIFLIB
  if (decoder->Decode(bytes, true) != DecodeGiflib(bytes, true)) {
    state.SkipWithError("rows differ from giflib's");
    return;
  }
#endif
  for (auto _ : state) benchmark::DoNotOptimize(decoder->Decode(bytes, false));
  CountDots(state, decoder->Pixels());
}

#if QUILLET_BENCH_GIFLIB
void DecodeGifGiflib(benchmark::State& state, const std::string& bytes) {
  auto decoder = std::make_unique<OurDecoder>();
  decoder->Decode(bytes, false);  // only for the pixel count
  for (auto _ : state) benchmark::DoNotOptimize(DecodeGiflib(bytes, false));
  CountDots(state, decoder->Pixels());
}
#endif

// ---- scaling ----

// The whole page through the area-average scaler, one cell row per call.
void ScalePage(benchmark::State& state, const std::string& options, int width, int height) {
  BenchJob bench(options, width, height);
  if (!bench.Ok()) {
    state.SkipWithError("options refused");
    return;
  }
  SyntheticPicture picture(width, height);
  Scaler scaler;
  scaler.Prepare(bench.job.settings, bench.layout);
  if (scaler.bilinear()) {
    state.SkipWithError("the job chose the bilinear scaler");
    return;
  }
  CellRow cells;
  for (auto _ : state) {
    picture.Rewind();
    scaler.StartPass(picture, bench.palette, bench.tone, 1);
    while (scaler.NextCellRow(cells)) {
    }
    benchmark::DoNotOptimize(cells.Plane(0)[0]);
  }
  state.SetLabel(std::to_string(bench.layout.cellsAcross) + "x" +
                 std::to_string(bench.layout.cellsDown) + " cells");
  CountDots(state, double(bench.layout.outputWidth) * bench.layout.outputHeight);
}

// ---- halftoning ----

// Bands of the job's halftoning (diffusion or rounding, then the patterns written into
// the band buffer) over recorded cell rows of a 1600 x 1200 picture. Dots are dot
// positions on the page (a colour dot counts once for its three inks).
void HalftoneBands(benchmark::State& state, const std::string& options) {
  BenchJob bench(options, 1600, 1200);
  if (!bench.Ok()) {
    state.SkipWithError("options refused");
    return;
  }
  RecordedCells cells(bench, 256);
  auto halftoner = std::make_unique<Halftoner>();
  halftoner->Prepare(bench.job, bench.layout);
  Band band = BenchBand(bench.job.settings, bench.layout);
  for (auto _ : state) {
    halftoner->HalftoneBand(bench.job, cells, band);
    benchmark::ClobberMemory();
  }
  const JobSettings& s = bench.job.settings;
  state.SetLabel(std::string(s.rowBitLayout ? "row-bit" : "column-byte") + ", " +
                 std::to_string(bench.layout.outputWidth) + " dots x " +
                 std::to_string(s.bandHeight) + " rows");
  CountDots(state, bench.DotsPerBand());
}

// The scaler and the halftoning together over a whole page, as a job runs them.
void ScaleAndHalftonePage(benchmark::State& state, const std::string& options) {
  BenchJob bench(options, 1600, 1200);
  if (!bench.Ok()) {
    state.SkipWithError("options refused");
    return;
  }
  SyntheticPicture picture(1600, 1200);
  Scaler scaler;
  scaler.Prepare(bench.job.settings, bench.layout);
  auto halftoner = std::make_unique<Halftoner>();
  halftoner->Prepare(bench.job, bench.layout);
  Band band = BenchBand(bench.job.settings, bench.layout);
  const int bandHeight = bench.job.settings.bandHeight;
  const int bands = (bench.layout.outputHeight + bandHeight - 1) / bandHeight;
  for (auto _ : state) {
    picture.Rewind();
    scaler.StartPass(picture, bench.palette, bench.tone, 1);
    halftoner->StartPass();
    for (int b = 0; b < bands; ++b) halftoner->HalftoneBand(bench.job, scaler, band);
    benchmark::ClobberMemory();
  }
  CountDots(state, double(bench.layout.outputWidth) * bench.layout.outputHeight);
}

// ---- row compression ----

// The dot rows of a halftoned page (the job's own scaler and halftoning over the synthetic
// picture), the bytes each printer row sends.
std::vector<std::vector<uint8_t>> HalftonedRows(const std::string& options, int maxRows) {
  BenchJob bench(options, 1600, 1200);
  std::vector<std::vector<uint8_t>> rows;
  if (!bench.Ok() || !bench.job.settings.rowBitLayout) return rows;
  SyntheticPicture picture(1600, 1200);
  Scaler scaler;
  scaler.Prepare(bench.job.settings, bench.layout);
  scaler.StartPass(picture, bench.palette, bench.tone, 1);
  auto halftoner = std::make_unique<Halftoner>();
  halftoner->Prepare(bench.job, bench.layout);
  Band band = BenchBand(bench.job.settings, bench.layout);
  const int bandHeight = bench.job.settings.bandHeight;
  const int bytes = bench.layout.outputWidth / 8;
  while (static_cast<int>(rows.size()) < maxRows) {
    halftoner->HalftoneBand(bench.job, scaler, band);
    for (int r = 0; r < bandHeight; ++r) {
      const uint8_t* row = band.ByteRow(ink::kGrey, r);
      rows.emplace_back(row, row + bytes);
    }
  }
  return rows;
}

void CompressRows(benchmark::State& state, int method,
                  const std::vector<std::vector<uint8_t>>& rows) {
  if (rows.empty()) {
    state.SkipWithError("no rows");
    return;
  }
  size_t widest = 0;
  double dots = 0;
  for (const auto& row : rows) {
    widest = std::max(widest, row.size());
    dots += 8.0 * row.size();
  }
  std::vector<uint8_t> out(MaxCompressedSize(widest));
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& row : rows) total += CompressRow(row, method, out);
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel(std::to_string(rows.size()) + " rows of " + std::to_string(widest) +
                 " bytes, compressed to " +
                 std::to_string(100 * total / std::max<size_t>(1, widest * rows.size())) + " %");
  CountDots(state, dots);
}

// ---- registration ----

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pictures for the decoder: every GIF of the suite's picture folder, then the larger
// shared sample pictures when they are beside the repository.
std::vector<std::pair<std::string, std::string>> Pictures(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<fs::path> paths;
  std::error_code error;
  if (!folder.empty()) {
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".gif") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
  }
#ifdef QUILLET_FIXTURES
  for (const char* name : {"harvesters.gif", "hibiscus.regular.gif", "hibiscus.primitive.gif"}) {
    const fs::path path = fs::path(QUILLET_FIXTURES) / "gif" / name;
    if (fs::exists(path, error)) paths.push_back(path);
  }
#endif
  for (const auto& path : paths) {
    std::string bytes = ReadFile(path);
    if (!bytes.empty()) pictures.emplace_back(path.filename().string(), std::move(bytes));
  }
  return pictures;
}

// Keeps the pictures and rows alive for the whole run.
struct Inputs {
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<std::vector<uint8_t>> laserRows;
};

// On a shared machine the fastest of the repetitions is the closest to what the code costs
// by itself; every benchmark gets that statistic next to Google Benchmark's own.
double Fastest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

template <typename Function>
benchmark::internal::Benchmark* Add(const std::string& name, Function function) {
  return benchmark::RegisterBenchmark(name.c_str(), function)->ComputeStatistics("min", Fastest);
}

void RegisterAll(Inputs& inputs) {
  using benchmark::kMillisecond;
  Add("floor/lookup+add", Floor);

  for (const auto& [name, bytes] : inputs.pictures) {
    const std::string* data = &bytes;
    Add("gif/ours/" + name, [data](benchmark::State& s) {
      DecodeGifOurs(s, *data);
    })->Unit(kMillisecond);
#if QUILLET_BENCH_GIFLIB
    Add("gif/giflib/" + name, [data](benchmark::State& s) {
      DecodeGifGiflib(s, *data);
    })->Unit(kMillisecond);
#endif
  }

  struct ScaleCase {
    const char* name;
    const char* options;
    int width, height;
  };
  for (const ScaleCase& c : {
           ScaleCase{"scale/area/1600x1200-grey-LaserJet600", "/FI+ /L8,10 /QF", 1600, 1200},
           ScaleCase{"scale/area/1600x1200-colour-DeskJet300", "/FA! /L8,6 /QF", 1600, 1200},
           ScaleCase{"scale/area/4000x3000-grey-LaserJet300", "/FI /L8,10 /QF", 4000, 3000},
       }) {
    const std::string options = c.options;
    const int w = c.width, h = c.height;
    Add(c.name, [options, w, h](benchmark::State& s) {
      ScalePage(s, options, w, h);
    })->Unit(kMillisecond);
  }

  struct HalftoneCase {
    const char* name;
    const char* options;
  };
  const HalftoneCase halftones[] = {
      {"halftone/F/grey-rowbit", "/FI+ /L8,10 /QF"},
      {"halftone/P/grey-rowbit", "/FI+ /L8,10 /QP"},
      {"halftone/R/grey-rowbit", "/FI+ /L8,10 /QR"},
      {"halftone/S/grey-rowbit", "/FI+ /L8,10 /QS"},
      {"halftone/X/grey-rowbit", "/FI+ /L8,10 /QX"},
      {"halftone/F/colour-rowbit", "/FA! /L8,6 /QF"},
      {"halftone/F/grey-columnbyte", "/FT*~ /L8,10 /QF"},
      {"expand/rowbit/size1", "/FI+ /L8,10 /QX1"},
      {"expand/rowbit/size2", "/FI+ /L8,10 /QX2"},
      {"expand/rowbit/size4", "/FI+ /L8,10 /QX4"},
      {"expand/rowbit/size8", "/FI+ /L8,10 /QX8"},
      {"expand/columnbyte/size1", "/FT*~ /L8,10 /QX1"},
      {"expand/columnbyte/size2", "/FT*~ /L8,10 /QX2"},
      {"expand/columnbyte/size4", "/FT*~ /L8,10 /QX4"},
      {"expand/columnbyte/size8", "/FT*~ /L8,10 /QX8"},
  };
  for (const HalftoneCase& c : halftones) {
    const std::string options = c.options;
    Add(c.name, [options](benchmark::State& s) { HalftoneBands(s, options); });
  }
  Add("page/scale+halftone-F/LaserJet600", [](benchmark::State& s) {
    ScaleAndHalftonePage(s, "/FI+ /L8,10 /QF");
  })->Unit(kMillisecond);

  const auto* rows = &inputs.laserRows;
  Add("compress/packbits/halftoned-600dpi",
      [rows](benchmark::State& s) { CompressRows(s, 2, *rows); });
  Add("compress/runlength/halftoned-600dpi",
      [rows](benchmark::State& s) { CompressRows(s, 1, *rows); });
  Add("compress/pcx/halftoned-600dpi", [rows](benchmark::State& s) { CompressRows(s, 3, *rows); });
}

// ---- the targets ----

// Shows the usual console table and keeps each benchmark's time per dot in nanoseconds: the
// median of the repetitions when there are several, else the one run.
// Shows the console table once every benchmark has run, in the order they were registered
// (repetitions may run interleaved), with repetitions only the fastest of them; keeps each
// benchmark's time per dot in nanoseconds for the targets.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  TargetReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, also into files
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
      shown_.push_back(run);
      if (run.error_occurred) continue;
      const auto counter = run.counters.find("time/dot");
      if (counter != run.counters.end())
        nsPerDot_[run.run_name.str()] = counter->second.value * 1e9;
    }
  }
  void Finalize() override {
    std::stable_sort(shown_.begin(), shown_.end(), [](const Run& a, const Run& b) {
      return a.family_index != b.family_index
                 ? a.family_index < b.family_index
                 : a.per_family_instance_index < b.per_family_instance_index;
    });
    if (!shown_.empty()) ConsoleReporter::ReportRuns(shown_);
    ConsoleReporter::Finalize();
  }
  // Nanoseconds per dot of a benchmark, or a negative number when it did not run.
  double NsPerDot(const std::string& name) const {
    const auto found = nsPerDot_.find(name);
    return found == nsPerDot_.end() ? -1 : found->second;
  }
  // The benchmarks that ran, in the order they were registered.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Run& run : shown_) names.push_back(run.run_name.str());
    return names;
  }

 private:
  std::vector<Run> shown_;
  std::map<std::string, double> nsPerDot_;
};

const char* Verdict(bool met) {
  return met ? "PASS" : "MISS";
}

void PrintTargets(const TargetReporter& report) {
  std::printf("\nTargets (CPU time per output dot; the fastest repetition when repeated)\n");
  const double floor = report.NsPerDot("floor/lookup+add");
  if (floor > 0) {
    std::printf("  %-44s %7.3f ns/dot\n", "floor: one table lookup and one add", floor);
    for (const std::string& name : report.Names()) {
      if (name.rfind("halftone/", 0) != 0) continue;
      const double ns = report.NsPerDot(name);
      std::printf("  %-44s %7.3f ns/dot  %5.2fx the floor  want <= 4x   %s\n", name.c_str(), ns,
                  ns / floor, Verdict(ns <= 4 * floor));
      if (name.find("colour") != std::string::npos) {
        std::printf("  %-44s %7.3f ns per dot of one ink (3 inks)\n", "", ns / 3);
      }
    }
  }
  for (const std::string& name : report.Names()) {
    if (name.rfind("gif/ours/", 0) != 0) continue;
    const std::string picture = name.substr(9);
    const double ours = report.NsPerDot(name);
    const double giflib = report.NsPerDot("gif/giflib/" + picture);
    if (giflib <= 0) {
      std::printf("  gif %-40s %7.3f ns/pixel  (giflib not measured)\n", picture.c_str(), ours);
      continue;
    }
    std::printf("  gif %-40s %7.3f ns/pixel  giflib %7.3f  ours/giflib %4.2f  want <= 1   %s\n",
                picture.c_str(), ours, giflib, ours / giflib, Verdict(ours <= giflib));
  }
}

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  // Our own option first; the rest is Google Benchmark's.
  std::string pictures;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 0 && arg.rfind("--pictures=", 0) == 0) {
      pictures = std::string(arg.substr(11));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;

  quillet::Inputs inputs;
  inputs.pictures = quillet::Pictures(pictures);
  inputs.laserRows = quillet::HalftonedRows("/FI+ /L8,10 /QF", 1200);
  quillet::RegisterAll(inputs);

  quillet::TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  quillet::PrintTargets(reporter);
  benchmark::Shutdown();
  return 0;
}
