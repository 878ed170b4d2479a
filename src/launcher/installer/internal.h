// Helpers shared by the installer's steps. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "launcher/installer/errors.h"
#include "launcher/paths.h"
#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace fs = std::filesystem;

// Deletes a file or tree under the deleting rule (links removed as links, never
// followed), ignoring every error.
inline void remove_quietly(const fs::path& path) { (void)platform::remove_tree(path); }

// A short description of a file-system failure for a Korean message.
inline std::string describe(const std::error_code& error) { return platform::error_text(error); }

// Creates the data folders before a download; a failure ends the step with a
// Korean message.
inline void ensure_data_folders() {
  try {
    paths::ensure_tree();
  } catch (const fs::filesystem_error& error) {
    throw InstallerError("데이터 폴더를 만들지 못했습니다: " + describe(error.code()));
  }
}

}  // namespace tavirel::launcher::installer
