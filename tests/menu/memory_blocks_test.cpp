// The menu's block stack: blocks follow each other from the top of the program, "t"
// grows the program's DOS block over all free memory, "r" shrinks it to just above the
// stack so that the engine and a child program find the rest free.
#include "menu/memory_blocks.h"

#include <gtest/gtest.h>

namespace quillet::menu {
namespace {

TEST(ProgramMemory, StackOfBlocksOnTheProgramsDosBlock) {
  platform::DosMemory arena(16 * 20000, 0);  // 20000 paragraphs
  ProgramMemory memory(arena);
  const uint32_t program = 20000 - ProgramMemory::kProgramParagraphs;
  EXPECT_EQ(memory.MemoryBlocks('t'), program);
  EXPECT_EQ(arena.LargestFree(), 0u);

  const uint32_t first = memory.MemoryBlocks('n', 11211);  // 701 paragraphs
  const uint32_t second = memory.MemoryBlocks('n', 16);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(second, first + 701);
  EXPECT_EQ(memory.MemoryBlocks('n', 0), second + 1);  // the free space, nothing reserved
  EXPECT_EQ(memory.MemoryBlocks('t'), program - 702);
  EXPECT_EQ(memory.MemoryBlocks('n', 16 * (program - 702) + 1), 0u);  // does not fit

  // "r": the rest goes back to DOS, all but 2 paragraphs above the stack.
  EXPECT_EQ(memory.MemoryBlocks('r'), program - 702);
  EXPECT_EQ(arena.LargestFree(), program - 704);
  EXPECT_EQ(memory.MemoryBlocks('n', 64), 0u);  // nothing fits until "t" again
  EXPECT_EQ(memory.MemoryBlocks('d'), 0u);
  EXPECT_EQ(memory.MemoryBlocks('t'), program - 701);
  EXPECT_EQ(memory.MemoryBlocks('n', 16), second);
}

TEST(ProgramMemory, FifteenBlocksAtMostAndNeverBelowTheBase) {
  platform::DosMemory arena;
  ProgramMemory memory(arena);
  memory.MemoryBlocks('t');
  EXPECT_EQ(memory.MemoryBlocks('d'), 0u);  // nothing to pop
  for (int i = 0; i < ProgramMemory::kMaxBlocks; ++i) EXPECT_NE(memory.MemoryBlocks('n', 100), 0u);
  EXPECT_EQ(memory.MemoryBlocks('n', 100), 0u);
  EXPECT_EQ(memory.BlockCount(), 15);
}

TEST(ProgramMemory, NoRoomForTheProgramAnswersZero) {
  platform::DosMemory arena(16 * 100, 0);
  ProgramMemory memory(arena);
  EXPECT_EQ(memory.MemoryBlocks('t'), 0u);
  EXPECT_EQ(memory.MemoryBlocks('n', 16), 0u);
}

}  // namespace
}  // namespace quillet::menu
