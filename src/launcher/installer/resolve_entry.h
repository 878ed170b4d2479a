// Finding the file that starts an installed product. Reads the file system only;
// any thread. An entry leaving the install folder throws InstallerError.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

// With an entry: that file when it exists, else the first file in a top-down walk
// whose path ends with the entry read as a case-insensitive file-name pattern
// ("*", "?", "[...]"; "/" or "\" separate folders). Without an entry: the first
// program file directly in the folder, else the first anywhere below it, in
// case-insensitive name order.
std::optional<std::filesystem::path> _resolve_entry(const std::filesystem::path& folder, std::string_view entry);

// Case-insensitive (ASCII) file-name pattern match: "*", "?", "[abc]", "[a-z]",
// "[!abc]".
bool name_matches(std::string_view pattern, std::string_view name);

}  // namespace tavirel::launcher::installer
