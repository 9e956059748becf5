// Extended memory as host memory: each handle owns one zeroed host allocation.
#include "platform/extended_memory.h"

#include <cstring>
#include <new>

namespace quillet::platform {
namespace {

// Handles are 16-bit and never 0; FFFFh is kept free so it can never be mistaken for -1.
constexpr size_t kMaxHandles = 0xFFFE;

}  // namespace

ExtendedMemory::Block* ExtendedMemory::Find(uint16_t handle) {
  if (handle == 0 || handle > blocks_.size() || !blocks_[handle - 1].bytes) return nullptr;
  return &blocks_[handle - 1];
}

const ExtendedMemory::Block* ExtendedMemory::Find(uint16_t handle) const {
  if (handle == 0 || handle > blocks_.size() || !blocks_[handle - 1].bytes) return nullptr;
  return &blocks_[handle - 1];
}

uint16_t ExtendedMemory::Allocate(uint32_t kilobytes) {
  if (!Present() || kilobytes > FreeKilobytes()) return 0;
  size_t slot = 0;
  while (slot < blocks_.size() && blocks_[slot].bytes) ++slot;
  if (slot == kMaxHandles) return 0;
  // A block of 0 KB still gets a handle, with one byte behind it so that it counts as used.
  size_t bytes = std::max<size_t>(size_t{kilobytes} * 1024, 1);
  std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[bytes]());
  if (!storage) return 0;
  if (slot == blocks_.size()) blocks_.emplace_back();
  blocks_[slot].bytes = std::move(storage);
  blocks_[slot].kilobytes = kilobytes;
  usedKilobytes_ += kilobytes;
  return static_cast<uint16_t>(slot + 1);
}

bool ExtendedMemory::Free(uint16_t handle) {
  Block* block = Find(handle);
  if (block == nullptr) return false;
  usedKilobytes_ -= block->kilobytes;
  block->bytes.reset();
  block->kilobytes = 0;
  return true;
}

uint32_t ExtendedMemory::BlockKilobytes(uint16_t handle) const {
  const Block* block = Find(handle);
  return block == nullptr ? 0 : block->kilobytes;
}

bool ExtendedMemory::MoveToBlock(uint16_t handle, uint32_t offset,
                                 std::span<const uint8_t> source) {
  ++moveCount;
  Block* block = Find(handle);
  uint64_t size = uint64_t{block == nullptr ? 0 : block->kilobytes} * 1024;
  if (block == nullptr || uint64_t{offset} + source.size() > size) return false;
  if (!source.empty()) std::memcpy(block->bytes.get() + offset, source.data(), source.size());
  return true;
}

bool ExtendedMemory::MoveFromBlock(uint16_t handle, uint32_t offset,
                                   std::span<uint8_t> destination) {
  ++moveCount;
  const Block* block = Find(handle);
  uint64_t size = uint64_t{block == nullptr ? 0 : block->kilobytes} * 1024;
  if (block == nullptr || uint64_t{offset} + destination.size() > size) return false;
  if (!destination.empty()) {
    std::memcpy(destination.data(), block->bytes.get() + offset, destination.size());
  }
  return true;
}

}  // namespace quillet::platform
