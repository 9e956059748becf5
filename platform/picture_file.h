// Picture files opened by their DOS names on Linux: "\" separates directories, a drive
// prefix "X:" is dropped ("X:\" is the root), and each part of the name is matched
// exactly first, then without regard to case, so that upper-cased DOS names find
// lower-case Linux files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "input/input_file.h"

namespace quillet::platform {

// The Linux path a DOS name stands for. Parts that do not exist keep their spelling, so
// that the open fails in the usual way.
std::string HostPathOf(std::string_view dosName);

class PosixPictureFiles : public PictureFiles {
 public:
  std::unique_ptr<InputFile> OpenRead(std::string_view dosName) override;
};

}  // namespace quillet::platform
