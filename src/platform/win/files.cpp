// Links and tree deletion on Windows. A junction or symbolic link is a reparse
// point; it is removed as a directory entry and never descended into. Each entry is
// opened without following a reparse point and is inspected, listed and deleted
// through that one handle, so what goes is what was looked at. Paths reach the
// system in their extended-length form: product trees run deeper than MAX_PATH.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win/wide.h"

namespace tavirel::platform {

namespace {

std::error_code error_of(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
std::error_code last_error() { return error_of(::GetLastError()); }

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Runs `attempt` (which answers a system error code) until it succeeds or fails
// for another reason than a handle of someone else holding the file, for up to
// a second: readers hold a file for a moment, a virus scanner somewhat longer.
template <typename Attempt>
DWORD retry_while_held(const Attempt& attempt) {
  DWORD pause_ms = 1;
  for (DWORD waited_ms = 0;; waited_ms += pause_ms, pause_ms = std::min<DWORD>(pause_ms * 2, 100)) {
    const DWORD error = attempt();
    const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (!held || waited_ms >= 1000) return error;
    ::Sleep(pause_ms);
  }
}

// FileDispositionInfoEx, which the headers hide behind a newer target version.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The attributes SetFileInformationByHandle accepts back.
constexpr DWORD SETTABLE_ATTRIBUTES = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

std::wstring join(const std::wstring& folder, std::wstring_view name) {
  std::wstring joined = folder;
  if (!joined.empty() && joined.back() != L'\\') joined += L'\\';
  joined += name;
  return joined;
}

// Opens an entry itself, never what a link points at, for inspection, listing and
// deletion. The handle does not share deletion: while it is open nobody can
// rename the folder away and put a link in its place, so the walk below it stays
// inside the tree. Empty on failure, with the system's last error set.
UniqueHandle open_entry(const std::wstring& path) {
  constexpr DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
  constexpr DWORD access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
  HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Deleting needs DELETE alone, so a file that refuses more (one another
    // program holds open, say) can still go, unless it is read-only.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
      handle = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                             nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      ::SetLastError(error);
      return nullptr;
    }
  }
  return UniqueHandle(handle);
}

bool set_attributes(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times leave the times as they are
  basic.FileAttributes = attributes & SETTABLE_ATTRIBUTES;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// Deletes the open entry; its name goes when the handle is closed.
std::error_code delete_open_entry(HANDLE entry, DWORD attributes) {
  // Windows 10 from 1809 removes the name at once and ignores a read-only flag
  // without anyone touching it.
  FILE_DISPOSITION_INFO_EX modern{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                  FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  if (::SetFileInformationByHandle(entry, DISPOSITION_INFO_EX, &modern, sizeof modern)) return {};

  // Elsewhere (older systems, file systems without it, Wine) a read-only flag
  // refuses deletion. The flag belongs to the file, which other hard links may
  // share (a placed runtime shares its files with the runtime's copy), so it is
  // cleared through this handle and put back after the name is marked for
  // deletion.
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) set_attributes(entry, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  FILE_DISPOSITION_INFO classic{TRUE};
  const bool deleted = ::SetFileInformationByHandle(entry, FileDispositionInfo, &classic, sizeof classic) != FALSE;
  const DWORD error = deleted ? DWORD{ERROR_SUCCESS} : ::GetLastError();
  if (read_only) set_attributes(entry, attributes);
  if (!deleted) return error_of(error);
  return {};
}

// An entry with the attributes its folder's listing showed (or, for the entry a
// caller names, GetFileAttributesW): a view of the entry itself, never of what a
// link points at, on every system.
struct Listed {
  std::wstring path;
  DWORD attributes = 0;
};

// What the open handle says about the entry, set against how it was listed.
enum class Kind { file, folder, link, link_not_openable };

Kind kind_of(const FILE_ATTRIBUTE_TAG_INFO& opened, const Listed& listed) {
  if (opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Junctions and symbolic links name another place; other reparse points
    // (cloud placeholders, deduplicated files) are the data itself.
    if (IsReparseTagNameSurrogate(opened.ReparseTag)) return Kind::link;
  } else if (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Listed as a reparse point, yet the handle shows none: the system opened
    // what the link points at although asked not to (Wine does, for Unix
    // symbolic links), or the entry changed in between. Neither may be followed
    // or deleted through this handle.
    return Kind::link_not_openable;
  }
  return (opened.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::folder : Kind::file;
}

// The entries in the folder open as `folder`, "." and ".." left out.
std::error_code list_folder(HANDLE folder, const std::wstring& folder_path, std::vector<Listed>& entries) {
  std::vector<LONGLONG> buffer(8192);  // 64 KiB, aligned as the records need
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return {};
      return error_of(error);
    }
    const auto* record = reinterpret_cast<const std::byte*>(buffer.data());
    for (;;) {
      const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
      const std::wstring_view name(item->FileName, item->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") entries.push_back({join(folder_path, name), item->FileAttributes});
      if (item->NextEntryOffset == 0) break;
      record += item->NextEntryOffset;
    }
  }
}

// Removes one entry: a link as a link, a folder with everything in it.
std::error_code remove_entry(const Listed& listed, bool links_only) {
  const UniqueHandle entry = open_entry(listed.path);
  if (!entry) return is_missing(::GetLastError()) ? std::error_code{} : last_error();
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) return last_error();
  const Kind kind = kind_of(info, listed);
  if (kind == Kind::link_not_openable) return error_of(ERROR_NOT_A_REPARSE_POINT);
  if (kind == Kind::folder && !links_only) {
    std::vector<Listed> children;
    if (auto ec = list_folder(entry.get(), listed.path, children)) return ec;
    std::error_code first_failure;
    for (const auto& child : children) {
      if (auto ec = remove_entry(child, false); ec && !first_failure) first_failure = ec;
    }
    if (first_failure) return first_failure;
  }
  return delete_open_entry(entry.get(), info.FileAttributes);
}

}  // namespace

std::error_code make_hard_link(const fs::path& target, const fs::path& link) {
  if (!::CreateHardLinkW(win::extended_path(link).c_str(), win::extended_path(target).c_str(), nullptr))
    return last_error();
  return {};
}

bool is_reparse_point(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(win::extended_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::error_code remove_link(const fs::path& path) {
  // The entry is opened as itself, so a directory junction or symbolic link goes
  // like any other entry and its target is left alone.
  const std::wstring extended = win::extended_path(path);
  const DWORD attributes = ::GetFileAttributesW(extended.c_str());  // does not follow a link
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  return remove_entry({extended, attributes}, true);
}

std::error_code read_whole_file(const fs::path& file, std::string& content) {
  content.clear();
  const std::wstring path = win::extended_path(file);
  // Sharing deletion lets a writer rename its new copy over this one while it is
  // read; the open itself is refused for the moment the old copy is on its way out.
  HANDLE opened = INVALID_HANDLE_VALUE;
  const DWORD error = retry_while_held([&]() -> DWORD {
    opened = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    const DWORD refusal = ::GetLastError();
    // A folder refuses the open for good.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    return refusal;
  });
  if (is_missing(error)) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (error != ERROR_SUCCESS) return error_of(error);
  const UniqueHandle handle(opened);
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) return last_error();
    if (got == 0) return {};
    content.append(buffer, got);
  }
}

std::error_code read_small_regular_file(const fs::path& file, std::size_t max_bytes, std::string& content) {
  content.clear();
  const std::wstring path = win::extended_path(file);
  // No retry here: a file being replaced reads as unreadable this once, and the
  // next read finds the new copy.
  HANDLE opened = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (is_missing(error)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return error_of(error);
  }
  const UniqueHandle handle(opened);
  // A pipe or a device (CON, a named pipe) is no file to read to its end.
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::make_error_code(std::errc::invalid_argument);
  const std::uint64_t size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  if (size > max_bytes) return std::make_error_code(std::errc::file_too_large);
  // Reading stops one byte past the limit, which tells a file that grew.
  char buffer[65536];
  while (content.size() <= max_bytes) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, max_bytes + 1 - content.size()));
    DWORD got = 0;
    if (!::ReadFile(handle.get(), buffer, want, &got, nullptr)) {
      content.clear();
      return last_error();
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  if (content.size() <= max_bytes) return {};
  content.clear();
  return std::make_error_code(std::errc::file_too_large);
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  const std::wstring source = win::extended_path(from);
  const std::wstring target = win::extended_path(to);
  return error_of(retry_while_held([&]() -> DWORD {
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS
                                                                                     : ::GetLastError();
  }));
}

std::error_code remove_tree(const fs::path& path) {
  const std::wstring extended = win::extended_path(path);
  // A program that has just ended, or a virus scanner reading a new file, holds
  // its files for a moment: what is left is tried again while it is held, for
  // up to two seconds, so that removing a product right after it ran succeeds.
  std::error_code result;
  DWORD pause_ms = 10;
  for (DWORD waited_ms = 0;; waited_ms += pause_ms, pause_ms = std::min<DWORD>(pause_ms * 2, 200)) {
    const DWORD attributes = ::GetFileAttributesW(extended.c_str());
    // A missing path is left to remove_entry, which finds nothing to open.
    result = remove_entry({extended, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes}, false);
    const bool held = result.category() == std::system_category() &&
                      (result.value() == ERROR_ACCESS_DENIED || result.value() == ERROR_SHARING_VIOLATION ||
                       result.value() == ERROR_LOCK_VIOLATION);
    if (!held || waited_ms >= 2000) return result;
    ::Sleep(pause_ms);
  }
}

}  // namespace tavirel::platform

namespace tavirel::platform {

bool is_program_file(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::wstring extension = path.extension().native();
  return extension.size() == 4 && ::CompareStringOrdinal(extension.c_str(), 4, L".exe", 4, TRUE) == CSTR_EQUAL;
}

}  // namespace tavirel::platform
