// The engine's console where no one reads its progress: only the last line it wrote is
// kept (a carriage return or a line feed ends one, a backspace takes back a character), for
// the message of a failed job.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillet::driver {

class LastLineConsole : public platform::StandardOutput {
 public:
  void Write(std::string_view bytes) override {
    for (char c : bytes) {
      if (c == '\r' || c == '\n') {
        EndLine();
      } else if (c == '\b') {
        if (!line_.empty()) line_.pop_back();
      } else {
        line_ += c;
      }
    }
  }

  // The last line written, without its surrounding blanks.
  std::string LastLine() {
    EndLine();
    return last_;
  }

 private:
  void EndLine() {
    const size_t first = line_.find_first_not_of(' ');
    if (first != std::string::npos) {
      last_ = line_.substr(first, line_.find_last_not_of(' ') - first + 1);
    }
    line_.clear();
  }

  std::string line_;
  std::string last_;
};

}  // namespace quillet::driver
