#include "launcher/installer/launch.h"

#include <fstream>
#include <thread>

#include "launcher/ascii.h"
#include "launcher/catalog.h"
#include "launcher/file_queries.h"
#include "launcher/history.h"
#include "launcher/installer/chrome.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/keep_running.h"
#include "launcher/installer/local_ui.h"
#include "launcher/installer/rollback.h"
#include "launcher/installer/runtimes.h"
#include "launcher/installer/names.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/installer/work_locks.h"
#include "launcher/run_settings.h"
#include "launcher/store.h"
#include "launcher/worker.h"

namespace tavirel::launcher::installer {

namespace {

// Watchers and page openers run on workers (launcher/worker.h); a failed
// restart or page opening ends that chain and is not reported.
template <typename Work>
void run_in_background(Work&& work) {
  worker::start([work = std::forward<Work>(work)]() mutable {
    try {
      work();
    } catch (...) {
    }
  });
}

void read_through(const fs::path& file, std::vector<char>& buffer) {
  std::ifstream in(file, std::ios::binary);
  while (in && in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

// One attempt's watch, on its own thread.
void watch(std::string product, fs::path entry, bool opens_page, int attempt, bool multi, ProcessHandle process) {
  const SupervisionTiming timing = *supervision_timing().get();
  std::optional<platform::ExitStatus> status;
  for (int poll = 0; poll < timing.early_death_polls && !status; ++poll) {
    std::this_thread::sleep_for(timing.early_death_poll);
    status = process->poll();
  }
  // Alive at the end of the start window: this version starts, so the version an
  // update kept for undoing it is no longer needed; from now on an end nobody
  // asked for restarts a product kept running.
  if (!status) {
    if (run_settings::keeps_running(product)) keep_watching(product, opens_page, multi, process);
    return forget_previous(product, entry);
  }
  if (*status == 0) return;
  if (_user_stopped(product)) return;
  if (attempt >= LAST_ATTEMPT) {
    _record_early_exit(product, process, *status);
    history::add(product, "error", early_exit_text(*status));
    return;
  }
  std::this_thread::sleep_for(timing.restart_pause * (1 << (attempt - 1)));
  if (attempt == 1) _prewarm(entry.parent_path(), true);
  if (!_may_restart(product)) return;
  {
    // A restart is a launch too: it must not start a version that an uninstall
    // or an update removed meanwhile, nor run while one of them is under way.
    const WorkLock guard = lock_product(product);
    if (installed_entry(product) != entry) return;
    _spawn(product, entry, opens_page);
  }
  _watch_early_death(product, entry, opens_page, attempt + 1, multi);
}

}  // namespace

void _prewarm(const fs::path& folder, bool deep) {
  std::vector<fs::path> files;
  try {
    for (const auto& item : fs::directory_iterator(folder))
      if (item.is_regular_file()) files.push_back(item.path());
    const fs::path internal = folder / "_internal";
    if (is_folder(internal)) {
      if (deep) {
        for (const auto& item : fs::recursive_directory_iterator(internal))
          if (item.is_regular_file()) files.push_back(item.path());
      } else {
        for (const auto& item : fs::directory_iterator(internal))
          if (item.is_regular_file()) files.push_back(item.path());
      }
    }
  } catch (const fs::filesystem_error&) {
    return;
  }
  std::vector<char> buffer(PREWARM_CHUNK);
  for (const fs::path& file : files) read_through(file, buffer);
}

void tcl_environment(const fs::path& entry, std::vector<std::string>& environment) {
  const fs::path dir = entry.parent_path();
  const struct {
    const char* variable;
    std::vector<fs::path> candidates;
    const char* marker;
  } searches[] = {
      {"TCL_LIBRARY", {dir / "_internal" / "_tcl_data", dir / "_internal" / "tcl8.6", dir / "tcl8.6"}, "init.tcl"},
      {"TK_LIBRARY", {dir / "_internal" / "_tk_data", dir / "_internal" / "tk8.6", dir / "tk8.6"}, "tk.tcl"},
  };
  for (const auto& search : searches)
    for (const fs::path& candidate : search.candidates) {
      if (!is_file(candidate / search.marker)) continue;
      std::error_code ec;
      const fs::path resolved = fs::canonical(candidate, ec);
      platform::set_environment_entry(environment, search.variable, platform::path_to_utf8(ec ? candidate : resolved));
      break;
    }
}

namespace {

// Copies into `target` the files of `source` that are missing there, each with its
// source's modification time; what is already in `target` is left as it is, times
// included. No link is followed on either side: a link in the source is not
// copied, and a link in the target (to a file or a folder) is neither written
// through nor descended, so nothing outside the product changes.
void fill_missing(const fs::path& source, const fs::path& target) {
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) continue;
    const fs::path place = target / it->path().lexically_relative(source);
    const fs::file_status there = fs::symlink_status(place);
    if (fs::is_directory(status)) {
      if (!fs::exists(there)) fs::create_directory(place);
      else if (!fs::is_directory(there)) it.disable_recursion_pending();  // a link, or a file in the way
      continue;
    }
    if (!fs::is_regular_file(status) || fs::exists(there)) continue;
    fs::copy_file(it->path(), place);
    fs::last_write_time(place, it->last_write_time());
  }
}

}  // namespace

void repair_tcl_layout(const fs::path& entry) {
  const fs::path internal = entry.parent_path() / "_internal";
  if (!is_folder(internal)) return;
  const struct {
    const char* source;
    const char* prefix;
    const char* marker;
  } pairs[] = {{"_tcl_data", "tcl8", "init.tcl"}, {"_tk_data", "tk8", "tk.tcl"}};
  for (const auto& pair : pairs) {
    const fs::path source = internal / pair.source;
    if (!is_file(source / pair.marker)) continue;
    try {
      for (const auto& item : fs::directory_iterator(internal)) {
        const std::string name = platform::path_to_utf8(item.path().filename());
        // A look-alike that is a link may lead anywhere; it is not ours to fill.
        if (!fs::is_directory(item.symlink_status()) || name == pair.source || !lower_ascii(name).starts_with(pair.prefix))
          continue;
        if (is_file(item.path() / pair.marker)) continue;
        fill_missing(source, item.path());
      }
    } catch (const fs::filesystem_error&) {
      // Ends the work on this pair; the other is still repaired.
    }
  }
}

ProcessHandle _spawn(std::string_view product, const fs::path& entry, bool opens_page, std::string_view detail) {
  std::vector<std::string> environment = platform::environment_entries();
  platform::set_environment_entry(environment, "PYTHONIOENCODING", "utf-8:replace");
  if (opens_page) platform::set_environment_entry(environment, "TAVIREL_LAUNCHER_OPENS_UI", "1");
  repair_tcl_layout(entry);
  tcl_environment(entry, environment);

  auto process = std::make_shared<platform::Process>(platform::spawn_process({
      .argv = {platform::path_to_utf8(entry)},
      .working_dir = entry.parent_path(),
      .environment = std::move(environment),
  }));
  _register(product, process);
  history::add(product, "start", detail);
  return process;
}

void _watch_early_death(std::string_view product, const fs::path& entry, bool opens_page, int attempt,
                        bool multi) {
  ProcessHandle process = newest_process(product);
  if (!process) return;
  run_in_background([product = std::string(product), entry, opens_page, attempt, multi, process] {
    watch(product, entry, opens_page, attempt, multi, process);
  });
}

void launch(const catalog::ProductDescription& description) {
  const std::string product = safe_segment(description.code, "제품");
  // Held from the first look at the record until the process is registered: an
  // uninstall (or install) of the product in any process waits, so a launch
  // never repairs runtime links into, or starts from, a folder being removed.
  const WorkLock guard = lock_product(product);
  const auto record = store::get(product);
  if (!record) throw InstallerError("설치되어 있지 않습니다.");
  const auto& needs = record->requires_;
  if (std::find(needs.begin(), needs.end(), "chrome") != needs.end() && !chrome_installed())
    throw ChromeRequiredError("이 프로그램은 크롬 브라우저가 필요합니다. 크롬을 먼저 설치해 주세요.");
  if (record->kind == "extension")
    throw InstallerError("확장 프로그램은 크롬에 등록해서 사용합니다. 제품 화면의 '크롬에 등록하기'를 눌러 주세요.");
  const bool local_ui = description.is_local_web_app();
  if (local_ui && open_local_ui(description)) return;
  const auto entry = installed_entry(product);
  if (!entry) throw InstallerError("실행 파일을 찾지 못했습니다. 다시 설치해 주세요.");
  repair_runtime_layout(product, entry->parent_path());
  _clear_exit(product);
  _prewarm(entry->parent_path());
  // The user's own start replaces a restart the product waits for.
  cancel_restarts(product);
  _spawn(product, *entry, local_ui);
  _watch_early_death(product, *entry, local_ui, 1, description.multi);
  if (local_ui)
    run_in_background([description] { open_local_ui(description, supervision_timing().get()->local_ui_wait); });
}

bool wait_for_background_work(std::chrono::milliseconds timeout) { return worker::wait_idle(timeout); }

}  // namespace tavirel::launcher::installer
