#include "launcher/installer/work_locks.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/ascii.h"
#include "launcher/installer/internal.h"
#include "launcher/paths.h"

namespace tavirel::launcher::installer {

namespace {

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

fs::path product_lock_file(std::string_view product) {
  return paths::apps_dir() / platform::path_from_utf8(std::string(product) + ".lock");
}

fs::path runtime_lock_file(std::string_view name) {
  return paths::runtime_dir() / platform::path_from_utf8(std::string(name) + ".lock");
}

platform::FileLock take(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  platform::FileLock lock = platform::lock_file(file, ec);
  if (!lock) throw InstallerError("설치 작업을 다른 작업과 나누지 못했습니다: " + describe(ec));
  return lock;
}

WorkLock take_work(const fs::path& file) {
  WorkLock lock = take(file);
  _write_work_note(lock, now_seconds());
  return lock;
}

bool ends_with(const std::string& name, std::string_view suffix, bool any_case = false) {
  return (any_case ? lower_ascii(name) : name).ends_with(suffix);
}

std::string name_of(const fs::path& path) { return platform::path_to_utf8(path.filename()); }

// The entries of a folder; empty when it cannot be listed.
std::vector<fs::directory_entry> entries_of(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  return entries;
}

bool is_real_folder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.symlink_status(ec).type() == fs::file_type::directory && !platform::is_reparse_point(entry.path());
}

bool is_leftover(const std::string& name) { return ends_with(name, ".unzip") || ends_with(name, REPLACED_SUFFIX); }

// A folder set aside while an unpacked archive replaced it goes back when the
// replacement never arrived (the work was killed between the two renames), and
// is deleted otherwise.
void put_back_or_remove(const fs::path& aside) {
  std::string name = name_of(aside);
  name.resize(name.size() - REPLACED_SUFFIX.size());
  const fs::path original = aside.parent_path() / platform::path_from_utf8(name);
  std::error_code ec;
  if (fs::symlink_status(original, ec).type() == fs::file_type::not_found) {
    fs::rename(aside, original, ec);
    return;  // what cannot be put back is still the only copy: it stays
  }
  remove_quietly(aside);
}

// Clears `leftovers` (staging folders, and folders set aside) while holding
// their owner's lock, taken only when it is free: a free lock means no install
// of that owner runs anywhere, and holding it keeps one from starting meanwhile.
void sweep_owned(const fs::path& owner_lock, const std::vector<fs::path>& leftovers) {
  if (leftovers.empty()) return;
  std::error_code ec;
  const platform::FileLock owner = platform::try_lock_file(owner_lock, ec);
  if (!owner) return;  // its install runs (or the lock cannot be read): leave them
  for (const fs::path& folder : leftovers) {
    if (ends_with(name_of(folder), REPLACED_SUFFIX)) put_back_or_remove(folder);
    else remove_quietly(folder);
  }
}

// The start of the oldest running work of any process, found by trying every
// work lock: one that cannot be taken is held, and its note says since when.
// Empty when some held lock records no start (its holder may just be writing
// it) or cannot be tried: the caller then deletes nothing by age.
std::optional<std::int64_t> oldest_running_start() {
  std::int64_t oldest = now_seconds();
  for (const fs::path& folder : {paths::apps_dir(), paths::runtime_dir()}) {
    for (const fs::directory_entry& entry : entries_of(folder)) {
      if (!ends_with(name_of(entry.path()), ".lock")) continue;
      std::error_code ec;
      if (platform::try_lock_file(entry.path(), ec)) continue;  // free: nothing runs
      if (ec) return std::nullopt;
      const auto started = _work_started(entry.path());
      if (!started) return std::nullopt;
      oldest = std::min(oldest, *started);
    }
  }
  return oldest;
}

std::optional<std::int64_t> written_at(const fs::path& file) {
  std::error_code ec;
  const auto time = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  using namespace std::chrono;
  return duration_cast<seconds>(file_clock::to_sys(time).time_since_epoch()).count();
}

// A resumable partial download is kept for the next attempt for RESUME_KEEP_SECONDS
// after it was last written (a launcher closed for the night, a PC asleep), and
// goes only while no download holds its lock. The lock file goes with it, under
// that lock: a download that opened the old lock file meanwhile and locks it after
// the deletion writes a partial file nobody else continues, and the final digest
// check still guards what it renames.
void sweep_resumable(const fs::path& partial, std::int64_t cutoff) {
  const auto written = written_at(partial);
  if (!written || *written >= std::min(cutoff, now_seconds() - RESUME_KEEP_SECONDS)) return;
  std::string lock_name = name_of(partial);
  lock_name.resize(lock_name.size() - 5);  // without ".part"
  const fs::path lock_path = partial.parent_path() / platform::path_from_utf8(lock_name);
  std::error_code ec;
  platform::FileLock held = platform::try_lock_file(lock_path, ec);
  if (!held) return;
  fs::remove(partial, ec);
  fs::remove(lock_path, ec);
}

// The lock file of a resumable download without its partial file: the download
// was killed after renaming its file into place and before deleting the lock
// file, and only a download of the very same archive would ever delete it. It
// goes by the age rule of the other files, under its own lock.
void sweep_lone_resume_lock(const fs::path& lock_path, std::int64_t cutoff) {
  std::error_code ec;
  if (fs::exists(resume_partial_of(lock_path), ec)) return;  // it goes with its partial
  const auto written = written_at(lock_path);
  if (!written || *written >= cutoff) return;
  platform::FileLock held = platform::try_lock_file(lock_path, ec);
  if (!held) return;
  fs::remove(lock_path, ec);
}

}  // namespace

WorkLock lock_product(std::string_view product) { return take_work(product_lock_file(product)); }

std::optional<WorkLock> try_lock_product(std::string_view product) {
  const fs::path file = product_lock_file(product);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  WorkLock lock = platform::try_lock_file(file, ec);
  if (ec) throw InstallerError("설치 작업을 다른 작업과 나누지 못했습니다: " + describe(ec));
  if (!lock) return std::nullopt;
  _write_work_note(lock, now_seconds());
  return lock;
}

WorkLock lock_runtime(std::string_view name) { return take_work(runtime_lock_file(name)); }

platform::FileLock lock_downloads() { return take(paths::root() / "downloads.lock"); }

void _write_work_note(WorkLock& lock, std::int64_t started) {
  // A note that cannot be written reads as none: sweeps then delete nothing by age.
  (void)lock.write_note(std::to_string(started) + " " + std::to_string(platform::current_process_id()) + "\n");
}

std::optional<std::int64_t> _work_started(const fs::path& lock_file) {
  std::ifstream in(lock_file, std::ios::binary);
  long long started = 0;
  if (!(in >> started) || started <= 0) return std::nullopt;
  return started;
}

// What a killed install leaves, and who can own it:
//   apps/{product}/*.unzip   staging of that product's install
//   runtime/{name}.unzip     staging of that runtime's fetch
//   *.replaced beside either a folder being replaced, put back when its
//                            replacement is missing (see put_back_or_remove)
//   downloads/*.part, *.zip  partial downloads and archives, named "{owner}@{file
//                            name}" but going by age, as the launcher's own update
//                            holds no work lock (and older launchers named them by
//                            the file name alone); resumable
//                            partial downloads (*.resume.part) wait for their next
//                            attempt instead (sweep_resumable); a lock file of
//                            one (*.resume) without its partial goes by age
// A staging or set-aside folder has a known owner: it is cleared when the owner's
// lock is free (and is held meanwhile). A file in the downloads folder goes when it was last
// written more than SWEEP_SLACK_SECONDS before the oldest running work started
// (this install included): every running install and runtime fetch holds its lock
// from before it writes anything there until after it deletes its archive, so all
// it writes is newer than its start. Work that takes no lock (the launcher's own
// update) keeps its files safe differently: a live download writes its partial
// file at least every download time-out, and an archive being unpacked is open,
// which a deletion either cannot touch (Windows) or leaves readable (POSIX).
// Staging folders of the launcher's update (in downloads) are not swept.
void sweep_folders() noexcept {
  try {
    for (const fs::directory_entry& product : entries_of(paths::apps_dir())) {
      if (!is_real_folder(product)) continue;
      std::vector<fs::path> leftovers;
      for (const fs::directory_entry& item : entries_of(product.path()))
        if (is_leftover(name_of(item.path()))) leftovers.push_back(item.path());
      sweep_owned(product_lock_file(name_of(product.path())), leftovers);
    }
    for (const fs::directory_entry& item : entries_of(paths::runtime_dir())) {
      const std::string name = name_of(item.path());
      if (!is_leftover(name)) continue;
      const std::size_t suffix = ends_with(name, ".unzip") ? 6 : REPLACED_SUFFIX.size();
      sweep_owned(runtime_lock_file(name.substr(0, name.size() - suffix)), {item.path()});
    }
  } catch (const std::exception&) {
    // A sweep is housekeeping: what it cannot do waits for the next one.
  }
}

void sweep_leftovers() noexcept {
  sweep_folders();
  try {
    const auto oldest = oldest_running_start();
    if (!oldest) return;
    const std::int64_t cutoff = *oldest - SWEEP_SLACK_SECONDS;
    const platform::FileLock downloads = lock_downloads();
    for (const fs::directory_entry& item : entries_of(paths::downloads_dir())) {
      std::error_code ec;
      if (item.symlink_status(ec).type() != fs::file_type::regular) continue;
      const std::string name = name_of(item.path());
      if (ends_with(name, std::string(RESUME_SUFFIX) + ".part")) {
        sweep_resumable(item.path(), cutoff);
        continue;
      }
      if (ends_with(name, RESUME_SUFFIX)) {
        sweep_lone_resume_lock(item.path(), cutoff);
        continue;
      }
      if (!ends_with(name, ".part", true) && !ends_with(name, ".zip", true)) continue;
      const auto written = written_at(item.path());
      if (written && *written < cutoff) fs::remove(item.path(), ec);
    }
  } catch (const std::exception&) {
    // A sweep is housekeeping: what it cannot do waits for the next install.
  }
}

}  // namespace tavirel::launcher::installer
