// Text and path conversions on Windows: paths hold UTF-16, the program speaks UTF-8.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace win {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                        nullptr);
  return utf8;
}

}  // namespace win

std::string_view text_line_end() { return "\r\n"; }

fs::path path_from_utf8(std::string_view utf8) { return fs::path(win::to_wide(utf8)); }

std::string path_to_utf8(const fs::path& path) { return win::to_utf8(path.native()); }

}  // namespace tavirel::platform
