// The numbers of a product's own status file ("tavirel_status.json", written by
// the product and read by installer::read_status): today's counters and the
// time of its last work, as tavirelctl's report and the window's dashboard and
// problem list show them. One rule for all of them, so the same file never
// shows two different numbers.
//
// A product writes what it likes; a number is shown only when it is a count:
// a whole number from 0 up to the largest 64-bit integer (5 and 5.0 alike).
// Anything else that is there (1e30, -3, 2.5, "5", true) is shown as absent,
// never cut or wrapped into some other number.
//
// Pure; any thread. Never throws.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::status_report {

using Json = nlohmann::ordered_json;

// `value` as a count, or absent when it is none.
std::optional<std::int64_t> status_count(const Json& value) noexcept;

// today.done, today.ok and today.fail of a status object. A counter that is
// missing or null is 0 (as is every counter when "today" is missing or no
// object); one that is there but no count is absent.
struct TodayCounts {
  std::optional<std::int64_t> done;
  std::optional<std::int64_t> ok;
  std::optional<std::int64_t> fail;
};
TodayCounts today_counts(const Json& status) noexcept;

// last_run of a status object (Unix seconds), or absent when it is missing,
// null or no count.
std::optional<std::int64_t> last_run(const Json& status) noexcept;

}  // namespace tavirel::launcher::status_report
