// Whether a name written on the Linux command line is an existing file or directory, so
// that the program can turn its "/" separators into the "\" of a DOS name.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quillet::platform {

// True when `linuxPath` (as the shell handed it over) names an existing file or directory.
bool PathExists(std::string_view linuxPath);

// For tests: the names that exist are listed.
struct ScriptedPaths {
  bool operator()(std::string_view path) const { return existing.contains(std::string(path)); }
  std::set<std::string> existing;
};

}  // namespace quillet::platform
