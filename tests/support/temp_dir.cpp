#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace tavirel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::ostringstream name;
  name << "tavirel-test-" << platform::current_process_id() << '-' << stamp << '-' << counter++;
  path_ = fs::temp_directory_path() / name.str();
  fs::create_directories(path_);
}

TempDir::~TempDir() { platform::remove_tree(path_); }

fs::path TempDir::operator/(std::string_view name) const { return path_ / platform::path_from_utf8(name); }

void write_file(const fs::path& file, std::string_view content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool try_symlink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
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
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string name = platform::path_to_utf8(it->path().lexically_relative(folder));
    std::replace(name.begin(), name.end(), '\\', '/');
    files[name] = read_file(it->path());
  }
  return files;
}

}  // namespace tavirel::test
