// Run-time libraries through the dynamic loader.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace quillet::platform {

void* LinuxSharedLibraries::Load(const std::string& path) {
  // A name without "/" would send dlopen searching the library path; only the file named
  // is wanted.
  if (path.find('/') == std::string::npos) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LinuxSharedLibraries::Lookup(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return dlsym(library, name);
}

void LinuxSharedLibraries::Free(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace quillet::platform
