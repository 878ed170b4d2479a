// The hand-over from worker threads to the interface thread.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "support/ui_probe.h"
#include "launcher/ui/tk/widgets.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui::tk {
namespace {

using namespace std::chrono_literals;

// Posts actions from worker threads through a Handover and checks what reaches the interface
// thread, which is the thread running the test body. Actions run while that thread pumps its event
// loop, so a test starts the posting and then pumps until a counter shows the result. The counters
// are plain variables because only posted actions write them.
class HandoverTest : public test::UiTest {};

TEST_F(HandoverTest, EveryActionFromEveryThreadRunsOnceInOrder) {
  constexpr int THREADS = 8;
  constexpr int ACTIONS = 10'000;
  const std::thread::id interface_thread = std::this_thread::get_id();
  std::array<std::vector<int>, THREADS> seen;  // touched on the interface thread only
  int total = 0;
  bool off_thread = false;
  Handover handover = app().handover();
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop changes it while earlier workers already run.
    workers.emplace_back([&, t] {
      for (int i = 0; i < ACTIONS; ++i) {
        ASSERT_TRUE(handover.post([&, t, i] {
          off_thread |= std::this_thread::get_id() != interface_thread;
          seen[static_cast<std::size_t>(t)].push_back(i);
          ++total;
        }));
      }
    });
  }
  EXPECT_TRUE(probe::pump_until([&] { return total == THREADS * ACTIONS; }, 60s));
  for (auto& worker : workers) worker.join();
  // The total can be right while a duplicate is still queued; pumping a little longer lets an
  // extra run push it above 80,000.
  probe::pump_until([] { return false; }, 20ms);
  EXPECT_EQ(total, THREADS * ACTIONS);
  EXPECT_FALSE(off_thread);
  for (const auto& actions : seen) {
    ASSERT_EQ(actions.size(), static_cast<std::size_t>(ACTIONS));
    for (int i = 0; i < ACTIONS; ++i) ASSERT_EQ(actions[static_cast<std::size_t>(i)], i);
  }
}

TEST_F(HandoverTest, AfterTheWindowClosedPostsFailQuietlyAndQueuedActionsAreDropped) {
  Handover handover = app().handover();
  int runs = 0;
  ASSERT_TRUE(handover.post([&] { ++runs; }));  // queued but not yet run
  root().destroy();
  EXPECT_FALSE(handover.post([&] { ++runs; }));
  std::thread late([&] { EXPECT_FALSE(handover.post([&] { ++runs; })); });
  late.join();
  probe::pump_until([] { return false; }, 50ms);
  EXPECT_EQ(runs, 0);

  app_.reset();  // and after the whole application is gone
  // The handover outlives the application it came from and must still answer false.
  std::thread gone([&] { EXPECT_FALSE(handover.post([&] { ++runs; })); });
  gone.join();
  EXPECT_EQ(runs, 0);
}

TEST_F(HandoverTest, AFailingActionIsReportedAndTheNextOneRuns) {
  Handover handover = app().handover();
  int after = 0;
  std::thread worker([&] {
    // Both posts come from one thread, so the throwing action runs first; the second one counting
    // proves that the exception stopped neither the loop nor the queue.
    handover.post([] { throw std::runtime_error("worker result broke"); });
    handover.post([&] { ++after; });
  });
  worker.join();
  EXPECT_TRUE(probe::pump_until([&] { return after == 1; }, 5s));
  ASSERT_EQ(callback_failures_.size(), 1U);
  EXPECT_EQ(callback_failures_.front(), "worker result broke");
  callback_failures_.clear();
}

}  // namespace
}  // namespace tavirel::launcher::ui::tk
