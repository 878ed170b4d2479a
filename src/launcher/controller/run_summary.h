// The run history as the pages show it, read once: each product's last start,
// today's starts and failures, and the newest rows. A page that shows all of
// these for every product at once (the home page's cards and counters) reads
// the history file one time per redraw instead of once per card and figure.
//
// Any thread; a summary is a plain value. Failures: an unreadable history reads
// as empty, as history.h says.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "launcher/history.h"

namespace tavirel::launcher::controller {

// Unix time of the local midnight that begins the day of `now`.
std::int64_t local_midnight(std::int64_t now);

class RunSummary {
 public:
  // The history now, with "today" counted from the local midnight of `now`.
  static RunSummary read(std::int64_t now);
  static RunSummary read();

  // Time of the product's newest "start" row.
  std::optional<std::int64_t> last_run(std::string_view product) const;
  // Rows of `event` since midnight ("start": runs, "error": failures).
  int today(std::string_view event) const;
  // The newest rows, newest first, at most `limit`.
  std::vector<history::RunRecord> recent(std::size_t limit) const;

 private:
  std::vector<history::RunRecord> newest_;
  std::int64_t midnight_ = 0;
};

}  // namespace tavirel::launcher::controller
