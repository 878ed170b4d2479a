// What the portable parts of the seam ask of each system's side. Only platform/
// includes this.
#pragma once

#include <string_view>
#include <system_error>

namespace tavirel::platform::detail {

// The desktop's open action without the launch recorder: Windows ShellExecuteExW,
// POSIX xdg-open started detached.
std::error_code system_shell_open(std::string_view target);

// Whether two environment variable names are the same variable: without regard
// to case on Windows, exactly on POSIX.
bool same_environment_name(std::string_view a, std::string_view b);

}  // namespace tavirel::platform::detail
