// The controller's workflow against the development release server and real
// product processes, with a window that has no widgets (FakeHost).
#include "launcher/controller/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "launcher/background_writer.h"
#include "launcher/config.h"
#include "launcher/diagnostics.h"
#include "launcher/history.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/rollback.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "launcher/run_settings.h"
#include "launcher/store.h"
#include "launcher/worker.h"
#include "support/fake_host.h"
#include "support/loopback_server.h"
#include "support/release_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace tavirel::launcher::controller {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ControllerTest : public ::testing::Test {
 protected:
  test::ReleaseFixture server{RELEASE_SERVER};
  test::FakeHost host;
  std::shared_ptr<Controller> controller;
  ScopedSettings<installer::SupervisionTiming> timing{installer::supervision_timing(),
                                                      [](installer::SupervisionTiming& t) { t.stop_wait = 400ms; }};

  void TearDown() override {
    host.close();
    controller.reset();
    EXPECT_TRUE(worker::wait_idle(60s));
    installer::stop_all();
    for (const auto& [product, record] : installer::exit_records()) installer::_clear_exit(product);
  }

  void publish_fake(const std::string& product, const std::string& version, const json& behaviour = json::object()) {
    server.publish(product, version, test::fake_product_members(FAKE_PRODUCT, behaviour));
  }
  static json release(const std::string& product, const std::string& version) {
    return {{"product", product}, {"version", version}, {"meta", {{"entry", "fake_product"}}}};
  }
  // A started controller whose first refresh has been applied.
  void start() {
    controller = Controller::create(host);
    controller->start();
    ASSERT_TRUE(host.pump_until([&] { return !controller->state().loading; }));
    const std::uint64_t applied = controller->state().next_refresh();  // numbers only grow
    (void)applied;
  }
  bool idle() { return controller->state().jobs().empty() && controller->state().launching.empty(); }
};

TEST_F(ControllerTest, WithoutCacheOrServerTheListHoldsInstalledProductsAndInstallsAreBlocked) {
  test::ScopedEnv dead("TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(test::refused_port()));
  config::init();
  store::set_installed("zeta", {.version = "1", .entry = "x"});
  store::set_installed("alpha", {.version = "1", .entry = "x"});
  controller = Controller::create(host);
  EXPECT_TRUE(controller->state().loading);
  controller->start();
  EXPECT_EQ(host.pages, std::vector<std::string>{"home"});
  ASSERT_TRUE(host.pump_until([&] { return !controller->state().loading; }));
  EXPECT_FALSE(controller->state().error.empty());
  EXPECT_EQ(controller->state().products(), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(controller->state().issues([](std::int64_t) { return ""; }).front().text,
            "서버에 연결하지 못했습니다 — 설치된 프로그램 실행은 가능합니다");
  controller->update_all();  // nothing is outdated: silent
  EXPECT_TRUE(host.messages.empty());
  controller->state().set_manifest(api::manifest_of(json{{"releases", {release("alpha", "2")}}}));
  controller->start_install("alpha");
  ASSERT_EQ(host.messages.size(), 1U);
  EXPECT_EQ(host.messages[0].kind, "warning");
  EXPECT_EQ(host.messages[0].text, offline_message("[다시 시도]를"));
  EXPECT_TRUE(host.messages[0].text.find("인터넷 연결을 확인한 뒤 [다시 시도]를 눌러 주세요.") != std::string::npos);
  // Each page names its own control.
  for (const auto& [page, control] : std::vector<std::pair<std::string, std::string>>{
           {"dash", "[⟳ 새로고침]을"}, {"settings", "[⟳ 서버 다시 확인]을"}, {"p:alpha", "워크스페이스의 [다시 시도]를"}}) {
    controller->select(page);
    controller->start_install("alpha");
    EXPECT_EQ(host.messages.back().text, offline_message(control)) << page;
  }
  controller->select("home");
  EXPECT_TRUE(controller->state().jobs().empty());
  ASSERT_EQ(host.timers.size(), 1U);
  EXPECT_EQ(host.timers[0].first, POLL_INTERVAL);
}

// An install killed between setting the recorded version's folder aside and
// renaming its replacement in: the launcher puts the folder back as it starts.
TEST_F(ControllerTest, StartPutsBackAFolderAKilledInstallSetAside) {
  config::init();
  store::set_installed("sample", {.version = "1.0.0", .entry = "fake_product"});
  const auto folder = paths::version_dir("sample", "1.0.0");
  test::write_file(folder.parent_path() / "1.0.0.replaced" / "fake_product", "program");
  start();
  ASSERT_TRUE(worker::wait_idle(60s));
  EXPECT_EQ(test::read_file(folder / "fake_product"), "program");
  EXPECT_EQ(test::names_in(folder.parent_path()), std::vector<std::string>{"1.0.0"});
}

TEST_F(ControllerTest, CachedManifestShowsAtOnceAndAnUnchangedRefreshRedrawsNothing) {
  const json manifest = {{"releases", {release("quill", "1.0")}}, {"notices", {{{"id", "n1"}, {"kind", "notice"}}}}};
  server.write_manifest(manifest);
  api::save_manifest_cache(manifest);
  host.home_refresh_answer = true;
  controller = Controller::create(host);
  EXPECT_FALSE(controller->state().loading);
  EXPECT_EQ(controller->state().products(), std::vector<std::string>{"quill"});
  controller->start();
  const int rebuilds_before = host.sidebar_rebuilds;
  ASSERT_TRUE(host.pump_until([&] { return host.home_refreshes > 0; }));
  EXPECT_EQ(host.pages, std::vector<std::string>{"home"});  // no page rebuild
  EXPECT_EQ(host.sidebar_rebuilds, rebuilds_before + 1);    // the sidebar's own light restyle
}

TEST_F(ControllerTest, OnlyTheNewestRefreshResultIsApplied) {
  start();
  State& state = controller->state();
  const auto older = state.next_refresh();
  const auto newer = state.next_refresh();
  controller->apply(newer, api::manifest_of(json{{"releases", {release("new", "2")}}}), {});
  controller->apply(older, api::manifest_of(json{{"releases", {release("old", "1")}}}), {});
  controller->apply(older, std::nullopt, Outcome::failed(Outcome::Kind::connection, "서버에 연결할 수 없습니다"));
  EXPECT_EQ(state.products(), std::vector<std::string>{"new"});
  EXPECT_TRUE(state.error.empty());
}

// A release gone from the list between the click and the install's start: the
// message names the refresh control of the page on screen when it is shown.
TEST_F(ControllerTest, AReleaseGoneBeforeItsInstallBeganSaysWhatToPress) {
  publish_fake("alpha", "1.0");
  server.write_manifest({{"releases", {release("alpha", "1.0")}}});
  start();
  controller->select("dash");
  controller->start_install("alpha");
  // Before the worker asks for it.
  controller->state().set_manifest(api::manifest_of(json{{"releases", json::array()}}));
  ASSERT_TRUE(host.pump_until([&] { return idle(); }, 60s));
  ASSERT_EQ(host.count("error"), 1);
  EXPECT_EQ(host.messages.back().text,
            "alpha\n\n서버 목록에서 이 프로그램을 찾을 수 없어 설치하지 않았습니다.\n"
            "[⟳ 새로고침]을 누른 뒤 다시 시도해 주세요.");
  EXPECT_FALSE(store::get("alpha"));
}

// A failure no module names reads in Korean only, with advice where its kind
// is known; the system's English words go to the error log.
TEST(UnexpectedFailureText, KoreanForTheUserAndTheDetailInTheLog) {
  test::TempDir temp;
  test::ScopedEnv home("TAVIREL_HOME", platform::path_to_utf8(temp.path()));
  const struct {
    std::error_code code;
    std::string text;
  } cases[] = {
      {std::make_error_code(std::errc::no_space_on_device), "설치 중 오류가 발생했습니다. 디스크 공간을 확인해 주세요."},
      {std::make_error_code(std::errc::permission_denied),
       "설치 중 오류가 발생했습니다. 파일에 접근할 권한이 없습니다. 다른 프로그램이 사용 중인지 확인해 주세요."},
      {std::make_error_code(std::errc::io_error), "설치 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요."},
  };
  for (const auto& [code, text] : cases) {
    try {
      throw std::filesystem::filesystem_error("cannot write", temp.path() / "apps", code);
    } catch (const std::exception& failure) {
      EXPECT_EQ(unexpected_failure_text("설치", failure), text);
      EXPECT_NE(test::read_file(diagnostics::log_file()).find(failure.what()), std::string::npos);
    }
  }
}

TEST_F(ControllerTest, ProductPageOfAVanishedProductFallsBackHome) {
  server.write_manifest({{"releases", {release("quill", "1"), release("lumen", "1")}}});
  start();
  controller->select("p:lumen");
  server.write_manifest({{"releases", {release("quill", "1")}}});
  controller->refresh(true);
  ASSERT_TRUE(host.pump_until([&] { return controller->selected() == "home"; }));
  EXPECT_EQ(host.pages.back(), "home");
}

TEST_F(ControllerTest, UpdateAllShowsOneBoxForTheFailedInstallAndStillInstallsTheRest) {
  for (const std::string product : {"p1", "p2", "p3"}) {
    publish_fake(product, "1.0");
    store::set_installed(product, {.version = "1.0", .entry = "fake_product", .display_name = product + " 이름"});
  }
  publish_fake("p1", "2.0");
  publish_fake("p3", "2.0");  // p2 2.0 is listed but never published
  server.write_manifest({{"releases", {release("p1", "2.0"), release("p2", "2.0"), release("p3", "2.0")}}});
  start();
  const std::size_t pages_before = host.pages.size();
  controller->update_all();
  for (const std::string product : {"p1", "p2", "p3"})
    EXPECT_EQ(controller->state().status_of(product), ProductStatus::busy);
  ASSERT_TRUE(host.pump_until([&] { return idle(); }, 60s));
  EXPECT_EQ(host.count("error"), 1);
  EXPECT_TRUE(host.messages.at(0).text.starts_with("p2 이름\n\n")) << host.messages.at(0).text;
  EXPECT_EQ(store::get("p3")->version, "2.0");
  EXPECT_EQ(store::get("p1")->version, "2.0");
  EXPECT_EQ(store::get("p2")->version, "1.0");
  EXPECT_EQ(host.pages.size(), pages_before + 2);  // "busy" at the start, the whole page after the last job
  EXPECT_FALSE(host.progress.empty());
}

// The release a rollback held back is left out of "전체 업데이트"; the product's
// own install button still installs it, and that ends the hold.
TEST_F(ControllerTest, UpdateAllPassesByAHeldReleaseThatAnExplicitInstallStillTakes) {
  publish_fake("p1", "2.0");
  store::set_installed("p1", {.version = "1.0", .entry = "fake_product", .held = store::HeldRelease{"2.0", ""}});
  server.write_manifest({{"releases", {release("p1", "2.0")}}});
  start();
  EXPECT_EQ(controller->state().held_version("p1"), "2.0");
  controller->update_all();
  EXPECT_TRUE(idle()) << "nothing to update";
  EXPECT_EQ(store::get("p1")->version, "1.0");

  controller->start_install("p1");
  ASSERT_TRUE(host.pump_until([&] { return idle(); }, 60s));
  EXPECT_EQ(host.count("error"), 0);
  EXPECT_EQ(store::get("p1")->version, "2.0");
  EXPECT_FALSE(store::get("p1")->held);
  EXPECT_EQ(controller->state().held_version("p1"), std::nullopt);
}

// Status files are other programs' files: selecting the dashboard reads none on
// the interface thread; a worker's first reading comes back and redraws the
// page, the poll reads again while it is shown and hands over the reports that
// changed, and an unchanged reading redraws nothing.
TEST_F(ControllerTest, StatusReportsAreReadOnAWorkerAndFollowTheFiles) {
  store::set_installed("p1", {.version = "1.0", .entry = "fake_product"});
  const auto status = paths::version_dir("p1", "1.0") / "tavirel_status.json";
  test::write_file(paths::version_dir("p1", "1.0") / "fake_product", "#!/bin/sh\n");
  test::write_file(status, R"({"today": {"fail": 2}})");
  server.write_manifest({{"releases", json::array()}});
  start();
  auto dash_pages = [&] { return std::count(host.pages.begin(), host.pages.end(), "dash"); };

  controller->select("dash");
  EXPECT_FALSE(controller->state().status_reports_read()) << "nothing was read while selecting";
  EXPECT_EQ(dash_pages(), 1);
  ASSERT_TRUE(host.pump_until([&] { return controller->state().status_reports_read(); }));
  EXPECT_EQ(dash_pages(), 2) << "the reading redraws the page";
  ASSERT_NE(controller->state().status_report("p1"), nullptr);
  EXPECT_EQ(controller->state().status_report("p1")->at("today").at("fail"), 2);

  test::write_file(status, R"({"today": {"fail": 5}})");
  controller->tick();
  ASSERT_TRUE(host.pump_until([&] { return controller->state().status_report("p1")->at("today").at("fail") == 5; }));
  EXPECT_TRUE(worker::wait_idle(10s));
  host.pump_until([] { return false; }, 100ms);
  EXPECT_EQ(dash_pages(), 2) << "a later reading redraws the changed reports only";
  EXPECT_EQ(host.report_changes, std::vector<std::vector<std::string>>{{"p1"}});
  controller->tick();  // the same content again
  EXPECT_TRUE(worker::wait_idle(10s));
  host.pump_until([] { return false; }, 100ms);
  EXPECT_EQ(dash_pages(), 2);
  EXPECT_EQ(host.report_changes.size(), 1U);
}

TEST_F(ControllerTest, EachFailingSingleInstallIsShownAndAConnectionFailureRefreshes) {
  api::save_manifest_cache({{"releases", {release("a", "1"), release("b", "1")}}});
  test::ScopedEnv dead("TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(test::refused_port()));
  config::init();
  controller = Controller::create(host);
  controller->start();  // the cached list is shown; the quiet refresh is still on its way
  controller->start_install("a");
  EXPECT_EQ(controller->state().status_of("a"), ProductStatus::busy);
  controller->start_install("b");
  const bool ended = host.pump_until([&] { return idle() && host.count("error") == 2; }, 60s);
  ASSERT_TRUE(ended);
  // Concurrent single installs each tell their failure, and the connection
  // failure asked for a refresh, which found the server still unreachable.
  for (const auto& message : {host.messages[0].text, host.messages[1].text})
    EXPECT_NE(message.find("연결"), std::string::npos) << message;
  const std::uint64_t asked = controller->state().next_refresh();
  EXPECT_GE(asked, 4U);  // the start's refresh, one per failure, and this number
  ASSERT_TRUE(host.pump_until([&] { return !controller->state().error.empty(); }));
  EXPECT_EQ(controller->state().products().size(), 2U);  // the manifest in use stays
}

// What a failed install was, not how it is worded, decides whether the list is
// asked for again: a download address that refuses the connection does, an
// error the server answers does not, even in words that name a connection.
TEST_F(ControllerTest, TheKindOfAnInstallFailureDecidesOnTheBackgroundRefresh) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::refused_port());
  const struct {
    const char* name;
    int status;
    json reply;
    std::string message;
    bool refreshes;
  } cases[] = {
      {"server error", 409, {{"detail", "연결된 계정이 없어 받을 수 없습니다."}}, "연결된 계정이 없어 받을 수 없습니다.",
       false},
      {"download address refused", 200, {{"url", closed + "/a.zip"}, {"file_name", "a.zip"}},
       "다운로드에 실패했습니다: 서버가 연결을 거부했습니다. 잠시 후 다시 시도해 주세요.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> manifests{0};
    test::LoopbackServer answering;
    answering.http().Post("/v1/releases/manifest", [&](const httplib::Request&, httplib::Response& res) {
      ++manifests;
      res.set_content(json{{"releases", {release("alpha", "1.0")}}}.dump(), "application/json");
    });
    answering.http().Post("/v1/releases/download", [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.reply.dump(), "application/json");
    });
    answering.start();
    test::ScopedEnv primary("TAVIREL_SERVER", answering.url());
    config::init();
    test::FakeHost window;
    auto control = Controller::create(window);
    control->start();
    ASSERT_TRUE(window.pump_until([&] { return !control->state().loading; }));
    const std::uint64_t before = control->state().next_refresh();
    control->start_install("alpha");
    ASSERT_TRUE(window.pump_until([&] { return control->state().jobs().empty(); }, 60s));
    ASSERT_EQ(window.count("error"), 1);
    EXPECT_EQ(window.messages.back().text, "alpha\n\n" + c.message);
    EXPECT_EQ(control->state().next_refresh(), before + (c.refreshes ? 2 : 1));
    if (c.refreshes) {
      EXPECT_TRUE(window.pump_until([&] { return manifests == 2; }));
    }
    window.close();
    control.reset();
    EXPECT_TRUE(worker::wait_idle(60s));
    EXPECT_EQ(manifests, c.refreshes ? 2 : 1);
  }
}

TEST_F(ControllerTest, ClosingTheWindowDuringAnInstallDropsItsResult) {
  publish_fake("slow", "1.0");
  server.write_manifest({{"releases", {release("slow", "1.0")}}});
  start();
  controller->start_install("slow");
  host.close();
  controller.reset();
  EXPECT_TRUE(worker::wait_idle(60s));
  EXPECT_TRUE(host.messages.empty());
  controller = Controller::create(host);  // for TearDown
}

TEST_F(ControllerTest, LaunchTwiceStartsOneProcessAndStopKeepsTheInterfaceFree) {
  publish_fake("stubborn", "1.0", {{"ignore_sigterm", true}});
  server.write_manifest({{"releases", {release("stubborn", "1.0")}}});
  start();
  controller->start_install("stubborn");
  ASSERT_TRUE(host.pump_until([&] { return idle(); }, 60s));
  controller->launch("stubborn");
  controller->launch("stubborn");
  EXPECT_EQ(controller->state().status_of("stubborn"), ProductStatus::launching);
  ASSERT_TRUE(host.pump_until([&] { return idle(); }));
  EXPECT_EQ(installer::running_count("stubborn"), 1);
  controller->launch("stubborn");  // running, single instance: nothing
  EXPECT_TRUE(controller->state().launching.empty());

  const auto asked = std::chrono::steady_clock::now();
  controller->stop("stubborn");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 300ms) << "the stop waits on a worker";
  EXPECT_EQ(controller->state().status_of("stubborn"), ProductStatus::busy);
  EXPECT_EQ(controller->state().jobs().get("stubborn")->stage, STOPPING_STAGE);
  ASSERT_TRUE(host.pump_until([&] { return idle(); }));
  EXPECT_FALSE(installer::is_running("stubborn"));
  EXPECT_TRUE(host.messages.empty());
}

// The window goes on running while a question waits for its answer: a job the
// product took on meanwhile (an update begun on another page) is left to run,
// not joined by the removal, the rollback or the stop that was asked about.
TEST_F(ControllerTest, AnAnswerFindingTheProductBusyLeavesItsJobAlone) {
  publish_fake("alpha", "1.0", {{"run_ms", -1}});
  publish_fake("alpha", "2.0", {{"run_ms", -1}});
  server.write_manifest({{"releases", {release("alpha", "1.0")}}});
  start();
  controller->start_install("alpha");
  ASSERT_TRUE(host.pump_until([&] { return idle(); }, 60s));
  server.write_manifest({{"releases", {release("alpha", "2.0")}}});
  controller->refresh();
  ASSERT_TRUE(host.pump_until([&] { return controller->state().status_of("alpha") == ProductStatus::outdated; }));
  controller->start_install("alpha");
  ASSERT_TRUE(host.pump_until([&] { return idle(); }, 60s));

  const std::string meanwhile = "다른 작업";
  const auto answer_finds_a_job = [&](const char* action, const std::function<void()>& ask) {
    SCOPED_TRACE(action);
    host.while_asking = [&] {
      ASSERT_TRUE(controller->state().jobs().start("alpha"));
      controller->state().jobs().progress("alpha", meanwhile, 0, 0);
    };
    const int asked = host.count("question");
    const int workers = worker::running();
    ask();
    ASSERT_EQ(host.count("question"), asked + 1);
    EXPECT_LE(worker::running(), workers) << "nothing was set going";
    EXPECT_EQ(controller->state().jobs().get("alpha")->stage, meanwhile);
    controller->state().jobs().remove("alpha");
    EXPECT_TRUE(store::get("alpha")) << "still installed";
  };
  ASSERT_TRUE(installer::kept_previous_version("alpha"));
  answer_finds_a_job("roll_back", [&] { controller->roll_back("alpha"); });
  EXPECT_EQ(store::get("alpha")->version, "2.0");
  controller->launch("alpha");
  ASSERT_TRUE(host.pump_until([&] { return idle(); }));
  ASSERT_TRUE(installer::is_running("alpha"));
  answer_finds_a_job("uninstall", [&] { controller->uninstall("alpha"); });
  answer_finds_a_job("stop_all", [&] { controller->stop_all(); });
  EXPECT_TRUE(installer::is_running("alpha"));
}

TEST_F(ControllerTest, AChromeInstallerThatWillNotOpenIsReported) {
  // No Chrome and nothing that opens files: PATH holds neither.
  const test::TempDir empty;
  const test::ScopedEnv path("PATH", empty.path().string());
#ifdef _WIN32
  // A program by its name there; not one by its content (nor a Unix script,
  // which Wine would run).
  const std::string setup = "chrome_setup.exe";
  const std::string content = "not a program\r\n";
#else
  const std::string setup = "chrome_setup";
  const std::string content = "#!/bin/sh\n";
#endif
  server.publish("runtime-chrome", "1.0", {{.name = setup, .data = content, .unix_mode = 0755}});
  server.write_manifest({{"releases", {release("needy", "1.0")}}});
  start();
  store::set_installed("needy", {.version = "1.0", .entry = "fake_product", .requires_ = {"chrome"}});
  controller->launch("needy");
  ASSERT_TRUE(host.pump_until([&] { return host.count("error") + host.count("info") > 0; }, 30s));
  ASSERT_EQ(host.messages.size(), 2U);
  EXPECT_EQ(host.messages[0].text, "이 프로그램은 크롬 브라우저가 필요합니다.\n지금 크롬 설치기를 받아서 실행할까요?");
  EXPECT_EQ(host.messages[1].kind, "error");
  EXPECT_TRUE(host.messages[1].text.starts_with("크롬 설치 프로그램을 열지 못했습니다. 아래 파일을 직접 실행해 주세요.\n"))
      << host.messages[1].text;
  EXPECT_TRUE(host.messages[1].text.ends_with(setup));
  EXPECT_FALSE(installer::is_running("needy"));
}

TEST_F(ControllerTest, LaunchAllAndStopAllAskOnlyWhenThereIsSomethingToDo) {
  server.write_manifest({{"releases", {release("ext", "1")}}});
  start();
  store::set_installed("ext", {.version = "1", .entry = "x", .kind = "extension"});
  controller->stop_all();
  EXPECT_TRUE(host.messages.empty());
  controller->launch_all();
  ASSERT_EQ(host.messages.size(), 1U);
  EXPECT_EQ(host.messages[0].text, "실행할 프로그램이 없습니다.");
}

TEST_F(ControllerTest, PollWaitsOutTheQuietTimeAfterASelection) {
  server.write_manifest({{"releases", {release("quill", "1")}}});
  start();
  auto process = std::make_shared<platform::Process>(platform::spawn_process({.argv = {CORE_CHILD, "sleep", "30"}}));
  installer::_register("quill", process);
  controller->select("dash");
  const int rebuilds = host.sidebar_rebuilds;
  const std::size_t pages = host.pages.size();
  const std::size_t timers = host.timers.size();
  controller->tick();
  EXPECT_EQ(host.timers.size(), timers + 1);  // the next poll is always scheduled
  EXPECT_EQ(host.sidebar_rebuilds, rebuilds);
  EXPECT_EQ(host.pages.size(), pages);
  std::this_thread::sleep_for(SELECT_QUIET + 100ms);
  controller->tick();
  EXPECT_EQ(host.sidebar_rebuilds, rebuilds + 1);
  EXPECT_EQ(host.pages.size(), pages + 1);  // the dashboard follows the change
  controller->tick();                       // nothing new
  EXPECT_EQ(host.pages.size(), pages + 1);
}

TEST_F(ControllerTest, LauncherUpdateOfADevelopmentBuildOnlySaysSo) {
  start();
  controller->manual_selfupdate();
  controller->state().set_manifest(api::manifest_of(json{{"launcher", {{"version", "9.0"}}}}));
  controller->manual_selfupdate();  // the test program runs from its build tree
  ASSERT_EQ(host.messages.size(), 2U);
  EXPECT_EQ(host.messages[0].text, "런처가 최신 버전입니다.");
  EXPECT_EQ(host.messages[1].text, "새 버전 v9.0 — 개발 모드에서는 건너뜁니다.");
}

}  // namespace
}  // namespace tavirel::launcher::controller

namespace tavirel::launcher::controller {
namespace {

// After a restart of the computer: the products are gone, the set on disk
// names them. The first start asks once; a yes starts exactly those products
// and is kept; a no is kept too and nothing is asked again.
TEST_F(ControllerTest, TheProductsThatRanBeforeAreStartedAgainAsTheUserChose) {
  timing.change([](installer::SupervisionTiming& t) { t.early_death_poll = 20ms; });
  for (const std::string product : {"alpha", "beta", "gamma"}) publish_fake(product, "1.0");
  server.write_manifest({{"releases", {release("alpha", "1.0"), release("beta", "1.0"), release("gamma", "1.0")}}});
  for (const std::string product : {"alpha", "beta", "gamma"})
    installer::install(product, *api::release_of(release(product, "1.0")));
  // The launcher starts on `ran` as the last set; it settles with `running`
  // running and written as the set.
  auto reboot = [&](const std::vector<std::string>& ran, const std::vector<std::string>& running) {
    host.close();
    controller.reset();
    ASSERT_TRUE(worker::wait_idle(60s));
    installer::stop_all();
    background_writer::wait();
    json_file::write_text(run_settings::running_file(), json{{"products", ran}}.dump());
    std::deque<bool> answers = std::move(host.answers);
    host = test::FakeHost();
    host.answers = std::move(answers);
    start();
    // In any order: the launches run side by side.
    auto sorted = [](std::vector<std::string> products) {
      std::sort(products.begin(), products.end());
      return products;
    };
    auto settled = [&] {
      return worker::running() == 0 && idle() && sorted(installer::running_products()) == sorted(running);
    };
    // The start watchers end without handing anything over: look between turns.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int settled_turns = 0;  // twice in a row: what the last worker handed over is in
    while (settled_turns < 2 && std::chrono::steady_clock::now() < deadline) {
      host.pump_until([] { return false; }, 50ms);
      settled_turns = settled() ? settled_turns + 1 : 0;
    }
    EXPECT_EQ(settled_turns, 2) << "settled";
    background_writer::wait();
    EXPECT_EQ(sorted(run_settings::last_running()), sorted(running));
  };

  host.answers = {false};
  reboot({"alpha", "gamma", "gone"}, {});
  ASSERT_EQ(host.count("question"), 1);
  EXPECT_EQ(host.messages[0].text,
            "지난번에 실행 중이던 프로그램이 꺼져 있습니다.\nalpha, gamma\n\n지금 다시 실행할까요?\n'예'를 고르면 "
            "다음부터는 묻지 않고 다시 실행합니다. (설정에서 바꿀 수 있습니다)")
      << "the products of the set that are installed";
  EXPECT_TRUE(run_settings::restore_asked());
  EXPECT_FALSE(run_settings::restores_previous());
  reboot({"alpha", "gamma"}, {});
  EXPECT_EQ(host.count("question"), 0) << "asked once only";

  controller->set_restores_previous(true);
  reboot({"gamma", "alpha"}, {"gamma", "alpha"});
  EXPECT_EQ(host.count("question"), 0);
  EXPECT_TRUE(host.messages.empty());

  // A yes to the question is kept as the setting.
  controller->set_restores_previous(false);
  json_file::write_text(run_settings::file(), "{}");
  host.answers = {true};
  reboot({"beta"}, {"beta"});
  EXPECT_EQ(host.count("question"), 1);
  EXPECT_TRUE(run_settings::restores_previous());
}

// A launcher started again while a product an earlier one started still
// runs: the product counts as running, is not started a second time, and
// stops.
TEST_F(ControllerTest, ARestartedLauncherTakesOverWhatStillRuns) {
  publish_fake("alpha", "1.0");
  server.write_manifest({{"releases", {release("alpha", "1.0")}}});
  installer::install("alpha", *api::release_of(release("alpha", "1.0")));
  run_settings::set_restores_previous(true);
  json_file::write_text(run_settings::running_file(), json{{"products", {"alpha"}}}.dump());
  const auto folder = paths::version_dir("alpha", "1.0");
  platform::Process earlier =
      platform::spawn_process({.argv = {platform::path_to_utf8(folder / "fake_product")}, .working_dir = folder});
  ASSERT_TRUE(host.pump_until([&] { return !platform::programs_running_from(folder).empty(); }, 5s));
  start();
  ASSERT_TRUE(host.pump_until([&] { return installer::is_running("alpha") && worker::running() == 0 && idle(); }));
  EXPECT_EQ(installer::running_count("alpha"), 1);
  EXPECT_EQ(controller->state().status_of("alpha"), ProductStatus::running);
  EXPECT_TRUE(history::recent(10).empty()) << "nothing was started";
  controller->stop("alpha");
  ASSERT_TRUE(host.pump_until([&] { return idle(); }));
  EXPECT_TRUE(earlier.wait(5s).has_value());
  EXPECT_FALSE(installer::is_running("alpha"));
}

}  // namespace
}  // namespace tavirel::launcher::controller
