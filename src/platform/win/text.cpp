// Text and path conversions on Windows: paths hold UTF-16, the program speaks UTF-8.
#include <windows.h>
#include <shellapi.h>
#include <io.h>
#include <stdio.h>

#include <cassert>
#include <climits>
#include <cwchar>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace win {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  assert(utf8.size() <= INT_MAX && "text too long for the system's conversion");
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  assert(wide.size() <= INT_MAX && "text too long for the system's conversion");
  const int length = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::wstring extended_path(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  if (native.empty() || native.starts_with(L"\\\\?\\") || native.starts_with(L"\\\\.\\")) return native;
  // GetFullPathNameW also turns '/' into '\' and resolves "." and "..", which the
  // system no longer does for an extended-length path.
  DWORD size = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
  std::wstring full;
  while (size != 0) {
    full.resize(size);
    const DWORD written = ::GetFullPathNameW(native.c_str(), size, full.data(), nullptr);
    if (written < size) {
      full.resize(written);
      break;
    }
    size = written;  // the working folder changed in between; try again
  }
  if (size == 0 || full.empty()) return native;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace win

std::string_view text_line_end() { return "\r\n"; }

fs::path path_from_utf8(std::string_view utf8) { return fs::path(win::to_wide(utf8)); }

std::string path_to_utf8(const fs::path& path) { return win::to_utf8(path.native()); }

}  // namespace tavirel::platform

namespace tavirel::platform {

std::string error_text(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return "system error " + std::to_string(error.value());
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return win::to_utf8(text);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide && count == argc) {
    for (int i = 0; i < count; ++i) arguments.push_back(win::to_utf8(wide[i]));
  } else {
    arguments.assign(argv, argv + argc);  // the C runtime split the line its own way
  }
  if (wide) ::LocalFree(wide);
  return arguments;
}

bool is_connection_refused(long os_error) { return os_error == WSAECONNREFUSED; }

namespace {

// The system's ANSI code page, which other programs (cmd) use. GetACP gives this
// process's own, which the launcher's manifest sets to UTF-8; the system's is the
// ACP value under the Nls key, GetACP only when that cannot be read.
UINT system_ansi_code_page() {
  wchar_t value[16] = {};
  DWORD size = sizeof value - sizeof value[0];
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP",
                     RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) {
    const unsigned long page = std::wcstoul(value, nullptr, 10);
    if (page > 0 && ::IsValidCodePage(static_cast<UINT>(page))) return static_cast<UINT>(page);
  }
  return ::GetACP();
}

}  // namespace

std::optional<std::string> to_system_code_page(std::string_view utf8) {
  // A system set to UTF-8 as its ANSI code page takes the text as it is (and
  // refuses the flags below for that code page).
  const UINT page = system_ansi_code_page();
  if (page == CP_UTF8) return std::string(utf8);
  const std::wstring wide = win::to_wide(utf8);
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  BOOL substituted = FALSE;
  const int size =
      ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &substituted);
  if (size <= 0 || substituted) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), length, bytes.data(), size, nullptr, &substituted);
  if (substituted) return std::nullopt;
  return bytes;
}

}  // namespace tavirel::platform

namespace tavirel::platform {

bool stdout_is_terminal() { return ::_isatty(::_fileno(stdout)) != 0; }

}  // namespace tavirel::platform
