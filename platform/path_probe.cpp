// The file-existence check behind the command line's Linux paths.
#include "platform/path_probe.h"

#include <sys/stat.h>

#include <string>

namespace quillet::platform {

bool PathExists(std::string_view linuxPath) {
  if (linuxPath.empty()) return false;
  const std::string name(linuxPath);
  struct stat info {};
  return stat(name.c_str(), &info) == 0;
}

}  // namespace quillet::platform
