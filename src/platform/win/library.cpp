// Shared libraries opened on demand. The search leaves out the current folder and
// PATH, so a file dropped beside a document cannot be loaded in a library's place.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

void* open_library(const std::string& name, std::string& error) {
  HMODULE library = ::LoadLibraryExW(win::to_wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!library) {
    const std::error_code reason(static_cast<int>(::GetLastError()), std::system_category());
    error = name + ": " + error_text(reason);
  }
  return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* symbol) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace tavirel::platform
