// The run history (run_history.json): the newest KEEP records of product starts
// and early deaths, oldest first. Read anew at every query; no in-memory copy.
// Any thread, any process: every addition is a read-modify-write under the
// history's lock, which other processes sharing the data folder take too (see
// json_file.h).
// Failures: an unreadable history reads as empty; a failed write drops the new
// record silently. Records with a missing or mistyped product, event or time
// are skipped; a missing or mistyped detail reads as empty (see has_detail).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::launcher::history {

inline constexpr std::size_t KEEP = 300;

struct RunRecord {
  std::string product;
  std::string event;  // "start", "error" or "done"
  std::int64_t ts = 0;
  std::string detail;
  // False when the stored record has no text detail at all (an older or
  // foreign record), as opposed to an empty one.
  bool has_detail = true;
};

void add(std::string_view product, std::string_view event, std::string_view detail = {});

// Records of today (from local midnight on) by event.
int today_runs();
int today_errors();

// Time of the newest "start" record of `product`.
std::optional<std::int64_t> last_run(std::string_view product);

// The newest records, newest first, at most `limit`.
std::vector<RunRecord> recent(std::size_t limit = 8);

// "실행한 적 없음", "오늘 14:30", "어제 09:12" or "3월 2일"; "알 수 없음" for a
// time before 1970 or after the year 3000, which no real run has.
std::string fmt_when(std::optional<std::int64_t> when);

}  // namespace tavirel::launcher::history
