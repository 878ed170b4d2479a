/*
 * Checks the text built for sizes, running times, relative times and clock times, mostly from
 * tables of inputs on either side of a unit's boundary. Each table loop adds its input to the
 * failure message, which tells a broken row from the others. Sizes and durations need only plain
 * numbers, while the clock and date tests depend on the process's time zone and so run in a
 * fixture that sets it to UTC.
 */
#include "launcher/ui/kit/format.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/scoped_env.h"

namespace tavirel::launcher::ui {
namespace {

constexpr std::int64_t KIB = 1024;
constexpr std::int64_t MIB = 1024 * KIB;
constexpr std::int64_t GIB = 1024 * MIB;

// Kilobytes drop the fraction (2047 bytes is 1KB) and never go below 1KB, even for zero or
// negative input. Megabytes round to the nearest, so one byte short of a gigabyte reads 1024MB.
TEST(FmtSize, UnitsRoundingAndFloor) {
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "1KB"},
      {KIB - 1, "1KB"},
      {-5, "1KB"},
      {2047, "1KB"},
      {MIB - 1, "1023KB"},
      {MIB, "1MB"},
      {MIB + MIB / 2, "2MB"},      // 1.5: even neighbour 2
      {2 * MIB + MIB / 2, "2MB"},  // 2.5: even neighbour 2
      {3 * MIB + MIB / 2, "4MB"},
      {MIB + MIB / 2 + 1, "2MB"},
      {GIB - 1, "1024MB"},
      {GIB, "1.0GB"},
      {GIB + GIB / 2, "1.5GB"},
      {10 * GIB, "10.0GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_size(c.bytes), c.text) << c.bytes;
}

TEST(FmtUptime, Boundaries) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "방금 시작"}, {59, "방금 시작"}, {60, "1분"},          {3599, "59분"},
      {3600, "1시간 0분"}, {3661, "1시간 1분"}, {90061, "25시간 1분"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_uptime(c.seconds), c.text) << c.seconds;
}

TEST(RelTime, BoundariesFutureAndWholeSeconds) {
  const double now = 1'700'000'000.0;
  const struct {
    double ts;
    const char* text;
  } cases[] = {
      {now - 59, "방금 전"},  {now + 3600, "방금 전"},  {now - 60, "1분 전"},      {now - 3599, "59분 전"},
      {now - 3600, "1시간 전"}, {now - 86399, "23시간 전"}, {now - 86400, "1일 전"}, {now - 30 * 86400, "30일 전"},
  };
  for (const auto& c : cases) EXPECT_EQ(rel_time(c.ts, now), c.text) << now - c.ts;
  // Both ends are cut to whole seconds before subtracting: 1000 - 940 = 60.
  EXPECT_EQ(rel_time(940.9, 1000.2), "1분 전");
  EXPECT_EQ(rel_time(std::nan(""), now), "방금 전");
  EXPECT_FALSE(rel_time(now - 120).empty());
}

class LocalTime : public ::testing::Test {
 protected:
  // TZ is already overridden when the fixture is constructed, so tzset picks up UTC here.
  void SetUp() override { tzset(); }
  // The override is dropped before tzset; in the other order later tests in this process would
  // stay on UTC.
  void TearDown() override {
    env_.reset();
    tzset();
  }
  std::unique_ptr<test::ScopedEnv> env_ = std::make_unique<test::ScopedEnv>("TZ", "UTC");
};

TEST_F(LocalTime, ClockAndDate) {
  EXPECT_EQ(fmt_clock(1'700'000'000), "22:13");
  EXPECT_EQ(fmt_date(1'700'000'000), "2023.11.14");
  EXPECT_EQ(fmt_clock(0), "00:00");
  EXPECT_EQ(fmt_date(0), "1970.01.01");
  EXPECT_EQ(fmt_clock(1'700'000'039.9), "22:13");  // 22:13:59.9
}

TEST_F(LocalTime, UnconvertibleTimesGiveDash) {
  for (double ts : {1e18, 4e10, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(fmt_clock(ts), "-") << ts;
    EXPECT_EQ(fmt_date(ts), "-") << ts;
  }
}

}  // namespace
}  // namespace tavirel::launcher::ui
