// The current user's registry for the Windows side of the seam: a key handle that
// closes with its scope, and a registry call's status as an error code.
#pragma once

#include <windows.h>

#include <system_error>

namespace tavirel::platform::win {

inline std::error_code registry_error(LSTATUS status) {
  return {static_cast<int>(status), std::system_category()};
}

struct RegistryKey {
  HKEY handle = nullptr;
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (handle) ::RegCloseKey(handle);
  }
};

}  // namespace tavirel::platform::win
