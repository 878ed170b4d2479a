/*
 * Tracks the processes of each product in one registry behind one mutex, and learns of their ends
 * by polling when a caller asks. Launches and adoptions add handles; most queries prune first,
 * which drops ended handles, records abnormal exits and saves the running set if it changed.
 * Stopping marks the product before ending anything, so that the ends it causes are not taken for
 * failures. The _locked helpers expect the caller to hold the mutex, which is not recursive: they
 * must not call the public functions.
 */
#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

#include "launcher/installer/install.h"
#include "launcher/installer/keep_running.h"
#include "launcher/installer/names.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "launcher/run_settings.h"
#include "launcher/store.h"

namespace tavirel::launcher::installer {

namespace {

struct Registry {
  std::mutex lock;
  // RUNNING: product -> handles in spawn order; the vector keeps key order.
  std::vector<std::pair<std::string, std::vector<ProcessHandle>>> running;
  // An entry goes when its process is seen to have ended, since the system may give the pid to
  // another process; adopt_running takes a pid found here as already held.
  std::map<std::int64_t, double> started;  // pid -> wall-clock start, seconds
  std::map<std::string, ExitRecord> exits;
  // Set by stop and cleared by _register; while a product is in it, its ends leave no exit record
  // and _may_restart answers false.
  std::set<std::string, std::less<>> user_stopped;
  // Products whose processes all ended without being asked to, and when: they
  // stay in the running set for the grace after that.
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> ended_alone;
  std::vector<std::string> running_set;  // as last handed to the writer

  auto find(std::string_view product) {
    return std::find_if(running.begin(), running.end(), [&](const auto& item) { return item.first == product; });
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Wall-clock time, because adopted processes bring a start time in Unix seconds and uptime is the
// difference of the two.
double wall_clock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(wall_clock()); }

// Hands the running set to the writer when it changed; the registry lock is
// held by the caller.
// The running set as it stands, forgetting the ends whose grace has passed;
// the registry lock is held by the caller.
std::vector<std::string> running_set_locked(Registry& r) {
  const auto now = std::chrono::steady_clock::now();
  const auto grace = supervision_timing().get()->running_set_grace;
  std::vector<std::string> set;
  for (const auto& item : r.running) set.push_back(item.first);
  for (auto it = r.ended_alone.begin(); it != r.ended_alone.end();) {
    // A product that runs again is already in the set from the loop above; keeping its old end
    // would list it twice.
    const bool runs = r.find(it->first) != r.running.end();
    if (runs || now - it->second > grace) {
      it = r.ended_alone.erase(it);
      continue;
    }
    set.push_back(it->first);
    ++it;
  }
  return set;
}

void sync_running_set_locked(Registry& r) {
  std::vector<std::string> set = running_set_locked(r);
  // Order counts in this comparison. With "a" and "b" running, the unasked end of "a" turns {a, b}
  // into {b, a}, which is saved as a change; once the grace has passed, {b} is saved.
  if (set == r.running_set) return;
  r.running_set = std::move(set);
  run_settings::save_running(r.running_set);
}

// Pruning; the registry lock is held by the caller.
std::vector<ProcessHandle> prune_locked(Registry& r, std::string_view product) {
  auto it = r.find(product);
  if (it == r.running.end()) {
    // The product has no entry, but the grace of some product may have run out since the last
    // call, so the set is compared again.
    if (!r.ended_alone.empty()) sync_running_set_locked(r);
    return {};
  }
  std::vector<ProcessHandle> live;
  for (const ProcessHandle& process : it->second) {
    const auto status = process->poll();
    if (!status) {
      live.push_back(process);
      continue;
    }
    r.started.erase(process->pid());
    // A zero status or an end the user asked for leaves no record. Of several failed instances,
    // the last one polled is kept.
    if (*status != 0 && !r.user_stopped.contains(product))
      r.exits[std::string(product)] = {*status, now_seconds()};
  }
  if (live.empty()) {
    r.running.erase(it);
    // Noted before the set is compared, so the product stays in the saved set for its grace. A
    // zero exit counts here too.
    if (!r.user_stopped.contains(product)) r.ended_alone[std::string(product)] = std::chrono::steady_clock::now();
    sync_running_set_locked(r);
  } else {
    it->second = live;
    if (!r.ended_alone.empty()) sync_running_set_locked(r);  // a grace may have passed
  }
  return live;
}

// `started`: when the process started, in Unix seconds; 0 for now.
void register_locked(Registry& r, std::string_view product, ProcessHandle process, double started = 0) {
  r.started[process->pid()] = started > 0 ? started : wall_clock();
  auto it = r.find(product);
  if (it == r.running.end()) r.running.emplace_back(std::string(product), std::vector{std::move(process)});
  else it->second.push_back(std::move(process));
  // The product now has an entry, so this also forgets an earlier unasked end of it.
  sync_running_set_locked(r);
}

}  // namespace

ModuleSettings<SupervisionTiming>& supervision_timing() {
  static ModuleSettings<SupervisionTiming> in_force(SupervisionTiming{});
  return in_force;
}

std::vector<ProcessHandle> _alive(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return prune_locked(r, product);
}

bool is_running(std::string_view product) { return !_alive(product).empty(); }

std::vector<ProcessHandle> live_processes(std::string_view product) { return _alive(product); }

int running_count(std::string_view product) { return static_cast<int>(_alive(product).size()); }

std::vector<std::string> running_products() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  // The keys are copied first because prune_locked may erase entries of the vector being walked.
  std::vector<std::string> keys;
  for (const auto& item : r.running) keys.push_back(item.first);
  std::vector<std::string> live;
  for (const std::string& key : keys)
    if (!prune_locked(r, key).empty()) live.push_back(key);
  return live;
}

std::int64_t uptime_seconds(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  // Zero stands for no start time seen yet. Instances started at 100 and 160 give 100 seconds at
  // time 200; if the older one has ended, pruning has dropped it and the result is 40.
  double oldest = 0;
  for (const ProcessHandle& process : prune_locked(r, product)) {
    auto it = r.started.find(process->pid());
    if (it != r.started.end() && (oldest == 0 || it->second < oldest)) oldest = it->second;
  }
  if (oldest == 0) return 0;
  return static_cast<std::int64_t>(wall_clock() - oldest);
}

void stop(std::string_view product) {
  // First, so that a restart under way has registered its process for the stop.
  cancel_restarts(product);
  Registry& r = registry();
  std::vector<ProcessHandle> live;
  {
    std::lock_guard guard(r.lock);
    live = prune_locked(r, product);
    if (live.empty()) return;
    // Marked before any process is ended: another thread may prune while this one waits, and would
    // otherwise record an abnormal exit and start a grace.
    r.user_stopped.emplace(product);
  }
  const auto entry = installed_entry(product);
  // A batch file runs under a command interpreter, and ending that process alone could leave the
  // programs it started.
  const bool batch = entry && platform::is_batch_file(*entry);
  for (const ProcessHandle& process : live) {
    if (batch) process->kill_tree();
    else process->terminate();
  }
  // All processes were asked to end before the first wait, so they shut down side by side. One
  // that outlasts its wait is killed.
  for (const ProcessHandle& process : live) {
    if (!process->wait(supervision_timing().get()->stop_wait)) process->kill();
    std::lock_guard guard(r.lock);
    r.started.erase(process->pid());
  }
  std::lock_guard guard(r.lock);
  // Looked up again because the lock was free during the waits and a pruning may have removed the
  // entry already.
  if (auto it = r.find(product); it != r.running.end()) r.running.erase(it);
  r.ended_alone.erase(std::string(product));
  sync_running_set_locked(r);
}

void stop_all() {
  // Dropped for all products first, so that no restart brings one back while others are being
  // stopped.
  cancel_all_restarts();
  for (const std::string& product : running_products()) stop(product);
}

std::vector<ProcessHandle> adopt_running(std::string_view product) {
  fs::path folder;
  try {
    const auto record = store::get(product);
    if (!record) return {};
    folder = paths::version_dir(safe_segment(product, "제품"), safe_segment(record->version, "버전"));
  } catch (const InstallerError&) {
    return {};  // a record no install wrote runs nothing of ours
  }
  std::vector<ProcessHandle> adopted;
  for (const platform::RunningProgram& program : platform::programs_running_from(folder)) {
    Registry& r = registry();
    {
      std::lock_guard guard(r.lock);
      if (r.started.contains(program.pid)) continue;
    }
    std::error_code error;
    platform::Process attached = platform::attach_process(program.pid, error);
    if (!attached) continue;
    auto process = std::make_shared<platform::Process>(std::move(attached));
    std::lock_guard guard(r.lock);
    // Checked a second time because the lock was released while attaching, and another thread may
    // have registered the same pid meanwhile.
    if (r.started.contains(program.pid)) continue;
    register_locked(r, product, process, program.started);
    adopted.push_back(std::move(process));
  }
  return adopted;
}

void write_running_set() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.running_set = running_set_locked(r);
  run_settings::save_running(r.running_set);
}

std::optional<nlohmann::ordered_json> read_status(std::string_view product) {
  const auto entry = installed_entry(product);
  if (!entry) return std::nullopt;
  // The product writes this file and anything may stand in its place: only a
  // small regular file is read, so a FIFO or a link to a device never holds up
  // the caller and a runaway file never fills memory.
  auto status = json_file::read_bounded(entry->parent_path() / STATUS_FILE_NAME, STATUS_FILE_LIMIT);
  if (!status || !status->is_object()) return std::nullopt;
  return status;
}

// Does not prune, so an end that nobody has polled for yet does not show.
std::optional<ExitRecord> exit_record(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto it = r.exits.find(std::string(product));
  if (it == r.exits.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, ExitRecord> exit_records() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return r.exits;
}

std::optional<ExitRecord> start_failure(std::string_view product) {
  std::optional<ExitRecord> record = exit_record(product);
  if (record && !record->at_start) record.reset();
  return record;
}

std::string early_exit_text(std::int64_t code) { return "시작 직후 종료 (코드 " + std::to_string(code) + ")"; }

void _register(std::string_view product, ProcessHandle process) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  register_locked(r, product, std::move(process));
  // Cleared under the same lock as the registration, so no caller sees the new process together
  // with the old stop mark or exit record.
  r.user_stopped.erase(std::string(product));
  r.exits.erase(std::string(product));
}

void _clear_exit(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.exits.erase(std::string(product));
}

void _record_early_exit(std::string_view product, const ProcessHandle& process, std::int64_t code) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  // After the pruning, which records the same end as a plain exit.
  prune_locked(r, product);
  r.exits[std::string(product)] = {.code = code, .ts = now_seconds(), .at_start = true};
  r.started.erase(process->pid());
}

// Keeps the code and time: exit_record still reports the end, while start_failure no longer does.
void _clear_start_failure(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  if (auto it = r.exits.find(std::string(product)); it != r.exits.end()) it->second.at_start = false;
}

bool _user_stopped(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return r.user_stopped.contains(product);
}

// Both conditions are read under one lock, so a stop cannot set its mark between them.
bool _may_restart(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return !r.user_stopped.contains(product) && prune_locked(r, product).empty();
}

// Does not prune, so the handle may belong to a process that has already ended. Registration
// appends, which makes the last one the newest.
ProcessHandle newest_process(std::string_view product) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto it = r.find(product);
  if (it == r.running.end() || it->second.empty()) return nullptr;
  return it->second.back();
}

}  // namespace tavirel::launcher::installer
