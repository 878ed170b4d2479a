#include "launcher/installer/install.h"

#include <algorithm>

#include "launcher/app.h"
#include "launcher/ascii.h"
#include "launcher/catalog.h"
#include "launcher/file_queries.h"
#include "launcher/installer/extract.h"
#include "launcher/installer/halt_points.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"
#include "launcher/installer/resolve_entry.h"
#include "launcher/installer/runtimes.h"
#include "launcher/installer/work_locks.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"

namespace tavirel::launcher::installer {

namespace {

// The path of `file` relative to `folder`, with Windows separators as recorded.
std::string recorded_entry(const fs::path& folder, const fs::path& file) {
  std::string relative = platform::path_to_utf8(file.lexically_relative(folder));
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return relative;
}

template <typename Step>
void file_step(const char* what, Step&& step) {
  try {
    step();
  } catch (const fs::filesystem_error& error) {
    throw InstallerError(std::string(what) + ": " + describe(error.code()));
  }
}

}  // namespace

bool needs_update(const store::InstallEntry& installed, const api::Release& release) {
  if (parse_version(release.version) > parse_version(installed.version)) return true;
  const std::string offered = lower_ascii(release.sha256);
  return !offered.empty() && offered != lower_ascii(installed.sha256);
}

bool is_held(const store::InstallEntry& installed, const api::Release& release) {
  if (!installed.held || release.version != installed.held->version) return false;
  const std::string offered = lower_ascii(release.sha256);
  return offered.empty() || offered == lower_ascii(installed.held->sha256);
}

std::optional<store::InstallEntry> install(std::string_view product_value, const api::Release& release,
                                           const ProgressCb& progress) {
  const std::string product = safe_segment(product_value, "제품");
  const std::string version = safe_segment(release.version, "버전");
  const catalog::ProductDescription described = catalog::describe_product(product, release.meta);

  ensure_data_folders();
  if (progress) progress("다운로드 준비", 0, 0);
  // One install of a product at a time across every process: two would share
  // its folders and its archive. Held until the old versions are gone.
  const WorkLock work = lock_product(product);
  sweep_leftovers();

  const api::DownloadInfo reply = api::download_info(product, version);
  const fs::path archive = download_archive(reply, progress, product);
  const std::string& sha256 = reply.sha256;
  if (progress) progress("설치 중", 0, 0);

  const fs::path folder =
      described.is_extension() ? paths::app_dir(product) / "extension" : paths::version_dir(product, version);
  extract_and_remove(archive, folder);

  const store::RuntimeLinks& links = described.runtime_links;
  for (const std::string& required : described.requires_) {
    if (required == "chrome") continue;
    const std::string name = safe_segment(required, "공용 구성요소");
    const fs::path shared = ensure_runtime(name, progress);
    const auto link = std::find_if(links.begin(), links.end(), [&](const auto& item) { return item.first == name; });
    if (link == links.end()) continue;
    const auto runtime = store::get(std::string(store::RUNTIME_KEY_PREFIX) + name);
    _materialize_runtime(runtime_destination(folder, link->second), shared, name, runtime ? runtime->version : "");
  }

  // The version this update replaces stays on disk (one, never more) until the
  // new one has once outlived its start window (forget_previous); a reinstall of
  // the same version keeps what was kept. A first install or an extension keeps nothing.
  const std::optional<store::InstallEntry> before = store::get(product);
  std::optional<store::PreviousInstall> previous;
  if (before && !described.is_extension()) {
    if (before->version != version && is_folder(paths::version_dir(product, safe_segment(before->version, "설치 버전"))))
      previous = store::PreviousInstall{.version = before->version,
                                        .entry = before->entry,
                                        .display_name = before->display_name,
                                        .kind = before->kind,
                                        .requires_ = before->requires_,
                                        .runtime_links = before->runtime_links,
                                        .sha256 = before->sha256};
    else if (before->version == version)
      previous = before->previous;
  }
  // A held release stays held through a reinstall of the version in use; any
  // other install (the held one itself, asked for explicitly, or a newer one)
  // ends the hold.
  const std::optional<store::HeldRelease> held = before && before->version == version ? before->held : std::nullopt;
  const std::optional<fs::path> kept =
      previous ? std::optional(paths::version_dir(product, safe_segment(previous->version, "이전 버전"))) : std::nullopt;

  const auto entry_file = _resolve_entry(folder, described.entry);
  file_step("설치 기록을 저장하지 못했습니다", [&] {
    store::set_installed(product, {.version = version,
                                   .entry = entry_file ? recorded_entry(folder, *entry_file) : "",
                                   .display_name = described.display_name,
                                   .kind = described.kind,
                                   .requires_ = described.requires_,
                                   .runtime_links = links,
                                   .sha256 = sha256,
                                   .previous = previous,
                                   .held = held});
  });
  halt_point("record_written");
  _clear_start_failure(product);

  // Older versions go only now that the new one is complete and recorded; the
  // kept one goes later.
  std::error_code ec;
  for (auto it = fs::directory_iterator(paths::app_dir(product), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const fs::path& other = it->path();
    if (other == folder || other == kept) continue;
    if (!platform::is_reparse_point(other) && !it->is_directory()) continue;
    halt_point("removing_old_version");
    remove_quietly(other);
  }
  if (progress) progress("완료", 1, 1);
  return store::get(product);
}

std::optional<fs::path> installed_entry(std::string_view product_value) {
  const std::string product = safe_segment(product_value, "제품");
  const auto entry = store::get(product);
  if (!entry) return std::nullopt;
  const fs::path base = paths::version_dir(product, safe_segment(entry->version, "설치 버전"));
  std::error_code ec;
  if (!fs::exists(base, ec)) return std::nullopt;
  if (!entry->entry.empty()) {
    std::string portable = entry->entry;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    const fs::path candidate = safe_child(base, portable, "실행 파일");
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return _resolve_entry(base, "");
}

void uninstall(std::string_view product_value) {
  const std::string product = safe_segment(product_value, "제품");
  // The window removes on a worker, so waiting here for an install of the same
  // product in another process holds up nobody; the two never interleave.
  const WorkLock guard = lock_product(product);
  // The record goes first: a removal cut off midway (a crash, a file another
  // program holds) must not leave it naming a half-deleted folder. A folder left
  // unrecorded goes with the next install of the product.
  file_step("설치 기록을 지우지 못했습니다", [&] { store::remove(product); });
  halt_point("uninstall_midway");
  remove_quietly(paths::app_dir(product));
}

bool has_product_folder(std::string_view product) noexcept {
  try {
    return is_folder(paths::app_dir(safe_segment(product, "제품")));
  } catch (...) {
    return false;
  }
}

void ensure_data_folders() {
  try {
    paths::ensure_tree();
  } catch (const fs::filesystem_error& error) {
    throw InstallerError("데이터 폴더를 만들지 못했습니다: " + describe(error.code()));
  }
}

}  // namespace tavirel::launcher::installer
