// The run history read once for a page: last starts, today's counts, newest rows.
#include "launcher/controller/run_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavirel::launcher::controller {
namespace {

TEST(RunSummaryTest, OneReadAnswersLastRunsTodaysCountsAndTheNewestRows) {
  test::TempDir temp;
  test::ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp.path()));
  const std::int64_t now = 1'700'000'000;
  // The day boundary is taken from the fixed now, not from the clock, so the rows below keep their
  // places whenever the test runs.
  const std::int64_t midnight = local_midnight(now);
  ASSERT_LE(midnight, now);
  ASSERT_GT(midnight, now - 86400);
  nlohmann::json rows = nlohmann::json::array();
  // Oldest first and on both sides of midnight: two rows fall before it, one exactly on it and
  // three after.
  const struct {
    const char* product;
    const char* event;
    std::int64_t ts;
  } seeded[] = {{"a", "start", midnight - 10}, {"a", "error", midnight - 5}, {"b", "start", midnight},
                {"a", "start", midnight + 60}, {"b", "error", midnight + 70}, {"a", "done", midnight + 80}};
  for (const auto& row : seeded)
    rows.push_back({{"product", row.product}, {"event", row.event}, {"ts", row.ts}, {"detail", ""}});
  test::write_file(temp.path() / "run_history.json", rows.dump());

  const RunSummary runs = RunSummary::read(now);
  // The newest row of "a" is its "done" at midnight + 80, but only a "start" counts as a run.
  EXPECT_EQ(runs.last_run("a"), midnight + 60);
  EXPECT_EQ(runs.last_run("b"), midnight);
  EXPECT_EQ(runs.last_run("c"), std::nullopt);
  EXPECT_EQ(runs.today("start"), 2) << "midnight itself counts as today";
  // The error at midnight - 5 belongs to yesterday, which leaves the one of "b" at midnight + 70.
  EXPECT_EQ(runs.today("error"), 1);
  // Newest first: "done" at + 80, then the error of "b" at + 70.
  const auto newest = runs.recent(2);
  ASSERT_EQ(newest.size(), 2U);
  EXPECT_EQ(newest[0].event, "done");
  EXPECT_EQ(newest[1].product, "b");
  // A limit above the number of rows returns what there is.
  EXPECT_EQ(runs.recent(50).size(), 6U);
}

}  // namespace
}  // namespace tavirel::launcher::controller
