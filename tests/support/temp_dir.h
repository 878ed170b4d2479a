// A fresh folder for one test, deleted with everything in it afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Writes `content` to `file`, creating its folders.
void write_file(const std::filesystem::path& file, std::string_view content);
std::string read_file(const std::filesystem::path& file);

// Sets the modification time of a file or a folder (the C runtime under
// mingw-w64 sets none on a folder, and a file's only to the second).
void set_modified_time(const std::filesystem::path& path, std::filesystem::file_time_type time);

// Makes `link` a symbolic link to `target` (a folder link when `target` is a
// folder). False when this system lets this user make none (Wine; Windows
// without developer mode), so that the test can skip; any other failure throws.
bool try_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
inline constexpr const char* NO_SYMLINKS =
    "this user cannot make symbolic links here (Wine, or Windows without developer mode)";

// The names in `folder`, sorted; none when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// Every file below `folder`: its path relative to `folder` (with `/`) → content;
// none when it is missing.
std::map<std::string, std::string> files_below(const std::filesystem::path& folder);

}  // namespace tavirel::test
