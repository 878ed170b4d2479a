// The start at sign-in on Windows: a value under the current user's Run key,
// which Explorer reads at sign-in and starts as a command line.
#include <windows.h>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win/registry.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

using win::registry_error;
using win::RegistryKey;

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

std::error_code set_start_at_sign_in(std::string_view name, const std::vector<std::string>& command, bool enabled) {
  if (!detail::valid_sign_in_name(name)) return std::make_error_code(std::errc::invalid_argument);
  if (enabled && !detail::valid_sign_in_command(command)) return std::make_error_code(std::errc::invalid_argument);
  const std::wstring value_name = win::to_wide(name);
  RegistryKey key;
  if (!enabled) {
    LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key.handle);
    // No key holds no value either.
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) return registry_error(status);
    status = ::RegDeleteValueW(key.handle, value_name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return registry_error(status);
    return {};
  }
  const std::wstring line = win::to_wide(join_command_line(command));
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key.handle,
                                     nullptr);
  if (status != ERROR_SUCCESS) return registry_error(status);
  // The registry replaces a value in one step: Explorer reads the old or the new.
  status = ::RegSetValueExW(key.handle, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
                            static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return registry_error(status);
  return {};
}

bool starts_at_sign_in(std::string_view name) {
  if (!detail::valid_sign_in_name(name)) return false;
  DWORD bytes = 0;
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, win::to_wide(name).c_str(),
                                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, &bytes);
  // The size counts the closing NUL: more than one character's worth holds text.
  return status == ERROR_SUCCESS && bytes > sizeof(wchar_t);
}

}  // namespace tavirel::platform
