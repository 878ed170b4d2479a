// The launcher's window used with the keyboard alone: Tab walks the sidebar's
// navigation, then the page top to bottom, brings every stop into view, and
// reaches every action of the page; Return and space work them; a redraw
// leaves the focus on the same control.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "launcher/installer/install.h"
#include "launcher/installer/work_locks.h"
#include "launcher/ui/pages/home_view.h"
#include "ui/pages_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace probe = tk::probe;
using controller::ProductStatus;

struct Stop {
  std::string path;
  std::string text;
  probe::ScreenRect rect;  // on the screen, when it had the focus
  int content_y = 0;       // its top in the page's content (sidebar: on the screen)
  bool in_sidebar = false;
};

class KeyboardTest : public test::PagesTest {
 protected:
  void SetUp() override {
    test::PagesTest::SetUp();
    for (const std::string product : {"quill", "loom", "beacon", "inkwell", "parlor", "sidekick", "reelsmith",
                                      "flipbook", "neighbor"}) {
      server.publish(product, "1.0", test::fake_product_members(FAKE_PRODUCT, Json::object()));
    }
  }
  // Nine products in two categories, two of them installed for real, in a
  // window short enough for the home page to scroll. The releases name their
  // program: the fake product's file has no ".exe", which Windows needs to
  // recognise a program on its own.
  MainFrame& start_window() {
    Json releases = Json::array();
    for (const std::string product : {"quill", "loom", "beacon", "inkwell", "parlor", "sidekick", "reelsmith",
                                      "flipbook", "neighbor"}) {
      releases.push_back(
          release(product, "1.0", {{"category", product < "m" ? "문서" : "영상"}, {"entry", "fake_product"}}));
    }
    const Json manifest = {{"releases", releases}};
    server.write_manifest(manifest);
    EXPECT_TRUE(installer::install("quill", api::release_of(manifest["releases"][0]).value()));
    EXPECT_TRUE(installer::install("loom", api::release_of(manifest["releases"][1]).value()));
    // Two more running: the dashboard offers both "모두 실행" and "모두 중지".
    for (const std::string product : {"beacon", "inkwell"}) {
      install(product, "1.0");
      run(product);
    }
    return start(manifest, "1280x640+0+0");
  }

  static void type(std::string_view key) {
    probe::key_to_focus(key);
    probe::settle();
  }
  // Presses Tab from the window itself until the focus comes round again.
  std::vector<Stop> walk(tk::Widget& page) {
    probe::focus(root());
    settle();
    const std::string sidebar = window->frame()->sidebar().frame().path();
    std::vector<Stop> stops;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
      type("Tab");
      const std::string path = probe::focus_path();
      if (path.empty() || !seen.insert(path).second) break;
      Stop stop{.path = path, .text = probe::focus_text()};
      stop.in_sidebar = path.starts_with(sidebar + ".");
      stop.rect = rect_of(path);
      stop.content_y = stop.in_sidebar ? stop.rect.y : stop.rect.y - probe::screen_rect(page).y;
      stops.push_back(stop);
    }
    return stops;
  }
  static probe::ScreenRect rect_of(const std::string& path) {
    for (tk::Widget* widget : all_widgets(tk::App::current().root()))
      if (widget->path() == path) return probe::screen_rect(*widget);
    return {};
  }
  static std::vector<tk::Widget*> all_widgets(tk::Widget& top) {
    std::vector<tk::Widget*> found;
    std::function<void(tk::Widget&)> visit = [&](tk::Widget& widget) {
      found.push_back(&widget);
      for (const auto& child : widget.children()) visit(*child);
    };
    visit(top);
    return found;
  }
  // The enabled buttons of the page that show on it.
  static std::vector<std::string> actions_of(tk::Widget& page) {
    std::vector<std::string> paths;
    for (tk::Widget* widget : all_widgets(page)) {
      if (widget == &page || !probe::takes_focus(*widget)) continue;
      if (probe::screen_rect(*widget).width <= 1) continue;
      paths.push_back(widget->path());
    }
    return paths;
  }
  // The focus handed over after a redraw, and the toolkit's news of it handled.
  static bool focus_comes_to(std::string_view text) {
    const bool came = probe::pump_until([&] { return probe::focus_text() == text; }, 5s);
    settle();
    return came;
  }
  // Tab until the focus shows `text` (at most a round of the window).
  static bool tab_to(std::string_view text) {
    for (int i = 0; i < 120; ++i) {
      type("Tab");
      if (probe::focus_text() == text) return true;
    }
    return false;
  }

  // The walk of one page: navigation first, each part top to bottom (left to
  // right within a row), every stop inside the window when it has the focus,
  // every action of the page on the way.
  void check_walk(const std::string& name, tk::Widget& page) {
    SCOPED_TRACE(name);
    const std::vector<Stop> stops = walk(page);
    ASSERT_FALSE(stops.empty());
    const probe::ScreenRect screen = probe::screen_rect(root());
    std::vector<std::string> texts;
    for (const Stop& stop : stops) texts.push_back(stop.text);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"워크스페이스", "운영 대시보드", "실행 기록"}));
    bool page_started = false;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      const Stop& stop = stops[i];
      SCOPED_TRACE("stop " + std::to_string(i) + " \"" + stop.text + "\"");
      if (!stop.in_sidebar) page_started = true;
      EXPECT_FALSE(page_started && stop.in_sidebar) << "the sidebar comes before the page";
      EXPECT_GE(stop.rect.y, screen.y) << "in view";
      EXPECT_LE(stop.rect.y + stop.rect.height, screen.y + screen.height) << "in view";
      if (i == 0 || stops[i - 1].in_sidebar != stop.in_sidebar) continue;
      const Stop& before = stops[i - 1];
      const bool same_row =
          stop.content_y < before.content_y + before.rect.height && before.content_y < stop.content_y + stop.rect.height;
      if (same_row) {
        EXPECT_GT(stop.rect.x, before.rect.x) << "left to right after \"" << before.text << "\"";
      } else {
        EXPECT_GE(stop.content_y, before.content_y) << "top to bottom after \"" << before.text << "\"";
      }
    }
    std::set<std::string> visited;
    for (const Stop& stop : stops) visited.insert(stop.path);
    for (const std::string& action : actions_of(page))
      EXPECT_TRUE(visited.contains(action)) << action << " is out of the keyboard's reach";
  }
};

TEST_F(KeyboardTest, TabWalksEveryPageInReadingOrderKeepingTheFocusInView) {
  start_window();
  check_walk("home", show<HomeView>("home").widget());
  check_walk("dashboard", show<DashboardView>("dash").widget());
  check_walk("runs", show<RunsView>("runs").widget());
  check_walk("product", show<DetailHost>("p:quill").widget());
  check_walk("settings", show<SettingsView>("settings").widget());
}

TEST_F(KeyboardTest, EachPageWorksFromTheKeyboard) {
  MainFrame& main = start_window();
  HomeView& home = show<HomeView>("home");
  probe::focus(root());

  // A filter tab: the page is redrawn, the focus stays on the tab, also when
  // the toolkit lays the new page out only a second later (a slow repaint
  // holds its idle work back while timers still run).
  ASSERT_TRUE(tab_to("영상"));
  probe::key_to_focus("Return");
  probe::pump_timers(1s);
  settle();
  EXPECT_EQ(home.active_filter(), "영상");
  EXPECT_TRUE(focus_comes_to("영상"));
  ASSERT_TRUE(tab_to("전체"));
  type("space");
  EXPECT_EQ(home.active_filter(), "전체");

  // A product's run through its card: the focus goes on to its stop.
  ASSERT_TRUE(tab_to("실행하기"));
  const std::string card = probe::focus_path();
  std::string product;
  for (const std::string code : {"quill", "loom"})
    if (home.tile(code) != nullptr && card.starts_with(home.tile(code)->frame().path() + ".")) product = code;
  ASSERT_FALSE(product.empty());
  type("space");
  ASSERT_TRUE(probe::pump_until([&] { return home.tile(product)->status() == ProductStatus::running; }, 10s));
  ASSERT_TRUE(probe::pump_until([&] { return main.state().launching.empty(); }, 10s));
  EXPECT_TRUE(focus_comes_to("중지")) << "on \"" << probe::focus_text() << "\"";
  type("Return");
  EXPECT_TRUE(probe::pump_until([&] { return home.tile(product)->status() != ProductStatus::running; }, 10s));

  // Opening the product page through its card, and back: the focus goes
  // on to the page shown.
  ASSERT_TRUE(tab_to("설정"));
  type("Return");
  EXPECT_TRUE(main.selected().starts_with("p:"));
  ASSERT_TRUE(focus_comes_to("전체 프로그램"));
  type("space");
  EXPECT_EQ(main.selected(), "home");

  // A product's run from the dashboard: the page is redrawn, the focus stays
  // on the product's row.
  ASSERT_TRUE(tab_to("운영 대시보드"));
  type("Return");
  EXPECT_EQ(main.selected(), "dash");
  DashboardView& dash = *dynamic_cast<DashboardView*>(main.view_of("dash"));
  ASSERT_TRUE(tab_to("실행"));
  std::string row_product;
  for (const auto& row : dash.control_rows())
    if (row.action && row.action->path() == probe::focus_path()) row_product = row.product;
  ASSERT_FALSE(row_product.empty());
  // A start that takes a while (here its product's lock is held for a
  // second): the row shows no control meanwhile, and its stop still gets the
  // focus once it comes.
  {
    const installer::WorkLock held = installer::lock_product(row_product);
    type("Return");
    probe::pump_timers(1s);
    EXPECT_EQ(main.state().status_of(row_product), ProductStatus::launching);
  }
  ASSERT_TRUE(probe::pump_until([&] { return main.state().status_of(row_product) == ProductStatus::running; }, 10s));
  ASSERT_TRUE(probe::pump_until([&] { return main.state().launching.empty(); }, 10s));
  ASSERT_TRUE(focus_comes_to("중지"));
  bool on_row = false;
  for (const auto& row : dash.control_rows())
    on_row = on_row || (row.product == row_product && row.action && row.action->path() == probe::focus_path());
  EXPECT_TRUE(on_row) << "the stop of " << row_product;

  // Settings: the install folder opens.
  ASSERT_TRUE(tab_to("환경 설정"));
  type("Return");
  EXPECT_EQ(main.selected(), "settings");
  ASSERT_TRUE(tab_to("설치 폴더 열기"));
  type("space");
  EXPECT_EQ(opened().size(), 1u);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace tavirel::launcher::ui
