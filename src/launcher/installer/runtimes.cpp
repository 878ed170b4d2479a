#include "launcher/installer/runtimes.h"

#include <mutex>
#include <set>

#include "launcher/catalog.h"
#include "launcher/file_queries.h"
#include "launcher/installer/extract.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"
#include "launcher/installer/work_locks.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "launcher/store.h"

namespace tavirel::launcher::installer {

namespace {

std::mutex runtime_lock;

std::string runtime_key(std::string_view name) { return std::string(store::RUNTIME_KEY_PREFIX) + std::string(name); }

std::string recorded_version(std::string_view name) {
  const auto entry = store::get(runtime_key(name));
  return entry ? entry->version : std::string();
}

// The marker of a placement: (name, version), or nothing when missing or unreadable.
std::pair<std::string, std::string> read_marker(const fs::path& placement) {
  const auto marker = json_file::read(placement / RUNTIME_MARKER);
  if (!marker || !marker->is_object()) return {};
  auto text = [&](const char* field) {
    auto it = marker->find(field);
    return it != marker->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return {text("name"), text("version")};
}

// Places every file of `source` below `destination`, following links in the
// shared copy so their content is placed. Walks folder by folder so each target
// path is one append, not a relative-path computation per file.
void place_tree(const fs::path& source, const fs::path& destination) {
  fs::create_directory(destination);
  for (const fs::directory_entry& item : fs::directory_iterator(source)) {
    const fs::path target = destination / item.path().filename();
    if (item.is_directory()) place_tree(item.path(), target);
    else _hardlink_or_copy(item.path(), target);
  }
}

}  // namespace


void _remove_path(const fs::path& path) {
  if (platform::is_reparse_point(path)) {
    if (auto ec = platform::remove_link(path); ec && fs::exists(fs::symlink_status(path)))
      throw fs::filesystem_error("cannot remove link", path, ec);
    return;
  }
  if (auto ec = platform::remove_tree(path)) throw fs::filesystem_error("cannot remove", path, ec);
}

fs::path runtime_destination(const fs::path& base, std::string_view relative) {
  static const InstallerError refused("서버가 잘못된 공용 구성요소 경로를 보냈습니다.");
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\') throw refused;
  if (relative.size() >= 2 && relative[1] == ':') throw refused;
  fs::path destination = base;
  std::string part;
  auto take = [&] {
    if (part.empty() || part == "." || part == "..") throw refused;
    destination /= platform::path_from_utf8(part);
    part.clear();
  };
  for (char c : relative) {
    if (c == '/' || c == '\\') take();
    else part += c;
  }
  take();
  return destination;
}

fs::path _hardlink_or_copy(const fs::path& source, const fs::path& destination) {
  if (!platform::make_hard_link(source, destination)) return destination;
  // Another volume, or a file system without hard links: a copy serves the same.
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
  std::error_code ignored;
  fs::last_write_time(destination, fs::last_write_time(source), ignored);
  fs::permissions(destination, fs::status(source).permissions(), ignored);
  return destination;
}

void _materialize_runtime(const fs::path& destination, const fs::path& source, std::string_view name,
                          std::string_view version) {
  const std::string label(name);
  if (!is_folder(source)) throw InstallerError("공용 구성요소(" + label + ")가 설치되지 않았습니다.");
  try {
    _remove_path(destination);
    fs::create_directories(destination.parent_path());
  } catch (const fs::filesystem_error& error) {
    throw InstallerError("공용 구성요소(" + label + ")를 배치하지 못했습니다: " + describe(error.code()));
  }
  try {
    place_tree(source, destination);
    json_file::Json marker = json_file::Json::object();
    marker["name"] = name;
    marker["version"] = version;
    json_file::write_text(destination / RUNTIME_MARKER, json_file::format(marker, -1));
  } catch (const fs::filesystem_error& error) {
    try {
      _remove_path(destination);
    } catch (const fs::filesystem_error&) {
    }
    throw InstallerError("공용 구성요소(" + label + ")를 배치하지 못했습니다: " + describe(error.code()));
  }
}

fs::path ensure_runtime(std::string_view name_value, const ProgressCb& progress) {
  const std::string name = safe_segment(name_value, "공용 구성요소");
  std::lock_guard lock(runtime_lock);
  // The process-wide lock orders this process's fetches; the runtime's own lock
  // orders them with other processes sharing the data folder.
  ensure_data_folders();
  const WorkLock work = lock_runtime(name);
  const api::DownloadInfo reply = api::download_info("runtime-" + name);
  const std::string& version = reply.version;
  const fs::path target = paths::runtime_dir() / name;
  const auto entry = store::get(runtime_key(name));
  if (entry && entry->version == version && is_folder(target)) return target;

  if (progress) progress("공용 구성요소(" + name + ") 받는 중", 0, 0);
  const fs::path archive = download_archive(reply, progress, "runtime-" + name);
  // The shared copy is replaced in place, so its record goes just before: a
  // fetch cut off midway must not leave it naming a folder that holds another
  // version, or part of one. Without a record the copy is fetched again before
  // it is placed. An archive refused before that point (damaged, a bad path, a
  // full disk) leaves both as they were, so the products placed from the copy
  // keep launching while the server serves it.
  bool record_removed = false;
  const auto forget_record = [&] {
    if (!entry) return;
    try {
      store::remove(runtime_key(name));
    } catch (const fs::filesystem_error& error) {
      throw InstallerError("설치 기록을 저장하지 못했습니다: " + describe(error.code()));
    }
    record_removed = true;
  };
  try {
    extract_and_remove(archive, target, forget_record);
  } catch (...) {
    // The replacement failed and put the old copy back: so goes its record.
    if (record_removed && is_folder(target)) {
      try {
        store::set_installed(runtime_key(name), *entry);
      } catch (const fs::filesystem_error&) {
        // Without a record the copy is fetched again before it is placed.
      }
    }
    throw;
  }
  try {
    store::set_installed(runtime_key(name), {.version = version,
                                             .display_name = "공용 " + name,
                                             .kind = "runtime",
                                             .sha256 = reply.sha256});
  } catch (const fs::filesystem_error& error) {
    throw InstallerError("설치 기록을 저장하지 못했습니다: " + describe(error.code()));
  }
  return target;
}

bool repair_runtime_layout(std::string_view product, const std::optional<fs::path>& install_folder) {
  const auto entry = store::get(product);
  if (!entry) return false;
  const fs::path folder = install_folder ? *install_folder
                                         : paths::version_dir(product, safe_segment(entry->version, "설치 버전"));
  const store::RuntimeLinks links =
      !entry->runtime_links.empty() ? entry->runtime_links : catalog::runtime_links_for(product);
  const std::set<std::string> requires_(entry->requires_.begin(), entry->requires_.end());
  bool changed = false;
  for (const auto& [name_value, relative] : links) {
    const std::string name = safe_segment(name_value, "공용 구성요소");
    if (!requires_.empty() && !requires_.contains(name)) continue;
    std::string version = recorded_version(name);
    const fs::path destination = runtime_destination(folder, relative);
    if (!platform::is_reparse_point(destination) && read_marker(destination) == std::pair{name, version}) continue;
    const fs::path shared = paths::runtime_dir() / name;
    // An unrecorded shared copy may be one whose replacement was cut off.
    if (!store::get(runtime_key(name)) || !is_folder(shared)) {
      ensure_runtime(name);
      version = recorded_version(name);
    }
    _materialize_runtime(destination, shared, name, version);
    changed = true;
  }
  return changed;
}

}  // namespace tavirel::launcher::installer
