// The installed copy's entry on Windows: the setup's value of the program's
// version under the current user's Uninstall key, which "Apps" and "Programs
// and Features" show.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/win/registry.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

constexpr const wchar_t* ENTRY_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavirel";

std::optional<std::wstring> string_value(HKEY key, const wchar_t* name) {
  DWORD bytes = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (::RegGetValueW(key, nullptr, name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(key, nullptr, name, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return std::nullopt;
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// A folder's one spelling: absolute, backslashes, the long name of each part
// where the folder exists (the setup may record an 8.3 form of the profile's
// path), no trailing separator.
std::wstring folder_spelling(std::wstring folder) {
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  if (DWORD size = ::GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr); size > 0) {
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(folder.c_str(), size, full.data(), nullptr);
    if (size > 0 && size < full.size()) folder.assign(full.data(), size);
  }
  if (DWORD size = ::GetLongPathNameW(folder.c_str(), nullptr, 0); size > 0) {
    std::wstring full(size, L'\0');
    size = ::GetLongPathNameW(folder.c_str(), full.data(), size);
    if (size > 0 && size < full.size()) folder.assign(full.data(), size);
  }
  // A drive's root keeps its separator ("C:\").
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
  const std::wstring left = folder_spelling(a);
  const std::wstring right = folder_spelling(b);
  return ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

void note_installed_version(const fs::path& program_folder, std::string_view version) {
  win::RegistryKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, ENTRY_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key.handle) != ERROR_SUCCESS) {
    return;
  }
  const std::optional<std::wstring> location = string_value(key.handle, L"InstallLocation");
  if (!location || location->empty() || !same_folder(*location, program_folder.wstring())) return;
  const std::wstring wanted = win::to_wide(version);
  if (string_value(key.handle, L"DisplayVersion") == wanted) return;
  ::RegSetValueExW(key.handle, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(wanted.c_str()),
                   static_cast<DWORD>((wanted.size() + 1) * sizeof(wchar_t)));
}

}  // namespace tavirel::platform
