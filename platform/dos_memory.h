// DOS memory blocks: conventional memory and upper memory as two arenas of host memory
// with a capacity, handed out in paragraphs (16 bytes) with the DOS rules for the
// allocation strategy and the upper-memory link. Blocks are named by a paragraph number
// ("segment"); the arenas are larger than real mode allows, so the number is 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillet::platform {

class DosMemory {
 public:
  static constexpr uint32_t kDefaultConventionalBytes = 4 * 1024 * 1024;
  static constexpr uint32_t kDefaultUpperBytes = 256 * 1024;
  static constexpr uint32_t kParagraph = 16;

  // Allocation strategies (5801h): the fit in the low two bits, the area in bits 6 and 7.
  static constexpr uint16_t kFirstFit = 0x00;
  static constexpr uint16_t kBestFit = 0x01;
  static constexpr uint16_t kLastFit = 0x02;
  static constexpr uint16_t kHighOnly = 0x40;   // upper memory only
  static constexpr uint16_t kHighFirst = 0x80;  // upper memory, then conventional

  enum class Area { kConventional, kUpper };

  explicit DosMemory(uint32_t conventionalBytes = kDefaultConventionalBytes,
                     uint32_t upperBytes = kDefaultUpperBytes);
  ~DosMemory();
  DosMemory(const DosMemory&) = delete;
  DosMemory& operator=(const DosMemory&) = delete;

  // 4800h with FFFFh paragraphs: the size of the largest block an allocation could get
  // now (upper memory counts only while it is linked).
  uint32_t LargestFree() const;
  // 4800h: a block of `paragraphs` by the current strategy; 0 when none is large enough.
  uint32_t Allocate(uint32_t paragraphs);
  // 4900h: false when `segment` does not start an allocated block.
  bool Free(uint32_t segment);
  // 4A00h: grows or shrinks an allocated block in place. False when `segment` does not
  // start one or the paragraphs above it are taken; `largest` then holds the size the
  // block could have.
  bool Resize(uint32_t segment, uint32_t paragraphs, uint32_t& largest);

  // 5802h/5803h and 5800h/5801h.
  bool UpperMemoryLinked() const { return upperLinked_; }
  void SetUpperMemoryLink(bool linked) { upperLinked_ = linked; }
  uint16_t Strategy() const { return strategy_; }
  void SetStrategy(uint16_t strategy) { strategy_ = strategy; }

  // Host address of paragraph `segment` (16-byte aligned); null outside both arenas.
  uint8_t* Address(uint32_t segment);
  // Which arena a segment lies in, and the free and allocated paragraphs of an arena.
  bool InArea(uint32_t segment, Area area) const;
  uint32_t FreeParagraphs(Area area) const;
  uint32_t AllocatedBlocks() const;

 private:
  struct Span {
    uint32_t start = 0;  // segment
    uint32_t paragraphs = 0;
    bool used = false;
  };
  struct Arena {
    uint32_t base = 0;  // first segment
    uint32_t paragraphs = 0;
    uint8_t* bytes = nullptr;
    std::vector<Span> spans;  // in address order, covering the arena
  };
  uint32_t Take(Arena& arena, size_t index, uint32_t paragraphs);

  Arena conventional_;
  Arena upper_;
  bool upperLinked_ = false;
  uint16_t strategy_ = kFirstFit;
};

}  // namespace quillet::platform
