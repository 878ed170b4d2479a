// Real product processes for the supervision tests: the fake product,
// installed through the installer from the development release server, short
// waits, and a check at the end that every product process ended.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/history.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/paths.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer::test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Gives each test a release server, short waits and a recorder for what the launcher opens. A test
// installs the fake product with a chosen behaviour, starts and stops it through the installer,
// and reads the outcome from the history and the exit records. TearDown stops everything, waits
// for the watchers and fails the test if a child process is left.
class SupervisionTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  ScopedSettings<SupervisionTiming> timing{supervision_timing()};
  // Guards opened, because a page can be opened from a background thread while the test is reading
  // the list.
  std::mutex opened_lock;
  std::vector<std::string> opened;
  platform::LaunchRecorder previous_recorder;

  void SetUp() override {
    // The function refers to this fixture, so TearDown has to put the previous recorder back
    // before the fixture is gone.
    previous_recorder = platform::set_launch_recorder([this](const platform::LaunchRequest& request) {
      std::lock_guard guard(opened_lock);
      opened.push_back(request.program);
    });
    // A short start window keeps the suite fast; one test runs the real one.
    timing.change([](SupervisionTiming& t) {
      t.early_death_poll = 50ms;
      t.restart_pause = 100ms;
      t.stop_wait = 500ms;
    });
  }
  void TearDown() override {
    stop_all();
    // Watchers must have finished before the records are cleared and the recorder is taken away,
    // since they may still use both.
    EXPECT_TRUE(wait_for_background_work(60s));
    for (const auto& [product, record] : exit_records()) _clear_exit(product);
    platform::set_launch_recorder(previous_recorder);
    std::vector<std::string> left;
    for (const std::string& child : test::children_of_this_process())
      if (!child.ends_with(" release_server")) left.push_back(child);
    // An ended process may take a moment to be reaped, so the list is built anew on each try for
    // up to 3 s. The release server is left out because it belongs to the fixture and is still
    // running here.
    EXPECT_TRUE(eventually([&] {
      left.clear();
      for (const std::string& child : test::children_of_this_process())
        if (!child.ends_with(" release_server")) left.push_back(child);
      return left.empty();
    }, 3s)) << "every product process ended and was reaped: " << (left.empty() ? "" : left.front());
  }

  // Installs `product` as the fake product with `behaviour`; `meta` as released.
  fs::path install_fake(const std::string& product, const json& behaviour, json meta = json::object(),
                        std::vector<test::ZipMember> extra = {}) {
    auto members = test::fake_product_members(FAKE_PRODUCT, behaviour);
    members.insert(members.end(), extra.begin(), extra.end());
    server.publish(product, "1.0.0", members);
    // Only a default: a test that starts the product through a script names that script in its own
    // meta.
    if (!meta.contains("entry")) meta["entry"] = "fake_product";
    install(product, *api::release_of({{"product", product}, {"version", "1.0.0"}, {"meta", meta}}));
    return paths::version_dir(product, "1.0.0");
  }
  void set_behaviour(const fs::path& folder, const json& behaviour) {
    // The temporary stream is closed at the end of the statement, so a start that follows reads
    // the whole file. A process that has already read its behaviour keeps the old one.
    std::ofstream(folder / "fake_product.json") << behaviour.dump();
  }
  static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the first look at the clock, so one that already holds costs
    // no waiting.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  static int rows(const std::string& product, const std::string& event) {
    int count = 0;
    // Each matching row adds 1 and any other adds 0. Only the newest 1000 rows are looked at.
    for (const auto& row : history::recent(1000)) count += row.product == product && row.event == event;
    return count;
  }
};

}  // namespace tavirel::launcher::installer::test_support
