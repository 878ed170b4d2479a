// The controller's state without a window: manifest intake, product list and
// status, names, kinds and the lists the pages show.
#include "launcher/controller/state.h"

#include <gtest/gtest.h>

#include <memory>

#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/run_settings.h"
#include "launcher/store.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::controller {
namespace {

// Gives each test an empty data root and a fresh State. The member order matters: home_env takes
// its value from home, and both must be in place before State is constructed. Members go in
// reverse, so the variable is restored before the folder is removed.
class StateTest : public ::testing::Test {
 protected:
  test::TempDir home;
  test::ScopedEnv home_env{"TAVIREL_HOME", home.path().string()};
  State state;

  // Registered processes and exit records are reached through free functions, not through State,
  // so a leftover would be seen by the next test. TearDown runs before the members are destroyed,
  // while the data root still exists.
  void TearDown() override {
    installer::stop_all();
    for (const auto& [product, record] : installer::exit_records()) installer::_clear_exit(product);
  }
  // Writes only the record, no files. A test that needs the program's folder has to create it as
  // well.
  static void install(const std::string& product, const std::string& version, const std::string& name = {},
                      const std::string& kind = "app") {
    store::set_installed(product, {.version = version, .entry = "run", .display_name = name, .kind = kind});
  }
  // A real process registered for `product`, as a launch would.
  static void run(const std::string& product) {
    // The child sleeps long enough to be alive when the status is asked for; TearDown ends it
    // early through stop_all().
    auto process = std::make_shared<platform::Process>(platform::spawn_process({.argv = {CORE_CHILD, "sleep", "30"}}));
    installer::_register(product, process);
  }
};

// "quill" is listed twice: it keeps its first position but takes the version of the later entry,
// 1.1. The launcher itself, runtimes and malformed entries must not turn up as products.
TEST_F(StateTest, ManifestIntakeKeepsFirstPlaceTakesLaterRecordAndSkipsNonProducts) {
  state.set_manifest(api::manifest_of(Json::parse(R"({
    "releases": [
      {"product": "quill", "version": "1.0"},
      {"product": "launcher", "version": "9.9"},
      {"product": "runtime-ffmpeg", "version": "6.0"},
      {"product": "lumen", "version": "2.0"},
      {"product": "quill", "version": "1.1"},
      "junk", {"version": "3.0"}
    ],
    "notices": [{"id": "n1", "kind": "banner"}, 7],
    "launcher": {"version": "1.5.19"}})")));
  // Installed in reverse name order, so that the sorting of products the server does not list
  // becomes visible.
  install("zeta", "1.0");
  install("alpha", "1.0");
  // The installed record spells a runtime with a colon, the manifest with a hyphen; both forms are
  // kept out of the product lists.
  install("runtime:ffmpeg", "6.0");
  // Server order comes first, then the installed products the server does not list, by name.
  EXPECT_EQ(state.products(), (std::vector<std::string>{"quill", "lumen", "alpha", "zeta"}));
  EXPECT_EQ(state.installed_products(), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(state.release("quill")->version, "1.1");
  // The bare 7 among the notices is not an object and is dropped.
  EXPECT_EQ(state.notices().size(), 1U);
  EXPECT_EQ(std::get<2>(state.manifest_key()), "1.5.19");
  // 1.5.19 counts as an update and 1.5.18 below does not, so this pair depends on the version of
  // the launcher under test and has to move along with it.
  ASSERT_TRUE(state.launcher_update_info());
  // A new manifest replaces the old one as a whole: without a "releases" key the earlier releases
  // are gone, not kept.
  state.set_manifest(api::manifest_of(Json::parse(R"({"launcher": {"version": "1.5.18"}})")));
  EXPECT_FALSE(state.launcher_update_info());
  EXPECT_TRUE(state.releases().empty());
}

// The order pinned here is busy, running, launching, and only then what a comparison of the record
// with the manifest yields. "both" qualifies for several at once, so that each step shows which
// one wins.
TEST_F(StateTest, StatusPrecedence) {
  state.set_manifest(api::manifest_of(Json::parse(R"({"releases": [
    {"product": "fresh", "version": "2.0"}, {"product": "old", "version": "2.0"},
    {"product": "busy_new", "version": "1.0"}, {"product": "up", "version": "2.0"},
    {"product": "both", "version": "2.0"}]})")));
  install("old", "1.0");
  install("up", "2.0");
  install("gone", "1.0");
  install("both", "1.0");
  // A job without an installed record, as during a first install.
  state.jobs().start("busy_new");
  run("both");
  // "both" is now outdated, running and launching; "up" is launching and otherwise current.
  state.launching.insert("both");
  state.launching.insert("up");
  EXPECT_EQ(state.status_of("fresh"), ProductStatus::not_installed);
  EXPECT_EQ(state.status_of("busy_new"), ProductStatus::busy);  // a first install is busy, not "not installed"
  EXPECT_EQ(state.status_of("old"), ProductStatus::outdated);
  EXPECT_EQ(state.status_of("both"), ProductStatus::running);  // running outranks launching
  EXPECT_EQ(state.status_of("up"), ProductStatus::launching);
  // Installed, but absent from the manifest.
  EXPECT_EQ(state.status_of("gone"), ProductStatus::unlisted);
  // With the launching mark gone, the version comparison shows through again: 2.0 against 2.0.
  state.launching.erase("up");
  EXPECT_EQ(state.status_of("up"), ProductStatus::current);
  // A job outranks even a running process.
  state.jobs().start("both");
  EXPECT_EQ(state.status_of("both"), ProductStatus::busy);
  EXPECT_EQ(status_name(ProductStatus::not_installed), "not_installed");
}

// After a rollback the failed release (version 2.0 with SHA-256 "abc") is held:
// no update while the server offers that very release, one as soon as it offers
// another.
TEST_F(StateTest, AHeldReleaseIsNoUpdateUntilTheServerOffersAnother) {
  // The same release means the same version and the same hash, compared without regard to case. An
  // offer without a hash is matched by version alone. A different hash under version 2.0, or
  // version 2.1 with the same hash, is another release.
  const struct {
    const char* offered;
    ProductStatus status;
  } cases[] = {
      {R"({"product": "p", "version": "2.0", "sha256": "abc"})", ProductStatus::current},
      {R"({"product": "p", "version": "2.0", "sha256": "ABC"})", ProductStatus::current},
      {R"({"product": "p", "version": "2.0"})", ProductStatus::current},
      {R"({"product": "p", "version": "2.0", "sha256": "abd"})", ProductStatus::outdated},
      {R"({"product": "p", "version": "2.1", "sha256": "abc"})", ProductStatus::outdated},
  };
  // Version 1.0 is installed, so without the hold each offer below would read as outdated.
  store::set_installed("p", {.version = "1.0", .entry = "run", .held = store::HeldRelease{"2.0", "abc"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    state.set_manifest(api::manifest_of({{"releases", Json::array({Json::parse(c.offered)})}}));
    EXPECT_EQ(state.status_of("p"), c.status);
    // The held version is reported only while it is what suppresses the update, that is, in the
    // cases whose status is current.
    EXPECT_EQ(state.held_version("p"), c.status == ProductStatus::current ? std::optional<std::string>("2.0")
                                                                          : std::nullopt);
  }
}

// The first source that has an answer wins. The name is asked for before and after the install, to
// show that the record overrides the server; a product known to neither goes by its id.
TEST_F(StateTest, NamesAndKindsComeFromTheRecordThenTheServerThenTheTable) {
  state.set_manifest(api::manifest_of(Json::parse(R"({"releases": [
    {"product": "quill", "version": "1", "meta": {"display_name": "서버 이름", "multi": true}},
    {"product": "web", "version": "1", "meta": {"local_ui_ports": [7000, 7009], "kind": "extension"}}]})")));
  EXPECT_EQ(state.display_name("quill"), "서버 이름");
  install("quill", "1", "설치 때 이름");
  EXPECT_EQ(state.display_name("quill"), "설치 때 이름");
  EXPECT_EQ(state.display_name("unknown"), "unknown");
  // No record exists for "web", and the one for "quill" has the default kind, so the multi flag
  // and the ports come from the server's meta.
  EXPECT_TRUE(state.is_multi("quill"));
  EXPECT_FALSE(state.is_multi("web"));
  EXPECT_TRUE(state.is_local_web_app("web"));
  // The two numbers in the meta are the first and the last port of the range.
  EXPECT_EQ(state.local_web_ports("web"), (catalog::PortRange{7000, 7009}));
  EXPECT_TRUE(state.is_extension("web"));
  install("ext", "1", "", "extension");  // an extension the server no longer lists
  EXPECT_TRUE(state.is_extension("ext"));
}

// Every list gets more entries than it may show, so the limits are tested along with the order: 6
// releases and 5 notices compete for 8 places in the feed, and 6 banners for 4.
TEST_F(StateTest, FeedBannersAndLinks) {
  // Release times run from 100 to 150 and notice times from 105 to 145, both in steps of 10, so
  // the two kinds have to be interleaved when sorted.
  Json manifest = {{"releases", Json::array()}, {"notices", Json::array()}};
  for (int i = 0; i < 6; ++i)
    manifest["releases"].push_back({{"product", "p" + std::to_string(i)}, {"version", "1." + std::to_string(i)},
                                    {"created_at", 100 + i * 10}, {"notes", "n" + std::to_string(i)}});
  for (int i = 0; i < 5; ++i)
    manifest["notices"].push_back({{"id", i}, {"kind", "notice"}, {"created_at", 105 + i * 10}, {"title", "t"}});
  // Newer than everything else: a banner that leaked into the feed would come out at its front.
  for (int i = 0; i < 6; ++i) manifest["notices"].push_back({{"id", 10 + i}, {"kind", "banner"}, {"created_at", 999}});
  manifest["notices"].push_back({{"kind", "link"}, {"title", "카페"}});
  state.set_manifest(api::manifest_of(manifest));
  const auto feed = state.feed_notices();
  ASSERT_EQ(feed.size(), 8U);
  // The newest release is i = 5, created at 100 + 5 * 10 = 150, with its title built from product
  // and version.
  EXPECT_EQ(feed.front().ts, 150);
  EXPECT_EQ(feed.front().title, "p5 v1.5 업데이트");
  for (std::size_t i = 1; i < feed.size(); ++i) EXPECT_GE(feed[i - 1].ts, feed[i].ts);
  for (const auto& item : feed) EXPECT_NE(item.ts, 999);  // banners never reach the feed
  EXPECT_EQ(state.banners().size(), 4U);
  EXPECT_EQ(state.links().size(), 1U);
}

// The lines have a fixed order: server failure, failed work of today, available update. Only the
// middle one depends on the report, so each case changes just the "fail" value.
TEST_F(StateTest, ProblemsStartWithTheServerAndCountFailuresSoundly) {
  auto relative = [](std::int64_t) { return std::string("방금 전"); };
  // A set error is what produces the first line, although a manifest is present too.
  state.error = "연결 실패";
  state.set_manifest(api::manifest_of(Json::parse(R"({"releases": [{"product": "old", "version": "2.0"}]})")));
  install("old", "1.0", "올드");
  // A count must be a positive whole number; 3.0 qualifies, while 2.9 is not rounded down to 2.
  // Fractions, negatives, a number far beyond the integer range, strings and null yield no line.
  const struct {
    const char* fail;
    const char* shown;  // empty: no failure line
  } cases[] = {{"3", "올드 오늘 작업 실패 3건"}, {"3.0", "올드 오늘 작업 실패 3건"}, {"2.9", ""},
               {"0.5", ""}, {"-4", ""}, {"1e30", ""}, {"\"7\"", ""}, {"null", ""}};
  for (const auto& c : cases) {
    store::set_installed("old", {.version = "1.0", .entry = "run.sh", .display_name = "올드"});
    test::write_file(home.path() / "apps/old/1.0/run.sh", "#!/bin/sh\n");
    // The report is read from the folder of the installed version, next to the program.
    test::write_file(home.path() / "apps/old/1.0/tavirel_status.json",
                     std::string(R"({"today": {"fail": )") + c.fail + "}}");
    // As the controller's worker reads and hands the reports over.
    state.set_status_reports(State::read_status_reports(state.installed_products()));
    const auto problems = state.issues(relative);
    // The server line and the update line are there in every case, so a third entry can only be
    // the failure line between them.
    ASSERT_GE(problems.size(), 2U) << c.fail;
    EXPECT_EQ(problems.front().text, "서버에 연결하지 못했습니다 — 설치된 프로그램 실행은 가능합니다");
    EXPECT_EQ(problems.back(), (Problem{"올드 새 버전이 있습니다", Tone::orange}));
    const bool has_fail_line = problems.size() == 3;
    EXPECT_EQ(has_fail_line, std::string(c.shown) != "") << c.fail;
    if (has_fail_line) {
      EXPECT_EQ(problems[1].text, c.shown);
    }
  }
}

TEST_F(StateTest, TheKeepRunningSwitchIsReadOnceThenFollowsWhatWasSet) {
  // Stored through the settings before this State is first asked, so the first answer has to come
  // from what was saved.
  run_settings::set_keeps_running("quill", true);
  EXPECT_TRUE(state.keeps_running("quill"));
  EXPECT_FALSE(state.keeps_running("loom"));
  state.set_keeps_running("loom", false);  // never on: nothing to take away
  state.set_keeps_running("quill", false);
  state.set_keeps_running("loom", true);
  EXPECT_FALSE(state.keeps_running("quill"));
  EXPECT_TRUE(state.keeps_running("loom"));
  EXPECT_EQ(state.keep_running_note("quill"), std::nullopt) << "no watch has a word on it";
}

// The times are passed in, so the windows are exact and nothing has to sleep.
TEST(JobsTest, SpeedIsMeasuredOverWindowsOfAtLeastSevenTenths) {
  Jobs jobs;
  const auto t0 = Clock::now();
  using std::chrono::milliseconds;
  EXPECT_FALSE(jobs.progress("x", "다운로드 중", 0, 100, t0));  // no job: dropped
  ASSERT_TRUE(jobs.start("x"));
  // A product can have one job at a time; a second start is refused.
  EXPECT_FALSE(jobs.start("x"));
  EXPECT_EQ(jobs.get("x")->stage, "대기 중");
  jobs.progress("x", "다운로드 중", 0, 10 << 20, t0);
  jobs.progress("x", "다운로드 중", 3 << 20, 10 << 20, t0 + milliseconds(300));
  jobs.progress("x", "다운로드 중", 6 << 20, 10 << 20, t0 + milliseconds(600));
  // 300 and 600 ms are still inside the first window, so no speed has been worked out yet.
  EXPECT_EQ(jobs.get("x")->speed, 0.0);
  jobs.progress("x", "다운로드 중", 8 << 20, 10 << 20, t0 + milliseconds(1000));
  // The window runs from t0, not from the previous call: 8 MiB in 1.0 s gives 8.0 MiB/s. Measured
  // from the call at 600 ms it would be 2 MiB in 0.4 s, or 5.0.
  EXPECT_NEAR(jobs.get("x")->speed, 8.0, 1e-9);
  EXPECT_EQ(jobs.get("x")->done, 8 << 20);
  // 800 ms would be long enough for a new window, but the counter fell from 8 MiB to 0. The change
  // of stage has to reset the speed, or it would come out negative.
  jobs.progress("x", "설치 중", 0, 5, t0 + milliseconds(1800));  // a new stage counts from 0
  EXPECT_EQ(jobs.get("x")->speed, 0.0);
  EXPECT_EQ(jobs.get("x")->stage, "설치 중");
}

// want_repaint() says yes once and then stays silent until painted() reports that the repaint was
// done, so a fast download cannot flood the window with requests.
TEST(JobsTest, RepaintsAreCoalescedUntilPainted) {
  Jobs jobs;
  jobs.start("x");
  int handed = 0;
  for (int i = 0; i < 1000; ++i) {
    jobs.progress("x", "다운로드 중", i, 1000);
    handed += jobs.want_repaint("x");
  }
  EXPECT_EQ(handed, 1);
  jobs.painted("x");
  // No further progress is needed here: painted() alone opens the way for the next request.
  EXPECT_TRUE(jobs.want_repaint("x"));
  // Without a job there is nothing to repaint, whatever was pending.
  jobs.remove("x");
  EXPECT_FALSE(jobs.want_repaint("x"));
}

}  // namespace
}  // namespace tavirel::launcher::controller
