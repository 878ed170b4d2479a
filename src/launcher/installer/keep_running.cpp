#include "launcher/installer/keep_running.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "launcher/history.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/runtimes.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/run_settings.h"

namespace tavirel::launcher::installer {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One watched instance: its process while it runs, the restart due after it
// ended, and the restarts and pause it has had.
struct Slot {
  std::uint64_t id = 0;
  std::string product;
  bool opens_page = false;
  bool multi = false;
  ProcessHandle process;  // null while a restart is due
  Clock::time_point started;
  Clock::time_point due;
  std::deque<Clock::time_point> restarts;  // within the restart window
  milliseconds pause{0};                   // the last pause; 0 before the first restart
};

struct Watch {
  std::mutex lock;  // guards everything below
  std::condition_variable wake;
  std::vector<Slot> slots;
  std::map<std::string, KeepRunningGiveUp, std::less<>> given_up;
  std::uint64_t next_id = 1;
  std::uint64_t changes = 0;  // wakes the thread early
  bool thread_started = false;
  // Held while a restart runs, outside `lock`: cancel_restarts waits on it.
  std::mutex restarting;
};

// Never destroyed: the watch thread may still wait on it while the process ends.
Watch& watch_state() {
  static Watch* const instance = new Watch;
  return *instance;
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

Slot* find_slot(Watch& w, std::uint64_t id) {
  auto it = std::find_if(w.slots.begin(), w.slots.end(), [&](const Slot& slot) { return slot.id == id; });
  return it == w.slots.end() ? nullptr : &*it;
}

void erase_slot(Watch& w, std::uint64_t id) {
  std::erase_if(w.slots, [&](const Slot& slot) { return slot.id == id; });
}

bool others_run(std::string_view product, const ProcessHandle& own) {
  for (const ProcessHandle& process : _alive(product))
    if (process != own) return true;
  return false;
}

void decide(Watch& w, std::uint64_t id, bool keep, const SupervisionTiming& timing,
            std::optional<KeepRunningGiveUp>& give_up);

// Wakes the watch thread for a new look. Called with the lock held.
void changed(Watch& w) {
  ++w.changes;
  w.wake.notify_all();
}

// The instance ended. Called without the lock.
void ended(Watch& w, std::uint64_t id) {
  const SupervisionTiming timing = *supervision_timing().get();
  std::string product;
  ProcessHandle process;
  bool multi = false;
  {
    std::lock_guard guard(w.lock);
    const Slot* slot = find_slot(w, id);
    if (slot == nullptr) return;
    product = slot->product;
    process = slot->process;
    multi = slot->multi;
  }
  // Asked for (a stop, an update, an uninstall), switched off, or a single
  // instance the user has started again meanwhile: the watch of it ends.
  const bool keep = !_user_stopped(product) && run_settings::keeps_running(product) &&
                    (multi || !others_run(product, process));
  std::optional<KeepRunningGiveUp> give_up;
  {
    std::lock_guard guard(w.lock);
    decide(w, id, keep, timing, give_up);
  }
  if (!give_up) return;
  // The row first: whoever sees the give-up finds it in the history.
  history::add(product, "error", give_up_text(*give_up));
  std::lock_guard guard(w.lock);
  w.given_up[product] = *give_up;
}

// What comes after the instance's end: nothing, a restart when it is due, or
// giving up. Called with the lock held.
void decide(Watch& w, std::uint64_t id, bool keep, const SupervisionTiming& timing,
            std::optional<KeepRunningGiveUp>& give_up) {
  Slot* slot = find_slot(w, id);
  if (slot == nullptr) return;
  if (!keep) return erase_slot(w, id);
  const Clock::time_point now = Clock::now();
  if (now - slot->started >= timing.healthy_run) {
    slot->restarts.clear();
    slot->pause = milliseconds(0);
  }
  while (!slot->restarts.empty() && now - slot->restarts.front() > timing.restart_window) slot->restarts.pop_front();
  if (static_cast<int>(slot->restarts.size()) >= timing.restart_limit) {
    give_up = KeepRunningGiveUp{.ts = now_seconds(), .restarts = static_cast<int>(slot->restarts.size())};
    return erase_slot(w, id);
  }
  slot->pause = slot->pause == milliseconds(0) ? timing.restart_backoff
                                               : std::min(slot->pause * 2, timing.restart_backoff_max);
  slot->process.reset();
  slot->due = now + slot->pause;
  changed(w);  // a restart due at once waits for no further turn
}

// Starts the instance again. Called without the lock.
void restart(Watch& w, std::uint64_t id) {
  const SupervisionTiming timing = *supervision_timing().get();
  std::lock_guard restarting(w.restarting);
  std::string product;
  bool opens_page = false;
  bool multi = false;
  int number = 0;
  {
    std::lock_guard guard(w.lock);
    const Slot* slot = find_slot(w, id);
    if (slot == nullptr || slot->process || slot->due > Clock::now()) return;
    product = slot->product;
    opens_page = slot->opens_page;
    multi = slot->multi;
    number = static_cast<int>(slot->restarts.size()) + 1;
  }
  auto drop = [&] {
    std::lock_guard guard(w.lock);
    erase_slot(w, id);
  };
  if (!run_settings::keeps_running(product) || (!multi && is_running(product))) return drop();
  ProcessHandle process;
  try {
    // An install, update, rollback or uninstall under way holds the lock: the
    // restart waits for it, then starts whatever it left installed.
    std::optional<WorkLock> held = try_lock_product(product);
    if (!held) {
      std::lock_guard guard(w.lock);
      if (Slot* slot = find_slot(w, id)) slot->due = Clock::now() + timing.keep_running_poll;
      return;
    }
    const auto entry = installed_entry(product);
    if (!entry) return drop();
    // A second launcher on the same data folder may have started it again
    // first (its restart held the lock): that process is kept instead.
    if (!multi) {
      const std::vector<ProcessHandle> found = adopt_running(product);
      for (const ProcessHandle& other : found) keep_watching(product, opens_page, multi, other);
      if (!found.empty()) return drop();
    }
    repair_runtime_layout(product, entry->parent_path());
    _prewarm(entry->parent_path());
    process = _spawn(product, *entry, opens_page,
                     "계속 실행 유지: 종료되어 다시 시작함 (" + std::to_string(number) + "번째)");
  } catch (...) {
    // Counted as a restart whose process ended at once.
  }
  {
    std::lock_guard guard(w.lock);
    Slot* slot = find_slot(w, id);
    if (slot == nullptr) return;
    slot->restarts.push_back(Clock::now());
    slot->started = Clock::now();
    slot->process = process;
  }
  if (!process) ended(w, id);
}

void run(Watch& w) {
  for (;;) {
    std::vector<std::pair<std::uint64_t, ProcessHandle>> running;
    std::vector<std::uint64_t> due;
    std::uint64_t seen = 0;
    Clock::time_point wake_at;
    {
      std::unique_lock guard(w.lock);
      w.wake.wait(guard, [&] { return !w.slots.empty(); });
      const Clock::time_point now = Clock::now();
      // Processes are looked at every poll; a restart waits for its time alone
      // (a new slot or a cancel wakes the thread earlier).
      wake_at = now + std::chrono::hours(1);
      for (const Slot& slot : w.slots) {
        if (slot.process) running.emplace_back(slot.id, slot.process);
        else if (slot.due <= now) due.push_back(slot.id);
        else wake_at = std::min(wake_at, slot.due);
      }
      if (!running.empty()) wake_at = std::min(wake_at, now + supervision_timing().get()->keep_running_poll);
      seen = w.changes;
    }
    for (const auto& [id, process] : running)
      if (process->poll()) ended(w, id);
    for (const std::uint64_t id : due) restart(w, id);
    if (!due.empty()) continue;  // the restarted processes are looked at from now on
    std::unique_lock guard(w.lock);
    w.wake.wait_until(guard, wake_at, [&] { return w.changes != seen; });
  }
}


}  // namespace

std::string give_up_text(const KeepRunningGiveUp& give_up) {
  const auto window = std::chrono::duration_cast<std::chrono::minutes>(supervision_timing().get()->restart_window);
  return "계속 실행 유지 중단: " + std::to_string(window.count()) + "분 안에 " + std::to_string(give_up.restarts) +
         "번 다시 시작했지만 계속 종료됨";
}

void keep_watching(std::string_view product, bool opens_page, bool multi, ProcessHandle process) {
  if (!process) return;
  Watch& w = watch_state();
  std::lock_guard guard(w.lock);
  for (const Slot& slot : w.slots)
    if (slot.process == process) return;
  w.slots.push_back(Slot{.id = w.next_id++,
                         .product = std::string(product),
                         .opens_page = opens_page,
                         .multi = multi,
                         .process = std::move(process),
                         .started = Clock::now()});
  if (!w.thread_started) {
    try {
      std::thread([&w] { run(w); }).detach();
      w.thread_started = true;
    } catch (const std::system_error&) {
      // No thread: nothing is kept running until one can be made.
      w.slots.pop_back();
      return;
    }
  }
  changed(w);
}

std::optional<std::int64_t> restart_due_in(std::string_view product) {
  Watch& w = watch_state();
  std::lock_guard guard(w.lock);
  std::optional<std::int64_t> soonest;
  const Clock::time_point now = Clock::now();
  for (const Slot& slot : w.slots) {
    if (slot.product != product || slot.process) continue;
    const auto left = std::chrono::ceil<std::chrono::seconds>(std::max(slot.due - now, Clock::duration(0))).count();
    soonest = soonest ? std::min(*soonest, left) : left;
  }
  return soonest;
}

std::optional<KeepRunningGiveUp> keep_running_gave_up(std::string_view product) {
  Watch& w = watch_state();
  std::lock_guard guard(w.lock);
  const auto it = w.given_up.find(product);
  if (it == w.given_up.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<std::string, bool>> keep_running_states() {
  Watch& w = watch_state();
  std::lock_guard guard(w.lock);
  std::map<std::string, bool> states;
  for (const Slot& slot : w.slots)
    if (!slot.process) states.emplace(slot.product, false);
  for (const auto& [product, give_up] : w.given_up) states[product] = true;
  return {states.begin(), states.end()};
}

void cancel_restarts(std::string_view product) {
  Watch& w = watch_state();
  std::lock_guard restarting(w.restarting);
  std::lock_guard guard(w.lock);
  std::erase_if(w.slots, [&](const Slot& slot) { return slot.product == product && !slot.process; });
  w.given_up.erase(std::string(product));
  changed(w);
}

void cancel_all_restarts() {
  Watch& w = watch_state();
  std::lock_guard restarting(w.restarting);
  std::lock_guard guard(w.lock);
  std::erase_if(w.slots, [](const Slot& slot) { return !slot.process; });
  w.given_up.clear();
  changed(w);
}

void forget_give_up(std::string_view product) {
  Watch& w = watch_state();
  std::lock_guard guard(w.lock);
  w.given_up.erase(std::string(product));
}

}  // namespace tavirel::launcher::installer
