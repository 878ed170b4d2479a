// The waits of process supervision, in one place so tests can shorten them, and
// the one place a test may move the local page ports (module_settings.h).
#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include "launcher/module_settings.h"

namespace tavirel::launcher::installer {

struct SupervisionTiming {
  std::chrono::milliseconds stop_wait{5000};         // before a stopped process is killed
  std::chrono::milliseconds early_death_poll{500};   // between checks of a new process
  int early_death_polls = 24;                        // the 12-second start window
  std::chrono::milliseconds restart_pause{1000};     // doubled after every attempt
  std::chrono::milliseconds local_ui_wait{120000};   // for a page after a start
  // Keeping products running ("계속 실행 유지", keep_running.h).
  std::chrono::milliseconds keep_running_poll{100};       // between looks at kept processes
  std::chrono::milliseconds restart_backoff{5000};        // before the first restart, then doubled
  std::chrono::milliseconds restart_backoff_max{300000};  // the longest pause
  std::chrono::milliseconds healthy_run{1800000};         // a run this long resets the pause
  std::chrono::milliseconds restart_window{1800000};      // restarts counted within it
  int restart_limit = 5;                                  // restarts in the window before giving up
  // An end nobody asked for leaves the set of running products this late: when
  // the system shuts down it ends the products first and the launcher a moment
  // later, and the set must still name them at the next start.
  std::chrono::milliseconds running_set_grace{20000};
  std::chrono::milliseconds probe_timeout{180};      // per local page probe
  std::chrono::milliseconds scan_pause{250};         // between scans while waiting
  // Scanned instead of a product's built-in page range, when set: the well-known
  // ports of the built-in ranges may be held by anything on a test machine.
  std::optional<std::pair<int, int>> local_ui_ports;
};

ModuleSettings<SupervisionTiming>& supervision_timing();

}  // namespace tavirel::launcher::installer
