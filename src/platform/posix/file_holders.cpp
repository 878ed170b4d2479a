#include "platform/file_holders.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>

namespace tavirel::platform {

namespace fs = std::filesystem;

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a /proc link points at; empty when it cannot be read (another user's
// process, one that just ended).
std::string target_of(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.string();
}

// The program's name as the system lists it (comm), else its file's name.
std::string program_name(const fs::path& process) {
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  if (!name.empty()) return name;
  return fs::path(target_of(process / "exe")).filename().string();
}

}  // namespace

std::vector<std::string> programs_holding(const fs::path& path) {
  std::vector<std::string> names;
  try {
    std::error_code ec;
    const fs::path absolute = fs::weakly_canonical(path, ec);
    if (ec) return names;
    const std::string target = absolute.string();
    const bool folder = fs::is_directory(absolute, ec);
    auto matches = [&](const std::string& open) {
      return open == target || (folder && open.size() > target.size() && open.starts_with(target) &&
                                open[target.size()] == '/');
    };
    const std::string self = std::to_string(::getpid());
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string pid = it->path().filename().string();
      if (!all_digits(pid) || pid == self) continue;
      bool holds = folder && (matches(target_of(it->path() / "cwd")) || matches(target_of(it->path() / "exe")));
      std::error_code listing;
      for (fs::directory_iterator fd(it->path() / "fd", listing); !holds && !listing && fd != end; fd.increment(listing))
        holds = matches(target_of(fd->path()));
      if (!holds) continue;
      const std::string name = program_name(it->path());
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  } catch (...) {
    // A process table that cannot be read names nobody.
  }
  return names;
}

}  // namespace tavirel::platform
