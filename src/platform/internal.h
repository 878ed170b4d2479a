// What the portable parts of the seam ask of each system's side. Only platform/
// includes this.
#pragma once

#include <string_view>
#include <system_error>

namespace tavirel::platform::detail {

// The desktop's open action without the launch recorder: Windows ShellExecuteExW,
// POSIX xdg-open started detached.
std::error_code system_shell_open(std::string_view target);

}  // namespace tavirel::platform::detail
