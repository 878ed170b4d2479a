// Links and tree deletion on Windows. A junction or symbolic link is a reparse
// point; it is removed as a directory entry and never descended into.
#include <windows.h>

#include "platform/platform.h"

namespace tavirel::platform {

namespace {

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Deletes one file, clearing a read-only flag that would refuse it.
std::error_code delete_file(const fs::path& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!::DeleteFileW(path.c_str()) && !is_missing(::GetLastError())) return last_error();
  return {};
}

std::error_code remove_entry(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return is_missing(::GetLastError()) ? std::error_code{} : last_error();
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return remove_link(path);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return delete_file(path, attributes);

  std::error_code first_failure;
  WIN32_FIND_DATAW item{};
  HANDLE search = ::FindFirstFileW((path / L"*").c_str(), &item);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = item.cFileName;
      if (name == L"." || name == L"..") continue;
      if (auto ec = remove_entry(path / name); ec && !first_failure) first_failure = ec;
    } while (::FindNextFileW(search, &item));
    ::FindClose(search);
  }
  if (first_failure) return first_failure;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!::RemoveDirectoryW(path.c_str()) && !is_missing(::GetLastError())) return last_error();
  return {};
}

}  // namespace

std::error_code make_hard_link(const fs::path& target, const fs::path& link) {
  if (!::CreateHardLinkW(link.c_str(), target.c_str(), nullptr)) return last_error();
  return {};
}

bool is_reparse_point(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::error_code remove_link(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  // A directory junction or directory symbolic link goes with RemoveDirectoryW,
  // which removes the link and leaves its target alone.
  const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                              : ::DeleteFileW(path.c_str());
  if (!removed) return last_error();
  return {};
}

std::error_code remove_tree(const fs::path& path) { return remove_entry(path); }

}  // namespace tavirel::platform
