// The working memory: the allocator's sources and switches, the band blocks and their
// limit, the plane table, the band row addresses and the release at the end.
#include "input/working_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "job/job.h"
#include "job/job_status.h"
#include "platform/dos_memory.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

using Area = platform::DosMemory::Area;

class WorkingMemoryTest : public ::testing::Test {
 protected:
  platform::ScriptedPlatform machine;
  Job job{machine.Services()};
  WorkingMemory memory;
};

// A row stride of 1024 bytes gives 8 rows (8 KB) a block; band height 48 needs 64 rows
// (8 blocks) a plane, band height 88 needs 104 rows (13 blocks).
BandLayout Planes(int planeCount, uint16_t bandHeight) {
  return BandLayout{1024, true, bandHeight, 0, planeCount};
}

TEST_F(WorkingMemoryTest, FiftyBandBlocksAtMost) {
  job.settings.memorySize = 1;  // /@D: 4 MB of DOS memory is plenty
  EXPECT_TRUE(ObtainWorkingMemory(job, memory, Planes(4, 48), false));
  EXPECT_EQ(memory.blockCount, 32);
  ReleaseWorkingMemory(memory);

  machine.output.text.clear();
  EXPECT_FALSE(ObtainWorkingMemory(job, memory, Planes(4, 88), false));
  EXPECT_EQ(memory.blockCount, 50);
  EXPECT_EQ(machine.output.text, "\r\nInsufficient memory\r\n");
  EXPECT_EQ(job.jobStatus, 26);
}

TEST_F(WorkingMemoryTest, DosMemoryWithAndWithoutKeepLow) {
  const uint32_t total = machine.dosMemory.FreeParagraphs(Area::kConventional);
  struct Case {
    bool keepLow;
    uint32_t leftFree;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 4096}}) {
    job.settings.memorySize = 1;
    job.settings.keepLowMemory = c.keepLow;
    ASSERT_TRUE(ObtainWorkingMemory(job, memory, Planes(1, 48), true));
    // Everything from the one DOS block, nothing from the heap.
    EXPECT_TRUE(memory.heapBlocks.empty());
    EXPECT_NE(memory.conventionalSegment, 0u);
    EXPECT_EQ(memory.upperSegment, 0u);
    EXPECT_EQ(machine.dosMemory.FreeParagraphs(Area::kConventional), c.leftFree)
        << "keep low " << c.keepLow;
    uint8_t* base = machine.dosMemory.Address(memory.conventionalSegment);
    EXPECT_EQ(memory.inputBuffer.data(), base + 16);  // the first paragraph is not used
    EXPECT_EQ(memory.processingRowCount, 4);          // one, diffusion, two further
    ReleaseWorkingMemory(memory);
    EXPECT_EQ(machine.dosMemory.FreeParagraphs(Area::kConventional), total);
  }
}

TEST_F(WorkingMemoryTest, UpperMemoryAfterTheFirstSource) {
  // A caller's block too small for the band blocks: the rest comes from upper memory,
  // unless /XM rules it out or DOS is older than 5.
  std::vector<uint8_t> block(64 * 1024 + 16);
  const FarAddress address = machine.handles.RegisterMemoryBlock(block);
  struct Case {
    bool noUpper;
    uint8_t dosMajor;
    bool upperUsed;
  };
  for (const Case& c : {Case{false, 6, true}, Case{true, 6, false}, Case{false, 4, false}}) {
    job.jobStatus = 0;
    job.settings.memorySegment = address.segment;
    job.settings.memorySize = 4096;  // 64 KB
    job.settings.noUpperMemory = c.noUpper;
    machine.dos.version.major = c.dosMajor;
    const bool enough = ObtainWorkingMemory(job, memory, Planes(2, 48), false);
    EXPECT_EQ(enough, c.upperUsed) << "noUpper " << c.noUpper << " DOS " << int(c.dosMajor);
    EXPECT_EQ(memory.upperSegment != 0, c.upperUsed);
    EXPECT_FALSE(machine.dosMemory.UpperMemoryLinked());  // link state restored
    EXPECT_EQ(machine.dosMemory.Strategy(), 0);
    // The fixed buffers sit in the caller's block.
    EXPECT_GE(memory.inputBuffer.data(), block.data());
    EXPECT_LT(memory.inputBuffer.data(), block.data() + block.size());
    ReleaseWorkingMemory(memory);
    EXPECT_EQ(machine.dosMemory.AllocatedBlocks(), 0u);
  }
}

TEST_F(WorkingMemoryTest, HeapBlocksAreParagraphAligned) {
  job.settings.memorySize = 0;
  ASSERT_TRUE(ObtainWorkingMemory(job, memory, Planes(1, 8), false));
  EXPECT_EQ(memory.conventionalSegment, 0u);
  EXPECT_FALSE(memory.heapBlocks.empty());
  for (int i = 0; i < memory.blockCount; ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.blocks[static_cast<size_t>(i)]) % 16, 0u);
  }
  ReleaseWorkingMemory(memory);
  EXPECT_TRUE(memory.heapBlocks.empty());
}

TEST_F(WorkingMemoryTest, BlockGeometry) {
  struct Case {
    BandLayout layout;
    uint32_t rowsPerBlock, blockSize;
    int blocksPerPlane;
  };
  const Case cases[] = {
      // Row bits: 1024-byte rows, 8 rows reach 8192.
      {{1024, true, 48, 0, 1}, 8, 8192, 8},
      // 400-byte rows: 21 rows reach 8192, rounded up to 24.
      {{400, true, 24, 8, 1}, 24, 9600, 2},
      // Column bytes: 8 dot rows a byte row; 47 byte rows of 176 bytes reach 8192.
      {{176, false, 24, 0, 1}, 376, 8272, 1},
  };
  for (const Case& c : cases) {
    ComputeBandBlocks(memory, c.layout);
    EXPECT_EQ(memory.rowsPerBlock, c.rowsPerBlock) << "stride " << c.layout.rowStride;
    EXPECT_EQ(memory.blockSize, c.blockSize) << "stride " << c.layout.rowStride;
    EXPECT_EQ(memory.blocksPerPlane, c.blocksPerPlane) << "stride " << c.layout.rowStride;
  }
}

TEST_F(WorkingMemoryTest, PlanesAndBandRowAddresses) {
  job.settings.memorySize = 1;
  ASSERT_TRUE(ObtainWorkingMemory(job, memory, Planes(3, 48), false));
  LayOutPlanes(memory);
  EXPECT_EQ(memory.planes[0].firstBlock, 0);
  EXPECT_EQ(memory.planes[1].firstBlock, 8);
  EXPECT_EQ(memory.planes[2].firstBlock, 16);
  EXPECT_EQ(memory.planes[3].firstBlock, 16);  // repeats the last plane
  // Row 19 of plane 2: block 8 + 19 / 8 = 10, row 3 within it.
  EXPECT_EQ(BandRowAddress(memory, 19, 2), memory.blocks[10] + 3 * 1024);
  memory.planes[1].rowOffset = 5;  // rotated by an encoder: row 19 is line 24
  EXPECT_EQ(BandRowAddress(memory, 19, 2), memory.blocks[11]);
  EXPECT_EQ(BandRowAddress(memory, 64, 3), nullptr);  // past the blocks obtained

  // Column bytes: 8 dot rows share a byte row.
  ReleaseWorkingMemory(memory);
  ASSERT_TRUE(ObtainWorkingMemory(job, memory, BandLayout{176, false, 24, 0, 1}, false));
  LayOutPlanes(memory);
  EXPECT_EQ(BandRowAddress(memory, 17, 1), memory.blocks[0] + 2 * 176);
  EXPECT_EQ(BandRowAddress(memory, 23, 1), memory.blocks[0] + 2 * 176);
}

TEST_F(WorkingMemoryTest, DestructorReleases) {
  {
    WorkingMemory scoped;
    job.settings.memorySize = 1;
    ASSERT_TRUE(ObtainWorkingMemory(job, scoped, Planes(1, 8), false));
    EXPECT_EQ(machine.dosMemory.AllocatedBlocks(), 1u);
  }
  EXPECT_EQ(machine.dosMemory.AllocatedBlocks(), 0u);
}

}  // namespace
}  // namespace quillet
