// What process creation does the same way on every system.
#include "platform/internal.h"
#include "platform/platform.h"

namespace tavirel::platform {

namespace {

// A system_error whose text is the system's own description (std::error_code's
// message() knows no Windows error under mingw-w64).
class SpawnError : public std::system_error {
 public:
  SpawnError(std::error_code error, std::string text) : std::system_error(error), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The name of a NAME=VALUE entry. The search for '=' starts after the first
// character: Windows keeps hidden entries such as "=C:=C:\work".
std::string_view entry_name(std::string_view entry) {
  const auto equals = entry.find('=', 1);
  return entry.substr(0, equals == std::string_view::npos ? entry.size() : equals);
}

}  // namespace

void set_environment_entry(std::vector<std::string>& entries, std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  for (auto& existing : entries) {
    if (detail::same_environment_name(entry_name(existing), name)) {
      existing = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

Process spawn_process(const SpawnOptions& options) {
  std::error_code error;
  Process process = spawn_process(options, error);
  if (error) {
    const std::string program = options.argv.empty() ? std::string("(no program)") : options.argv.front();
    throw SpawnError(error, "cannot start " + program + ": " + error_text(error));
  }
  return process;
}

Process attach_process(std::int64_t pid) {
  std::error_code error;
  Process process = attach_process(pid, error);
  if (error) throw SpawnError(error, "cannot attach to process " + std::to_string(pid) + ": " + error_text(error));
  return process;
}

}  // namespace tavirel::platform
