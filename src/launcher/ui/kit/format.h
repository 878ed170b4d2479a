// Texts for sizes, durations and times, exactly as the views show them.
// No state; any thread. Times the system cannot convert give "-".
#pragma once

#include <cstdint>
#include <string>

namespace tavirel::launcher::ui {

// "1.5GB", "2MB" (halves to the even neighbour), "1KB" (at least 1).
std::string fmt_size(std::int64_t bytes);
// "{h}시간 {m}분", "{m}분", or "방금 시작" under a minute.
std::string fmt_uptime(std::int64_t seconds);
// Local time "%H:%M" of a Unix time.
std::string fmt_clock(double unix_time);
// Local date "%Y.%m.%d" of a Unix time.
std::string fmt_date(double unix_time);
// How long ago: "방금 전", "{m}분 전", "{h}시간 전", "{d}일 전"; the future counts as now.
std::string rel_time(double unix_time);
std::string rel_time(double unix_time, double now);

}  // namespace tavirel::launcher::ui
