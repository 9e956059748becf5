// Picture files read through the DOS file layer of the job's platform, so that picture
// names resolve exactly as destination names do.
#pragma once

#include <memory>
#include <string_view>

#include "input/input_file.h"

namespace quillet {

namespace platform {
class DosFiles;
}

class DosPictureFiles : public PictureFiles {
 public:
  explicit DosPictureFiles(platform::DosFiles& files) : files_(files) {}
  std::unique_ptr<InputFile> OpenRead(std::string_view dosName) override;

 private:
  platform::DosFiles& files_;
};

}  // namespace quillet
