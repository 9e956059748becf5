// The job's working memory: an allocator that hands out paragraph-aligned blocks from
// the caller's block ("/@"), the heap, DOS conventional memory and upper memory in
// stages; the job's fixed buffers, set aside ahead of the band blocks; and the band
// buffer as up to 50 band blocks of about 8 KB, split between the ink planes and
// addressed by band row.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "job/band.h"

namespace quillet {

struct Job;

namespace platform {
class DosMemory;
}

inline constexpr int kMaxBandBlocks = 50;
inline constexpr uint32_t kBandBlockTarget = 8192;  // a band block holds at least this

struct PlaneEntry {
  uint16_t rowOffset = 0;  // encoders may rotate it
  int firstBlock = 0;
};

struct WorkingMemory {
  WorkingMemory() = default;
  ~WorkingMemory();
  WorkingMemory(const WorkingMemory&) = delete;
  WorkingMemory& operator=(const WorkingMemory&) = delete;

  // The pool: [poolNext, poolEnd) is free. Stage 0: first source; 1: upper memory;
  // 2: none left; 3: exhausted.
  uint8_t* poolNext = nullptr;
  uint8_t* poolEnd = nullptr;
  int stage = 0;
  platform::DosMemory* dos = nullptr;  // where the DOS blocks below came from
  uint32_t conventionalSegment = 0;    // 0: none obtained
  uint32_t upperSegment = 0;
  std::vector<std::unique_ptr<uint8_t[]>> heapBlocks;

  // The fixed buffers: the first of them (empty when the pool could not give it) and
  // how many processing rows were asked for.
  std::span<uint8_t> inputBuffer;
  int processingRowCount = 0;

  // Band blocks.
  uint32_t rowStride = 0;
  bool rowBitLayout = true;
  uint32_t rowsPerBlock = 0;
  uint32_t blockSize = 0;
  int blocksPerPlane = 0;  // needed per plane
  int planeCount = 1;
  std::array<uint8_t*, kMaxBandBlocks> blocks{};
  int blockCount = 0;
  std::array<PlaneEntry, 4> planes{};
};

// A block of `size` bytes starting on a 16-byte boundary, from the first source that
// can give it; null once every source is used up.
uint8_t* AllocateBlock(Job& job, WorkingMemory& memory, uint32_t size);

// Rows per block, block size and blocks per plane for a band layout.
void ComputeBandBlocks(WorkingMemory& memory, const BandLayout& layout);

// Obtains the fixed buffers and the band blocks (cleared). When the band blocks fall
// short, or more than 50 would be needed, writes "Insufficient memory", sets status 26
// and returns false. `diffusionRow`: the halftoning's error diffusion wants a row buffer.
[[nodiscard]] bool ObtainWorkingMemory(Job& job, WorkingMemory& memory, const BandLayout& layout,
                                       bool diffusionRow);

// Splits the blocks obtained evenly between the planes; planes above planeCount (up to
// 4) repeat the last plane.
void LayOutPlanes(WorkingMemory& memory);

// Address of band row `row` of `plane` (1..4); null outside the blocks obtained.
uint8_t* BandRowAddress(const WorkingMemory& memory, int row, int plane);

// Frees the DOS blocks and the heap blocks; the caller's block stays the caller's. Safe
// to call more than once; the destructor calls it too.
void ReleaseWorkingMemory(WorkingMemory& memory);

}  // namespace quillet
