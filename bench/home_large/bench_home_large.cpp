// Figures of the home page in the launcher's real window with a manifest of
// 10,000 releases (20 of them installed), served by the development release
// server on loopback:
//   home_rebuild_10000               rebuilding the page, drawn and the X
//                                    server caught up;
//   home_refresh_states_10000        the light status path with nothing to change;
//   home_scroll_10000_longest_turn   the longest turn of the event loop while
//                                    the view jumps through the grid's page in
//                                    100 steps, cards being made as they come
//                                    into view;
//   home_rebuild_after_scroll_10000  a rebuild once those cards exist;
//   home_page_turn_10000             the pager's "다음": the next page of cards
//                                    built, drawn and the X server caught up.
// The first paint of such a manifest, from the start of the process, is timed
// by run.sh.
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "launcher/release_client/api.h"
#include "launcher/store.h"
#include "launcher/ui/pages/home_view.h"
#include "launcher/ui/shell/launcher_app.h"
#include "launcher/ui_settings.h"
#include "launcher/worker.h"
#include "support/release_fixture.h"
#include "support/ui_probe.h"
#include "../window_timing.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;
using Json = nlohmann::ordered_json;
using bench::Clock;
using bench::finish;
using bench::median;
using bench::ms_since;
using bench::pump;
using namespace std::chrono_literals;

namespace {

constexpr int PRODUCTS = 10000;
constexpr int INSTALLED = 20;
constexpr int ROUNDS = 9;
constexpr int SCROLL_STEPS = 100;

// Runs the event loop for `time`; returns the longest single dispatch.
double longest_turn(std::chrono::milliseconds time) {
  double longest = 0;
  const auto end = Clock::now() + time;
  while (Clock::now() < end) {
    const auto start = Clock::now();
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    longest = std::max(longest, ms_since(start));
  }
  return longest;
}

}  // namespace

int main() {
  try {
    tavirel::test::ReleaseFixture server(RELEASE_SERVER);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    Json manifest = {{"releases", Json::array()}};
    const char* categories[] = {"업무", "데이터", "마케팅", "유틸리티"};
    for (int i = 0; i < PRODUCTS; ++i) {
      const std::string code = "p" + std::to_string(i);
      manifest["releases"].push_back(
          {{"product", code}, {"version", "1." + std::to_string(i % 7)}, {"created_at", now - 60 * i},
           {"size", 1000 * i}, {"notes", "작업 간격을 따로 정할 수 있습니다."},
           {"meta", {{"entry", "run.sh"}, {"name", "자동화 " + std::to_string(i)}, {"category", categories[i % 4]}}}});
    }
    for (int i = 0; i < INSTALLED; ++i)
      tavirel::launcher::store::set_installed("p" + std::to_string(i * 500), {.version = "1.0", .entry = "run.sh"});
    server.write_manifest(manifest);
    tavirel::launcher::api::save_manifest_cache(manifest);
    tavirel::launcher::ui_settings::save(Json{{"geometry", "1280x800+0+0"}});

    tk::App app;
    app.set_message_hook([](const tk::MessageRequest&) { return true; });
    ui::LauncherApp window(app);
    tk::probe::pump_until([&] { return window.frame() != nullptr; }, 30s);
    ui::MainFrame& main = *window.frame();
    tk::probe::pump_until([] { return tavirel::launcher::worker::running() == 0; }, 60s);
    pump(500ms);
    auto& home = *dynamic_cast<ui::HomeView*>(main.view_of("home"));

    std::vector<double> rebuilds;
    for (int round = 0; round < ROUNDS; ++round) {
      const auto start = Clock::now();
      home.reload();
      finish();
      rebuilds.push_back(ms_since(start));
      pump(200ms);
    }
    std::printf("home_rebuild_10000: ours %.1f ms (target <= 100 ms) [%zu of %zu cards made]\n", median(rebuilds),
                home.tiles_made(), home.order().size());

    std::vector<double> refreshes;
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      home.refresh_states();
      refreshes.push_back(ms_since(start));
    }
    std::printf("home_refresh_states_10000: ours %.2f ms (target <= 20 ms) [median of 50]\n", median(refreshes));

    double longest = 0;
    for (int step = 1; step <= SCROLL_STEPS; ++step) {
      home.page().scroll_to(static_cast<double>(step) / SCROLL_STEPS);
      longest = std::max(longest, longest_turn(20ms));
    }
    longest = std::max(longest, longest_turn(300ms));
    std::printf("home_scroll_10000_longest_turn: ours %.1f ms (target <= 50 ms) [%zu cards made after %d jumps]\n",
                longest, home.tiles_made(), SCROLL_STEPS);
    const std::size_t scrolled = home.tiles_made();
    const auto start = Clock::now();
    home.reload();
    finish();
    std::printf("home_rebuild_after_scroll_10000: ours %.1f ms (target <= 100 ms) [%zu cards made before]\n",
                ms_since(start), scrolled);
    std::vector<double> turns;
    for (int round = 0; round < ROUNDS; ++round) {
      pump(200ms);
      const auto turn = Clock::now();
      home.show_page(home.page_first() + home.page_size());
      finish();
      turns.push_back(ms_since(turn));
    }
    std::printf("home_page_turn_10000: ours %.1f ms (target <= 100 ms) [median of %d, %zu cards a page]\n",
                median(turns), ROUNDS, home.page_size());
    tk::probe::pump_until([] { return tavirel::launcher::worker::running() == 0; }, 30s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_home_large: %s\n", e.what());
    return 1;
  }
  return 0;
}
