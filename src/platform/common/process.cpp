// What process creation does the same way on every system.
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

}  // namespace

Process spawn_process(const SpawnOptions& options) {
  std::error_code error;
  Process process = spawn_process(options, error);
  if (error) {
    const std::string program = options.argv.empty() ? std::string("(no program)") : options.argv.front();
    throw SpawnError(error, "cannot start " + program + ": " + error_text(error));
  }
  return process;
}

}  // namespace tavirel::platform
