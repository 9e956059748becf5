// Far addresses handed to an embedding program: entry i of the table answers at segment
// 1000h + i, offset 0010h, so no address is ever nil and every pair fits in 16 bits.
#include "platform/handle_registry.h"

#include <cstddef>
#include <utility>

namespace quillet::platform {
namespace {

constexpr uint16_t kFirstSegment = 0x1000;
constexpr uint16_t kOffset = 0x0010;
// Segments 1000h..FFFFh: the table never grows past this many entries.
constexpr std::size_t kMaxEntries = 0x10000 - kFirstSegment;
// A length byte holds at most this many characters.
constexpr std::size_t kMaxOptionText = 255;

FarAddress AddressOf(std::size_t index) {
  return FarAddress{static_cast<uint16_t>(kFirstSegment + index), kOffset};
}

std::string CappedText(std::string_view text) {
  return std::string(text.substr(0, kMaxOptionText));
}

}  // namespace

FarAddress HandleRegistry::Add(Entry entry) {
  // New entries take fresh addresses, so a stale address never finds a later
  // registration; freed entries are reused only once the address space is used up.
  if (entries_.size() < kMaxEntries) {
    entries_.push_back(std::move(entry));
    return AddressOf(entries_.size() - 1);
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind == Kind::kFree) {
      entries_[i] = std::move(entry);
      return AddressOf(i);
    }
  }
  return FarAddress{};
}

const HandleRegistry::Entry* HandleRegistry::Find(FarAddress address, Kind kind) const {
  if (address.offset != kOffset || address.segment < kFirstSegment) return nullptr;
  std::size_t index = address.segment - kFirstSegment;
  if (index >= entries_.size() || entries_[index].kind != kind) return nullptr;
  return &entries_[index];
}

FarAddress HandleRegistry::RegisterKeyRoutine(KeyRoutine routine) {
  Entry entry;
  entry.kind = Kind::kKey;
  entry.key = std::move(routine);
  return Add(std::move(entry));
}

FarAddress HandleRegistry::RegisterTextRoutine(TextRoutine routine) {
  Entry entry;
  entry.kind = Kind::kText;
  entry.text = std::move(routine);
  return Add(std::move(entry));
}

FarAddress HandleRegistry::RegisterOptionText(std::string_view text) {
  Entry entry;
  entry.kind = Kind::kOptions;
  entry.options = CappedText(text);
  return Add(std::move(entry));
}

FarAddress HandleRegistry::RegisterMemoryBlock(std::span<uint8_t> block) {
  Entry entry;
  entry.kind = Kind::kMemory;
  entry.memory = block;
  return Add(std::move(entry));
}

bool HandleRegistry::UpdateOptionText(FarAddress address, std::string_view text) {
  if (Find(address, Kind::kOptions) == nullptr) return false;
  entries_[address.segment - kFirstSegment].options = CappedText(text);
  return true;
}

void HandleRegistry::Unregister(FarAddress address) {
  if (address.offset != kOffset || address.segment < kFirstSegment) return;
  std::size_t index = address.segment - kFirstSegment;
  if (index < entries_.size()) entries_[index] = Entry{};
}

const KeyRoutine* HandleRegistry::FindKeyRoutine(FarAddress address) const {
  const Entry* entry = Find(address, Kind::kKey);
  return entry != nullptr ? &entry->key : nullptr;
}

const TextRoutine* HandleRegistry::FindTextRoutine(FarAddress address) const {
  const Entry* entry = Find(address, Kind::kText);
  return entry != nullptr ? &entry->text : nullptr;
}

const std::string* HandleRegistry::FindOptionText(FarAddress address) const {
  const Entry* entry = Find(address, Kind::kOptions);
  return entry != nullptr ? &entry->options : nullptr;
}

const std::span<uint8_t>* HandleRegistry::FindMemoryBlock(FarAddress address) const {
  const Entry* entry = Find(address, Kind::kMemory);
  return entry != nullptr ? &entry->memory : nullptr;
}

}  // namespace quillet::platform
