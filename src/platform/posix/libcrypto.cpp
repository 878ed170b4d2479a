#include "platform/posix/libcrypto.h"

#include "platform/platform.h"
#include "tavirel/build_config.h"

namespace tavirel::platform::libcrypto {

namespace {

void* open() {
  std::string error;
  void* opened = open_library(build_config::CRYPTO_LIBRARY, error);
  if (!opened) throw std::runtime_error(error);
  return opened;
}

}  // namespace

void* library() {
  // A throwing initialiser leaves the static uninitialised: the next call retries.
  static void* const opened = open();
  return opened;
}

void* symbol(const char* name) {
  void* found = library_symbol(library(), name);
  if (!found) throw std::runtime_error(std::string(build_config::CRYPTO_LIBRARY) + " lacks " + name);
  return found;
}

}  // namespace tavirel::platform::libcrypto
