// The XMS driver: extended-memory blocks allocated in KB and reached only by moves
// between a block and conventional memory. Host memory with a capacity stands in for
// it; a capacity of 0 is a machine without an XMS driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quillet::platform {

class ExtendedMemory {
 public:
  static constexpr uint32_t kDefaultKilobytes = 1024 * 1024;  // 1 GB

  explicit ExtendedMemory(uint32_t capacityKilobytes = kDefaultKilobytes)
      : capacityKilobytes_(capacityKilobytes) {}

  // Multiplex 4300h: is a driver installed?
  bool Present() const { return capacityKilobytes_ != 0; }

  // Function 09h: a block of `kilobytes` KB (contents zero here); 0 when the driver is
  // absent, the capacity is used up or the 16-bit handles have run out.
  uint16_t Allocate(uint32_t kilobytes);

  // Function 0Ah; false for a handle that is not allocated.
  bool Free(uint16_t handle);

  // Function 0Bh in both directions between conventional memory and a block. A move
  // that would run past the end of the block, or names a free handle, moves nothing
  // and returns false, as the driver answers with an error.
  bool MoveToBlock(uint16_t handle, uint32_t offset, std::span<const uint8_t> source);
  bool MoveFromBlock(uint16_t handle, uint32_t offset, std::span<uint8_t> destination);

  uint32_t FreeKilobytes() const { return capacityKilobytes_ - usedKilobytes_; }
  uint32_t BlockKilobytes(uint16_t handle) const;  // 0 for a handle not allocated

  // Moves made so far, for tests that count store accesses.
  uint64_t moveCount = 0;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t kilobytes = 0;
  };
  Block* Find(uint16_t handle);
  const Block* Find(uint16_t handle) const;

  uint32_t capacityKilobytes_;
  uint32_t usedKilobytes_ = 0;
  std::vector<Block> blocks_;  // handle h is blocks_[h - 1]
};

}  // namespace quillet::platform
