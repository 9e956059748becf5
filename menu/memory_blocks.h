// The menu's memory: a stack of up to 15 blocks kept at the top of the program's own DOS
// memory block, which grows to all the memory there is while the menu runs and shrinks
// to just above the stack while the engine (and its interpreter program) run. The
// windowed edition keeps the same stack of blocks on the heap instead.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos_memory.h"

namespace quillet::menu {

class ProgramMemory {
 public:
  static constexpr int kMaxBlocks = 15;
  // The program itself (code, data, stack) below the first block, in paragraphs.
  static constexpr uint32_t kProgramParagraphs = 0x1000;

  enum class Model {
    kDosBlock,  // blocks inside the program's DOS block
    kHeap,      // each block a block of its own; "t" and "r" answer 0
  };

  // `arena` is not owned. The program's block is taken from it here; when even that
  // fails, every request answers 0.
  explicit ProgramMemory(platform::DosMemory& arena, Model model = Model::kDosBlock);
  ~ProgramMemory();
  ProgramMemory(const ProgramMemory&) = delete;
  ProgramMemory& operator=(const ProgramMemory&) = delete;

  // By letter: "n" pushes a block of (size + 15) / 16 paragraphs and answers its segment
  // (0 when it does not fit or 15 blocks are taken; size 0 reserves nothing); "d" pops
  // the last block and answers 0; "t" grows the program's block to the largest size and
  // answers the free paragraphs above the top; "r" does the same but then shrinks the
  // block to end 2 paragraphs above the top. On the heap "n" and "h" push a block of its
  // own and "d" pops one; a block pushed right after a pop is the popped one at its new size
  // (same segment, same contents, as far as it reaches), since callers resize a block by "d"
  // and "n" of the size they use.
  uint32_t MemoryBlocks(char letter, uint32_t size = 0);

  // Host address of a segment the stack handed out.
  uint8_t* Address(uint32_t segment) { return arena_.Address(segment); }
  int BlockCount() const { return static_cast<int>(blocks_.size()); }

 private:
  uint32_t HeapBlocks(char letter, uint32_t size);
  void DropReleased();

  platform::DosMemory& arena_;
  Model model_;
  uint32_t released_ = 0;  // heap: the block popped last, until the next request
  uint32_t programSegment_ = 0;
  uint32_t programParagraphs_ = 0;  // the block's size now
  uint32_t end_ = 0;                // first paragraph beyond the available memory
  uint32_t top_ = 0;                // first free paragraph above the stack
  std::vector<uint32_t> blocks_;    // segments, bottom first
};

}  // namespace quillet::menu
