// The XMS layer: capacity, handles, moves in both directions and their bounds.
#include "platform/extended_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::platform {
namespace {

// Runs ExtendedMemory with tiny capacities, so that exhaustion and block edges are reached with
// small numbers. Allocate answers 0 when it has no handle to give, and each test builds its own
// objects, so no handle passes between tests.
TEST(ExtendedMemory, CapacityAndHandles) {
  ExtendedMemory none(0);
  EXPECT_FALSE(none.Present());
  EXPECT_EQ(none.Allocate(1), 0);

  ExtendedMemory xms(100);
  EXPECT_TRUE(xms.Present());
  const uint16_t a = xms.Allocate(60);
  const uint16_t b = xms.Allocate(40);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(xms.Allocate(1), 0) << "capacity used up";
  EXPECT_TRUE(xms.Free(a));
  EXPECT_FALSE(xms.Free(a)) << "freed twice";
  EXPECT_EQ(xms.FreeKilobytes(), 60u);
  EXPECT_NE(xms.Allocate(60), 0);
}

TEST(ExtendedMemory, MovesStayInsideTheBlock) {
  ExtendedMemory xms(8);
  const uint16_t handle = xms.Allocate(2);
  const std::vector<uint8_t> data = {1, 2, 3, 4};
  // 2 KB is 2048 bytes, so 4 bytes from offset 2044 end exactly at the block's end and must still
  // fit.
  EXPECT_TRUE(xms.MoveToBlock(handle, 2044, data));
  std::vector<uint8_t> back(4);
  EXPECT_TRUE(xms.MoveFromBlock(handle, 2044, back));
  EXPECT_EQ(back, data);
  // One byte past the block's 2048: nothing moves.
  EXPECT_FALSE(xms.MoveToBlock(handle, 2045, data));
  std::vector<uint8_t> untouched = {9, 9, 9, 9};
  EXPECT_FALSE(xms.MoveFromBlock(handle, 2045, untouched));
  EXPECT_EQ(untouched, (std::vector<uint8_t>{9, 9, 9, 9}));
  EXPECT_FALSE(xms.MoveFromBlock(77, 0, back)) << "unknown handle";
  // Refused moves count as well: two that worked, two past the end and one on handle 77.
  EXPECT_EQ(xms.moveCount, 5u);
}

}  // namespace
}  // namespace quillet::platform
