// The staged allocator and the band blocks. Blocks carry no headers and are never freed
// one by one during a job: the pool only shrinks, and everything goes back at the end.
#include "input/working_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "job/job.h"
#include "job/job_status.h"
#include "platform/dos_memory.h"
#include "platform/handle_registry.h"

namespace quillet {
namespace {

constexpr uint32_t kParagraph = 16;
// Paragraphs "/XN" leaves free below the job's DOS block (64 KB).
constexpr uint32_t kKeptLowParagraphs = 4096;
// The registry answers memory blocks at offset 0010h of their segment; "/@" gives only
// the segment.
constexpr uint16_t kRegisteredOffset = 0x0010;

// The fixed buffers, in the order they are taken.
constexpr uint32_t kInputBufferBytes = 2048;
constexpr uint32_t kRowWorkBytes = 2048;
constexpr uint32_t kLzwTableBytes = 8192;  // the prefix table, then the suffix table
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kProcessingRowBytes = 21664;
constexpr uint32_t kEdgeSmoothingBytes = 9216;

uint8_t* AlignUp(uint8_t* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  return address + ((kParagraph - value % kParagraph) % kParagraph);
}

// A block of `paragraphs` paragraphs at `start`: the pool runs from its second paragraph
// to the end of its next-to-last one; fewer than 2 paragraphs give nothing.
void SetPool(WorkingMemory& m, uint8_t* start, uint32_t paragraphs) {
  if (start == nullptr || paragraphs < 2) {
    m.poolNext = m.poolEnd = nullptr;
    return;
  }
  m.poolNext = start + kParagraph;
  m.poolEnd = start + size_t{paragraphs - 1} * kParagraph;
}

// The largest DOS block there is: conventional memory at stage 0 ("/@D"), with the
// upper-memory chain linked and best fit at stage 1.
void TakeDosMemory(Job& job, WorkingMemory& m) {
  platform::DosMemory* dos = job.platform.dosMemory;
  m.dos = dos;
  if (dos == nullptr) {
    SetPool(m, nullptr, 0);
    return;
  }
  const bool upper = m.stage == 1;
  bool savedLink = false;
  uint16_t savedStrategy = 0;
  if (upper) {
    savedLink = dos->UpperMemoryLinked();
    savedStrategy = dos->Strategy();
    dos->SetUpperMemoryLink(true);
    dos->SetStrategy(platform::DosMemory::kBestFit);
  }
  uint32_t paragraphs = dos->LargestFree();
  if (!upper && job.settings.keepLowMemory && paragraphs >= kKeptLowParagraphs) {
    paragraphs -= kKeptLowParagraphs;
  }
  uint32_t segment = paragraphs != 0 ? dos->Allocate(paragraphs) : 0;
  if (segment == 0) paragraphs = 0;
  (upper ? m.upperSegment : m.conventionalSegment) = segment;
  if (upper) {
    dos->SetUpperMemoryLink(savedLink);
    dos->SetStrategy(savedStrategy);
  }
  SetPool(m, segment != 0 ? dos->Address(segment) : nullptr, paragraphs);
}

// After the first source: upper memory next, unless "/XM" or a DOS before 5 rules it out.
void AdvanceFromFirstStage(Job& job, WorkingMemory& m) {
  const bool upperPossible = !job.settings.noUpperMemory && job.platform.dos != nullptr &&
                             job.platform.dos->Version().major >= 5;
  m.stage = upperPossible ? 1 : 2;
}

// Sets a fixed buffer aside. The reader, the processing and the palette keep their own
// storage, so only the first buffer's place is kept; the rest still take their share
// of the pool, so that a job needs as much memory as ever before its band blocks fit.
void SetAside(Job& job, WorkingMemory& m, uint32_t size) {
  static_cast<void>(AllocateBlock(job, m, size));
}

}  // namespace

WorkingMemory::~WorkingMemory() {
  ReleaseWorkingMemory(*this);
}

uint8_t* AllocateBlock(Job& job, WorkingMemory& m, uint32_t size) {
  size = (size + kParagraph - 1) / kParagraph * kParagraph;
  const JobSettings& s = job.settings;
  if (m.stage == 0) {
    if (s.memorySize > 1) {
      // The caller's block: at most memorySize paragraphs of what it registered.
      const std::span<uint8_t>* block = job.platform.handles == nullptr
                                            ? nullptr
                                            : job.platform.handles->FindMemoryBlock(
                                                  FarAddress{s.memorySegment, kRegisteredOffset});
      if (block == nullptr || block->empty()) {
        SetPool(m, nullptr, 0);
      } else {
        uint8_t* start = AlignUp(block->data());
        const size_t usable = block->size() - static_cast<size_t>(start - block->data());
        const size_t paragraphs = std::min<size_t>(usable / kParagraph, s.memorySize);
        SetPool(m, start, static_cast<uint32_t>(paragraphs));
      }
    } else if (s.memorySize == 0) {
      // The heap, while it lasts; the block is a paragraph larger so that its start can
      // be moved up to a paragraph boundary.
      std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size + kParagraph]);
      if (block) {
        uint8_t* aligned = AlignUp(block.get());
        m.heapBlocks.push_back(std::move(block));
        return aligned;
      }
      SetPool(m, nullptr, 0);
    } else {
      TakeDosMemory(job, m);
    }
    AdvanceFromFirstStage(job, m);
  }
  for (;;) {
    if (m.poolNext != nullptr && static_cast<size_t>(m.poolEnd - m.poolNext) > size) {
      uint8_t* block = m.poolNext;
      m.poolNext += size;
      return block;
    }
    if (m.stage > 2) return nullptr;
    if (m.stage == 1) {
      TakeDosMemory(job, m);
    } else {
      SetPool(m, nullptr, 0);
    }
    ++m.stage;
  }
}

void ComputeBandBlocks(WorkingMemory& m, const BandLayout& layout) {
  m.rowStride = std::max<uint32_t>(layout.rowStride, kParagraph);
  m.rowBitLayout = layout.rowBitLayout;
  m.planeCount = std::clamp(layout.planeCount, 1, 4);
  // The smallest multiple of 8 rows whose block reaches 8192 bytes; in column-byte
  // layout eight dot rows share one byte row.
  const uint32_t byteRows = (kBandBlockTarget + m.rowStride - 1) / m.rowStride;
  if (m.rowBitLayout) {
    m.rowsPerBlock = (byteRows + 7) / 8 * 8;
    m.blockSize = m.rowsPerBlock * m.rowStride;
  } else {
    m.rowsPerBlock = byteRows * 8;
    m.blockSize = byteRows * m.rowStride;
  }
  const uint32_t rows = uint32_t{layout.bandHeight} + layout.bandOverlapRows + 16;
  m.blocksPerPlane = static_cast<int>((rows + m.rowsPerBlock - 1) / m.rowsPerBlock);
}

bool ObtainWorkingMemory(Job& job, WorkingMemory& m, const BandLayout& layout, bool diffusionRow) {
  ComputeBandBlocks(m, layout);
  const JobSettings& s = job.settings;

  uint8_t* input = AllocateBlock(job, m, kInputBufferBytes);
  m.inputBuffer =
      input != nullptr ? std::span<uint8_t>(input, kInputBufferBytes) : std::span<uint8_t>();
  SetAside(job, m, kRowWorkBytes);
  SetAside(job, m, kLzwTableBytes);
  SetAside(job, m, kLzwTableBytes);
  SetAside(job, m, kPaletteBytes);
  int rows = 1;
  SetAside(job, m, kProcessingRowBytes);
  if (s.edgeSmoothing) SetAside(job, m, kEdgeSmoothingBytes);
  const int blurRows = s.blurLevel == 1 ? 3 : s.blurLevel == 2 ? 5 : 0;
  const int more = blurRows + (diffusionRow ? 1 : 0) + 2;
  for (int i = 0; i < more; ++i, ++rows) SetAside(job, m, kProcessingRowBytes);
  m.processingRowCount = rows;

  const int needed = m.planeCount * m.blocksPerPlane;
  m.blockCount = 0;
  while (m.blockCount < std::min(needed, kMaxBandBlocks)) {
    uint8_t* block = AllocateBlock(job, m, m.blockSize);
    if (block == nullptr) break;
    std::memset(block, 0, m.blockSize);
    m.blocks[static_cast<size_t>(m.blockCount++)] = block;
  }
  if (m.blockCount < needed) {
    WriteConsole(job, "\r\nInsufficient memory\r\n");
    job.jobStatus = status::kSystemTooSmall;
    return false;
  }
  return true;
}

void LayOutPlanes(WorkingMemory& m) {
  const int perPlane = m.blockCount / m.planeCount;
  for (int p = 0; p < 4; ++p) {
    const int plane = std::min(p, m.planeCount - 1);
    m.planes[static_cast<size_t>(p)] = PlaneEntry{0, plane * perPlane};
  }
}

uint8_t* BandRowAddress(const WorkingMemory& m, int row, int plane) {
  if (plane < 1 || plane > 4 || row < 0 || m.rowsPerBlock == 0) return nullptr;
  const PlaneEntry& entry = m.planes[static_cast<size_t>(plane - 1)];
  const uint32_t line = static_cast<uint32_t>(row) + entry.rowOffset;
  const uint32_t block = static_cast<uint32_t>(entry.firstBlock) + line / m.rowsPerBlock;
  uint32_t within = line % m.rowsPerBlock;
  if (!m.rowBitLayout) within /= 8;  // eight dot rows share a byte row
  if (block >= static_cast<uint32_t>(m.blockCount)) return nullptr;
  return m.blocks[block] + size_t{within} * m.rowStride;
}

void ReleaseWorkingMemory(WorkingMemory& m) {
  if (m.dos != nullptr) {
    if (m.upperSegment != 0) m.dos->Free(m.upperSegment);
    if (m.conventionalSegment != 0) m.dos->Free(m.conventionalSegment);
  }
  m.upperSegment = 0;
  m.conventionalSegment = 0;
  m.heapBlocks.clear();
  m.poolNext = m.poolEnd = nullptr;
  m.stage = 0;
  m.inputBuffer = {};
  m.processingRowCount = 0;
  m.blocks.fill(nullptr);
  m.blockCount = 0;
}

}  // namespace quillet
