// libcrypto, opened on first use by the file name the build names, like everything
// of OpenSSL in this program, and its entry points bound by name. Shared by the
// digest and the signatures of this side of the seam. Any thread.
#pragma once

#include <stdexcept>
#include <string>

namespace tavirel::platform::libcrypto {

// The opened library; throws std::runtime_error with the loader's reason. A failed
// open is tried again at the next call.
void* library();

// The address of `name` in the library; throws std::runtime_error naming the
// symbol when the library lacks it.
void* symbol(const char* name);
// Binds a function pointer of the entry point's own type to `name`.
template <class Function>
void bind(Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(symbol(name));
}

}  // namespace tavirel::platform::libcrypto
