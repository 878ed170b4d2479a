/*
 * Creates a uniquely named folder under the system's temporary directory and removes its tree at
 * the end, with helpers that write, read, stamp, link and list files. Contents pass through in
 * binary mode, so sizes and digests match the bytes given. The two listings return what they have
 * when iteration fails, while creating folders or setting times throws.
 */
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/platform.h"

namespace tavirel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::ostringstream name;
  // create_directories accepts a folder that exists, so uniqueness rests on the name: the process
  // id separates parallel test programs, the counter separates objects made within one clock tick.
  name << "tavirel-test-" << platform::current_process_id() << '-' << stamp << '-' << counter++;
  path_ = fs::temp_directory_path() / name.str();
  fs::create_directories(path_);
}

TempDir::~TempDir() { platform::remove_tree(path_); }

fs::path TempDir::operator/(std::string_view name) const { return path_ / platform::path_from_utf8(name); }

void write_file(const fs::path& file, std::string_view content) {
  // A bare file name has no parent, and create_directories must not be given an empty path.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void set_modified_time(const fs::path& path, fs::file_time_type time) {
#ifdef _WIN32
  using namespace std::chrono;
  // FILETIME counts 100 ns steps from 1601; Unix time starts 11644473600 s later.
  const auto since_unix = duration_cast<nanoseconds>(file_clock::to_sys(time).time_since_epoch());
  // One second after the Unix epoch is 10000000 steps, which gives 116444736010000000.
  const ULONGLONG ticks = static_cast<ULONGLONG>(since_unix.count() / 100 + 116444736000000000LL);
  const FILETIME stamp{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // Without the backup flag Windows opens no handle on a folder.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool done = handle != INVALID_HANDLE_VALUE && ::SetFileTime(handle, nullptr, nullptr, &stamp);
  // Taken before CloseHandle, which may replace the thread's last error.
  const std::error_code error(static_cast<int>(::GetLastError()), std::system_category());
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  if (!done) throw fs::filesystem_error("cannot set the modification time", path, error);
#else
  fs::last_write_time(path, time);
#endif
}

bool try_symlink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  // Windows keeps separate kinds of link for files and folders. A relative target is looked up
  // from the current directory here, not from the link's folder.
  if (fs::is_directory(target)) fs::create_directory_symlink(target, link, ec);
  else fs::create_symlink(target, link, ec);
  if (!ec) return true;
#ifdef _WIN32
  return false;
#else
  throw fs::filesystem_error("cannot create symlink", target, link, ec);
#endif
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(platform::path_to_utf8(it->path().filename()));
  // Directory iteration has no defined order, so sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Folders get no entry of their own, so an empty one leaves no trace in the map.
    if (!it->is_regular_file()) continue;
    std::string name = platform::path_to_utf8(it->path().lexically_relative(folder));
    std::replace(name.begin(), name.end(), '\\', '/');
    files[name] = read_file(it->path());
  }
  return files;
}

}  // namespace tavirel::test
