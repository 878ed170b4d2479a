/*
 * Builds each location by joining names onto root(), so a change of the environment between two
 * calls moves all of them.
 */
#include "launcher/paths.h"

#include "platform/platform.h"

namespace tavirel::launcher::paths {

fs::path root() {
  if (auto home = platform::get_env_nonempty("TAVIREL_HOME")) return platform::path_from_utf8(*home);
  if (auto local = platform::local_app_data()) return *local / "Tavirel";
  // Without a home folder this is "./Tavirel", relative to the current folder.
  return platform::home_dir().value_or(fs::path(".")) / "Tavirel";
}

fs::path apps_dir() { return root() / "apps"; }

// An absolute right-hand path would replace the left one, hence the need for checked segments.
fs::path app_dir(std::string_view product) { return apps_dir() / platform::path_from_utf8(product); }

fs::path version_dir(std::string_view product, std::string_view version) {
  return app_dir(product) / platform::path_from_utf8(version);
}

fs::path downloads_dir() { return root() / "downloads"; }

fs::path runtime_dir() { return root() / "runtime"; }

fs::path installed_file() { return root() / "installed.json"; }

void ensure_tree() {
  for (const fs::path& folder : {apps_dir(), downloads_dir(), runtime_dir()}) fs::create_directories(folder);
}

}  // namespace tavirel::launcher::paths
