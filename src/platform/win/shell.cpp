// The shell's open action, Chrome's usual install locations and the App Paths
// registry key on Windows.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace detail {

std::error_code system_shell_open(std::string_view target) {
  // Shell extensions that handle the open action may need COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring file = win::to_wide(target);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the request is complete on return, even when this thread ends soon.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  std::error_code error;
  if (!::ShellExecuteExW(&info)) error = {static_cast<int>(::GetLastError()), std::system_category()};
  if (SUCCEEDED(com)) ::CoUninitialize();
  return error;
}

}  // namespace detail

namespace {

// Whether the shell has an open command for the file's type. Without
// IGNOREUNKNOWN the query would answer with the "Open with" dialog, which on a
// new Windows is all there is for ".md".
bool shell_has_open_command(const fs::path& file) {
  const std::wstring extension = file.extension().wstring();
  if (extension.empty()) return false;
  DWORD size = 0;
  const HRESULT result =
      ::AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_COMMAND, extension.c_str(), L"open", nullptr, &size);
  return (result == S_OK || result == S_FALSE) && size > 1;
}

fs::path notepad() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return fs::path(L"C:\\Windows\\System32\\notepad.exe");
  return fs::path(std::wstring(buffer, length)) / L"notepad.exe";
}

}  // namespace

std::error_code open_document(const fs::path& file) {
  const std::string target = path_to_utf8(file);
  if (shell_has_open_command(file)) {
    const std::error_code error = shell_open(target);
    if (error.value() != ERROR_NO_ASSOCIATION || error.category() != std::system_category()) return error;
  }
  return start_detached(notepad(), {target});
}

std::vector<fs::path> chrome_candidates() {
  const fs::path below = fs::path(L"Google") / L"Chrome" / L"Application" / L"chrome.exe";
  std::vector<fs::path> candidates;
  candidates.push_back(path_from_utf8(get_env_nonempty("PROGRAMFILES").value_or("C:\\Program Files")) / below);
  candidates.push_back(path_from_utf8(get_env_nonempty("PROGRAMFILES(X86)").value_or("C:\\Program Files (x86)")) /
                       below);
  // A per-user Chrome.
  if (auto local = get_env_nonempty("LOCALAPPDATA")) candidates.push_back(path_from_utf8(*local) / below);
  return candidates;
}

std::optional<fs::path> registry_app_path(std::string_view exe_name) {
  const std::wstring key =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + win::to_wide(exe_name);
  // Expansion is done here: RegGetValueW's own needs its flags just so.
  constexpr DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  std::wstring value;
  DWORD type = 0;
  DWORD bytes = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    LSTATUS status = ::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, flags, &type,
                                    value.empty() ? nullptr : value.data(), &bytes);
    if (status == ERROR_SUCCESS && !value.empty()) break;
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return std::nullopt;
    value.assign(bytes / sizeof(wchar_t) + 1, L'\0');  // the value grew, or the size is now known
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  }
  if (value.empty()) return std::nullopt;
  value.resize(std::wcslen(value.c_str()));
  if (type == REG_EXPAND_SZ) {
    const DWORD size = ::ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring expanded(size, L'\0');
    if (::ExpandEnvironmentStringsW(value.c_str(), expanded.data(), size) == 0) return std::nullopt;
    value = expanded.c_str();
  }
  // Installers sometimes record the path in quotes.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
  if (value.empty()) return std::nullopt;
  return fs::path(value);
}

void show_startup_failure(std::string_view title, std::string_view text) {
  ::MessageBoxW(nullptr, win::to_wide(text).c_str(), win::to_wide(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tavirel::platform
