// What the start at sign-in checks the same way on every system: the entry's
// name, which becomes a file name on POSIX, and the command.
#include <algorithm>

#include "platform/internal.h"
#include "platform/platform.h"

namespace tavirel::platform::detail {

bool valid_sign_in_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

bool valid_sign_in_command(const std::vector<std::string>& command) {
  if (command.empty() || command.front().empty()) return false;
  return std::none_of(command.begin(), command.end(),
                      [](const std::string& argument) { return argument.find('\0') != std::string::npos; });
}

}  // namespace tavirel::platform::detail
