/*
 * Answers the pages' questions about past runs from one reading of the history and one midnight,
 * both fixed in read(), so the figures of one summary agree with each other.
 */
#include "launcher/controller/run_summary.h"

#include <algorithm>
#include <ctime>

#include "platform/platform.h"

namespace tavirel::launcher::controller {

std::int64_t local_midnight(std::int64_t now) {
  std::tm day = platform::local_time(static_cast<std::time_t>(now));
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  // -1 lets mktime work out whether daylight saving holds at midnight, which can differ from `now`
  // on the day the clocks change.
  day.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&day));
}

RunSummary RunSummary::read(std::int64_t now) {
  RunSummary summary;
  summary.newest_ = history::recent(history::KEEP);
  summary.midnight_ = local_midnight(now);
  return summary;
}

RunSummary RunSummary::read() { return read(static_cast<std::int64_t>(std::time(nullptr))); }

// Rows stand newest first, so the first match is the latest start. A start older than the rows
// read is not found.
std::optional<std::int64_t> RunSummary::last_run(std::string_view product) const {
  for (const history::RunRecord& record : newest_)
    if (record.event == "start" && record.product == product) return record.ts;
  return std::nullopt;
}

int RunSummary::today(std::string_view event) const {
  return static_cast<int>(std::count_if(newest_.begin(), newest_.end(), [&](const history::RunRecord& record) {
    return record.event == event && record.ts >= midnight_;
  }));
}

std::vector<history::RunRecord> RunSummary::recent(std::size_t limit) const {
  // The limit is clamped: 10 asked of 3 rows gives 3.
  return {newest_.begin(), newest_.begin() + static_cast<std::ptrdiff_t>(std::min(limit, newest_.size()))};
}

}  // namespace tavirel::launcher::controller
