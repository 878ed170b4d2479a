/*
 * Opens a library through the platform layer at construction, then resolves symbols for bind,
 * turning a null from either step into an exception.
 */
#include "launcher/release_client/shared_library.h"

#include <stdexcept>

#include "platform/platform.h"

namespace tavirel::launcher {

SharedLibrary::SharedLibrary(std::string name) : name_(std::move(name)) {
  std::string error;
  // Uses name_, since the parameter was already moved from.
  handle_ = platform::open_library(name_, error);
  if (!handle_) throw std::runtime_error("cannot open " + name_ + ": " + error);
}

// Never returns null, so bind leaves its slot untouched on failure.
void* SharedLibrary::address(const char* symbol) const {
  void* found = platform::library_symbol(handle_, symbol);
  if (!found) throw std::runtime_error(name_ + " has no " + symbol);
  return found;
}

}  // namespace tavirel::launcher
