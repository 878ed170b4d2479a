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
  std::chrono::milliseconds probe_timeout{180};      // per local page probe
  std::chrono::milliseconds scan_pause{250};         // between scans while waiting
  // Scanned instead of a product's built-in page range, when set: the well-known
  // ports of the built-in ranges may be held by anything on a test machine.
  std::optional<std::pair<int, int>> local_ui_ports;
};

ModuleSettings<SupervisionTiming>& supervision_timing();

}  // namespace tavirel::launcher::installer
