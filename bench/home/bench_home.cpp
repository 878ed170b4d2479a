// Figures of the home page in the launcher's real window, measured in one run
// against the development release server on loopback:
//   home_rebuild_9              rebuilding the page with 9 products, 3 of
//                               them running and 1 with a job, drawn and the
//                               X server caught up, against as many plain Tk
//                               labels in one frame (the floor of bench/ui);
//   home_resize_drag            50 size changes 10 ms apart, as a hand drags
//                               the window edge across two column breakpoints:
//                               grid re-layouts once it settles, and the
//                               longest run of one of the page's handlers;
//   home_refresh_states_uptime  the light status path at the moment one
//                               product's uptime text turns from "방금 시작"
//                               to "1분" (real uptimes: this waits a minute):
//                               time, and labels reconfigured.
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/release_client/api.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/store.h"
#include "launcher/ui/pages/home_view.h"
#include "launcher/ui/shell/launcher_app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui_settings.h"
#include "launcher/worker.h"
#include "support/release_fixture.h"
#include "support/ui_probe.h"
#include "../window_timing.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;
namespace installer = tavirel::launcher::installer;
using Json = nlohmann::ordered_json;
using bench::Clock;
using bench::call;
using bench::finish;
using bench::median;
using bench::ms_since;
using bench::pump;
using namespace std::chrono_literals;

namespace {

constexpr int ROUNDS = 31;
constexpr int UPTIME_SAMPLES = 5;

int count_widgets(const tk::Widget& widget) {
  int count = 0;
  for (const auto& child : widget.children()) count += 1 + count_widgets(*child);
  return count;
}

// `count` plain labels in one frame, drawn, then destroyed.
double build_floor(int count) {
  const auto start = Clock::now();
  call({"frame", ".floor", "-background", "#f2f5fa"});
  for (int i = 0; i < count; ++i) {
    const std::string path = ".floor.l" + std::to_string(i);
    call({"label", path, "-text", "배지 " + std::to_string(i), "-font", "tavirel11b", "-background", "#e8efff",
          "-foreground", "#2457f5"});
    call({"grid", path, "-row", std::to_string(i / 12), "-column", std::to_string(i % 12)});
  }
  call({"place", ".floor", "-x", "0", "-y", "0"});
  finish();
  call({"destroy", ".floor"});
  finish();
  return ms_since(start);
}

std::shared_ptr<tavirel::platform::Process> sleeper() {
  return std::make_shared<tavirel::platform::Process>(
      tavirel::platform::spawn_process({.argv = {"/bin/sh", "-c", "sleep 600"}}));
}

// Labels and bars the page changed in place so far.
int changes(ui::HomeView& home) {
  int total = home.summary()->labels_reconfigured() + home.summary()->bars_rebuilt() + home.activity()->runs_rebuilt();
  for (const std::string& product : home.order()) {
    ui::ProductTile* tile = home.tile(product);
    if (tile != nullptr) total += tile->labels_reconfigured() + tile->actions_rebuilt();
  }
  return total;
}

}  // namespace

int main() {
  try {
    tavirel::test::ReleaseFixture server(RELEASE_SERVER);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    Json manifest = {{"releases", Json::array()}, {"notices", Json::array()}};
    for (int i = 0; i < 9; ++i) {
      const std::string code = "p" + std::to_string(i);
      manifest["releases"].push_back({{"product", code}, {"version", "1.0"}, {"created_at", now - 3600 * i},
                                      {"notes", "작업 간격을 따로 정할 수 있습니다."}, {"meta", {{"entry", "run.sh"}}}});
      tavirel::launcher::store::set_installed(code, {.version = "1.0", .entry = "run.sh"});
    }
    for (const char* kind : {"banner", "banner", "link", "link", "notice"})
      manifest["notices"].push_back({{"id", std::string(kind) + std::to_string(manifest["notices"].size())},
                                     {"kind", kind}, {"title", "안내"}, {"body", "자세한 내용"}, {"created_at", now}});
    server.write_manifest(manifest);
    tavirel::launcher::api::save_manifest_cache(manifest);
    tavirel::launcher::ui_settings::save(Json{{"geometry", "1280x800+0+0"}});

    tk::App app;
    app.set_message_hook([](const tk::MessageRequest&) { return true; });
    ui::LauncherApp window(app);
    tk::probe::pump_until([&] { return window.frame() != nullptr; }, 10s);
    ui::MainFrame& main = *window.frame();
    tk::probe::pump_until([] { return tavirel::launcher::worker::running() == 0; }, 10s);
    pump(300ms);
    auto& home = *dynamic_cast<ui::HomeView*>(main.view_of("home"));

    // ---- home_rebuild_9 ----
    for (int i = 0; i < 3; ++i) installer::_register("p" + std::to_string(i), sleeper());
    main.state().jobs().start("p3");
    main.state().jobs().progress("p3", "다운로드 중", 40 << 20, 100 << 20);
    main.controller().refresh_status();
    pump(300ms);
    (void)app.impl().font(tk::Font{11, true});  // the floor's labels use the pills' font
    call({"label", ".floor_default_font"});     // as in any Tk program with a widget in the default font
    const int widgets = count_widgets(home.page());
    home.reload();
    finish();
    build_floor(widgets);
    std::vector<double> ours;
    std::vector<double> floor;
    for (int round = 0; round < ROUNDS; ++round) {
      auto rebuild = [&] {
        const auto start = Clock::now();
        home.reload();
        finish();
        ours.push_back(ms_since(start));
      };
      if (round % 2 == 0) {
        rebuild();
        floor.push_back(build_floor(widgets));
      } else {
        floor.push_back(build_floor(widgets));
        rebuild();
      }
    }
    std::printf("home_rebuild_9: ours %.1f ms | peer %.1f ms | ratio %.2f (target <= 3) [%d widgets]\n", median(ours),
                median(floor), median(ours) / median(floor), widgets);
    std::printf("home_rebuild_9_absolute: ours %.1f ms (target <= 40 ms)\n", median(ours));

    // ---- home_resize_drag ----
    app.root().set_geometry("1500x800+0+0");
    pump(500ms);
    home.reset_counts();
    double longest_dispatch = 0;
    auto pump_timed = [&](std::chrono::milliseconds time) {
      const auto end = Clock::now() + time;
      while (Clock::now() < end) {
        const auto start = Clock::now();
        if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
          std::this_thread::sleep_for(1ms);
          continue;
        }
        longest_dispatch = std::max(longest_dispatch, ms_since(start));
      }
    };
    for (int step = 0; step < 50; ++step) {
      app.root().set_geometry(std::to_string(1500 - 10 * step) + "x800+0+0");
      pump_timed(10ms);
    }
    const int during = home.counts().relayouts;
    pump_timed(500ms);
    std::printf("home_resize_drag_relayouts: ours %d re-layouts (target <= 1 re-layouts) [%d during the drag, %d "
                "columns after]\n",
                home.counts().relayouts - during, during, home.columns());
    std::printf("home_resize_drag_longest_handler: ours %.2f ms (target <= 5 ms)\n",
                static_cast<double>(home.counts().longest_layout_step.count()) / 1000.0);
    std::printf("home_resize_drag_longest_dispatch: ours %.1f ms (the toolkit's own layout and drawing included)\n",
                longest_dispatch);

    // ---- home_refresh_states_uptime ----
    app.root().set_geometry("1280x800+0+0");
    installer::stop_all();
    main.state().jobs().remove("p3");
    main.controller().refresh_status();
    pump(300ms);
    std::vector<std::string> samples;
    for (int i = 0; i < UPTIME_SAMPLES; ++i) {
      samples.push_back("p" + std::to_string(4 + i));
      installer::_register(samples.back(), sleeper());
      pump(1500ms);
    }
    // The same path with nothing to change, for the share of reading the state.
    std::vector<double> unchanged;
    for (int i = 0; i < 200; ++i) {
      const auto start = Clock::now();
      home.refresh_states();
      unchanged.push_back(ms_since(start));
    }
    std::printf("home_refresh_states_unchanged: ours %.2f ms median of 200\n", median(unchanged));
    std::vector<double> times;
    int fewest = 1 << 30;
    int most = 0;
    for (const std::string& product : samples) {
      tk::probe::pump_until([&] { return installer::uptime_seconds(product) >= 58; }, 90s);
      main.state().fetched_ts = static_cast<std::int64_t>(std::time(nullptr));  // "방금 전" throughout
      home.refresh_states();
      // No event is handled from here on, so the poll cannot take the change first.
      while (installer::uptime_seconds(product) < 60) std::this_thread::sleep_for(5ms);
      const int before = changes(home);
      const auto start = Clock::now();
      home.refresh_states();
      times.push_back(ms_since(start));
      const int changed = changes(home) - before;
      fewest = std::min(fewest, changed);
      most = std::max(most, changed);
      finish();
    }
    std::printf("home_refresh_states_uptime: ours %.2f ms median, %.2f ms longest of %d (target <= 2 ms)\n",
                median(times), *std::max_element(times.begin(), times.end()), UPTIME_SAMPLES);
    std::printf("home_refresh_states_uptime_labels: ours %d to %d labels (target = 1 labels)\n", fewest, most);

    installer::stop_all();
    tk::probe::pump_until([] { return tavirel::launcher::worker::running() == 0; }, 30s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_home: %s\n", e.what());
    return 1;
  }
  return 0;
}
