// Links and tree deletion on POSIX. Deletion works on directory descriptors with
// O_NOFOLLOW, so a link swapped in during the walk is never followed either.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tavirel::platform {

namespace {

// Makes, tests and removes links, reads files whole or up to a limit, and replaces or deletes
// files and trees. Functions report failure through last_error, which reads errno and so must run
// before another call can overwrite it. remove_tree deletes a non-folder directly; for a folder it
// opens a descriptor, lets empty_folder recurse through the contents, then removes the emptied
// folder itself.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Empties the folder open as `dir_fd` (which this function closes).
std::error_code empty_folder(int dir_fd) {
  // Once this succeeds the stream owns `dir_fd`, and closedir closes both; only on failure is the
  // descriptor still ours to close.
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    auto ec = last_error();
    ::close(dir_fd);
    return ec;
  }
  // A failed entry does not stop the walk: the remaining ones are still deleted, and the caller
  // gets the first error.
  std::error_code first_failure;
  while (dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Not following links makes a link to a folder look like a link, so it is unlinked below and
    // its target's contents stay.
    if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!first_failure) first_failure = last_error();
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      const int child = ::openat(::dirfd(dir), name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call takes over `child` and closes it. One descriptor stays open per level,
      // so very deep trees can run into the descriptor limit.
      std::error_code ec = child < 0 ? last_error() : empty_folder(child);
      if (!ec && ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) ec = last_error();
      if (ec && !first_failure) first_failure = ec;
      continue;
    }
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0 && !first_failure) first_failure = last_error();
  }
  ::closedir(dir);
  return first_failure;
}

}  // namespace

std::error_code make_hard_link(const fs::path& target, const fs::path& link) {
  if (::link(target.c_str(), link.c_str()) != 0) return last_error();
  return {};
}

// True for a symbolic link even when its target is missing; false when the path cannot be
// examined.
bool is_reparse_point(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::error_code remove_link(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

// When a read fails midway, `content` keeps the bytes read so far, unlike read_small_regular_file,
// which clears it.
std::error_code read_whole_file(const fs::path& file, std::string& content) {
  content.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::error_code ec = last_error();
      ::close(fd);
      return ec;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return {};
}

std::error_code read_small_regular_file(const fs::path& file, std::size_t max_bytes, std::string& content) {
  content.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return last_error();
  struct stat info {};
  std::error_code ec;
  // Checking the open descriptor rather than the path ensures that the file examined is the one
  // read.
  if (::fstat(fd, &info) != 0) ec = last_error();
  else if (!S_ISREG(info.st_mode)) ec = std::make_error_code(std::errc::invalid_argument);
  else if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) ec = std::make_error_code(std::errc::file_too_large);
  // Reading stops one byte past the limit, which tells a file that grew.
  char buffer[65536];
  while (!ec && content.size() <= max_bytes) {
    // With a limit of 100 and 100 bytes read, `want` is 1: end of file then accepts the content,
    // while one more byte makes 101 and ends in file_too_large.
    const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - content.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ec = last_error();
    else if (got == 0) break;
    else content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!ec && content.size() > max_bytes) ec = std::make_error_code(std::errc::file_too_large);
  if (ec) content.clear();
  return ec;
}

// rename swaps the name in one step, so others see the old file or the new one. Both paths must be
// on the same file system.
std::error_code replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code remove_tree(const fs::path& path) {
  struct stat info {};
  // A path that is already gone counts as deleted.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::error_code{} : last_error();
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
  }
  const int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return last_error();
  if (auto ec = empty_folder(dir_fd)) return ec;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

}  // namespace tavirel::platform

namespace tavirel::platform {

bool is_program_file(const fs::path& path) {
  struct stat info {};
  // stat follows links, so a link to an executable counts; any one of the three execute bits is
  // enough.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & 0111)) return false;
  const std::string name = path.filename().string();
  const auto so = name.rfind(".so");
  if (so == std::string::npos) return true;
  // "libx.so" and "libx.so.1.2" are libraries; "tool.sober" is not.
  const std::string rest = name.substr(so + 3);
  return !(rest.empty() || rest[0] == '.');
}

}  // namespace tavirel::platform
