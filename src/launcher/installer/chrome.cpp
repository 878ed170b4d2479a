#include "launcher/installer/chrome.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "launcher/ascii.h"
#include "launcher/file_queries.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"
#include "launcher/installer/runtimes.h"
#include "launcher/paths.h"
#include "launcher/store.h"
#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view EXTENSION_MANIFEST = "manifest.json";

std::string folded_name(const fs::path& path) { return lower_ascii(platform::path_to_utf8(path.filename())); }

// Walks `folder` top-down: its files first, then each subfolder in turn, entries
// in case-insensitive name order, links to folders left alone. Stops at the first
// file `wanted` accepts. A folder that cannot be listed is passed over.
std::optional<fs::path> find_top_down(const fs::path& folder, const std::function<bool(const fs::path&)>& wanted) {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (platform::is_reparse_point(path)) {
      if (!is_folder(path)) files.push_back(path);
      continue;
    }
    if (it->is_directory(ec)) folders.push_back(path);
    else files.push_back(path);
  }
  const auto by_name = [](const fs::path& a, const fs::path& b) { return folded_name(a) < folded_name(b); };
  std::sort(files.begin(), files.end(), by_name);
  std::sort(folders.begin(), folders.end(), by_name);
  for (const auto& file : files)
    if (wanted(file)) return file;
  for (const auto& sub : folders)
    if (auto found = find_top_down(sub, wanted)) return found;
  return std::nullopt;
}

// The folder of the first manifest.json at or below `folder`.
std::optional<fs::path> manifest_folder(const fs::path& folder) {
  if (is_file(folder / EXTENSION_MANIFEST)) return folder;
  const auto manifest = find_top_down(folder, [](const fs::path& file) {
    return file.filename() == fs::path(EXTENSION_MANIFEST) && is_file(file);
  });
  if (manifest) return manifest->parent_path();
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> chrome_path() {
  for (const auto& candidate : platform::chrome_candidates())
    if (is_file(candidate)) return candidate;
  if (auto registered = platform::registry_app_path("chrome.exe"); registered && is_file(*registered))
    return registered;
  return std::nullopt;
}

bool chrome_installed() { return chrome_path().has_value(); }

bool open_chrome_page(std::string_view url) {
  const auto chrome = chrome_path();
  if (!chrome) return false;
  return !platform::start_detached(*chrome, {std::string(url)});
}

std::optional<fs::path> extension_dir(std::string_view product) {
  const std::string code = safe_segment(product, "제품");
  const auto entry = store::get(code);
  if (!entry) return std::nullopt;

  // Extensions live in one folder across updates, so Chrome keeps loading the
  // same place.
  const fs::path stable = paths::app_dir(code) / "extension";
  if (is_folder(stable))
    if (auto found = manifest_folder(stable)) return found;

  // An older launcher unpacked extensions into the version folder.
  const fs::path base = paths::version_dir(code, safe_segment(entry->version, "설치 버전"));
  if (auto found = manifest_folder(base)) return found;
  if (is_folder(base)) return base;
  return std::nullopt;
}

std::optional<fs::path> _first_program_file(const fs::path& folder) {
  return find_top_down(folder, [](const fs::path& file) { return platform::is_program_file(file); });
}

fs::path download_chrome_installer(const ProgressCb& progress) {
  const fs::path shared = ensure_runtime("chrome", progress);
  if (auto installer = _first_program_file(shared)) return *installer;
  throw InstallerError("크롬 설치기를 찾지 못했습니다.");
}

}  // namespace tavirel::launcher::installer
