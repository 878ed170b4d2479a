/*
 * Turns byte counts, durations and Unix times into short display texts. Clock and date texts share
 * one guarded conversion to local time, whose empty result both show as "-". Relative times come
 * from plain subtraction and need no calendar conversion.
 */
#include "launcher/ui/kit/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/platform.h"

namespace tavirel::launcher::ui {

namespace {

constexpr std::int64_t KIB = 1024;
constexpr std::int64_t MIB = 1024 * KIB;
constexpr std::int64_t GIB = 1024 * MIB;
// Users run Windows, whose local-time conversion ends with the year 3000;
// later (and negative) times count as unconvertible on every system alike.
constexpr double LAST_CONVERTIBLE = 32535215999.0;

std::optional<std::tm> local(double unix_time) {
  // Must come before the cast below: converting NaN or a value outside time_t's range to an
  // integer is undefined behaviour.
  if (!std::isfinite(unix_time) || unix_time < 0.0 || unix_time > LAST_CONVERTIBLE) return std::nullopt;
  const std::tm tm = platform::local_time(static_cast<std::time_t>(unix_time));
  // The zone offset can carry a time near either limit into a neighbouring year: 0 falls in 1969
  // west of Greenwich and is rejected here.
  if (tm.tm_year + 1900 < 1970 || tm.tm_year + 1900 > 3000) return std::nullopt;
  return tm;
}

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string fmt_size(std::int64_t bytes) {
  char text[48];
  if (bytes >= GIB) {
    std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(bytes) / static_cast<double>(GIB));
  } else if (bytes >= MIB) {
    // printf rounds an exact half to the even neighbour.
    std::snprintf(text, sizeof text, "%.0fMB", static_cast<double>(bytes) / static_cast<double>(MIB));
  } else {
    // Whole KiB, remainder dropped: 2047 bytes give 1KB. Anything under 1024, zero included, is
    // raised to 1.
    const std::int64_t kib = bytes / KIB;
    std::snprintf(text, sizeof text, "%lldKB", static_cast<long long>(kib < 1 ? 1 : kib));
  }
  return text;
}

std::string fmt_uptime(std::int64_t seconds) {
  if (seconds >= 3600) {
    // For 3725 seconds: 3725 / 3600 is 1 hour, the remaining 125 / 60 is 2 minutes, and the last 5
    // seconds are dropped.
    return std::to_string(seconds / 3600) + "시간 " + std::to_string(seconds % 3600 / 60) + "분";
  }
  if (seconds >= 60) return std::to_string(seconds / 60) + "분";
  return "방금 시작";
}

std::string fmt_clock(double unix_time) {
  const std::optional<std::tm> tm = local(unix_time);
  if (!tm) return "-";
  return two_digits(tm->tm_hour) + ":" + two_digits(tm->tm_min);
}

std::string fmt_date(double unix_time) {
  const std::optional<std::tm> tm = local(unix_time);
  if (!tm) return "-";
  // std::tm counts years from 1900 and months from 0, hence the two offsets.
  return std::to_string(tm->tm_year + 1900) + "." + two_digits(tm->tm_mon + 1) + "." + two_digits(tm->tm_mday);
}

std::string rel_time(double unix_time) { return rel_time(unix_time, static_cast<double>(std::time(nullptr))); }

std::string rel_time(double unix_time, double now) {
  if (!std::isfinite(unix_time) || !std::isfinite(now)) return "방금 전";
  // Far beyond any real time; keeps the whole-second arithmetic in range.
  const auto whole = [](double value) {
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -1e15, 1e15)));
  };
  // Each time is cut to whole seconds before subtracting, so 60.9 seen at 120.1 is 60 seconds old
  // and reads as one minute, though only 59.2 have passed.
  const std::int64_t diff = whole(now) - whole(unix_time);
  if (diff < 60) return "방금 전";
  if (diff < 3600) return std::to_string(diff / 60) + "분 전";
  if (diff < 86400) return std::to_string(diff / 3600) + "시간 전";
  return std::to_string(diff / 86400) + "일 전";
}

}  // namespace tavirel::launcher::ui
