// The start at sign-in on POSIX desktops: an XDG autostart entry, a desktop
// entry file in the user's autostart folder that the session starts on sign-in.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace tavirel::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The characters that make an argument of Exec quoted, and those that take a
// backslash inside the quotes (Desktop Entry Specification, "The Exec key").
constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view ESCAPED_IN_QUOTES = "\"`$\\";

void append_exec_argument(std::string& exec, std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(RESERVED) != std::string_view::npos;
  if (quoted) exec += '"';
  for (const char c : argument) {
    if (quoted && ESCAPED_IN_QUOTES.find(c) != std::string_view::npos) exec += '\\';
    // A lone '%' starts a field code, which the desktop would replace.
    if (c == '%') exec += '%';
    exec += c;
  }
  if (quoted) exec += '"';
}

// A value as the file holds every string: the reader undoes these escapes
// before it reads Exec's quoting.
std::string escaped_value(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  // Blanks before a value are no part of it unless escaped.
  if (!escaped.empty() && escaped.front() == ' ') escaped.replace(0, 1, "\\s");
  return escaped;
}

std::string entry_text(std::string_view name, const std::vector<std::string>& command) {
  std::string exec;
  for (const auto& argument : command) {
    if (!exec.empty()) exec += ' ';
    append_exec_argument(exec, argument);
  }
  return "[Desktop Entry]\nType=Application\nName=" + escaped_value(name) + "\nExec=" + escaped_value(exec) +
         "\nX-GNOME-Autostart-enabled=true\n";
}

// XDG_CONFIG_HOME when it is an absolute path (the base directory
// specification says to ignore a relative one), else ~/.config.
std::optional<fs::path> config_home() {
  if (auto value = get_env_nonempty("XDG_CONFIG_HOME"); value && fs::path(*value).is_absolute())
    return fs::path(*value);
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<fs::path> entry_file(std::string_view name) {
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / "autostart" / (std::string(name) + ".desktop");
}

std::error_code write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_error();
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Writes the whole entry beside its place and renames it there. The temporary
// name is hidden and does not end in ".desktop", so the session never takes it
// for an entry; it is unique to this call, so two writers never share one.
std::error_code write_entry(const fs::path& entry, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  const fs::path temporary = entry.parent_path() / ("." + entry.filename().string() + "." +
                                                    std::to_string(::getpid()) + "." +
                                                    std::to_string(counter.fetch_add(1)) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, text);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error) error = replace_file(temporary, entry);
  if (error) ::unlink(temporary.c_str());
  return error;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::error_code set_start_at_sign_in(std::string_view name, const std::vector<std::string>& command, bool enabled) {
  if (!detail::valid_sign_in_name(name)) return std::make_error_code(std::errc::invalid_argument);
  if (enabled && !detail::valid_sign_in_command(command)) return std::make_error_code(std::errc::invalid_argument);
  const std::optional<fs::path> entry = entry_file(name);
  if (!entry) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (!enabled) {
    if (::unlink(entry->c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
  }
  std::error_code error;
  fs::create_directories(entry->parent_path(), error);
  if (error) return error;
  return write_entry(*entry, entry_text(name, command));
}

bool starts_at_sign_in(std::string_view name) {
  if (!detail::valid_sign_in_name(name)) return false;
  const std::optional<fs::path> entry = entry_file(name);
  if (!entry) return false;
  std::string content;
  constexpr std::size_t MAX_ENTRY_BYTES = 64 * 1024;
  if (read_small_regular_file(*entry, MAX_ENTRY_BYTES, content)) return false;
  bool in_entry_group = false, has_command = false, turned_off = false;
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = trimmed(std::string_view(content).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_entry_group || equals == std::string::npos) continue;
    const std::string key = trimmed(std::string_view(line).substr(0, equals));
    const std::string value = trimmed(std::string_view(line).substr(equals + 1));
    if (key == "Exec") has_command = !value.empty();
    else if (key == "Hidden") turned_off = turned_off || value == "true";
    else if (key == "X-GNOME-Autostart-enabled") turned_off = turned_off || value == "false";
  }
  return has_command && !turned_off;
}

}  // namespace tavirel::platform
