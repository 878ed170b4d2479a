// Helpers shared by the installer's steps. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace fs = std::filesystem;

// Deletes a file or tree under the deleting rule (links removed as links, never
// followed), ignoring every error.
inline void remove_quietly(const fs::path& path) { (void)platform::remove_tree(path); }

// A short description of a file-system failure for a Korean message.
inline std::string describe(const std::error_code& error) { return platform::error_text(error); }

}  // namespace tavirel::launcher::installer
