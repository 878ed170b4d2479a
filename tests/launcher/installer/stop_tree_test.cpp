// Stopping a batch product ends everything it started, also what left its
// process group: the fake product, installed through the installer from the
// development release server and started by a script, starts a grandchild that
// makes a session of its own (setsid), as daemons and some servers do.
// POSIX only: on Windows a product's whole tree is in the job object its start
// made, and the platform tests end such trees there (Stop.KillTree*).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <thread>

#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/paths.h"
#include "support/child_process.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class StopTreeTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  ScopedSettings<SupervisionTiming> timing{supervision_timing(), [](SupervisionTiming& t) { t.stop_wait = 2s; }};
  int grandchild = 0;

  void TearDown() override {
    stop_all();
    EXPECT_TRUE(wait_for_background_work(60s));
    for (const auto& [product, record] : exit_records()) _clear_exit(product);
    // A grandchild that escaped would outlive the test: end it here, by its id.
    if (grandchild > 0 && test::process_alive(grandchild)) test::kill_process(grandchild);
  }

  // Installs the fake product started by "start.sh" and launches it; returns the
  // folder once its grandchild has left the group and said so.
  fs::path launch_batch_product(const json& behaviour) {
    auto members = test::fake_product_members(FAKE_PRODUCT, behaviour);
    members.push_back({.name = "start.sh", .data = "./fake_product\n", .unix_mode = 0755});
    server.publish("sample", "1.0.0", members);
    install("sample",
            *api::release_of({{"product", "sample"}, {"version", "1.0.0"}, {"meta", {{"entry", "start.sh"}}}}));
    const fs::path folder = paths::version_dir("sample", "1.0.0");
    launch(catalog::describe_product("sample"));
    grandchild = test::wait_for_pid_file(folder / "grandchild.pid", 10s);
    EXPECT_GT(grandchild, 0) << "the product started its grandchild";
    return folder;
  }
};

TEST_F(StopTreeTest, GrandchildInASessionOfItsOwnEndsWithTheProduct) {
  launch_batch_product({{"grandchild", true}, {"grandchild_setsid", true}});
  ASSERT_TRUE(test::process_alive(grandchild));
  ASSERT_EQ(::getsid(grandchild), grandchild) << "the grandchild left the product's group and session";
  const auto product = newest_process("sample");
  ASSERT_TRUE(product);
  ASSERT_NE(::getpgid(grandchild), product->pid());

  stop("sample");
  EXPECT_FALSE(is_running("sample"));
  EXPECT_TRUE(eventually([&] { return !test::process_alive(grandchild); }, 3s))
      << "grandchild " << grandchild << " survived the stop";
}

}  // namespace
}  // namespace tavirel::launcher::installer
#endif  // _WIN32
