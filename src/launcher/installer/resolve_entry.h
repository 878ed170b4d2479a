// Finding the file that starts an installed product. Reads the file system only;
// any thread. An entry leaving the install folder throws InstallerError.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

// Case-insensitive (ASCII) file-name pattern match: "*", "?", "[abc]", "[a-z]",
// "[!abc]".
bool name_matches(std::string_view pattern, std::string_view name);

}  // namespace tavirel::launcher::installer
