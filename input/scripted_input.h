// Picture files for tests: named byte strings whose reads return the sizes a test asks
// for (short reads as a disk cache or a pipe would give them) and may fail on a chosen
// read.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/input_file.h"

namespace quillet {

struct ReadScript {
  std::vector<size_t> sizes;  // the largest count of each read, repeated cyclically; empty: all
  int failingRead = -1;       // 0-based number of the read that returns -1; -1: none
};

class ScriptedInputFile : public InputFile {
 public:
  ScriptedInputFile(std::string bytes, ReadScript script, int* readCounter)
      : bytes_(std::move(bytes)), script_(std::move(script)), readCounter_(readCounter) {}

  int Read(std::span<uint8_t> destination) override {
    const int number = reads_++;
    if (readCounter_ != nullptr) ++*readCounter_;
    if (number == script_.failingRead) return -1;
    size_t count = std::min(destination.size(), bytes_.size() - position_);
    if (!script_.sizes.empty()) {
      count = std::min(count, script_.sizes[static_cast<size_t>(number) % script_.sizes.size()]);
    }
    if (count != 0) std::memcpy(destination.data(), bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
  }

 private:
  std::string bytes_;
  ReadScript script_;
  int* readCounter_;
  size_t position_ = 0;
  int reads_ = 0;
};

class ScriptedPictureFiles : public PictureFiles {
 public:
  std::unique_ptr<InputFile> OpenRead(std::string_view dosName) override {
    ++opens;
    auto found = files.find(std::string(dosName));
    if (found == files.end()) return nullptr;
    return std::make_unique<ScriptedInputFile>(found->second, script, &reads);
  }

  std::map<std::string, std::string> files;
  ReadScript script;
  int opens = 0;
  int reads = 0;
};

}  // namespace quillet
