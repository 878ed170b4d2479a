/*
 * Turns loosely typed status JSON into counts that are either exact or absent. today_counts and
 * last_run fetch a member, then status_count judges it by its JSON number type. They differ on a
 * missing or null member: a counter becomes 0, the last run becomes absent.
 */
#include "launcher/status_report.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace tavirel::launcher::status_report {

namespace {

// 2^63, exactly representable: every whole double below it fits an int64.
constexpr double INT64_END = 9223372036854775808.0;

// The pointer refers into object, so it is valid only while that object lives unchanged.
const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::int64_t> counter(const Json& today, std::string_view name) {
  const Json* value = member(today, name);
  return value ? status_count(*value) : std::optional<std::int64_t>(0);
}

}  // namespace

std::optional<std::int64_t> status_count(const Json& value) noexcept {
  // Unsigned comes first because is_number_integer is also true for unsigned values; read as
  // int64_t, 18446744073709551615 would turn into -1.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0) return std::nullopt;
    return number;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The range is tested before the cast, since converting a double that int64_t cannot hold is
    // undefined behaviour. 2.5 fails because trunc gives 2, and 2^63 itself fails the upper bound.
    if (!std::isfinite(number) || number < 0 || number >= INT64_END || std::trunc(number) != number)
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

TodayCounts today_counts(const Json& status) noexcept {
  const Json* today = member(status, "today");
  if (!today || !today->is_object()) return TodayCounts{.done = 0, .ok = 0, .fail = 0};
  return TodayCounts{.done = counter(*today, "done"), .ok = counter(*today, "ok"), .fail = counter(*today, "fail")};
}

std::optional<std::int64_t> last_run(const Json& status) noexcept {
  const Json* value = member(status, "last_run");
  return value ? status_count(*value) : std::nullopt;
}

}  // namespace tavirel::launcher::status_report
