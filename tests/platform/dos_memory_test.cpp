// The DOS memory arenas: largest block, strategies, the upper-memory link and merging
// of freed blocks.
#include "platform/dos_memory.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

using Area = DosMemory::Area;

TEST(DosMemory, ConventionalBlocksSplitAndMerge) {
  DosMemory dos(16 * 1000, 16 * 300);  // 1000 and 300 paragraphs
  EXPECT_EQ(dos.LargestFree(), 1000u);
  const uint32_t a = dos.Allocate(100);
  const uint32_t b = dos.Allocate(200);
  const uint32_t c = dos.Allocate(300);
  ASSERT_NE(a * b * c, 0u);
  EXPECT_EQ(b, a + 100);
  EXPECT_EQ(dos.LargestFree(), 400u);
  EXPECT_EQ(dos.Allocate(401), 0u);
  EXPECT_TRUE(dos.Free(b));
  EXPECT_FALSE(dos.Free(b));
  EXPECT_TRUE(dos.Free(a));  // merges with b's space
  EXPECT_EQ(dos.LargestFree(), 400u);
  EXPECT_EQ(dos.FreeParagraphs(Area::kConventional), 700u);
  EXPECT_TRUE(dos.Free(c));  // everything in one block again
  EXPECT_EQ(dos.LargestFree(), 1000u);
  EXPECT_EQ(dos.AllocatedBlocks(), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(dos.Address(a)) % 16, 0u);
  EXPECT_EQ(dos.Address(a + 1) - dos.Address(a), 16);
}

TEST(DosMemory, ResizeGrowsIntoFreeSpaceAboveOnly) {
  DosMemory dos(16 * 1000, 0);
  const uint32_t a = dos.Allocate(100);
  const uint32_t b = dos.Allocate(100);
  uint32_t largest = 0;
  // b has the 800 free paragraphs above it; a has none.
  EXPECT_FALSE(dos.Resize(b, 0xFFFFFFFF, largest));
  EXPECT_EQ(largest, 900u);
  EXPECT_TRUE(dos.Resize(b, 900, largest));
  EXPECT_EQ(dos.LargestFree(), 0u);
  EXPECT_FALSE(dos.Resize(a, 101, largest));
  EXPECT_EQ(largest, 100u);
  // Shrinking gives the rest back as one free block, merged with what was free above.
  EXPECT_TRUE(dos.Resize(b, 10, largest));
  EXPECT_EQ(dos.LargestFree(), 890u);
  EXPECT_TRUE(dos.Resize(a, 50, largest));
  EXPECT_EQ(dos.FreeParagraphs(Area::kConventional), 940u);
  EXPECT_EQ(dos.Allocate(50), a + 50);
  EXPECT_FALSE(dos.Resize(a + 1, 10, largest));  // not the start of a block
}

TEST(DosMemory, UpperMemoryOnlyWhileLinked) {
  DosMemory dos(16 * 1000, 16 * 3000);
  EXPECT_EQ(dos.LargestFree(), 1000u);
  EXPECT_EQ(dos.Allocate(2000), 0u);
  dos.SetUpperMemoryLink(true);
  EXPECT_EQ(dos.LargestFree(), 3000u);
  const uint32_t upper = dos.Allocate(2100);
  EXPECT_TRUE(dos.InArea(upper, Area::kUpper));
  // Best fit over the linked chain takes the smaller block that fits: the 900 paragraphs
  // left in upper memory rather than the 1000 of conventional memory.
  dos.SetStrategy(DosMemory::kBestFit);
  EXPECT_TRUE(dos.InArea(dos.Allocate(900), Area::kUpper));
  // High only: upper memory (now full) or nothing.
  dos.SetStrategy(DosMemory::kHighOnly);
  EXPECT_EQ(dos.Allocate(500), 0u);
  dos.SetStrategy(DosMemory::kFirstFit);
  EXPECT_TRUE(dos.InArea(dos.Allocate(500), Area::kConventional));
}

TEST(DosMemory, LastFitTakesTheTop) {
  DosMemory dos(16 * 100, 0);
  dos.SetStrategy(DosMemory::kLastFit);
  const uint32_t top = dos.Allocate(10);
  dos.SetStrategy(DosMemory::kFirstFit);
  const uint32_t bottom = dos.Allocate(10);
  EXPECT_EQ(top, bottom + 90);
  EXPECT_EQ(dos.Address(top) + 16 * 10, dos.Address(bottom) + 16 * 100);
}

}  // namespace
}  // namespace quillet::platform
