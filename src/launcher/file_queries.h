// Questions about a path that answer false instead of failing: a path that cannot
// be examined (missing, unreadable, a broken link) is neither a file nor a folder.
// Links are followed. Any thread.
#pragma once

#include <filesystem>
#include <system_error>

namespace tavirel::launcher {

inline bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

inline bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace tavirel::launcher
