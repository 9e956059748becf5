// Far addresses without segmented memory: an embedding program registers a key routine,
// a text routine, a further option text or a memory block and receives a segment and
// offset pair to write into an option string; the engine resolves the pair again.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform {

struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;

  bool IsNil() const { return segment == 0 && offset == 0; }
  friend bool operator==(const FarAddress&, const FarAddress&) = default;
};

// Key routine: takes 0 (wait for a key), 1 (is a key waiting?), 100, 101, 102 (events).
using KeyRoutine = std::function<uint16_t(uint16_t)>;
// Text routine: receives one text to display.
using TextRoutine = std::function<void(std::string_view)>;

class HandleRegistry {
 public:
  // Each registration gets a distinct, never-nil address. The registry keeps what it is
  // given (texts are copied; routines are copied; memory blocks are views the caller owns).
  FarAddress RegisterKeyRoutine(KeyRoutine routine);
  FarAddress RegisterTextRoutine(TextRoutine routine);
  // At most 255 characters are kept, as a length byte would allow.
  FarAddress RegisterOptionText(std::string_view text);
  FarAddress RegisterMemoryBlock(std::span<uint8_t> block);

  // Replaces the text registered at `address`; false when it is not an option text.
  bool UpdateOptionText(FarAddress address, std::string_view text);
  void Unregister(FarAddress address);

  // Null when nothing of that kind is registered at the address.
  const KeyRoutine* FindKeyRoutine(FarAddress address) const;
  const TextRoutine* FindTextRoutine(FarAddress address) const;
  const std::string* FindOptionText(FarAddress address) const;
  const std::span<uint8_t>* FindMemoryBlock(FarAddress address) const;

 private:
  enum class Kind { kFree, kKey, kText, kOptions, kMemory };
  struct Entry {
    Kind kind = Kind::kFree;
    KeyRoutine key;
    TextRoutine text;
    std::string options;
    std::span<uint8_t> memory;
  };

  FarAddress Add(Entry entry);
  const Entry* Find(FarAddress address, Kind kind) const;

  std::vector<Entry> entries_;
};

}  // namespace quillet::platform
