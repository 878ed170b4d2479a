// What the portable parts of the seam ask of each system's side. Only platform/
// includes this.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavirel::platform::detail {

// The desktop's open action without the launch recorder: Windows ShellExecuteExW,
// POSIX xdg-open started detached.
std::error_code system_shell_open(std::string_view target);

// Whether two environment variable names are the same variable: without regard
// to case on Windows, exactly on POSIX.
bool same_environment_name(std::string_view a, std::string_view b);

// Whether a start-at-sign-in entry may have this name (see platform.h).
bool valid_sign_in_name(std::string_view name);
// Whether a command may be started at sign-in: a program, and no NUL anywhere.
bool valid_sign_in_command(const std::vector<std::string>& command);

}  // namespace tavirel::platform::detail
