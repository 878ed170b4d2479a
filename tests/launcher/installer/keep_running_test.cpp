// Keeping products running: real fake-product processes that end by
// themselves after their start window are started again with the back-off,
// asked-for ends are not, the watch gives up after its limit, a healthy run
// starts the count over, multi-instance products are kept per instance, and
// the set of running products is written for the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "launcher/background_writer.h"
#include "launcher/installer/keep_running.h"
#include "launcher/installer/supervision_fixture.h"
#include "launcher/run_settings.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::SupervisionTest;
using Clock = std::chrono::steady_clock;

class KeepRunningTest : public SupervisionTest {
 protected:
  void SetUp() override {
    SupervisionTest::SetUp();
    timing.change([](SupervisionTiming& t) {
      // A 100 ms start window; the products that end by themselves run 600 ms,
      // so that a late watcher on a loaded machine still sees them outlive it
      // (an end inside the window is the start watcher's, restarted by it).
      t.early_death_polls = 2;
      t.keep_running_poll = 10ms;
      t.restart_backoff = 150ms;
      t.restart_backoff_max = 600ms;
      t.running_set_grace = 300ms;
    });
  }
  // The pid of each start of the product and when it was first seen, until
  // `done` holds or `limit` passes; the ends are seen through the handles.
  struct Start {
    std::int64_t pid = 0;
    Clock::time_point seen;
    Clock::time_point ended;
  };
  std::vector<Start> follow(const std::string& product, const std::function<bool(const std::vector<Start>&)>& done,
                            std::chrono::milliseconds limit = 20s) {
    std::vector<Start> starts;
    ProcessHandle current;
    const auto deadline = Clock::now() + limit;
    while (!done(starts) && Clock::now() < deadline) {
      if (current && starts.back().ended == Clock::time_point{} && current->poll()) starts.back().ended = Clock::now();
      if (ProcessHandle newest = newest_process(product); newest && newest != current) {
        current = newest;
        starts.push_back({.pid = newest->pid(), .seen = Clock::now()});
      }
      std::this_thread::sleep_for(2ms);
    }
    return starts;
  }
  static std::vector<std::string> running_set_on_disk() {
    background_writer::wait();
    return run_settings::last_running();
  }
};

TEST_F(KeepRunningTest, AnEndAfterTheStartWindowIsRestartedWithADoublingPauseUntilTheLimit) {
  install_fake("sample", {{"run_ms", 600}, {"exit_code", 3}});
  timing.change([](SupervisionTiming& t) { t.restart_limit = 4; });
  run_settings::set_keeps_running("sample", true);
  launch(catalog::describe_product("sample"));
  const std::vector<Start> starts = follow("sample", [](const std::vector<Start>&) {
    return keep_running_gave_up("sample").has_value();
  });
  ASSERT_EQ(starts.size(), 5u) << "the start and four restarts";
  // The pause before each restart: 150, 300, 600 and (at the longest) 600 ms.
  const int pauses[] = {150, 300, 600, 600};
  for (std::size_t i = 1; i < starts.size(); ++i) {
    ASSERT_NE(starts[i - 1].ended, Clock::time_point{});
    EXPECT_GE(starts[i].seen - starts[i - 1].ended, std::chrono::milliseconds(pauses[i - 1]) - 20ms) << "restart " << i;
  }
  EXPECT_TRUE(wait_for_background_work(10s));
  EXPECT_FALSE(is_running("sample"));
  ASSERT_TRUE(keep_running_gave_up("sample"));
  EXPECT_EQ(keep_running_gave_up("sample")->restarts, 4);
  EXPECT_EQ(restart_due_in("sample"), std::nullopt);
  EXPECT_EQ(rows("sample", "start"), 5);
  const auto records = history::recent(6);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].event, "error");
  EXPECT_EQ(records[0].detail, give_up_text(*keep_running_gave_up("sample")));
  EXPECT_EQ(records[0].detail, "계속 실행 유지 중단: 30분 안에 4번 다시 시작했지만 계속 종료됨");
  EXPECT_EQ(records[1].detail, "계속 실행 유지: 종료되어 다시 시작함 (4번째)");
  EXPECT_EQ(records[4].detail, "계속 실행 유지: 종료되어 다시 시작함 (1번째)");
  EXPECT_EQ(records[5].detail, "") << "the user's own start";

  // Starting it again by hand ends the give-up.
  set_behaviour(paths::version_dir("sample", "1.0.0"), {});
  launch(catalog::describe_product("sample"));
  EXPECT_EQ(keep_running_gave_up("sample"), std::nullopt);
}

TEST_F(KeepRunningTest, AHealthyRunStartsTheCountOver) {
  // Every run outlives healthy_run: the limit of one restart is never reached.
  install_fake("sample", {{"run_ms", 600}, {"exit_code", 0}});
  timing.change([](SupervisionTiming& t) {
    t.restart_limit = 1;
    t.healthy_run = 200ms;
  });
  run_settings::set_keeps_running("sample", true);
  launch(catalog::describe_product("sample"));
  const std::vector<Start> starts = follow("sample", [](const std::vector<Start>& s) { return s.size() >= 4; });
  EXPECT_EQ(starts.size(), 4u) << "an end with status 0 is an end nobody asked for, too";
  EXPECT_EQ(keep_running_gave_up("sample"), std::nullopt);
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i].seen - starts[i - 1].ended, 150ms - 20ms) << "each pause is the first one again";
}

TEST_F(KeepRunningTest, EndsAskedForOrNotKeptAreNotRestarted) {
  const fs::path folder = install_fake("sample", {});
  run_settings::set_keeps_running("sample", true);
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(10s));  // its start window is over: watched
  stop("sample");
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(is_running("sample"));
  EXPECT_EQ(rows("sample", "start"), 1);

  // Switched off: an end is left alone.
  run_settings::set_keeps_running("sample", false);
  set_behaviour(folder, {{"run_ms", 600}, {"exit_code", 3}});
  launch(catalog::describe_product("sample"));
  EXPECT_TRUE(eventually([] { return !is_running("sample"); }));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(rows("sample", "start"), 2);

  // A restart that is due is dropped by a stop.
  run_settings::set_keeps_running("sample", true);
  timing.change([](SupervisionTiming& t) { t.restart_backoff = 60s; });
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(eventually([] { return restart_due_in("sample").has_value(); }));
  EXPECT_GE(*restart_due_in("sample"), 50);
  stop("sample");
  EXPECT_EQ(restart_due_in("sample"), std::nullopt);
}

// Two launchers on one data folder: the one whose restart comes second
// finds the product running from its folder and keeps that process.
TEST_F(KeepRunningTest, ARestartFindingTheProductStartedElsewhereKeepsThatOne) {
  const fs::path folder = install_fake("sample", {});
  timing.change([](SupervisionTiming& t) { t.restart_backoff = 400ms; });
  run_settings::set_keeps_running("sample", true);
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(10s));  // its start window is over: watched
  ASSERT_FALSE(newest_process("sample")->kill());
  ASSERT_TRUE(eventually([] { return restart_due_in("sample").has_value(); }));
  platform::Process elsewhere = platform::spawn_process(
      {.argv = {platform::path_to_utf8(folder / "fake_product")}, .working_dir = folder});
  ASSERT_TRUE(eventually([] { return !restart_due_in("sample").has_value(); }));
  EXPECT_EQ(running_count("sample"), 1);
  EXPECT_EQ(newest_process("sample")->pid(), elsewhere.pid());
  EXPECT_EQ(rows("sample", "start"), 1) << "nothing was started a second time";
  // And it is kept in turn.
  ASSERT_FALSE(elsewhere.kill());
  EXPECT_TRUE(elsewhere.wait(5s).has_value());
  EXPECT_TRUE(eventually([] { return rows("sample", "start") == 2 && is_running("sample"); }));
}

TEST_F(KeepRunningTest, EachInstanceOfAMultiInstanceProductIsKept) {
  const fs::path folder = install_fake("sample", {}, {{"multi", true}});
  run_settings::set_keeps_running("sample", true);
  const catalog::ProductDescription description = catalog::describe_product("sample", {{"multi", true}});
  launch(description);
  launch(description);
  ASSERT_TRUE(wait_for_background_work(10s));  // their start windows are over
  ASSERT_EQ(running_count("sample"), 2);
  const std::vector<ProcessHandle> before = live_processes("sample");
  ASSERT_FALSE(before[0]->kill());
  ASSERT_TRUE(eventually([&] {
    const std::vector<ProcessHandle> now = live_processes("sample");
    return now.size() == 2 && now[0] == before[1] && rows("sample", "start") == 3;
  })) << "the other instance runs on; the ended one is started again, once";
  EXPECT_EQ(history::recent(1)[0].detail, "계속 실행 유지: 종료되어 다시 시작함 (1번째)");
}

TEST_F(KeepRunningTest, TheRunningSetKeepsWhatEndedAloneForTheGraceOnly) {
  const fs::path folder = install_fake("sample", {});
  install_fake("other", {{"run_ms", 250}, {"exit_code", 0}});
  launch(catalog::describe_product("sample"));
  launch(catalog::describe_product("other"));
  EXPECT_TRUE(eventually([] { return running_set_on_disk() == std::vector<std::string>{"sample", "other"}; }));
  // "other" ended by itself: still in the set for the grace, then not.
  ASSERT_TRUE(eventually([] { return !is_running("other"); }));
  EXPECT_EQ(running_set_on_disk(), (std::vector<std::string>{"sample", "other"}));
  EXPECT_TRUE(eventually([] {
    (void)running_products();
    return running_set_on_disk() == std::vector<std::string>{"sample"};
  }));
  // A stop leaves the set at once.
  stop("sample");
  EXPECT_EQ(running_set_on_disk(), std::vector<std::string>{});
}

TEST_F(KeepRunningTest, ProcessesAnEarlierLauncherStartedAreAdoptedAndStoppable) {
  const fs::path folder = install_fake("sample", {});
  // Started from the version folder as an earlier launcher did, unknown here.
  platform::Process earlier = platform::spawn_process(
      {.argv = {platform::path_to_utf8(folder / "fake_product")}, .working_dir = folder});
  ASSERT_FALSE(is_running("sample"));
  ASSERT_TRUE(eventually([&] { return !platform::programs_running_from(folder).empty(); }));
  std::this_thread::sleep_for(1200ms);
  const std::vector<ProcessHandle> adopted = adopt_running("sample");
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_EQ(adopted[0]->pid(), earlier.pid());
  EXPECT_EQ(running_count("sample"), 1);
  EXPECT_GE(uptime_seconds("sample"), 1) << "counted from its own start";
  EXPECT_TRUE(adopt_running("sample").empty()) << "never twice";
  EXPECT_TRUE(adopt_running("other").empty());
  EXPECT_EQ(rows("sample", "start"), 0);
  stop("sample");
  EXPECT_TRUE(earlier.wait(5s).has_value());
  EXPECT_FALSE(is_running("sample"));
}

}  // namespace
}  // namespace tavirel::launcher::installer
