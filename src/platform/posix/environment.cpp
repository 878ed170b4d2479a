// Environment, known folders and folder trust on POSIX.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace tavirel::platform {

// Reads and changes the process environment, derives the user's and the shared data folders, and
// judges or sets who may write to a folder. Folder lookups try environment variables first, then
// fall back to the password database or a fixed path. Failed system calls come back as an errno
// code, nullopt or false.
std::optional<std::string> get_env(std::string_view name) {
  // The copy into a string supplies the terminating zero a string_view may lack.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::error_code set_env(std::string_view name, std::string_view value) {
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0)
    return {errno, std::generic_category()};
  return {};
}

std::error_code unset_env(std::string_view name) {
  if (::unsetenv(std::string(name).c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

std::optional<fs::path> home_dir() {
  if (auto home = get_env_nonempty("HOME")) return fs::path(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with `found` null, so both are tested. The entry's
  // strings live in `buffer`, which must outlast the path's construction.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> local_app_data() {
  if (auto value = get_env_nonempty("LOCALAPPDATA")) return fs::path(*value);
  if (auto value = get_env_nonempty("XDG_DATA_HOME")) return fs::path(*value);
  // With only HOME=/home/u set, this gives /home/u/.local/share.
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

fs::path program_data() {
  if (auto value = get_env_nonempty("PROGRAMDATA")) return fs::path(*value);
  return fs::path("/var/tmp");
}

bool is_trusted_private_folder(const fs::path& folder) {
  struct stat info {};
  // lstat, so a link to a folder fails the directory test instead of being judged by its target.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
  // Mode 0755 passes; 0775 and 0777 do not.
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

void kill_current_process() {
  ::kill(::getpid(), SIGKILL);
  std::abort();  // SIGKILL cannot be caught; this only satisfies [[noreturn]]
}

}  // namespace tavirel::platform

namespace tavirel::platform {

std::error_code restrict_writes_to_owner(const fs::path& folder) {
  if (::chmod(folder.c_str(), 0755) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace tavirel::platform
