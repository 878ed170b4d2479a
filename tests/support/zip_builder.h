// Builds zip archives for tests, member by member, including hostile ones: names
// that climb out, backslashes, CP437 or UTF-8 flagged names, symbolic links,
// execute bits, stored or deflated data, and members as Windows tools store them
// (MS-DOS attributes, no Unix mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavirel::test {

struct ZipMember {
  std::string name;  // raw bytes as stored
  std::string data;
  bool utf8_flag = true;  // false: the name is stored as CP437 (no flag)
  bool folder = false;
  bool symlink = false;  // stored with a Unix symbolic-link mode; data is the target
  std::uint32_t unix_mode = 0644;
  bool store = false;  // no compression
  bool windows_made = false;  // MS-DOS attributes (made on Windows) instead of a Unix mode
};

void write_zip(const std::filesystem::path& archive, const std::vector<ZipMember>& members);

// Lower-case hex SHA-256 of a file.
std::string sha256_of_file(const std::filesystem::path& file);

}  // namespace tavirel::test
