#include "launcher/installer/rollback.h"

#include "launcher/file_queries.h"
#include "launcher/history.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/names.h"
#include "launcher/installer/processes.h"
#include "launcher/store.h"

namespace tavirel::launcher::installer {

namespace {

// The kept version's folder, when the record names one that is a safe name.
std::optional<fs::path> kept_folder(std::string_view product, const store::InstallEntry& entry) {
  if (!entry.previous) return std::nullopt;
  try {
    const fs::path folder = paths::version_dir(product, safe_segment(entry.previous->version, "이전 버전"));
    if (is_folder(folder)) return folder;
  } catch (const InstallerError&) {
  }
  return std::nullopt;
}

void write_record(std::string_view product, const store::InstallFields& fields) {
  try {
    store::set_installed(product, fields);
  } catch (const fs::filesystem_error& error) {
    throw InstallerError("설치 기록을 저장하지 못했습니다: " + describe(error.code()));
  }
}

}  // namespace

std::optional<std::string> kept_previous_version(std::string_view product_value) {
  const std::string product = safe_segment(product_value, "제품");
  const auto entry = store::get(product);
  if (!entry || !kept_folder(product, *entry)) return std::nullopt;
  return entry->previous->version;
}

bool rollback_offered(std::string_view product) {
  return exit_record(product).has_value() && kept_previous_version(product).has_value();
}

std::string roll_back(std::string_view product_value) {
  const std::string product = safe_segment(product_value, "제품");
  const WorkLock guard = lock_product(product);
  const auto entry = store::get(product);
  if (!entry) throw InstallerError("설치되어 있지 않습니다.");
  if (!kept_folder(product, *entry)) throw InstallerError("되돌릴 이전 버전이 없습니다.");
  const store::PreviousInstall previous = *entry->previous;
  // The restored version runs with what it needed and was called when it was
  // installed; the failed release is held so that an update-all does not bring
  // it straight back.
  write_record(product, {.version = previous.version,
                         .entry = previous.entry,
                         .display_name = previous.display_name,
                         .kind = previous.kind,
                         .requires_ = previous.requires_,
                         .runtime_links = previous.runtime_links,
                         .sha256 = previous.sha256,
                         .held = store::HeldRelease{entry->version, entry->sha256}});
  // The failed version's folder goes after the record no longer names it; what
  // cannot be deleted now is swept with the next update.
  if (entry->version != previous.version) remove_quietly(paths::version_dir(product, safe_segment(entry->version, "설치 버전")));
  _clear_exit(product);
  history::add(product, "rollback", "이전 버전으로 되돌림: v" + entry->version + " → v" + previous.version);
  const std::string name = previous.display_name.empty() ? product : previous.display_name;
  return name + "을(를) 이전 버전(v" + previous.version + ")으로 되돌렸습니다. 다시 실행해 보세요.";
}

void forget_previous(std::string_view product_value, const fs::path& entry_file) noexcept {
  try {
    const std::string product = safe_segment(product_value, "제품");
    if (!store::get(product) || !store::get(product)->previous) return;
    const WorkLock guard = lock_product(product);
    const auto entry = store::get(product);
    if (!entry || !entry->previous) return;
    // Only a start of the recorded version proves it; an older process still
    // running from the kept folder proves nothing.
    const fs::path current = paths::version_dir(product, safe_segment(entry->version, "설치 버전"));
    const fs::path relative = entry_file.lexically_relative(current);
    if (relative.empty() || *relative.begin() == "..") return;
    const std::optional<fs::path> kept = kept_folder(product, *entry);
    store::InstallFields fields = *entry;
    fields.previous.reset();
    store::set_installed(product, fields);
    if (kept) remove_quietly(*kept);
  } catch (...) {
    // Housekeeping: a kept folder that stays is removed by the next update.
  }
}

}  // namespace tavirel::launcher::installer
