// Keeping products running ("계속 실행 유지"). Every product process that
// outlived its start window, and every one recognised from an earlier launcher,
// is watched here until it ends. When it ends without being asked to (a stop,
// "모두 중지", an uninstall, an update or a rollback all go through stop()) and
// the product's switch is on (run_settings.h), the product is started again
// after a pause that doubles from the first back-off to the longest and starts
// over after a run of healthy_run; after restart_limit restarts within the
// restart window the watch gives up on the product until the user starts it
// again. Each instance of a multi-instance product is watched and restarted on
// its own. A restart never starts a product while its install lock is held (an
// install, update, rollback or uninstall under way): it waits for the lock's
// holder, then starts what is installed, or nothing when nothing is; a single
// instance that meanwhile runs from the product's folder (a second launcher on
// the same data folder restarted it first) is adopted and kept instead.
// Timings: supervision_timing.h.
//
// History: each restart is a "start" row with the detail
// "계속 실행 유지: 종료되어 다시 시작함 ({n}번째)"; giving up an "error" row
// with give_up_text().
//
// Threads: any. One watch thread of its own (made on first use, idle while
// nothing is watched) polls the processes and restarts products; calls never
// wait for it except cancel_restarts(), which waits for a restart under way.
// Failures: none escape; a restart that fails counts as a restart that ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/installer/processes.h"

namespace tavirel::launcher::installer {

// The watch gave up on the product: when, and after how many restarts.
struct KeepRunningGiveUp {
  std::int64_t ts = 0;
  int restarts = 0;
  bool operator==(const KeepRunningGiveUp&) const = default;
};

// "30분 안에 5번 다시 시작했지만 계속 종료되어 자동 재시작을 멈췄습니다".
std::string give_up_text(const KeepRunningGiveUp& give_up);

// Watches `process` of `product` from now on. `opens_page`: started with
// TAVIREL_LAUNCHER_OPENS_UI (internal.h, _spawn); `multi`: each instance is kept
// on its own, else a single instance the user started again ends the watch.
void keep_watching(std::string_view product, bool opens_page, bool multi, ProcessHandle process);

// Seconds until the next restart of the product is due (0: under way), or
// absent when none is waiting.
std::optional<std::int64_t> restart_due_in(std::string_view product);
std::optional<KeepRunningGiveUp> keep_running_gave_up(std::string_view product);
// The products with a restart due (false) or given up on (true), by code.
std::vector<std::pair<std::string, bool>> keep_running_states();

// Drops the restarts the product waits for (it is being stopped), waiting for
// one under way so that its process is registered before the caller stops the
// product's processes. Also forgets a give-up.
void cancel_restarts(std::string_view product);
// The same for every product.
void cancel_all_restarts();
// The user starts the product: an earlier give-up no longer holds.
void forget_give_up(std::string_view product);

}  // namespace tavirel::launcher::installer
