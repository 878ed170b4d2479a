// Text and path conversions on POSIX: paths are byte strings holding UTF-8.
#include <errno.h>
#include <unistd.h>

#include "platform/platform.h"

namespace tavirel::platform {

std::string_view text_line_end() { return "\n"; }

fs::path path_from_utf8(std::string_view utf8) { return fs::path(std::string(utf8)); }

std::string path_to_utf8(const fs::path& path) { return path.string(); }

}  // namespace tavirel::platform

namespace tavirel::platform {

std::string error_text(const std::error_code& error) { return error.message(); }

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool is_connection_refused(long os_error) { return os_error == ECONNREFUSED; }

std::optional<std::string> to_system_code_page(std::string_view utf8) { return std::string(utf8); }

}  // namespace tavirel::platform

namespace tavirel::platform {

void use_utf8_console() {}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace tavirel::platform
