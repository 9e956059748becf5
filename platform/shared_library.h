// Libraries loaded at run time: load by path, look up an exported function by name, free.
#pragma once

#include <string>

namespace quillet::platform {

class SharedLibraries {
 public:
  virtual ~SharedLibraries() = default;
  // The library at host path `path`, or null when it cannot be loaded.
  virtual void* Load(const std::string& path) = 0;
  // The address of `name` in a loaded library, null when it exports no such name.
  virtual void* Lookup(void* library, const char* name) = 0;
  virtual void Free(void* library) = 0;
};

// dlopen, dlsym and dlclose. A library is loaded with its own symbols kept local, so two
// libraries exporting the same names do not meet.
class LinuxSharedLibraries : public SharedLibraries {
 public:
  void* Load(const std::string& path) override;
  void* Lookup(void* library, const char* name) override;
  void Free(void* library) override;
};

}  // namespace quillet::platform
