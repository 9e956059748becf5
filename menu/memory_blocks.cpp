// The menu's block stack on top of the program's DOS memory block.
#include "menu/memory_blocks.h"

#include <algorithm>
#include <limits>

namespace quillet::menu {

ProgramMemory::ProgramMemory(platform::DosMemory& arena, Model model)
    : arena_(arena), model_(model) {
  programSegment_ = arena_.Allocate(kProgramParagraphs);
  if (programSegment_ != 0) programParagraphs_ = kProgramParagraphs;
  top_ = programSegment_ + programParagraphs_;
  end_ = top_;
}

ProgramMemory::~ProgramMemory() {
  if (model_ == Model::kHeap) {
    DropReleased();
    for (const uint32_t segment : blocks_) arena_.Free(segment);
  }
  if (programSegment_ != 0) arena_.Free(programSegment_);
}

void ProgramMemory::DropReleased() {
  if (released_ != 0) arena_.Free(released_);
  released_ = 0;
}

uint32_t ProgramMemory::HeapBlocks(char letter, uint32_t size) {
  switch (letter) {
    case 'n':
    case 'h': {
      const uint32_t paragraphs = std::max<uint32_t>((uint64_t{size} + 15) / 16, 1);
      if (static_cast<int>(blocks_.size()) >= kMaxBlocks) {
        DropReleased();
        return 0;
      }
      // The block just popped is taken again at its new size where it stands, so that its
      // address and contents stay; otherwise a new block.
      uint32_t segment = 0;
      uint32_t largest = 0;
      if (released_ != 0 && arena_.Resize(released_, paragraphs, largest)) {
        segment = released_;
        released_ = 0;
      } else {
        DropReleased();
        segment = arena_.Allocate(paragraphs);
      }
      if (segment != 0) blocks_.push_back(segment);
      return segment;
    }
    case 'd':
      DropReleased();
      if (!blocks_.empty()) {
        released_ = blocks_.back();
        blocks_.pop_back();
      }
      return 0;
    default:
      return 0;
  }
}

uint32_t ProgramMemory::MemoryBlocks(char letter, uint32_t size) {
  if (programSegment_ == 0) return 0;
  if (model_ == Model::kHeap) return HeapBlocks(letter, size);
  switch (letter) {
    case 'n': {
      const uint32_t paragraphs = static_cast<uint32_t>((uint64_t{size} + 15) / 16);
      if (paragraphs == 0) return top_;
      // Blocks live inside the program's block as it stands; after "r" that is only the
      // stack itself, so nothing more fits until "t" has grown it again.
      const uint32_t blockEnd = programSegment_ + programParagraphs_;
      if (static_cast<int>(blocks_.size()) >= kMaxBlocks || paragraphs > blockEnd - top_) return 0;
      blocks_.push_back(top_);
      top_ += paragraphs;
      return blocks_.back();
    }
    case 'd':
      if (!blocks_.empty()) {
        top_ = blocks_.back();
        blocks_.pop_back();
      }
      return 0;
    case 't':
    case 'r': {
      // Asking for more than there can be fails and reports the largest size the block
      // can have; the block then takes all of it.
      uint32_t largest = 0;
      if (!arena_.Resize(programSegment_, std::numeric_limits<uint32_t>::max(), largest) &&
          largest != 0 && arena_.Resize(programSegment_, largest, largest)) {
        programParagraphs_ = largest;
      }
      end_ = programSegment_ + programParagraphs_;
      const uint32_t freeAbove = end_ - top_;
      if (letter == 'r') {
        // Room for a child program: the block ends 2 paragraphs above the stack.
        const uint32_t keep = top_ + 2 - programSegment_;
        uint32_t ignored = 0;
        if (keep < programParagraphs_ && arena_.Resize(programSegment_, keep, ignored)) {
          programParagraphs_ = keep;
        }
      }
      return freeAbove;
    }
    default:
      return 0;
  }
}

}  // namespace quillet::menu
