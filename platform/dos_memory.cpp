// The two DOS memory arenas: a span list per arena, split on allocation and merged
// again on free, the way the DOS memory control blocks behave.
#include "platform/dos_memory.h"

#include <algorithm>
#include <new>

namespace quillet::platform {
namespace {

// Conventional memory starts above where DOS itself would sit; upper memory lies far
// above it, so that no segment number of one arena can fall into the other.
constexpr uint32_t kConventionalBase = 0x0100;
constexpr uint32_t kUpperBase = 0x1000000;
constexpr std::align_val_t kAlign{16};

}  // namespace

DosMemory::DosMemory(uint32_t conventionalBytes, uint32_t upperBytes) {
  Arena* arenas[] = {&conventional_, &upper_};
  const uint32_t bases[] = {kConventionalBase, kUpperBase};
  const uint32_t sizes[] = {conventionalBytes, upperBytes};
  for (int i = 0; i < 2; ++i) {
    Arena& arena = *arenas[i];
    arena.base = bases[i];
    arena.paragraphs = sizes[i] / kParagraph;
    if (arena.paragraphs == 0) continue;
    arena.bytes = static_cast<uint8_t*>(
        ::operator new (size_t{arena.paragraphs} * kParagraph, kAlign, std::nothrow));
    if (arena.bytes == nullptr) {
      arena.paragraphs = 0;
      continue;
    }
    arena.spans.push_back(Span{arena.base, arena.paragraphs, false});
  }
}

DosMemory::~DosMemory() {
  for (Arena* arena : {&conventional_, &upper_}) {
    if (arena->bytes != nullptr) ::operator delete(arena->bytes, kAlign);
  }
}

uint32_t DosMemory::LargestFree() const {
  uint32_t largest = 0;
  for (const Arena* arena : {&conventional_, &upper_}) {
    // Upper memory joins the chain whenever it is linked, whatever the strategy.
    if (arena == &upper_ && !upperLinked_) continue;
    for (const Span& span : arena->spans) {
      if (!span.used) largest = std::max(largest, span.paragraphs);
    }
  }
  return largest;
}

uint32_t DosMemory::Take(Arena& arena, size_t index, uint32_t paragraphs) {
  Span& span = arena.spans[index];
  const uint32_t rest = span.paragraphs - paragraphs;
  if (rest == 0) {
    span.used = true;
    return span.start;
  }
  // Last fit takes the top of the free block, the others its bottom.
  const auto at = arena.spans.begin() + static_cast<long>(index) + 1;
  if ((strategy_ & 0x03) == kLastFit) {
    span.paragraphs = rest;
    const uint32_t segment = span.start + rest;
    arena.spans.insert(at, Span{segment, paragraphs, true});
    return segment;
  }
  span.paragraphs = paragraphs;
  span.used = true;
  const uint32_t segment = span.start;
  arena.spans.insert(at, Span{segment + paragraphs, rest, false});
  return segment;
}

uint32_t DosMemory::Allocate(uint32_t paragraphs) {
  if (paragraphs == 0) return 0;
  // The chain searched, in order, as groups: a low strategy over a linked chain walks
  // conventional then upper memory as one chain; "high first" tries upper memory alone
  // before conventional memory.
  const uint16_t where = strategy_ & 0xC0;
  std::vector<std::vector<Arena*>> groups;
  if (!upperLinked_) {
    groups = {{&conventional_}};
  } else if (where == kHighOnly) {
    groups = {{&upper_}};
  } else if (where == kHighFirst) {
    groups = {{&upper_}, {&conventional_}};
  } else {
    groups = {{&conventional_, &upper_}};
  }
  const uint16_t fit = strategy_ & 0x03;
  for (const auto& group : groups) {
    Arena* chosenArena = nullptr;
    size_t chosen = 0;
    for (Arena* arena : group) {
      for (size_t i = 0; i < arena->spans.size(); ++i) {
        const Span& span = arena->spans[i];
        if (span.used || span.paragraphs < paragraphs) continue;
        bool better = chosenArena == nullptr || fit == kLastFit ||
                      (fit == kBestFit && span.paragraphs < chosenArena->spans[chosen].paragraphs);
        if (better) {
          chosenArena = arena;
          chosen = i;
        }
      }
      if (chosenArena != nullptr && fit == kFirstFit) break;
    }
    if (chosenArena != nullptr) return Take(*chosenArena, chosen, paragraphs);
  }
  return 0;
}

bool DosMemory::Free(uint32_t segment) {
  for (Arena* arena : {&conventional_, &upper_}) {
    auto& spans = arena->spans;
    for (size_t i = 0; i < spans.size(); ++i) {
      if (spans[i].start != segment || !spans[i].used) continue;
      spans[i].used = false;
      if (i + 1 < spans.size() && !spans[i + 1].used) {
        spans[i].paragraphs += spans[i + 1].paragraphs;
        spans.erase(spans.begin() + static_cast<long>(i) + 1);
      }
      if (i > 0 && !spans[i - 1].used) {
        spans[i - 1].paragraphs += spans[i].paragraphs;
        spans.erase(spans.begin() + static_cast<long>(i));
      }
      return true;
    }
  }
  return false;
}

bool DosMemory::Resize(uint32_t segment, uint32_t paragraphs, uint32_t& largest) {
  largest = 0;
  for (Arena* arena : {&conventional_, &upper_}) {
    auto& spans = arena->spans;
    for (size_t i = 0; i < spans.size(); ++i) {
      if (spans[i].start != segment || !spans[i].used) continue;
      const bool freeAbove = i + 1 < spans.size() && !spans[i + 1].used;
      largest = spans[i].paragraphs + (freeAbove ? spans[i + 1].paragraphs : 0);
      if (paragraphs == 0 || paragraphs > largest) return false;
      // The free span above the block (if any) is given or taken the difference.
      if (freeAbove) spans.erase(spans.begin() + static_cast<long>(i) + 1);
      spans[i].paragraphs = paragraphs;
      if (largest > paragraphs) {
        spans.insert(spans.begin() + static_cast<long>(i) + 1,
                     Span{segment + paragraphs, largest - paragraphs, false});
      }
      return true;
    }
  }
  return false;
}

bool DosMemory::InArea(uint32_t segment, Area area) const {
  const Arena& arena = area == Area::kConventional ? conventional_ : upper_;
  return segment >= arena.base && segment - arena.base < arena.paragraphs;
}

uint8_t* DosMemory::Address(uint32_t segment) {
  for (Arena* arena : {&conventional_, &upper_}) {
    if (segment >= arena->base && segment - arena->base < arena->paragraphs) {
      return arena->bytes + size_t{segment - arena->base} * kParagraph;
    }
  }
  return nullptr;
}

uint32_t DosMemory::FreeParagraphs(Area area) const {
  const Arena& arena = area == Area::kConventional ? conventional_ : upper_;
  uint32_t total = 0;
  for (const Span& span : arena.spans) {
    if (!span.used) total += span.paragraphs;
  }
  return total;
}

uint32_t DosMemory::AllocatedBlocks() const {
  uint32_t count = 0;
  for (const Arena* arena : {&conventional_, &upper_}) {
    for (const Span& span : arena->spans) count += span.used ? 1 : 0;
  }
  return count;
}

}  // namespace quillet::platform
