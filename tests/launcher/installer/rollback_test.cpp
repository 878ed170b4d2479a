// Undoing an update whose new version dies at start: real installs from the
// development release server, real product processes and the real watcher.
#include "launcher/installer/rollback.h"

#include <gtest/gtest.h>

#include <thread>

#include "launcher/catalog.h"
#include "launcher/history.h"
#include "launcher/installer/install.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/paths.h"
#include "launcher/store.h"
#include "support/release_fixture.h"
#include "support/scoped_env.h"
#include "support/test_programs.h"

namespace tavirel::launcher::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Each test installs versions of one product with release(), launches the newest, and waits for
// the background watcher before it looks at the store, the version folders, the exit records and
// the history. The order matters: the watcher decides whether the replaced version stays or goes,
// so a look before wait_for_background_work() could see either state. The waits are shortened in
// SetUp.
class RollbackTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  ScopedSettings<SupervisionTiming> timing{supervision_timing()};

  void SetUp() override {
    timing.change([](SupervisionTiming& t) {
      t.early_death_poll = 50ms;  // a 1.2 s start window
      t.restart_pause = 50ms;
      t.stop_wait = 500ms;
    });
  }
  void TearDown() override {
    // Stopping comes first so that no product is left for a watcher to follow, and the exit
    // records are cleared last because a watcher still at work could add another one.
    stop_all();
    EXPECT_TRUE(wait_for_background_work(60s));
    for (const auto& [product, record] : exit_records()) _clear_exit(product);
  }

  // Publishes and installs `version` of "sample" as the fake product with `behaviour`.
  void release(const std::string& version, json behaviour, json meta = json::object()) {
    // With "record" the fake product writes a line to starts.jsonl at each start, which
    // starts_of() counts. Both json arguments are taken by value, so the caller's objects stay as
    // they were.
    behaviour["record"] = true;
    meta["entry"] = "fake_product";
    server.publish("sample", version, test::fake_product_members(FAKE_PRODUCT, behaviour));
    install("sample", *api::release_of({{"product", "sample"}, {"version", version}, {"meta", meta}}));
  }
  std::vector<std::string> version_folders() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(paths::app_dir("sample")))
      if (item.is_directory()) names.push_back(item.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // The order is that of strings: "10.0.0" would come before "2.0.0".
    std::sort(names.begin(), names.end());
    return names;
  }
  static int starts_of(const std::string& version) {
    const fs::path file = paths::version_dir("sample", version) / "starts.jsonl";
    // A version that never recorded a start has no file yet, which counts as zero starts.
    if (!fs::exists(file)) return 0;
    const std::string text = test::read_file(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  static std::string error_of(const std::function<void()>& step) {
    try {
      // An exception of another type is not caught here and fails the test that ran the step.
      step();
    } catch (const InstallerError& error) {
      return error.what();
    }
    return "(no error)";
  }
};

TEST_F(RollbackTest, AReleaseThatExitsAtOnceIsRolledBackAndTheOldVersionRuns) {
  release("1.0.0", json::object());  // runs until stopped
  // Ending after 0 ms with code 3 is an abnormal end at every start, so the watcher's restarts
  // cannot help either.
  release("2.0.0", {{"run_ms", 0}, {"exit_code", 3}});
  EXPECT_EQ(version_folders(), (std::vector<std::string>{"1.0.0", "2.0.0"})) << "the replaced version is kept";
  EXPECT_FALSE(rollback_offered("sample")) << "nothing has failed yet";

  launch(catalog::describe_product("sample"));
  // The failure goes on record only once the watcher has used up its restarts, so the checks below
  // have to wait for it.
  ASSERT_TRUE(wait_for_background_work(30s));
  ASSERT_TRUE(exit_record("sample")) << "the watcher gave up";
  EXPECT_TRUE(rollback_offered("sample"));

  EXPECT_EQ(roll_back("sample"), "sample을(를) 이전 버전(v1.0.0)으로 되돌렸습니다. 다시 실행해 보세요.");
  EXPECT_EQ(store::get("sample")->version, "1.0.0");
  // Rolling back uses up the kept version: 1.0.0 becomes the current one and nothing stands behind
  // it, which is why the second roll_back() at the end is refused.
  EXPECT_FALSE(store::get("sample")->previous);
  EXPECT_EQ(version_folders(), std::vector<std::string>{"1.0.0"});
  EXPECT_FALSE(rollback_offered("sample"));
  const auto row = history::recent(1).at(0);
  EXPECT_EQ(row.event, "rollback");
  EXPECT_EQ(row.detail, "이전 버전으로 되돌림: v2.0.0 → v1.0.0");

  // Only 2.0.0 has been launched so far; comparing with the count before the launch shows that
  // this one launch adds a single start, so the watcher restarted nothing.
  const int before = starts_of("1.0.0");
  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(30s));
  EXPECT_TRUE(is_running("sample")) << "the old version outlives its start window";
  EXPECT_EQ(starts_of("1.0.0"), before + 1);
  EXPECT_EQ(error_of([] { roll_back("sample"); }), "되돌릴 이전 버전이 없습니다.");
}

TEST_F(RollbackTest, AVersionThatOutlivesItsStartWindowLetsTheKeptOneGo) {
  release("1.0.0", json::object());
  EXPECT_FALSE(store::get("sample")->previous) << "a first install keeps nothing";
  release("2.0.0", json::object());
  // The kept version is still there after the install alone; it goes only after 2.0.0 has been
  // launched and has lived through its window.
  ASSERT_EQ(kept_previous_version("sample"), "1.0.0");

  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(30s));
  EXPECT_EQ(version_folders(), std::vector<std::string>{"2.0.0"});
  EXPECT_FALSE(store::get("sample")->previous);
  EXPECT_EQ(error_of([] { roll_back("sample"); }), "되돌릴 이전 버전이 없습니다.");
}

TEST_F(RollbackTest, OnlyTheLastReplacedVersionIsKept) {
  // Nothing is launched in this test, so the keeping and dropping seen here is the work of the
  // installs: the third one drops 1.0.0 and keeps 2.0.0.
  release("1.0.0", {{"run_ms", 0}});
  release("2.0.0", {{"run_ms", 0}});
  release("3.0.0", {{"run_ms", 0}});
  EXPECT_EQ(version_folders(), (std::vector<std::string>{"2.0.0", "3.0.0"}));
  EXPECT_EQ(kept_previous_version("sample"), "2.0.0");
  // A kept folder deleted by hand is nothing to roll back to.
  fs::remove_all(paths::version_dir("sample", "2.0.0"));
  // The store was not touched by the deletion, so this answer depends on the folder as well as on
  // the entry.
  EXPECT_EQ(kept_previous_version("sample"), std::nullopt);
  EXPECT_EQ(error_of([] { roll_back("sample"); }), "되돌릴 이전 버전이 없습니다.");
}

// 2.0.0 renamed the product and began to need Chrome (and a runtime link); the
// version it returns to must run as it did, not with 2.0.0's needs.
TEST_F(RollbackTest, TheRestoredVersionRunsWithItsOwnWholeEntry) {
  fs::create_directories(server.temp() / "no-chrome");
  // An empty folder as the whole PATH keeps a browser installed on the machine from being found
  // through it.
  test::ScopedEnv no_chrome("PATH", (server.temp() / "no-chrome").string());
  release("1.0.0", json::object(), {{"display_name", "샘플"}});
  // A copy of the entry, taken before the install of 2.0.0 replaces it in the store.
  const auto first = *store::get("sample");
  release("2.0.0", {{"run_ms", 0}, {"exit_code", 3}},
          {{"display_name", "샘플 2"}, {"requires", {"chrome"}}, {"kind", "app"}});
  ASSERT_EQ(store::get("sample")->requires_, std::vector<std::string>{"chrome"});
  // The launch is refused before any process starts, so the roll_back() that follows works without
  // an exit record of 2.0.0.
  EXPECT_EQ(error_of([] { launch(catalog::describe_product("sample")); }),
            "이 프로그램은 크롬 브라우저가 필요합니다. 크롬을 먼저 설치해 주세요.");

  // The message carries the restored name "샘플" and not "샘플 2", the name of the version being left.
  EXPECT_EQ(roll_back("sample"), "샘플을(를) 이전 버전(v1.0.0)으로 되돌렸습니다. 다시 실행해 보세요.");
  const auto restored = *store::get("sample");
  EXPECT_EQ(restored.version, "1.0.0");
  EXPECT_EQ(restored.display_name, "샘플");
  EXPECT_EQ(restored.requires_, first.requires_);
  EXPECT_EQ(restored.runtime_links, first.runtime_links);
  EXPECT_EQ(restored.kind, first.kind);
  EXPECT_EQ(restored.sha256, first.sha256);
  EXPECT_FALSE(restored.previous);

  launch(catalog::describe_product("sample"));
  ASSERT_TRUE(wait_for_background_work(30s));
  EXPECT_TRUE(is_running("sample")) << "1.0.0 starts without Chrome, as it always did";
}

// A record written before whole entries were kept: its kept version has only
// version, entry and SHA-256, and the rest comes from the current entry.
TEST_F(RollbackTest, AnOlderKeptVersionWithoutItsWholeEntryStillRollsBack) {
  release("1.0.0", json::object());
  release("2.0.0", {{"run_ms", 0}, {"exit_code", 3}});
  const fs::path record = paths::installed_file();
  json document = json::parse(test::read_file(record));
  // Only these three keys are given. The SHA-256 "ab" matches no file; it comes back unchanged
  // below, which shows that it is taken over from here.
  document["sample"]["previous"] = {{"version", "1.0.0"}, {"entry", "fake_product"}, {"sha256", "ab"}};
  // A name that neither release had, so finding it after the rollback proves that it came from the
  // current entry.
  document["sample"]["display_name"] = "지금 이름";
  test::write_file(record, document.dump(2));
  roll_back("sample");
  const auto restored = *store::get("sample");
  EXPECT_EQ(restored.version, "1.0.0");
  EXPECT_EQ(restored.sha256, "ab");
  EXPECT_EQ(restored.display_name, "지금 이름");
}

}  // namespace
}  // namespace tavirel::launcher::installer
