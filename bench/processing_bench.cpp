// Speed of scaling and halftoning (not a test): a 1600 x 1200 picture printed 8 x 10
// inches at 600 dpi (4800 x 6000 dots, one dot a cell) with error diffusion F and S, in
// nanoseconds per output dot, next to a loop of one table lookup and one add per dot.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/job.h"
#include "engine/job_settings.h"
#include "platform/scripted.h"
#include "processing/geometry.h"
#include "processing/halftone.h"
#include "processing/scaler.h"
#include "processing/tone.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

constexpr int kImageWidth = 1600;
constexpr int kImageHeight = 1200;
constexpr int kDotsAcross = 4800;
constexpr int kDotsDown = 6000;

// A picture of palette indexes: a diagonal ramp with some texture, read row by row.
class SyntheticPicture : public SourceRows {
 public:
  SyntheticPicture() : pixels_(static_cast<size_t>(kImageWidth) * kImageHeight) {
    for (int y = 0; y < kImageHeight; ++y) {
      for (int x = 0; x < kImageWidth; ++x) {
        pixels_[static_cast<size_t>(y) * kImageWidth + x] =
            static_cast<uint8_t>((x / 7 + y / 5 + ((x * y) & 31)) & 0xFF);
      }
    }
  }
  void Rewind() { row_ = 0; }
  std::span<const uint8_t> NextRow() override {
    const int row = row_ < kImageHeight ? row_++ : kImageHeight - 1;
    return {pixels_.data() + static_cast<size_t>(row) * kImageWidth, kImageWidth};
  }

 private:
  std::vector<uint8_t> pixels_;
  int row_ = 0;
};

// One band of up to four planes in row-bit layout.
class Band : public DotRows {
 public:
  Band(int stride, int height) : stride_(stride) {
    for (auto& plane : planes_) plane.assign(static_cast<size_t>(stride) * height, 0);
  }
  uint8_t* RowAddress(int row, int plane) override {
    return planes_[plane - 1].data() + static_cast<size_t>(row) * stride_;
  }
  uint32_t Checksum() const {
    uint32_t sum = 0;
    for (const auto& plane : planes_) {
      for (uint8_t b : plane) sum = sum * 31 + b;
    }
    return sum;
  }

 private:
  int stride_;
  std::array<std::vector<uint8_t>, 4> planes_;
};

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Scales and halftones the whole page, band by band; returns nanoseconds per dot.
double RunPage(char kind, bool colour, uint32_t& checksum) {
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  JobSettings& s = job.settings;
  s.isScreen = false;
  s.horizontalDpi = s.verticalDpi = 600;
  s.feedUnitsPerInch = 600;
  s.rowBitLayout = true;
  s.bandHeight = 40;
  s.ditherSize = 1;
  s.levelCount = 1;
  s.levelScale = 240;
  s.diffusionKind = kind;
  s.colourComponents = colour ? 3 : 1;
  s.planeCount = colour ? 3 : 1;
  s.gamma = {0.5, 0.5, 0.5, 0.5};
  s.pictureWidth = 8;
  s.pictureHeight = 10;
  s.stretch = true;

  Layout layout;
  layout.imageWidth = kImageWidth;
  layout.imageHeight = kImageHeight;
  ComputeWindow(s, layout);
  ComputeLayout(s, layout);
  if (layout.outputWidth != kDotsAcross || layout.outputHeight != kDotsDown) {
    std::printf("unexpected layout %d x %d\n", layout.outputWidth, layout.outputHeight);
  }

  // Tables once per job, as the job setup builds them.
  ToneTables tone;
  BuildToneTables(s, tone);
  Palette saved{}, palette{};
  for (int i = 0; i < 256; ++i) {
    saved[3 * i] = static_cast<uint8_t>(i);
    saved[3 * i + 1] = static_cast<uint8_t>(255 - i);
    saved[3 * i + 2] = static_cast<uint8_t>((i * 7) & 0xFF);
  }
  ConvertPalette(tone, 1, saved, palette);
  Scaler scaler;
  scaler.Prepare(s, layout);
  Halftoner halftoner;
  halftoner.Prepare(job, layout);

  SyntheticPicture picture;
  Band band(layout.rowStride, s.bandHeight);
  const auto start = Clock::now();
  scaler.StartPass(picture, palette, tone, 1);
  halftoner.StartPass();
  const int bands = (layout.outputHeight + s.bandHeight - 1) / s.bandHeight;
  for (int b = 0; b < bands; ++b) {
    halftoner.HalftoneBand(job, scaler, band);
    checksum = checksum * 17 + band.Checksum() * (b == bands - 1);
  }
  const double seconds = Seconds(start);
  return seconds * 1e9 / (double(layout.outputWidth) * layout.outputHeight);
}

// The floor: one table lookup and one add per dot over the same number of dots.
double RunFloor(uint32_t& checksum) {
  std::vector<uint8_t> row(kDotsAcross);
  for (int x = 0; x < kDotsAcross; ++x) row[x] = static_cast<uint8_t>((x * 13) & 0xFF);
  uint16_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i * 3 + 1);
  const auto start = Clock::now();
  uint32_t sum = 0;
  for (int y = 0; y < kDotsDown; ++y) {
    row[y % kDotsAcross] = static_cast<uint8_t>(y);  // keep the rows from folding together
    for (int x = 0; x < kDotsAcross; ++x) sum += table[row[x]];
  }
  const double seconds = Seconds(start);
  checksum += sum;
  return seconds * 1e9 / (double(kDotsAcross) * kDotsDown);
}

}  // namespace

int main() {
  uint32_t checksum = 0;
  std::printf("%d x %d picture to %d x %d dots, ns per output dot\n", kImageWidth, kImageHeight,
              kDotsAcross, kDotsDown);
  const double floor = RunFloor(checksum);
  std::printf("  lookup and add     %6.2f\n", floor);
  struct Run {
    const char* name;
    char kind;
    bool colour;
  };
  const Run runs[] = {
      {"grey, kind F      ", 'F', false},
      {"grey, kind S      ", 'S', false},
      {"colour, kind F    ", 'F', true},
      {"colour, kind S    ", 'S', true},
  };
  for (const Run& r : runs) {
    const double ns = RunPage(r.kind, r.colour, checksum);
    std::printf("  %s %6.2f  (%.1f x the floor)\n", r.name, ns, ns / floor);
  }
  std::printf("checksum %08x\n", checksum);
  return 0;
}
