// Decodes the large GIF fixtures with our reader and with giflib in the same run, both
// from memory and row by row, and prints the time of each and their ratio.
//   cmake --build BUILD --target gif_bench && BUILD/bench/gif_bench [repeats]
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/job.h"
#include "input/gif_reader.h"
#include "input/scripted_input.h"
#include "platform/scripted.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Read cursor handed to giflib as its user data. It borrows the string, which must outlive the
// open GIF handle.
struct MemoryFile {
  const std::string* bytes;
  size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* file = static_cast<MemoryFile*>(gif->UserData);
  // Position never passes the size, so the subtraction cannot wrap. With 10 bytes left and 256
  // asked for, 10 are copied and returned; at the end the count is 0.
  size_t count = std::min(static_cast<size_t>(length), file->bytes->size() - file->position);
  std::memcpy(out, file->bytes->data() + file->position, count);
  file->position += count;
  return static_cast<int>(count);
}

// giflib, first image, every row; returns a checksum so the work is not optimised away.
uint64_t DecodeGiflib(const std::string& bytes) {
  MemoryFile file{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&file, ReadFromMemory, &error);
  if (gif == nullptr) return 0;
  uint64_t sum = 0;
  GifRecordType type;
  std::vector<GifPixelType> row;
  while (DGifGetRecordType(gif, &type) != GIF_ERROR && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      DGifGetExtension(gif, &code, &block);
      // An extension's sub-blocks have to be read through to the null block, or the next record
      // type would be read from the middle of the extension.
      while (block != nullptr && DGifGetExtensionNext(gif, &block) != GIF_ERROR) {
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
    row.resize(static_cast<size_t>(gif->Image.Width));
    for (int y = 0; y < gif->Image.Height; ++y) {
      if (DGifGetLine(gif, row.data(), gif->Image.Width) == GIF_ERROR) break;
      // One pixel a row, stepping one column right each time and wrapping at the width: in a
      // picture 320 wide, row 321 adds pixel 1.
      sum += row[static_cast<size_t>(y) % row.size()];
    }
    break;
  }
  DGifCloseFile(gif, &error);
  return sum;
}

// Builds a new machine, job and reader on every call, so their setup counts in the measured time,
// as opening and closing the handle does for giflib.
uint64_t DecodeOurs(const std::string& bytes) {
  quillet::platform::ScriptedPlatform machine;
  quillet::Job job(machine.Services());
  job.settings.verbose = false;
  job.settings.inputName = "BENCH.GIF";
  quillet::ScriptedPictureFiles files;
  files.files["BENCH.GIF"] = bytes;
  auto reader = std::make_unique<quillet::GifReader>();
  quillet::OpenGif(job, *reader, files);
  uint64_t sum = 0;
  for (;;) {
    quillet::NextRow(job, *reader);
    // Counts from 1 once the first row is in, and turns negative when there are no more rows.
    // Subtracting 1 below picks the same pixel as the zero-based loop in DecodeGiflib, which lets
    // the two sums be compared.
    const int32_t y = reader->image.rowsRead;
    if (y < 0) break;
    sum += reader->row[static_cast<size_t>(y - 1) % reader->image.imageWidth];
  }
  return sum;
}

template <typename Decode>
double Seconds(Decode decode, const std::string& bytes, int repeats, uint64_t& sum) {
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) sum += decode(bytes);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number becomes 0 in atoi and is raised to 1.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const fs::path folder = fs::path(QUILLET_FIXTURES) / "gif";
  const char* names[] = {"harvesters.gif", "hibiscus.regular.gif", "hibiscus.primitive.gif",
                         "gifplayer-muybridge.gif", "hat.gif"};
  double oursTotal = 0;
  double peerTotal = 0;
  std::printf("%-26s %10s %10s %7s  (%d repeats, first image)\n", "picture", "ours ms", "giflib ms",
              "ratio", repeats);
  for (const char* name : names) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) {
      std::printf("%-26s missing (fixtures not found at %s)\n", name, folder.c_str());
      continue;
    }
    // Loaded before any timing starts, so disk reads stay out of both figures.
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    uint64_t oursSum = 0;
    uint64_t peerSum = 0;
    // Alternate so that neither side always runs on a cold cache.
    double ours = 0;
    double peer = 0;
    for (int round = 0; round < 2; ++round) {
      peer += Seconds(DecodeGiflib, bytes, repeats, peerSum);
      ours += Seconds(DecodeOurs, bytes, repeats, oursSum);
    }
    oursTotal += ours;
    peerTotal += peer;
    // Each side decoded the picture 2 * repeats times: 0.8 s at 20 repeats is 800 / 40 = 20 ms a
    // decode.
    std::printf("%-26s %10.2f %10.2f %7.2f%s\n", name, ours * 1000 / (2 * repeats),
                peer * 1000 / (2 * repeats), ours / peer,
                oursSum == peerSum ? "" : "  (row checksums differ!)");
  }
  // Stays 0 when every fixture is missing, and then there is no ratio to print. Dividing the
  // totals lets slower pictures weigh more than an average of ratios would.
  if (peerTotal > 0) {
    std::printf("overall ratio ours / giflib: %.2f (below 1 is faster)\n", oursTotal / peerTotal);
  }
  return 0;
}
