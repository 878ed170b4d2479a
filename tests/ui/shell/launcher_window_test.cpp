// The launcher's window on a real X server: geometry restore and capture, the
// callback failure report, the sidebar's rebuild rules and keyboard, the page
// registry, and a stop that never holds up the event loop.
#include "launcher/ui/shell/launcher_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "launcher/app.h"
#include "launcher/config.h"
#include "launcher/diagnostics.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/release_client/api.h"
#include "launcher/ui/pages/job_text.h"
#include "launcher/ui/shell/first_screen_fonts.h"
#include "launcher/ui_settings.h"
#include "launcher/worker.h"
#include "platform/platform.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"
#include "support/ui_probe.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using namespace std::chrono_literals;
namespace probe = tk::probe;
using Json = nlohmann::ordered_json;

class LauncherWindowTest : public test::UiTest {
 protected:
  test::TempDir home;
  test::ScopedEnv home_env{"TAVIREL_HOME", home.path().string()};
  test::ScopedEnv server_env{"TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(test::refused_port())};
  std::vector<tk::MessageRequest> shown;
  std::unique_ptr<LauncherApp> window;

  void SetUp() override {
    config::init();
    test::UiTest::SetUp();
    app().set_message_hook([this](const tk::MessageRequest& request) {
      shown.push_back(request);
      return true;
    });
  }
  void TearDown() override {
    window.reset();
    installer::stop_all();
    EXPECT_TRUE(worker::wait_idle(30s));
    test::UiTest::TearDown();
  }
  // The window with its controller built.
  MainFrame& open() {
    window = std::make_unique<LauncherApp>(app());
    EXPECT_TRUE(probe::pump_until([&] { return window->frame() != nullptr; }, 5s));
    return *window->frame();
  }
  Sidebar& sidebar() { return window->frame()->sidebar(); }
};

TEST_F(LauncherWindowTest, OpensWhereItWasAndSavesOnClose) {
  ui_settings::save(Json{{"geometry", "1000x700+100+100"}, {"appearance", "dark"}});
  open();
  probe::settle();
  EXPECT_EQ(root().geometry(), "1000x700+100+100");
  EXPECT_EQ(window->normal_geometry(), "1000x700+100+100");
  probe::request_close();
  EXPECT_FALSE(root().exists());
  const Json saved = ui_settings::load();
  EXPECT_EQ(saved["geometry"], "1000x700+100+100");
  EXPECT_EQ(saved["maximized"], false);
  EXPECT_EQ(saved["appearance"], "dark");  // another writer's member survives
}

// "maximized" of another type ended the process at every start.
TEST_F(LauncherWindowTest, AMaximizedSettingOfAnotherTypeCountsAsAbsent) {
  for (const Json& odd : {Json(1), Json("true"), Json(nullptr), Json::array({true})}) {
    SCOPED_TRACE(odd.dump());
    ui_settings::save(Json{{"geometry", "1000x700+100+100"}, {"maximized", odd}});
    open();
    probe::settle();
    EXPECT_FALSE(root().is_maximized());
    EXPECT_EQ(root().geometry(), "1000x700+100+100");
    window.reset();
  }
}

TEST_F(LauncherWindowTest, AMoveIsCapturedOnceAfterTheWindowIsQuiet) {
  ui_settings::save(Json{{"geometry", "1000x700+100+100"}});
  open();
  probe::settle();
  const int before = window->captures();
  // A drag: many moves, no resize. Where the moves reached the window further
  // apart than it must be quiet (a loaded machine holds the drag up), the hand
  // paused, and a capture there is right.
  std::vector<std::chrono::steady_clock::time_point> moves;
  root().add_listener(tk::Event::configure,
                      [&](const tk::EventInfo&) { moves.push_back(std::chrono::steady_clock::now()); });
  for (int x = 110; x <= 200; x += 10) {
    root().set_geometry("1000x700+" + std::to_string(x) + "+120");
    probe::pump_until([] { return false; }, 30ms);
  }
  EXPECT_TRUE(probe::pump_until([&] { return window->normal_geometry() == "1000x700+200+120"; }, 10s));
  probe::pump_until([] { return false; }, CAPTURE_DELAY + 100ms);
  int pauses = 0;
  for (std::size_t i = 1; i < moves.size(); ++i) pauses += moves[i] - moves[i - 1] >= CAPTURE_QUIET ? 1 : 0;
  EXPECT_GE(window->captures(), before + 1);
  EXPECT_LE(window->captures(), before + 1 + pauses);
}

TEST_F(LauncherWindowTest, AFailingClickHandlerIsLoggedOnceAndTheWindowStaysUsable) {
  // A data folder under a Hangul user name: the box names the log in UTF-8,
  // not in the ANSI code page a narrow Windows path comes in.
  const std::filesystem::path korean_home = home.path() / platform::path_from_utf8("홍길동");
  test::ScopedEnv korean_env("TAVIREL_HOME", platform::path_to_utf8(korean_home));
  open();
  int clicks = 0;
  auto button = tk::Button::create(root(), {.text = "fail", .command = [&] {
                                              ++clicks;
                                              throw std::runtime_error("click failed");
                                            }});
  button->place({.x = 300, .y = 10});
  probe::settle();
  probe::click(*button);
  probe::settle();
  ASSERT_EQ(shown.size(), 1U);
  const std::string log = platform::path_to_utf8(diagnostics::log_file());
  EXPECT_NE(log.find("홍길동"), std::string::npos) << log;
  EXPECT_EQ(shown[0].kind, tk::MessageKind::error);
  EXPECT_EQ(shown[0].message,
            "화면 처리 중 오류가 발생했습니다.\nTavirel를 다시 실행해 주세요.\n\n오류 기록: " + log);
  std::ifstream in(diagnostics::log_file());  // the path itself: a narrow name would be read in the ANSI code page
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("tk-callback"), std::string::npos);
  EXPECT_EQ(text.find("tk-callback"), text.rfind("tk-callback"));
  probe::click(*button);  // the window still answers
  probe::settle();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(shown.size(), 2U);
  callback_failures_.clear();
}

TEST_F(LauncherWindowTest, SidebarRestylesRowsAndRebuildsOnlyWhenItsLayoutChanges) {
  MainFrame& main = open();
  probe::pump_until([&] { return !main.state().loading; }, 10s);
  const int builds = sidebar().full_rebuilds();
  auto active = [&](std::string_view key) { return probe::fill(sidebar().row(key)->button()); };
  const std::string accent = probe::fill(sidebar().row("home")->button());

  // The toolkit makes a row's window when it maps the row, at idle time after
  // the pending window events; the window may still be on its way to the screen
  // when the manifest's failure is in (a loaded machine, Wine), and no pointer
  // event reaches a row before.
  main.select("dash");
  ASSERT_TRUE(probe::pump_until([&] { return probe::viewable(sidebar().row("dash")->button()); }, 10s));
  EXPECT_EQ(active("dash"), accent);
  EXPECT_NE(active("home"), accent);
  // The pointer stays on the row just clicked: its white text keeps a dark
  // blue under it, the other rows their pale hover.
  probe::enter(sidebar().row("dash")->button());
  EXPECT_EQ(active("dash"), tk::to_hex(ACCENT_DK.light()));
  probe::leave(sidebar().row("dash")->button());
  probe::enter(sidebar().row("runs")->button());
  EXPECT_EQ(active("runs"), tk::to_hex(NAV_HOVER.light()));
  probe::leave(sidebar().row("runs")->button());
  main.select("p:quill");
  EXPECT_EQ(active("home"), accent);
  main.select("settings");
  for (const auto& entry : NAV) EXPECT_NE(active(entry.key), accent) << entry.key;
  EXPECT_EQ(sidebar().full_rebuilds(), builds);

  const auto calls = app().toolkit_calls();
  sidebar().rebuild();
  sidebar().rebuild();
  EXPECT_EQ(app().toolkit_calls(), calls) << "an unchanged sidebar makes no toolkit call";

  main.state().set_manifest(api::manifest_of(Json{{"launcher", {{"version", "9.0"}}}}));
  sidebar().rebuild();
  EXPECT_EQ(sidebar().full_rebuilds(), builds + 1);
  main.state().set_manifest(api::manifest_of(Json{{"launcher", {{"version", "9.1"}}}}));
  sidebar().rebuild();
  EXPECT_EQ(sidebar().full_rebuilds(), builds + 2) << "a newer offer replaces the older one";
  main.state().set_manifest(api::manifest_of(Json::object()));
  sidebar().rebuild();
  EXPECT_EQ(sidebar().full_rebuilds(), builds + 3);
  sidebar().rebuild();
  EXPECT_EQ(sidebar().full_rebuilds(), builds + 3);

  main.select("home");
  probe::settle();
  probe::focus(sidebar().row("runs")->button());
  probe::settle();
  probe::key(sidebar().row("runs")->button(), "space");
  probe::settle();
  EXPECT_EQ(main.selected(), "runs");
}

// The version card claims the newest version only once a manifest names it.
TEST_F(LauncherWindowTest, TheVersionCardSaysNothingOfTheNewestUntilItIsKnown) {
  MainFrame& main = open();
  probe::pump_until([&] { return !main.state().loading; }, 10s);
  auto note = [&] {
    probe::settle();
    return sidebar().version_note() ? probe::text(*sidebar().version_note()) : std::string();
  };
  EXPECT_EQ(note(), "") << "the server was never reached";
  main.state().set_manifest(api::manifest_of(Json{{"releases", Json::array()}}));
  sidebar().rebuild();
  EXPECT_EQ(note(), "") << "a manifest that names no launcher";
  main.state().set_manifest(
      api::manifest_of(Json{{"launcher", {{"version", std::string(launcher::APP_VERSION)}}}}));
  sidebar().rebuild();
  EXPECT_EQ(note(), "최신 버전입니다");
  main.state().set_manifest(api::manifest_of(Json{{"launcher", {{"version", "99.0"}}}}));
  sidebar().rebuild();
  EXPECT_EQ(note(), "") << "an offer instead";
}

TEST_F(LauncherWindowTest, EveryPageShowsSomething) {
  api::save_manifest_cache(Json{{"releases", {{{"product", "quill"}, {"version", "1.0"}}}}});
  MainFrame& main = open();
  for (const std::string target : {"home", "dash", "runs", "settings", "p:quill"}) {
    main.select(target);
    probe::settle();
    ASSERT_NE(main.view(), nullptr) << target;
    EXPECT_FALSE(main.view()->widget().children().empty()) << target;
  }
}

// The window opens the first screen's fonts while it waits to build the
// content; the sidebar and the home page, once drawn, have opened no other.
TEST_F(LauncherWindowTest, TheFirstScreenDrawsOnlyWithTheFontsOpenedBeforeIt) {
  api::save_manifest_cache(Json{
      {"releases",
       {{{"product", "quill"}, {"version", "1.0"}},
        {{"product", "reelsmith"}, {"version", "0.9"}},
        {{"product", "sidekick"}, {"version", "2.0"}}}},
      {"notices",
       {{{"id", "n1"}, {"kind", "notice"}, {"title", "점검 안내"}, {"body", "오늘 밤 점검합니다"}},
        {{"id", "b1"}, {"kind", "banner"}, {"title", "새 기능"}, {"body", "설명"}, {"url", "https://example.invalid/a"}},
        {{"id", "l1"}, {"kind", "link"}, {"title", "사용 설명서"}, {"url", "https://example.invalid/guide"}}}}});
  auto before = [](std::vector<tk::Font> opened, auto first_screen) {
    opened.insert(opened.end(), first_screen.begin(), first_screen.end());
    std::sort(opened.begin(), opened.end());
    opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
    return opened;
  };
  const std::vector<tk::Font> allowed = before(app().opened_fonts(), FIRST_SCREEN_FONTS);
  const std::vector<tk::Font> allowed_symbols = before(app().opened_symbol_fonts(), FIRST_SCREEN_SYMBOL_FONTS);
  MainFrame& main = open();
  probe::settle();
  ASSERT_EQ(main.selected(), "home");
  auto outside = [](const std::vector<tk::Font>& opened, const std::vector<tk::Font>& allowed_fonts) {
    std::string names;
    for (const tk::Font& font : opened)
      if (!std::binary_search(allowed_fonts.begin(), allowed_fonts.end(), font))
        names += std::to_string(font.size) + (font.bold ? "b " : " ");
    return names;
  };
  EXPECT_EQ(outside(app().opened_fonts(), allowed), "");
  EXPECT_EQ(outside(app().opened_symbol_fonts(), allowed_symbols), "");
  for (const tk::Font& font : FIRST_SCREEN_FONTS)
    EXPECT_TRUE(std::ranges::binary_search(app().opened_fonts(), font)) << font.size << " was not opened";
}

TEST_F(LauncherWindowTest, StoppingAProductThatIgnoresTerminationLeavesTheLoopAnswering) {
  const ScopedSettings timing(installer::supervision_timing(), [](installer::SupervisionTiming& t) { t.stop_wait = 3s; });
  MainFrame& main = open();
  // The fake product told to ignore polite termination (Windows has none: its
  // stop ends the process at once, and the loop must answer all the same).
  const test::TempDir folder;
  const std::filesystem::path program = folder.path() / std::filesystem::path(FAKE_PRODUCT).filename();
  std::filesystem::copy_file(FAKE_PRODUCT, program);
  test::write_file(folder / "fake_product.json", R"({"ignore_sigterm": true})");
  auto process =
      std::make_shared<platform::Process>(platform::spawn_process({.argv = {platform::path_to_utf8(program)}}));
  installer::_register("stubborn", process);
  ASSERT_TRUE(probe::pump_until([&] { return std::filesystem::exists(folder / "sigterm_ignored"); }, 10s));

  auto last = std::chrono::steady_clock::now();
  auto longest = std::chrono::steady_clock::duration::zero();
  std::function<void()> beat = [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - last);
    last = now;
    app().after(10, beat);
  };
  app().after(10, beat);
  main.controller().stop("stubborn");
  EXPECT_EQ(main.job_text("stubborn"), "중지 중...");
  EXPECT_TRUE(probe::pump_until([&] { return !main.state().jobs().has("stubborn"); }, 20s));
  EXPECT_FALSE(installer::is_running("stubborn"));
  EXPECT_LT(longest, 1500ms) << "the event loop waited for the stop";
}

TEST(JobTextTest, Table) {
  using controller::JobRecord;
  EXPECT_EQ(job_text(std::nullopt), "작업 중...");
  EXPECT_EQ(job_text(JobRecord{}), "대기 중...");
  EXPECT_EQ(job_text(JobRecord{.stage = "다운로드 중", .done = 52428800, .total = 104857600, .speed = 12.4}),
            "다운로드 중 50% (50MB/100MB · 12MB/s)");
  EXPECT_EQ(job_text(JobRecord{.stage = "완료", .done = 1, .total = 1, .speed = 0.5}), "완료 100% (1KB/1KB)");
}

}  // namespace
}  // namespace tavirel::launcher::ui
