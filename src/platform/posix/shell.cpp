// The desktop's open action and Chrome's locations on POSIX: xdg-open, and the
// browser's usual command names on PATH. There is no App Paths registry here.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/platform.h"

namespace tavirel::platform {

namespace {

bool is_executable_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The first executable `name` in the folders of PATH, as a shell would find it.
std::optional<fs::path> find_on_path(std::string_view name) {
  const std::string path = get_env("PATH").value_or("");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(':', start);
    const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry is the working folder, which we never search for programs.
    if (!folder.empty() && is_executable_file(fs::path(folder) / name)) return fs::path(folder) / name;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace

namespace detail {

std::error_code system_shell_open(std::string_view target) {
  std::error_code error;
  spawn_process({.argv = {"xdg-open", std::string(target)}, .detached = true}, error);
  return error;
}

}  // namespace detail

// xdg-open falls back to a text viewer itself.
std::error_code open_document(const fs::path& file) { return shell_open(path_to_utf8(file)); }

std::vector<fs::path> chrome_candidates() {
  std::vector<fs::path> found;
  for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"})
    if (auto program = find_on_path(name)) found.push_back(*program);
  return found;
}

std::optional<fs::path> registry_app_path(std::string_view /*exe_name*/) { return std::nullopt; }

void show_startup_failure(std::string_view, std::string_view) {}

}  // namespace tavirel::platform
