// The product page in the launcher's real window: the actions each status and
// kind offers (and when "제거" is held back), the facts line, the feature
// pills, a job's progress, the unlisted notice, and the scroll position.
#include "launcher/installer/keep_running.h"
#include "launcher/run_settings.h"
#include "launcher/ui/pages/dashboard_view.h"
#include "launcher/ui/pages/detail_view.h"

#include <gtest/gtest.h>

#include "launcher/installer/install.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/supervision_timing.h"
#include "launcher/ui/pages/home_view.h"
#include "ui/pages_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using Json = nlohmann::ordered_json;
namespace probe = tk::probe;
using namespace std::chrono_literals;

// Tests here fill the store, call start() with a manifest to get the window, then open product
// pages with detail() and read their widgets through the probe. A page settles its buttons, notes
// and progress bar when it is built, so state set by run(), launching or jobs() has to be in place
// before the page is opened. After a later change the tests ask for the page again rather than
// reading the earlier one.
class DetailTest : public test::PagesTest {};

TEST_F(DetailTest, ActionsFollowStatusAndKind) {
  const Json extension = {{"kind", "extension"}};
  install("quill", "1.0");
  install("inkwell", "1.0");
  install("helper", "1.0", Json(), "extension");
  install("sidekick", "1.0", Json(), "extension");
  install("parlor", "1.0");
  install("reelsmith", "1.0");
  install("loom", "1.0");
  install("beacon", "1.0");
  install("neighbor", "1.0");
  install("gone", "1.0");
  // Versions decide the status here. "inkwell" and "helper" are installed as 1.0 and offered as
  // 2.0, so they get an update. "flipbook" and "addon" are listed but not installed, while "gone"
  // is installed but left out of the list.
  MainFrame& main = start({{"releases",
                            {release("quill", "1.0"), release("inkwell", "2.0"), release("helper", "2.0", extension),
                             release("sidekick", "1.0"), release("parlor", "1.0"), release("reelsmith", "1.0"),
                             release("loom", "1.0"), release("beacon", "1.0"), release("neighbor", "1.0"),
                             release("flipbook", "1.0"), release("addon", "1.0", extension)}}});
  // These three are started the same way, yet the table expects different buttons for each, so
  // that difference has to come from the product and not from its status.
  run("parlor");
  run("reelsmith");
  run("loom");
  // The starting state and the job below are entered by hand, with no real launch or download
  // behind them, so neither can finish and change the buttons while the pages are checked.
  main.state().launching.insert("beacon");
  main.state().jobs().start("neighbor");

  // Order matters in these lists: the comparison covers position as well as text, and the
  // index-based checks further down rely on it. An empty list also means that the page must show
  // its progress bar.
  const struct {
    const char* product;
    std::vector<std::string> buttons;
  } cases[] = {
      {"flipbook", {"설치"}},
      {"addon", {"1단계 · 확장 파일 다운로드"}},
      {"inkwell", {"업데이트", "실행", "제거"}},
      {"helper", {"업데이트", "크롬 확장 관리", "제거"}},
      {"beacon", {"▶ 실행 준비 중..."}},  // no removal while it starts
      {"parlor", {"▶ 하나 더 실행", "■ 모두 중지", "제거"}},
      {"reelsmith", {"화면 열기", "■ 중지", "제거"}},
      {"loom", {"■ 중지", "제거"}},
      {"quill", {"실행", "제거"}},
      {"sidekick", {"2단계 · 크롬 등록 시작", "제거"}},
      {"gone", {"실행", "제거"}},
      {"neighbor", {}},  // busy: the progress instead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    ProductDetail& page = detail(c.product);
    EXPECT_EQ(test::PagesTest::texts(page.actions()), c.buttons);
    // An empty button list and a visible bar go together: "neighbor" has both, and every other row
    // must have buttons and no bar.
    EXPECT_EQ(page.shows_progress(), c.buttons.empty());
    EXPECT_EQ(page.extension_panel() != nullptr, std::string(c.product) == "addon" ||
                                                     std::string(c.product) == "helper" ||
                                                     std::string(c.product) == "sidekick");
    for (const auto& button : page.actions()) EXPECT_EQ(probe::screen_rect(*button).height, 44);
  }

  // For "inkwell" the indexes are 0 for "업데이트", 1 for "실행" and 2 for "제거".
  ProductDetail& update = detail("inkwell");
  EXPECT_EQ(probe::fill(*update.actions()[0]), hex(ORANGE_FILL));
  EXPECT_EQ(probe::screen_rect(*update.actions()[0]).width, 170);
  EXPECT_EQ(probe::screen_rect(*update.actions()[2]).width, 70);
  EXPECT_GT(probe::screen_rect(*update.actions()[2]).x, probe::screen_rect(*update.actions()[1]).x + 200)
      << "제거 stands at the right end";
  ProductDetail& starting = detail("beacon");
  EXPECT_FALSE(starting.actions()[0]->enabled());
  ProductDetail& running = detail("loom");
  EXPECT_EQ(probe::text_color(*running.actions()[0]), hex(RED));
  EXPECT_EQ(probe::border(*running.actions()[0]), hex(RED));
  EXPECT_EQ(probe::screen_rect(*detail("addon").actions()[0]).width, 230);

  // Only an installed product that the server no longer lists gets the notice; "quill", installed
  // and listed, is the counterexample.
  ProductDetail& gone = detail("gone");
  ASSERT_NE(gone.unlisted_note(), nullptr);
  EXPECT_EQ(gone.unlisted_note()->text(), "서버 목록에 없는 제품입니다. 실행은 계속 할 수 있습니다.");
  EXPECT_EQ(detail("quill").unlisted_note(), nullptr);

  // "제거" asks first, then removes the product and goes home.
  probe::click(*detail("quill").actions()[1]);
  // With "quill" idle and up to date, index 1 is "제거". The wait is on the store entry because
  // removal need not be finished when the click returns, and the page change is awaited
  // separately.
  EXPECT_TRUE(probe::pump_until([] { return !store::get("quill"); }, 10s));
  EXPECT_EQ(boxes().back(), "question: Brisko Quill 을(를) 제거할까요?");
  EXPECT_TRUE(probe::pump_until([&] { return main.selected() == "home"; }, 5s));
}

TEST_F(DetailTest, AReleaseHeldBackAfterARollbackIsNamedAndStillOffered) {
  install("quill", "1.0");
  install("inkwell", "1.0");
  // This overwrites the record install() made: 1.0 stays the installed version and 2.0 is marked
  // as held. "inkwell" has the same two versions without the mark, so any difference between the
  // pages comes from it.
  store::set_installed("quill", {.version = "1.0", .entry = "run.sh", .held = store::HeldRelease{"2.0", ""}});
  start({{"releases", {release("quill", "2.0"), release("inkwell", "2.0")}}});
  ProductDetail& held = detail("quill");
  // A held release loses its place as the first button: "실행" leads, and the install button names
  // the version instead of saying "업데이트".
  EXPECT_EQ(test::PagesTest::texts(held.actions()), (std::vector<std::string>{"실행", "v2.0 설치", "제거"}));
  ASSERT_NE(held.held_note(), nullptr);
  EXPECT_EQ(held.held_note()->text(), "v2.0은(는) 시작에 실패해 건너뜁니다. 그래도 설치하려면 'v2.0 설치'를 누르세요.");
  EXPECT_EQ(probe::screen_rect(*held.actions()[1]).height, 44);
  ProductDetail& other = detail("inkwell");
  EXPECT_EQ(other.held_note(), nullptr);
  EXPECT_EQ(test::PagesTest::texts(other.actions()), (std::vector<std::string>{"업데이트", "실행", "제거"}));
}

TEST_F(DetailTest, FactsLineCountsInstancesAndSaysWhenNothingIsKnown) {
  install("parlor", "1.0");
  install("loom", "1.0");
  install("sidekick", "1.2", Json(), "extension");
  Json parlor = release("parlor", "1.1");
  // 3 << 20 is 3 * 1,048,576 = 3,145,728 bytes, which the facts line shows as "3MB".
  parlor["size"] = 3 << 20;
  start({{"releases", {parlor, release("loom", "1.0"), release("sidekick", "1.2")}}});
  // Two instances of "parlor" against one of "loom" show that the count is written from two
  // upwards; a single instance gets no number.
  run("parlor");
  run("parlor");
  run("loom");
  // "nowhere" is neither installed nor listed, so there is nothing to build facts from, and its
  // category below falls back to "기타".
  const struct {
    const char* product;
    const char* facts;
    Color color;
  } cases[] = {
      {"parlor", "● 실행 중 2개 · 방금 시작  ·  설치됨 v1.0  ·  최신 v1.1  ·  3MB", GREEN},
      // No size given: none is shown.
      {"loom", "● 실행 중 방금 시작  ·  설치됨 v1.0  ·  최신 v1.0", GREEN},
      {"sidekick", "설치됨 v1.2  ·  최신 v1.2  ·  크롬 확장", MUTED},
      {"nowhere", "정보 없음", MUTED},
  };
  for (const auto& c : cases) {
    ProductDetail& page = detail(c.product);
    EXPECT_EQ(shown_text(page.facts()), c.facts);
    EXPECT_EQ(probe::text_color(page.facts()), hex(c.color)) << c.product;
  }
  EXPECT_EQ(detail("parlor").category().text(), "자동화");
  EXPECT_EQ(detail("nowhere").category().text(), "기타");
}

TEST_F(DetailTest, AtMostSixFeaturesAndTheNotesOfTheRelease) {
  Json meta = {{"features", {"하나", "둘", "셋", "넷", "다섯", "여섯", "일곱", "여덟"}}};
  Json many = release("many", "1.0", meta);
  many["notes"] = "예약 발행 시간대를 여러 개 지정할 수 있습니다.";
  start({{"releases", {many, release("quill", "1.0")}}});
  ProductDetail& page = detail("many");
  // Eight features are sent and the list is cut from the end, so the sixth, "여섯", is the last one
  // left. The assertion is fatal because back() and [0] below need a list that is not empty.
  ASSERT_EQ(page.features().size(), ProductDetail::FEATURES_SHOWN);
  EXPECT_EQ(page.features().back()->text(), "여섯");
  EXPECT_EQ(probe::text_color(*page.features()[0]), hex(MUTED));
  EXPECT_EQ(probe::fill(*page.features()[0]), hex(GRAY_SOFT));
  ASSERT_NE(page.notes(), nullptr);
  EXPECT_EQ(page.notes()->text(), "예약 발행 시간대를 여러 개 지정할 수 있습니다.");
  EXPECT_EQ(detail("quill").notes(), nullptr) << "no notes, no section";
  EXPECT_EQ(detail("quill").features().size(), 3U) << "the built-in features";
}

TEST_F(DetailTest, AJobShowsItsProgressAndOnlyItsOwn) {
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {release("quill", "2.0"), release("loom", "1.0")}}});
  auto& jobs = main.state().jobs();
  jobs.start("quill");
  jobs.start("loom");
  ProductDetail* page = &detail("quill");
  ASSERT_TRUE(page->shows_progress());
  // The job has started but reported no sizes, so there is no total to divide by and the bar stays
  // at zero.
  EXPECT_EQ(page->progress().value(), 0.0) << "no total yet";
  EXPECT_EQ(page->progress_label().text(), "대기 중...");

  // Progress takes two calls: this one updates the job's record, and job_progress() then brings it
  // to the open page. 1 << 20 of 4 << 20 bytes is 1,048,576 / 4,194,304 = 0.25.
  jobs.progress("quill", "다운로드 중", 1 << 20, 4 << 20);
  main.job_progress("quill");
  EXPECT_DOUBLE_EQ(page->progress().value(), 0.25);
  EXPECT_EQ(page->progress_label().text(), main.job_text("quill"));
  // "loom" is at 3/4, so a page that took any job's progress would jump to 0.75. Staying at 0.25
  // shows that it follows its own product only.
  jobs.progress("loom", "다운로드 중", 3 << 20, 4 << 20);
  main.job_progress("loom");
  EXPECT_DOUBLE_EQ(page->progress().value(), 0.25);
  EXPECT_EQ(page->progress_label().text(), main.job_text("quill"));

  // A page built without a job shows no bar and ignores progress.
  jobs.remove("quill");
  page = &detail("quill");
  EXPECT_FALSE(page->shows_progress());
  main.job_progress("quill");
  EXPECT_EQ(page->progress_label().text(), "");
}

TEST_F(DetailTest, AJobThatEndsWhileAnotherRunsBringsThePagesActionsBack) {
  // This install really runs, so the server needs an archive of 2.0 whose program matches the
  // "entry" given in the manifest below.
  server.publish("quill", "2.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {release("quill", "2.0", {{"entry", "fake_product"}}), release("loom", "1.0")}}});
  // This job is never ended, so the job list never becomes empty. A page that waited for an empty
  // list before redrawing would keep its progress bar, which is what the test guards against.
  main.state().jobs().start("loom");  // another job, still running when quill's ends
  DetailHost& host = show<DetailHost>("p:quill");
  main.controller().start_install("quill");
  // The page is reached through host.inner() each time, since the host stays while the page inside
  // it is replaced when the job ends.
  ASSERT_TRUE(host.inner()->shows_progress());
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().jobs().has("quill"); }, 30s));
  settle();
  EXPECT_FALSE(host.inner()->shows_progress());
  // "업데이트" is gone because the installed version is now 2.0, the same as the listed one.
  EXPECT_EQ(texts(host.inner()->actions()), (std::vector<std::string>{"실행", "제거"}));
  // The streamed boxes().front() is evaluated only if the expectation fails, so it is not called
  // on an empty list.
  EXPECT_TRUE(shown.empty()) << boxes().front();
}

TEST_F(DetailTest, AStartTheWatcherGaveUpOnStaysInSightUntilTheRollback) {
  // Short waits let the watcher restart the program and give up within moments instead of its
  // normal times.
  const ScopedSettings timing(installer::supervision_timing(), [](installer::SupervisionTiming& t) {
    t.early_death_poll = 50ms;
    t.restart_pause = 50ms;
  });
  // 1.0 would run for 60,000 ms, while 2.0 exits after 30 ms with code 3. That code is the one
  // quoted in "시작 직후 종료 (코드 3)".
  server.publish("relay", "1.0", test::fake_product_members(FAKE_PRODUCT, {{"run_ms", 60000}}));
  server.publish("relay", "2.0", test::fake_product_members(FAKE_PRODUCT, {{"run_ms", 30}, {"exit_code", 3}}));
  const Json meta = {{"entry", "fake_product"}};
  Json older = {{"releases", {release("relay", "1.0", meta)}}};
  server.write_manifest(older);
  // The order of the two installs matters: 1.0 has to be in place before 2.0 replaces it, or there
  // would be no earlier version to go back to.
  ASSERT_TRUE(installer::install("relay", api::release_of(older["releases"][0]).value()));
  const Json manifest = {{"releases", {release("relay", "2.0", meta)}}};
  server.write_manifest(manifest);
  // 1.0 is kept for undoing.
  ASSERT_TRUE(installer::install("relay", api::release_of(manifest["releases"][0]).value()));
  MainFrame& main = start(manifest);
  auto& home = show<HomeView>("home");
  ProductTile* card = home.tile("relay");
  ASSERT_NE(card, nullptr);
  // The text is remembered before the launch so that the wait below can tell the failure's arrival
  // from what the card said already.
  const std::string last_run = probe::text(card->last_label());

  main.controller().launch("relay");
  // The watcher has to finish first; only then can the window's poll find a final result to put on
  // the card.
  ASSERT_TRUE(installer::wait_for_background_work(30s));
  ASSERT_TRUE(probe::pump_until([&] { return probe::text(card->last_label()) != last_run; }, 10s))
      << "the poll brings the failure to the card";
  EXPECT_EQ(probe::text(card->last_label()), "시작 직후 종료 (코드 3)");
  EXPECT_EQ(card->last_label().text_color(), RED);
  EXPECT_EQ(probe::text(card->state_label()), "준비됨 · v2.0") << "the status line itself stays";

  ProductDetail& page = detail("relay");
  ASSERT_NE(page.start_failure(), nullptr);
  EXPECT_EQ(page.start_failure()->text(), "시작 직후 종료 (코드 3)");
  // The rollback button appears between "실행" and "제거", so index 1 is the rollback here, not the
  // removal.
  EXPECT_EQ(texts(page.actions()), (std::vector<std::string>{"실행", "이전 버전으로 되돌리기", "제거"}));

  probe::click(*page.actions()[1]);
  // Both conditions are needed: the job list may be empty before the rollback begins, and the
  // second box is the message that reports its result.
  ASSERT_TRUE(probe::pump_until([&] { return main.state().jobs().empty() && shown.size() == 2; }, 30s));
  settle();
  EXPECT_EQ(boxes().back(), "info: relay을(를) 이전 버전(v1.0)으로 되돌렸습니다. 다시 실행해 보세요.");
  // The rollback clears the recorded failure in both places: the page loses its note, and the
  // card's line returns to the muted colour.
  EXPECT_EQ(detail("relay").start_failure(), nullptr);
  EXPECT_EQ(show<HomeView>("home").tile("relay")->last_label().text_color(), MUTED);
}

TEST_F(DetailTest, ARedrawOfTheSameProductKeepsTheScrollPosition) {
  std::string notes;
  // Sixty lines of notes in a window 640 pixels high make the page long enough to scroll.
  for (int i = 1; i <= 60; ++i) notes += std::to_string(i) + "번째 줄의 변경 사항입니다.\n";
  Json quill = release("quill", "1.0");
  quill["notes"] = notes;
  install("quill", "1.0");
  MainFrame& main = start({{"releases", {quill, release("loom", "1.0")}}}, "1000x640+0+0");
  DetailHost& host = show<DetailHost>("p:quill");
  host.page().scroll(300);
  settle();
  const int top = host.page().view_top();
  // The position has to be well away from the top, or a redraw that reset it to 0 could go
  // unnoticed.
  ASSERT_GT(top, 400);
  run("quill");
  main.controller().refresh_status();  // the poll saw it start
  settle();
  // The changed button proves that the page was redrawn. Without it the next check would also pass
  // if nothing had happened.
  EXPECT_EQ(shown_text(*host.inner()->actions()[0]), "■ 중지");
  EXPECT_EQ(host.page().view_top(), top);
  // Keeping the position applies to the same product only; another product's page starts at the
  // top.
  main.select("p:loom");
  settle();
  EXPECT_EQ(host.page().view_top(), 0);
}

TEST_F(DetailTest, InfoRowLinesUpItsLabelsAndValues) {
  start({{"releases", {release("quill", "1.0")}}});
  auto box = card(root());
  box->place({.x = 0, .y = 0, .width = 500});
  auto first = info_row(*box, "런처 버전", "v1.5.18");
  auto second = info_row(*box, "서버", "http://127.0.0.1:1");
  settle();
  const auto labels = [](tk::Frame& row) { return row.children(); };
  ASSERT_EQ(labels(*first).size(), 2U);
  const auto* label = dynamic_cast<tk::Label*>(labels(*first)[0].get());
  // The label is taken from the first row and the value from the second, so the colour checks
  // touch both rows.
  const auto* value = dynamic_cast<tk::Label*>(labels(*second)[1].get());
  ASSERT_NE(label, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(probe::text_color(*label), hex(MUTED));
  EXPECT_EQ(probe::text_color(*value), hex(TEXT));
  EXPECT_EQ(probe::screen_rect(*labels(*first)[0]).width, 110);
  // The two labels differ in length, so equal left edges show that the label column has a fixed
  // width.
  EXPECT_EQ(probe::screen_rect(*labels(*first)[1]).x, probe::screen_rect(*labels(*second)[1]).x);
  // The value starts 126 from the card's left edge: an inset of 16, then the label column of 110.
  EXPECT_EQ(probe::screen_rect(*labels(*first)[1]).x - probe::screen_rect(*box).x, 16 + 110);
}

}  // namespace
}  // namespace tavirel::launcher::ui

namespace tavirel::launcher::ui {
namespace {

// "계속 실행 유지" on the product page: the switch is stored, and when the
// watch gives up, the card, the dashboard's row and alerts, and the page say so.
TEST_F(DetailTest, TheKeepRunningSwitchAndItsGiveUpAreInSight) {
  // The early watch lasts 2 polls of 50 ms, about 100 ms. The program runs for 800 ms, so it
  // outlives that watch and its exit is handled by keep-running instead of counting as a failed
  // start.
  const ScopedSettings timing(installer::supervision_timing(), [](installer::SupervisionTiming& t) {
    t.early_death_polls = 2;
    t.early_death_poll = 50ms;
    t.keep_running_poll = 10ms;
    t.restart_backoff = 50ms;
    t.restart_limit = 1;
  });
  server.publish("relay", "1.0", test::fake_product_members(FAKE_PRODUCT, {{"run_ms", 800}, {"exit_code", 3}}));
  const Json manifest = {{"releases", {release("relay", "1.0", {{"entry", "fake_product"}})}}};
  server.write_manifest(manifest);
  ASSERT_TRUE(installer::install("relay", api::release_of(manifest["releases"][0]).value()));
  MainFrame& main = start(manifest);
  ProductDetail* page = &detail("relay");
  ASSERT_NE(page->keep_running(), nullptr);
  EXPECT_EQ(page->keep_running()->value(), "끔");
  probe::focus(*page->keep_running());
  settle();
  // The switch is worked from the keyboard, which is why it is given the focus first; "Left" moves
  // it from "끔" to "켬".
  probe::key(*page->keep_running(), "Left");
  settle();
  EXPECT_TRUE(run_settings::keeps_running("relay"));
  EXPECT_TRUE(main.state().keeps_running("relay"));

  main.controller().launch("relay");
  // The program exits after 800 ms, is restarted once after a 50 ms pause, and exits again. With
  // restart_limit at 1, that second exit makes the watch give up.
  ASSERT_TRUE(probe::pump_until([&] { return installer::keep_running_gave_up("relay").has_value(); }, 20s));
  const std::string give_up = installer::give_up_text(*installer::keep_running_gave_up("relay"));
  EXPECT_EQ(give_up, "계속 실행 유지 중단: 30분 안에 1번 다시 시작했지만 계속 종료됨");
  ProductTile* card = show<HomeView>("home").tile("relay");
  ASSERT_TRUE(probe::pump_until([&] { return probe::text(card->last_label()) == give_up; }, 10s))
      << "the poll brings the give-up to the card";
  EXPECT_EQ(card->last_label().text_color(), RED);
  auto& dash = show<DashboardView>("dash");
  // One matching row is enough, so the loop gathers the result and the check comes after it.
  bool row_says = false;
  for (const auto& row : dash.control_rows())
    row_says = row_says || (row.product == "relay" && shown_text(*row.state) == "○ " + give_up);
  EXPECT_TRUE(row_says);
  // The callback supplies an empty text because only the problem's own text and tone are compared.
  const auto alerts = main.state().issues([](std::int64_t) { return std::string(); });
  EXPECT_TRUE(std::any_of(alerts.begin(), alerts.end(), [&](const controller::Problem& p) {
    return p.text == "relay " + give_up && p.tone == controller::Tone::red;
  }));
  // The page is opened again because the earlier one was built before the give-up and has no note.
  page = &detail("relay");
  ASSERT_NE(page->keep_running_note(), nullptr);
  EXPECT_EQ(page->keep_running_note()->text(), give_up);
  // Giving up does not switch the setting off: the page shows the note and "켬" side by side.
  EXPECT_EQ(page->keep_running()->value(), "켬");
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace tavirel::launcher::ui
