// The home page in the launcher's real window, against the development release
// server: the grid's columns and centring, settling after a drag, filters and
// the scroll position across rebuilds, the light status path (cards and
// everything around them, in place), job progress, notices, and loading.
#include "launcher/ui/pages/home_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <set>

#include "launcher/history.h"
#include "launcher/installer/install.h"
#include "launcher/installer/work_locks.h"
#include "launcher/release_client/release_signature.h"
#include "launcher/release_client/transport_internal.h"
#include "launcher/store.h"
#include "launcher/ui/pages/page_parts.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"
#include "ui/home_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using namespace std::chrono_literals;
namespace probe = tk::probe;
using controller::ProductStatus;
using test::hex;
using Json = nlohmann::ordered_json;

class HomeViewTest : public test::HomeTest {};

Json products(int count) {
  Json list = Json::array();
  for (int i = 1; i <= count; ++i) list.push_back({{"product", "p" + std::to_string(i)}, {"version", "1.0"}});
  return list;
}

TEST_F(HomeViewTest, ARefreshKeepsThePageOnScreenAndSaysThatItRuns) {
  MainFrame& main = start({{"releases", {release("quill", "1.0"), release("beacon", "1.0")}}});
  HomeView& page = home();
  ProductTile* card = page.tile("quill");
  const int rebuilds = page.counts().rebuilds;
  const std::string checked = page.summary()->checked_label().text();
  const test::ScopedEnv offline("TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(test::refused_port()));
  config::init();
  transport::_forget_active_server_url();

  main.controller().refresh();  // what "⟳" does
  EXPECT_EQ(page.counts().rebuilds, rebuilds);
  EXPECT_EQ(page.tile("quill"), card);
  EXPECT_EQ(page.summary()->checked_label().text(), SERVER_READING);
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().error.empty(); }, 30s));
  settle();
  ASSERT_NE(page.summary()->error_text(), nullptr);
  const std::string error = page.summary()->error_text()->text();
  ASSERT_NE(page.tile("quill"), nullptr) << "the cards stay when the server is gone";
  EXPECT_EQ(page.summary()->checked_label().text(), checked);

  probe::click(*page.summary()->error_retry());
  EXPECT_EQ(page.summary()->error_text()->text(), error) << "the bar keeps its message and its height";
  EXPECT_EQ(page.summary()->error_retry()->text(), "확인 중...");
  EXPECT_FALSE(page.summary()->error_retry()->enabled());
  EXPECT_NE(page.tile("quill"), nullptr);
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().refreshing; }, 30s));
  settle();
  ASSERT_NE(page.summary()->error_text(), nullptr);
  EXPECT_EQ(page.summary()->error_text()->text(), error);
  EXPECT_EQ(page.summary()->error_retry()->text(), "다시 시도");
  EXPECT_NE(page.tile("quill"), nullptr);
}

TEST_F(HomeViewTest, TheErrorBarWrapsTheConnectionMessageInsideItselfAtTheNarrowestWindow) {
  const test::ScopedEnv offline("TAVIREL_SERVER", "http://127.0.0.1:" + std::to_string(test::refused_port()));
  config::init();
  transport::_forget_active_server_url();
  MainFrame& main = start({{"releases", {release("quill", "1.0")}}}, "940x620+0+0");
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().error.empty(); }, 30s));
  settle();
  tk::Label* text = home().summary()->error_text();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), main.state().error);
  EXPECT_LE(probe::text_right_edge(*text), text->width());
  const probe::ScreenRect bar = probe::screen_rect(*home().summary()->error_bar());
  const probe::ScreenRect label = probe::screen_rect(*text);
  EXPECT_LE(label.x + label.width, bar.x + bar.width);
}

TEST_F(HomeViewTest, ColumnsFollowTheGridWidthAtTheBreakpoints) {
  start({{"releases", products(5)}});
  HomeView& page = home();
  const int around = root().width() - page.grid()->width();  // sidebar, margins, scrollbar
  const struct {
    int grid_width;
    int columns;
  } cases[] = {{779, 1}, {780, 2}, {1169, 2}, {1170, 3}, {779, 1}};
  for (const auto& c : cases) {
    resize(c.grid_width + around);
    ASSERT_EQ(page.grid()->width(), c.grid_width);
    EXPECT_EQ(page.columns(), c.columns) << c.grid_width;
    std::set<int> lefts;
    for (const std::string& product : page.order()) lefts.insert(probe::screen_rect(page.tile(product)->frame()).x);
    EXPECT_EQ(lefts.size(), static_cast<std::size_t>(c.columns)) << c.grid_width;
  }
}

TEST_F(HomeViewTest, WideViewsCentreTheContentWithEqualMargins) {
  MainFrame& main = start({{"releases", products(3)}});
  main.sidebar().frame().grid_forget();  // the page gets the whole window
  settle();
  HomeView& page = home();
  const int scrollbar = root().width() - page.page().width();
  const struct {
    int page_width;
    int left;
    int right;
  } cases[] = {{1440 + 148, 74, 74}, {1440 + 147, 73, 73}, {1440, 0, 0}, {1300, 0, 0}};
  for (const auto& c : cases) {
    resize(c.page_width + scrollbar);
    ASSERT_EQ(page.page().width(), c.page_width);
    const probe::ScreenRect view = probe::screen_rect(page.page());
    const probe::ScreenRect body = probe::screen_rect(*page.body());
    EXPECT_EQ(body.x - view.x, c.left) << c.page_width;
    EXPECT_EQ(view.x + view.width - body.x - body.width, c.right) << c.page_width;
  }
}

// The gaps of at least `gap` between the times in `times`.
int gaps_of(const std::vector<std::chrono::steady_clock::time_point>& times, std::chrono::milliseconds gap) {
  int count = 0;
  for (std::size_t i = 1; i < times.size(); ++i) count += times[i] - times[i - 1] >= gap ? 1 : 0;
  return count;
}

TEST_F(HomeViewTest, ADraggedWindowEdgeSettlesOnceAfterTheLastChange) {
  start({{"releases", products(6)}}, "1500x900+0+0");
  HomeView& page = home();
  ASSERT_EQ(page.columns(), 3);
  ASSERT_TRUE(probe::pump_until([&] { return !page.settling(); }, 10s));
  // The size changes as the page hears them. Where they came further apart
  // than the settling delay (a loaded machine holds the drag up), the hand
  // paused, and settling there is right.
  std::vector<std::chrono::steady_clock::time_point> changes;
  page.page().add_listener(tk::Event::configure,
                           [&](const tk::EventInfo&) { changes.push_back(std::chrono::steady_clock::now()); });
  const HomeView::Counts before = page.counts();
  // From three columns through two to one, as a hand drags the edge.
  for (int width = 1500; width >= 1000; width -= 10) {
    root().set_geometry(std::to_string(width) + "x900+0+0");
    pump(10ms);
  }
  ASSERT_TRUE(probe::pump_until([&] { return page.columns() == 1 && !page.settling(); }, 10s));
  pump(HomeView::SETTLE_DELAY_MS * 1ms + 100ms);  // time for a settling step too many
  const int pauses = gaps_of(changes, HomeView::SETTLE_DELAY_MS * 1ms);
  EXPECT_GE(page.counts().settles - before.settles, 1) << "a settling after the last change";
  EXPECT_LE(page.counts().settles - before.settles, 1 + pauses) << "and none while the edge moves";
  EXPECT_LE(page.counts().relayouts - before.relayouts, 1 + pauses);
  EXPECT_EQ(page.columns(), 1);
}

// The news wrap to the news card's share of the page's width. The grid rounds
// that share by a pixel either way as the wrapped texts ask for more or less,
// and a wrap that followed the card's own width chased that pixel for ever
// (at 1280x800 and 940x620 with the demo's notices). Each width the page gets
// now wraps the news once, and then nothing runs until the next change.
TEST_F(HomeViewTest, TheNewsWrapOnceForEachWidthAndThePageComesToRest) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  Json manifest = {{"releases", products(4)}, {"notices", Json::array()}};
  for (const char* body : {"견본 제품 여섯 개가 이 컴퓨터의 데모 서버에 올라 있습니다. 설치하고 실행해 보세요.",
                           "창을 닫으면 데모 서버도 멈춥니다. 다음에 실행하면 설치한 제품이 그대로 남아 있습니다."})
    manifest["notices"].push_back({{"id", body}, {"kind", "notice"}, {"title", "데모 서버 안내"}, {"body", body},
                                   {"created_at", now - 3600}});
  start(manifest, "1280x800+0+0");
  HomeView& page = home();
  ASSERT_NE(page.activity(), nullptr);
  auto at_rest = [&] {
    if (!probe::pump_until([&] { return !page.settling(); }, 10s)) return false;
    pump(300ms);
    const int runs = page.counts().layout_runs;
    pump(1s);
    return page.counts().layout_runs == runs;
  };
  EXPECT_TRUE(at_rest()) << "1280 wide";
  for (const int width : {940, 1366, 1280}) {
    const int fits = page.activity()->fits();
    resize(width);
    EXPECT_TRUE(at_rest()) << width << " wide";
    EXPECT_EQ(page.activity()->fits(), fits + 1) << width << " wide";
  }
}

TEST_F(HomeViewTest, FilterTabsShowTheirProductsAndAGoneCategoryFallsBackToAll) {
  const Json manifest = {{"releases",
                          {release("zeta", "1.0"), release("flipbook", "1.0"), release("quill", "1.0"),
                           release("clip", "1.0", {{"category", "영상"}}), release("beacon", "1.0")}}};
  MainFrame& main = start(manifest);
  HomeView& page = home();
  EXPECT_EQ(texts_of(page.tabs()),
            (std::vector<std::string>{"전체", "자동화", "키워드 분석", "제작 도구", "영상", "기타"}));
  EXPECT_TRUE(page.refresh_states());

  const int rebuilds = page.counts().rebuilds;
  probe::click(*page.tabs().at(1));
  settle();
  EXPECT_EQ(page.active_filter(), "자동화");
  EXPECT_EQ(page.order(), std::vector<std::string>{"quill"});
  EXPECT_EQ(probe::fill(*page.tabs().at(1)), hex(ACCENT_SOFT));
  EXPECT_EQ(probe::text_color(*page.tabs().at(1)), hex(ACCENT_TEXT));
  EXPECT_EQ(probe::fill(*page.tabs().at(0)), hex(BG));
  EXPECT_FALSE(page.refresh_states()) << "a filter hides products: the page is rebuilt instead";
  probe::click(*page.tabs().at(1));
  EXPECT_EQ(page.counts().rebuilds, rebuilds + 1) << "the active tab again does nothing";

  probe::click(*page.tabs().at(4));
  settle();
  EXPECT_EQ(page.order(), std::vector<std::string>{"clip"});
  // The next manifest no longer lists the only product of the category.
  Json without = manifest;
  without["releases"].erase(3);
  server.write_manifest(without);
  main.controller().refresh(true);
  ASSERT_TRUE(probe::pump_until([&] { return !main.state().release("clip"); }, 10s));
  settle();
  EXPECT_EQ(page.active_filter(), "전체");
  EXPECT_EQ(page.order().size(), 4U);
  ASSERT_EQ(page.tabs().at(0)->text(), "전체");
  EXPECT_EQ(probe::fill(*page.tabs().at(0)), hex(ACCENT_SOFT));
}

TEST_F(HomeViewTest, AStatusRebuildKeepsTheScrollAndATabClickRightAfterStartsAtTheTop) {
  Json manifest = {{"releases", products(9)}, {"notices", Json::array()}};
  for (int i = 0; i < 4; ++i)
    manifest["notices"].push_back({{"id", "b" + std::to_string(i)}, {"kind", "banner"}, {"title", "배너"}});
  start(manifest, "1000x700+0+0");
  HomeView& page = home();
  page.page().scroll_to(0.5);
  const double top = page.page().top_fraction();
  ASSERT_GT(top, 0.3);

  page.reload();
  EXPECT_EQ(page.page().top_fraction(), 0.0);
  // The restore comes due after its delay and runs once the loop is through
  // with drawing the new page (under Wine that alone takes longer).
  EXPECT_TRUE(probe::pump_until([&] { return std::abs(page.page().top_fraction() - top) <= 0.02; }, 10s))
      << page.page().top_fraction();

  // A status change rebuilds the page, and the user picks a tab before the
  // rebuild's scroll restore has come due (no event runs in between, however
  // long the machine takes).
  page.reload();
  ASSERT_EQ(page.tabs().at(1)->text(), "기타");
  page.tabs().at(1)->invoke();
  settle();  // the filtered page drawn: a restore due by now runs in the wait below
  pump(HomeView::RESTORE_DELAY_MS * 1ms + 100ms);
  EXPECT_EQ(page.page().top_fraction(), 0.0);
}

TEST_F(HomeViewTest, ALargeManifestMakesTheFirstScreenAtOnceAndTheRestAsItScrollsIntoView) {
  // 10 outdated installed products first in the grid, 290 others after them.
  for (int i = 1; i <= 10; ++i) store::set_installed("p" + std::to_string(i), {.version = "0.9", .entry = "fake_product"});
  // One column: the first page's cards reach far below the first screen.
  MainFrame& main = start({{"releases", products(300)}}, "940x900+0+0");
  HomeView& page = home();
  const std::vector<std::string>& order = page.order();
  ASSERT_EQ(order.size(), page.page_size());
  const int columns = page.columns();
  ASSERT_EQ(columns, 1);
  const int rows = (static_cast<int>(order.size()) + columns - 1) / columns;
  const int row_height = page.grid()->height() / rows;
  const int view = page.page().view_height();

  // Only the rows around the first screen have cards, and every card of the
  // screen is there; the grid already has the height of every row.
  const std::size_t made = page.tiles_made();
  EXPECT_LT(made, 20u) << "cards far below the first screen were made at once";
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int row_top = page.grid()->top_within(page.page()) + static_cast<int>(i) / columns * row_height;
    if (row_top < view) {
      EXPECT_NE(page.tile(order[i]), nullptr) << order[i] << " is on the first screen";
    } else if (row_top > 3 * view) {
      EXPECT_EQ(page.tile(order[i]), nullptr) << order[i] << " is far below it";
    }
  }
  EXPECT_GE(row_height, TILE_HEIGHT);
  const int grid_height = page.grid()->height();
  // Tabs, counters and the light path count every product, made or not.
  EXPECT_EQ(probe::text(page.summary()->hero_label()), "설치 10개  ·  실행 중 0개  ·  업데이트 10개");
  ASSERT_NE(page.summary()->update_bar(), nullptr);
  const int rebuilds = page.counts().rebuilds;
  EXPECT_TRUE(page.refresh_states());

  // A job on a product whose card is not made yet: the card shows it once
  // made. Scrolled to the bottom, the last cards arrive on a later turn of the
  // event loop, in place; the middle of the grid is still not made.
  const std::string last = order.back();
  ASSERT_EQ(page.tile(last), nullptr);
  main.state().jobs().start(last);
  main.state().jobs().progress(last, "다운로드 중", 1 << 20, 4 << 20);
  page.update_job(last);
  page.page().scroll_to(1.0);
  EXPECT_EQ(page.tile(last), nullptr) << "made in the scroll call itself, not on a later turn";
  ASSERT_TRUE(probe::pump_until([&] { return page.tile(last) != nullptr; }, 10s));
  settle();
  EXPECT_EQ(page.tile(order[order.size() / 2]), nullptr);
  EXPECT_LT(page.tiles_made(), made + 20u);
  EXPECT_EQ(page.grid()->height(), grid_height) << "the grid's height changed as cards were made";
  ProductTile& card = *page.tile(last);
  EXPECT_EQ(probe::text(card.state_label()), main.job_text(last));
  const int in_view = card.frame().top_within(page.page()) - page.page().view_top();
  EXPECT_GE(in_view, 0);
  EXPECT_LE(in_view + card.frame().height(), view) << "the last card is not in the view";
  EXPECT_EQ(card.frame().height(), TILE_HEIGHT);

  // Cards made later follow the light path, without a rebuild.
  main.state().jobs().remove(last);
  page.update_job(last);
  EXPECT_EQ(probe::text(card.state_label()), "미설치");  // "○" is the label's icon
  EXPECT_TRUE(page.refresh_states());

  // The cards of the first screen were let go far behind the view, and come
  // back when it returns.
  EXPECT_TRUE(probe::pump_until([&] { return page.tile(order.front()) == nullptr; }, 10s));
  page.page().scroll_to(0.0);
  ASSERT_TRUE(probe::pump_until([&] { return page.tile(order.front()) != nullptr; }, 10s));
  settle();
  EXPECT_EQ(probe::text(page.tile(order.front())->state_label()), "새 버전 v1.0 준비됨");
  EXPECT_EQ(page.counts().rebuilds, rebuilds);
}

// The page is one X11 window, which ends at 32,767 screen pixels: a page of
// cards stays within that at every scaling, and the pager goes through the rest.
TEST_F(HomeViewTest, MoreProductsThanAPageHoldsArePagedThroughUnderTheGrid) {
  MainFrame& main = start({{"releases", products(130)}});
  HomeView& page = home();
  ASSERT_EQ(page.page_size(), 60u) << "at scaling 1";
  ASSERT_TRUE(page.pager());
  const auto pager_text = [&] { return probe::text(*page.pager()->position); };
  EXPECT_EQ(pager_text(), "1–60 / 130개");
  EXPECT_FALSE(page.pager()->previous->enabled()) << "no page before the first";
  EXPECT_EQ(page.order().front(), "p1");
  EXPECT_TRUE(page.refresh_states()) << "paging hides no product from the light path";

  probe::click(*page.pager()->next);
  // The new page is brought into view once it is laid out, also when the
  // toolkit gets to that only after the step has come due.
  probe::pump_timers(HomeView::RESTORE_DELAY_MS * 1ms + 100ms);
  settle();
  // The heading comes to the top once the new page is laid out: under Wine, with
  // other shards beside it, a page of 60 cards takes seconds to draw.
  ASSERT_TRUE(probe::pump_until([&] { return page.page().view_top() > 0; }, 30s));
  EXPECT_EQ(page.page_first(), 60u);
  EXPECT_EQ(page.order().size(), 60u);
  EXPECT_EQ(page.order().front(), "p61");
  EXPECT_EQ(pager_text(), "61–120 / 130개");
  const int grid_in_view = page.grid()->top_within(page.page()) - page.page().view_top();
  EXPECT_GT(grid_in_view, 0) << "the new page's first row is in view";
  EXPECT_LT(grid_in_view, 120) << "with the heading above it at the top of the view";
  EXPECT_NE(page.tile("p61"), nullptr);
  EXPECT_TRUE(page.refresh_states());

  probe::click(*page.pager()->next);
  settle();
  EXPECT_EQ(pager_text(), "121–130 / 130개");
  EXPECT_FALSE(page.pager()->next->enabled()) << "no page after the last";
  EXPECT_EQ(page.order().back(), "p130");
  // A status rebuild stays on the page; a tab starts again at the first.
  main.controller().refresh(true);
  ASSERT_TRUE(probe::pump_until([&] { return launcher::worker::running() == 0; }, 10s));
  settle();
  EXPECT_EQ(page.page_first(), 120u);
  probe::click(*page.pager()->previous);
  settle();
  EXPECT_EQ(page.page_first(), 60u);

  // Larger scaling, fewer cards a page: one column of them and everything
  // around stays within the window limit.
  window.reset();
  UiTest::start(tk::AppOptions{.scaling = 2.5});
  launcher::ui_settings::save(Json{{"geometry", "940x900+0+0"}});
  open();
  ASSERT_TRUE(probe::pump_until([&] { return launcher::worker::running() == 0 && !window->frame()->state().loading; },
                                10s));
  settle();
  HomeView& scaled = home();
  EXPECT_EQ(scaled.columns(), 1);
  EXPECT_EQ(scaled.page_size(), 42u);
  EXPECT_EQ(scaled.order().size(), 42u);
  EXPECT_LE(app().px(scaled.body()->height()), 32767);
}

TEST_F(HomeViewTest, TheLightPathKeepsCountersAndTheLastCheckCurrentAndTheCardsWhereTheyAre) {
  store::set_installed("p1", {.version = "1.0", .entry = "fake_product"});
  MainFrame& main = start({{"releases", products(2)}});
  HomeView& page = home();
  HomeSummary& summary = *page.summary();
  ProductTile* card = page.tile("p1");
  const int rebuilds = page.counts().rebuilds;
  const int grid_top = page.grid()->top_within(page.page());
  EXPECT_EQ(summary.running_bar(), nullptr);
  EXPECT_EQ(probe::text(summary.hero_label()), "설치 1개  ·  실행 중 0개  ·  업데이트 0개");

  // The first product that starts: the figures follow at once, the running
  // bar waits rather than push the cards down under the pointer.
  run("p1");
  history::add("p1", "start");
  EXPECT_TRUE(page.refresh_states());
  EXPECT_EQ(probe::text(summary.hero_label()), "설치 1개  ·  실행 중 1개  ·  업데이트 0개");
  EXPECT_EQ(probe::text(summary.counter_value(1)), "1");
  EXPECT_EQ(probe::text(summary.counter_value(2)), "1");
  EXPECT_EQ(summary.running_bar(), nullptr);
  EXPECT_EQ(page.activity()->runs_rebuilt(), 2);
  main.state().fetched_ts = static_cast<std::int64_t>(std::time(nullptr)) - 150;
  EXPECT_TRUE(page.refresh_states());
  EXPECT_EQ(probe::text(summary.checked_label()), "마지막 확인 2분 전");
  settle();
  EXPECT_EQ(page.grid()->top_within(page.page()), grid_top);

  // Coming back to the page shows them, without a rebuild.
  main.select("dash");
  main.select("home");
  settle();
  ASSERT_NE(summary.running_bar(), nullptr);
  const int with_bars = page.grid()->top_within(page.page());
  EXPECT_GT(with_bars, grid_top);

  // A bar that has nothing more to say leaves its room empty.
  installer::stop("p1");
  EXPECT_TRUE(page.refresh_states());
  EXPECT_EQ(summary.running_bar(), nullptr);
  settle();
  EXPECT_EQ(page.grid()->top_within(page.page()), with_bars);
  // A bar with something to say again takes the room it left.
  run("p1");
  EXPECT_TRUE(page.refresh_states());
  settle();
  EXPECT_NE(summary.running_bar(), nullptr);
  EXPECT_EQ(page.grid()->top_within(page.page()), with_bars);
  EXPECT_EQ(page.counts().rebuilds, rebuilds);
  EXPECT_EQ(page.tile("p1"), card) << "the cards stay the same widgets";
  installer::stop("p1");
  EXPECT_TRUE(page.refresh_states());
  main.select("dash");
  main.select("home");
  settle();
  EXPECT_EQ(page.grid()->top_within(page.page()), grid_top) << "the empty room goes when the page is entered";
}

// An install that ends rebuilds the page where it stands: the cards keep their
// order and places, so the next click lands where it was aimed. The
// installed-first order comes back when the page is entered.
TEST_F(HomeViewTest, AnInstallThatEndsMovesNoCardUntilThePageIsEnteredAgain) {
  for (const char* geometry : {"940x620+0+0", "1920x1080+0+0"}) {
    SCOPED_TRACE(geometry);
    server.publish("c", "1.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
    store::set_installed("a", {.version = "1.0", .entry = "fake_product"});
    MainFrame& main = start({{"releases", {release("a", "1.0"), release("b", "1.0"), release("c", "1.0")}}}, geometry);
    HomeView& page = home();
    ASSERT_EQ(page.order(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_NE(page.tile("b"), nullptr);
    ASSERT_NE(page.tile("c"), nullptr);
    auto* install_b = dynamic_cast<tk::Button*>(page.tile("b")->action().children().at(0).get());
    ASSERT_NE(install_b, nullptr);
    const probe::ScreenRect b_before = probe::screen_rect(*install_b);
    const probe::ScreenRect c_before = probe::screen_rect(page.tile("c")->frame());
    const int rebuilds = page.counts().rebuilds;

    probe::click(*dynamic_cast<tk::Button*>(page.tile("c")->action().children().at(0).get()));
    ASSERT_TRUE(probe::pump_until([&] { return main.state().jobs().empty(); }, 30s));
    settle();
    ASSERT_GT(page.counts().rebuilds, rebuilds) << "the job's end rebuilt the page";
    EXPECT_EQ(page.order(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_NE(page.tile("b"), nullptr);
    auto* aimed = dynamic_cast<tk::Button*>(page.tile("b")->action().children().at(0).get());
    ASSERT_NE(aimed, nullptr);
    EXPECT_EQ(aimed->text(), "설치");
    const probe::ScreenRect b_after = probe::screen_rect(*aimed);
    EXPECT_EQ(std::pair(b_after.x, b_after.y), std::pair(b_before.x, b_before.y));
    const probe::ScreenRect c_after = probe::screen_rect(page.tile("c")->frame());
    EXPECT_EQ(std::pair(c_after.x, c_after.y), std::pair(c_before.x, c_before.y));
    EXPECT_EQ(page.tile("c")->status(), ProductStatus::current);

    main.select("dash");
    main.select("home");
    settle();
    EXPECT_EQ(page.order(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(shown.empty());
    window.reset();
    store::remove("a");
    store::remove("c");
  }
}

// With the publisher's key pinned, a release it did not sign is refused in a
// message that says so, and the card stays as it was until a signed one comes.
TEST_F(HomeViewTest, AReleaseThePublisherDidNotSignIsRefusedWithItsReason) {
  const platform::SigningKey key = platform::generate_signing_key();
  ScopedSettings<release_signature::Settings> pinned(
      release_signature::settings(), [&](release_signature::Settings& settings) { settings.public_keys = {key.public_der}; });
  const std::filesystem::path archive = server.publish("c", "1.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
  MainFrame& main = start({{"releases", {release("c", "1.0")}}});
  HomeView& page = home();
  const auto install = [&] {
    probe::click(*dynamic_cast<tk::Button*>(page.tile("c")->action().children().at(0).get()));
    ASSERT_TRUE(probe::pump_until([&] { return main.state().jobs().empty(); }, 30s));
    settle();
  };

  install();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, tk::MessageKind::error);
  EXPECT_NE(shown[0].message.find("배포 파일에 게시자의 서명이 없어 받지 않았습니다."), std::string::npos)
      << shown[0].message;
  EXPECT_EQ(page.tile("c")->status(), ProductStatus::not_installed);
  EXPECT_FALSE(store::get("c"));

  server.sign("c", "1.0", archive, key.private_der);
  install();
  EXPECT_EQ(shown.size(), 1u) << shown.back().message;
  EXPECT_EQ(page.tile("c")->status(), ProductStatus::current);
  window.reset();
  store::remove("c");
}

TEST_F(HomeViewTest, ComingBackFromAnotherPageRebuildsOnlyWhatChangedMeanwhile) {
  store::set_installed("p1", {.version = "1.0", .entry = "fake_product"});
  MainFrame& main = start({{"releases", products(2)}});
  HomeView& page = home();
  ProductTile* card = page.tile("p1");
  const int rebuilds = page.counts().rebuilds;

  // Only statuses changed while the dashboard was shown: the same cards show them.
  main.select("dash");
  run("p1");
  main.select("home");
  EXPECT_EQ(page.counts().rebuilds, rebuilds);
  EXPECT_EQ(page.tile("p1"), card);
  EXPECT_EQ(card->status(), ProductStatus::running);
  EXPECT_EQ(probe::text(page.summary()->hero_label()), "설치 1개  ·  실행 중 1개  ·  업데이트 0개");

  // A product installed meanwhile moves its card to the front: a rebuild.
  main.select("dash");
  store::set_installed("p2", {.version = "1.0", .entry = "fake_product"});
  main.select("home");
  EXPECT_EQ(page.counts().rebuilds, rebuilds + 1);
  EXPECT_EQ(page.order(), (std::vector<std::string>{"p1", "p2"}));

  // So does a new manifest.
  main.select("dash");
  main.state().set_manifest(api::manifest_of({{"releases", products(3)}}));
  main.select("home");
  EXPECT_EQ(page.counts().rebuilds, rebuilds + 2);
  EXPECT_NE(page.tile("p3"), nullptr);
}

TEST_F(HomeViewTest, ALightRefreshReconfiguresOnlyTheLabelThatChanged) {
  store::set_installed("multi", {.version = "1.0", .entry = "fake_product"});
  store::set_installed("plain", {.version = "1.0", .entry = "fake_product"});
  start({{"releases", {release("multi", "1.0", {{"multi", true}}), release("plain", "1.0")}}});
  HomeView& page = home();
  run("multi");
  run("plain");
  ASSERT_TRUE(page.refresh_states());
  ProductTile& multi = *page.tile("multi");
  ProductTile& plain = *page.tile("plain");
  const auto buttons = multi.action().children();
  ASSERT_EQ(buttons.size(), 2U);

  auto calls = app().toolkit_calls();
  ASSERT_TRUE(page.refresh_states());
  EXPECT_EQ(app().toolkit_calls(), calls) << "nothing changed: no toolkit call";

  run("multi");  // a second instance: only the state line of that card changes
  const int labels = multi.labels_reconfigured();
  const int others = plain.labels_reconfigured() + page.summary()->labels_reconfigured();
  const int actions = multi.actions_rebuilt();
  calls = app().toolkit_calls();
  ASSERT_TRUE(page.refresh_states());
  EXPECT_GT(app().toolkit_calls(), calls);
  EXPECT_EQ(probe::text(multi.state_label()), "실행 중 2개 · 방금 시작");
  EXPECT_EQ(multi.labels_reconfigured(), labels + 1);
  EXPECT_EQ(plain.labels_reconfigured() + page.summary()->labels_reconfigured(), others);
  EXPECT_EQ(multi.actions_rebuilt(), actions);
  EXPECT_EQ(multi.action().children(), buttons);

  auto* stop = dynamic_cast<tk::Button*>(plain.action().children().at(0).get());
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->icon() + " " + stop->text(), "■ 중지");
  installer::stop("plain");
  ASSERT_TRUE(page.refresh_states());
  auto* launch = dynamic_cast<tk::Button*>(plain.action().children().at(0).get());
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(launch->text(), "실행하기");
  EXPECT_EQ(probe::text(plain.state_label()), "준비됨 · v1.0");
}

TEST_F(HomeViewTest, PressingRunUpdatesTheCardInPlace) {
  server.publish("quill", "1.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
  const Json manifest = {{"releases", {release("quill", "1.0"), release("beacon", "1.0")}}};
  server.write_manifest(manifest);
  ASSERT_TRUE(installer::install("quill", api::release_of(manifest["releases"][0]).value()));
  MainFrame& main = start(manifest);
  HomeView& page = home();
  ProductTile* card = page.tile("quill");
  const int rebuilds = page.counts().rebuilds;
  auto* run_button = dynamic_cast<tk::Button*>(card->action().children().at(0).get());
  ASSERT_NE(run_button, nullptr);
  ASSERT_EQ(run_button->text(), "실행하기");

  probe::click(*run_button);
  EXPECT_EQ(card->status(), ProductStatus::launching);
  EXPECT_EQ(probe::text(card->state_label()), "실행 준비 중...");
  ASSERT_TRUE(probe::pump_until([&] { return card->status() == ProductStatus::running; }, 10s));
  ASSERT_TRUE(probe::pump_until([&] { return main.state().launching.empty(); }, 10s));
  settle();
  EXPECT_EQ(page.counts().rebuilds, rebuilds) << "Run never rebuilds the page";
  EXPECT_EQ(page.tile("quill"), card);
  EXPECT_EQ(probe::text(page.summary()->hero_label()), "설치 1개  ·  실행 중 1개  ·  업데이트 0개");
  EXPECT_TRUE(shown.empty());
}

TEST_F(HomeViewTest, AJobThatEndsWhileOthersRunLeavesItsCardShowingItsState) {
  for (const std::string product : {"a", "b"}) {
    server.publish(product, "1.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
    store::set_installed(product, {.version = "1.0", .entry = "fake_product"});
  }
  server.publish("b", "2.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));  // a 2.0 never is
  MainFrame& main = start({{"releases", {release("a", "2.0"), release("b", "2.0")}}});
  // b's install waits for its product's lock, held here until a's card has
  // been looked at: from loopback it would otherwise end before the window has
  // redrawn after a's end.
  installer::WorkLock b_busy = installer::lock_product("b");
  main.controller().update_all();  // a fails at once; b's job goes on after it
  HomeView& page = home();
  ProductTile* card = page.tile("a");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->status(), ProductStatus::busy);
  main.state().jobs().progress("a", "다운로드 중", 5, 10);
  page.update_job("a");
  EXPECT_EQ(card->state_label().text(), main.job_text("a"));

  ASSERT_TRUE(probe::pump_until([&] { return !main.state().jobs().has("a"); }, 30s));
  settle();
  ASSERT_EQ(page.tile("a"), card) << "b's job still runs: no rebuild yet";
  EXPECT_EQ(probe::text(card->state_label()), "새 버전 v2.0 준비됨");
  b_busy.unlock();
  ASSERT_TRUE(probe::pump_until([&] { return main.state().jobs().empty(); }, 30s));
  ASSERT_EQ(shown.size(), 1U);  // a's failure
  EXPECT_EQ(store::get("b")->version, "2.0");
}

TEST_F(HomeViewTest, NewsBannersAndLinksFollowTheServersNoticesSafely) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const Json manifest = {
      {"releases", {{{"product", "quill"}, {"version", "1.0"}, {"created_at", now - 4 * 86400}}}},
      {"notices",
       {{{"id", "n1"}, {"kind", "notice"}, {"title", "시간 없음"}},
        {{"id", "n2"}, {"kind", "notice"}, {"title", "새 소식"}, {"body", "본문"}, {"created_at", now - 3600}},
        {{"id", "b1"}, {"kind", "banner"}, {"title", "주소만"}, {"url", "https://example.invalid/a"},
         {"color", "#2f6bff"}},
        {{"id", "b2"}, {"kind", "banner"}, {"title", "제목만"}, {"color", "#12345"}},
        {{"id", "b3"}, {"kind", "banner"}, {"title", "본문"}, {"body", "설명"}, {"url", "file:///etc/passwd"}},
        {{"id", "l1"}, {"kind", "link"}, {"title", "카페"}, {"url", "https://example.invalid/cafe"},
         {"color", "#ffffff"}},
        {{"id", "l2"}, {"kind", "link"}, {"title", "스크립트"}, {"url", "javascript:alert(1)"}}}}};
  start(manifest);
  tk::Frame& news = home().activity()->news_list();
  std::vector<std::vector<std::string>> heads;  // date, title, badge
  for (const auto& entry : news.children()) {
    std::vector<std::string> line;
    for (const auto& part : entry->children().front()->children()) line.push_back(probe::text(*part));
    heads.push_back(line);
  }
  ASSERT_EQ(heads.size(), 3U);
  EXPECT_EQ(heads[0], (std::vector<std::string>{fmt_date(static_cast<double>(now - 3600)), "새 소식", "NEW"}));
  EXPECT_EQ(heads[1], (std::vector<std::string>{fmt_date(static_cast<double>(now - 4 * 86400)),
                                                "Brisko Quill v1.0 업데이트"}));
  EXPECT_EQ(heads[2], (std::vector<std::string>{"", "시간 없음"})) << "no time: last, no date, never NEW";

  const auto& banners = home().banners();
  ASSERT_EQ(banners.size(), 3U);
  auto label_texts = [](tk::Frame& banner) {
    std::vector<std::string> texts;
    for (const auto& label : banner.children()) texts.push_back(probe::text(*label));
    return texts;
  };
  EXPECT_EQ(label_texts(*banners[0]), (std::vector<std::string>{"주소만", "자세히 보기 →"}));
  EXPECT_EQ(label_texts(*banners[1]), (std::vector<std::string>{"제목만"}));
  EXPECT_EQ(label_texts(*banners[2]), (std::vector<std::string>{"본문", "설명"}));
  EXPECT_EQ(probe::fill(*banners[1]), hex(BANNER_COLORS[1])) << "a malformed colour falls back";
  // A server blue on which white reads 4.499:1: white text, the fill a shade darker.
  EXPECT_EQ(probe::fill(*banners[0]), hex(banner_text(Color("#2f6bff")).fill));
  EXPECT_EQ(probe::text_color(*banners[0]->children().front()), "#ffffff");
  EXPECT_GE(test::wcag_contrast("#ffffff", probe::fill(*banners[0])), 4.5);
  EXPECT_EQ(probe::cursor(*banners[0]), "hand2");
  EXPECT_NE(probe::cursor(*banners[2]), "hand2") << "only web addresses open";

  const auto& links = home().links();
  ASSERT_EQ(links.size(), 2U);
  // A white bullet from the server on the white card is darkened until it shows.
  EXPECT_GE(test::wcag_contrast(probe::text_color(*links[0]->children().front()->children().front()), hex(CARD)), 3.0);
  probe::click(*banners[2]);
  probe::click(*links[1]);
  EXPECT_TRUE(opened().empty());
  probe::click(*links[0]->children().front()->children().back());  // the title
  probe::click(*banners[0]);
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.invalid/cafe", "https://example.invalid/a"}));
#ifdef _WIN32
  GTEST_SKIP() << "Windows opens web pages with the browser registered for them, never looked up on PATH: no "
                  "browser can be taken away";
#endif

  // No program to open pages with: the click says so, with the address.
  const std::size_t boxes = shown.size();
  const platform::LaunchRecorder recorder = platform::set_launch_recorder({});
  {
    const test::TempDir empty;
    const test::ScopedEnv path("PATH", empty.path().string());
    probe::click(*banners[0]);
  }
  platform::set_launch_recorder(recorder);
  ASSERT_EQ(shown.size(), boxes + 1);
  EXPECT_EQ(shown.back().message, controller::page_not_opened_message("https://example.invalid/a"));
}

TEST_F(HomeViewTest, TheCheckCounterIsRedOnlyAfterAFailureToday) {
  MainFrame& main = start({{"releases", products(1)}});
  HomeSummary& summary = *home().summary();
  EXPECT_EQ(probe::text(summary.counter_value(3)), "0");
  EXPECT_EQ(probe::text_color(summary.counter_badge(3)), hex(ORANGE));
  EXPECT_EQ(probe::fill(summary.counter_badge(3)), hex(ORANGE_SOFT));
  EXPECT_EQ(summary.update_bar(), nullptr);
  // Two failures today, one written without a detail at all.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  test::write_file(server.data() / "run_history.json",
                   Json::array({{{"product", "p1"}, {"event", "error"}, {"ts", now - 5}},
                                {{"product", "p1"}, {"event", "error"}, {"ts", now}, {"detail", "종료 코드 3"}}})
                       .dump());
  ASSERT_TRUE(home().refresh_states());
  EXPECT_EQ(probe::text(summary.counter_value(3)), "2");
  EXPECT_EQ(probe::text_color(summary.counter_badge(3)), hex(RED));
  EXPECT_EQ(probe::fill(summary.counter_badge(3)), hex(RED_SOFT));
  settle();
  std::vector<std::string> details;
  for (const auto& row : home().activity()->runs_list().children())
    details.push_back(probe::text(*row->children().back()));
  EXPECT_EQ(details, (std::vector<std::string>{"종료 코드 3", "실행 실패"}));
  (void)main;
}

TEST_F(HomeViewTest, WhileLoadingThePageHoldsOnlyTheLoadingLine) {
  MainFrame& main = start({{"releases", products(3)}});
  main.state().loading = true;
  home().reload();
  settle();
  const auto children = home().page().children();
  ASSERT_EQ(children.size(), 1U);
  EXPECT_EQ(probe::text(*children.front()), "불러오는 중...");
  EXPECT_EQ(probe::text_color(*children.front()), hex(MUTED));
  EXPECT_TRUE(home().order().empty());
  EXPECT_FALSE(home().refresh_states());
}

}  // namespace
}  // namespace tavirel::launcher::ui
