// Where the data root and its parts lie. Every location is computed anew at each
// call from the environment; nothing is created except by ensure_tree().
// Any thread. `product` and `version` must already be checked as safe path segments.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavirel::launcher::paths {

namespace fs = std::filesystem;

// TAVIREL_HOME when set and not empty (as given, relative to the current folder
// when relative); else LOCALAPPDATA\Tavirel; else the home folder's Tavirel.
fs::path root();
fs::path apps_dir();
fs::path app_dir(std::string_view product);
fs::path version_dir(std::string_view product, std::string_view version);
fs::path downloads_dir();
fs::path runtime_dir();
fs::path installed_file();

// Creates apps, downloads and runtime with their parents. Throws
// std::filesystem::filesystem_error when a folder cannot be made.
void ensure_tree();

}  // namespace tavirel::launcher::paths
