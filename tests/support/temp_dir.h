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

// The names in `folder`, sorted; none when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// Every file below `folder`: its path relative to `folder` (with `/`) → content;
// none when it is missing.
std::map<std::string, std::string> files_below(const std::filesystem::path& folder);

}  // namespace tavirel::test
