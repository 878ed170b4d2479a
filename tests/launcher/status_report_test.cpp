/*
 * Checks that counts and run times read from parsed JSON come back as nullopt, not clamped or
 * rounded, when they do not fit an integer, and that a missing member is judged by each reader in
 * its own way.
 */
#include "launcher/status_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace status_report = tavirel::launcher::status_report;
using status_report::Json;

TEST(StatusReport, OnlyWholeNumbersInTheIntegerRangeAreCounts) {
  // 5.0 and 1e3 parse as floating point and still count because their value is whole.
  // 18446744073709551615 fits an unsigned 64-bit integer, so an unchecked cast to int64_t would
  // give -1.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"0", 0},
      {"5", 5},
      {"5.0", 5},
      {"1e3", 1000},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},   // one past the integer range
      {"18446744073709551615", std::nullopt},
      {"9.2233720368547758e18", std::nullopt}, // 2^63 as a double
      {"1e30", std::nullopt},
      {"-3", std::nullopt},
      {"-0.5", std::nullopt},
      {"2.5", std::nullopt},
      {"\"5\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(status_report::status_count(Json::parse(text)), expected);
  }
}

TEST(StatusReport, MissingCountersAreZeroAndOddOnesAbsent) {
  const auto counts = [](const char* text) {
    const status_report::TodayCounts today = status_report::today_counts(Json::parse(text));
    return std::vector<std::optional<std::int64_t>>{today.done, today.ok, today.fail};
  };
  using Counts = std::vector<std::optional<std::int64_t>>;
  EXPECT_EQ(counts(R"({})"), (Counts{0, 0, 0}));
  EXPECT_EQ(counts(R"({"today":"yes"})"), (Counts{0, 0, 0}));
  // A missing ok and a null fail both read as 0, although status_count on its own turns null into
  // nullopt.
  EXPECT_EQ(counts(R"({"today":{"done":4,"fail":null}})"), (Counts{4, 0, 0}));
  EXPECT_EQ(counts(R"({"today":{"done":1e30,"ok":7.0,"fail":-1}})"), (Counts{std::nullopt, 7, std::nullopt}));

  EXPECT_EQ(status_report::last_run(Json::parse(R"({"last_run":1735700000})")), 1735700000);
  EXPECT_EQ(status_report::last_run(Json::parse(R"({"last_run":1e300})")), std::nullopt);
  // A missing last_run stays absent, unlike the counters, which fall back to 0.
  EXPECT_EQ(status_report::last_run(Json::parse(R"({})")), std::nullopt);
}

}  // namespace
