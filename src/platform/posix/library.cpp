// Shared libraries opened on demand through the dynamic loader.
#include <dlfcn.h>

#include "platform/platform.h"

namespace tavirel::platform {

void* open_library(const std::string& name, std::string& error) {
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = ::dlerror();
    error = reason ? reason : "cannot open " + name;
  }
  return library;
}

void* library_symbol(void* library, const char* symbol) {
  return library ? ::dlsym(library, symbol) : nullptr;
}

}  // namespace tavirel::platform
