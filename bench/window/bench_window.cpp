// Figures of the launcher window, measured in one run:
//   poll_tick_unchanged        one poll with nothing changed: 9 products, 3 of
//                              them running, the home page shown; time and
//                              toolkit calls;
//   interface_stall_during_stop       the longest gap between 10 ms timer ticks
//                              on the interface thread while a product that
//                              ignores the polite stop is stopped;
//   interface_stall_during_install    the same while a 200 MiB install runs;
//   idle_cpu_3_running         the process's CPU time over 60 s (IDLE_SECONDS)
//                              with 3 products running and the window idle;
//   message_box_open_ms        from asking for a message box over the home
//                              page to the box on the screen.
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/release_client/api.h"
#include "launcher/ui/shell/launcher_app.h"
#include "launcher/worker.h"
#include "support/release_fixture.h"
#include "support/ui_probe.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;
namespace installer = tavirel::launcher::installer;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<tavirel::platform::Process> start(const std::string& script) {
  return std::make_shared<tavirel::platform::Process>(
      tavirel::platform::spawn_process({.argv = {"/bin/sh", "-c", script}}));
}

// The longest gap between 10 ms ticks while `busy` holds.
double longest_gap_ms(tk::App& app, const std::function<bool()>& busy) {
  auto last = Clock::now();
  Clock::duration longest{};
  bool ticking = true;
  std::function<void()> beat = [&] {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
    if (ticking) app.after(10, beat);
  };
  app.after(10, beat);
  tk::probe::pump_until([&] { return !busy(); }, 120s);
  ticking = false;
  tk::probe::pump_until([] { return false; }, 30ms);
  return std::chrono::duration<double, std::milli>(longest).count();
}

}  // namespace

int main() {
  tavirel::test::ReleaseFixture server(RELEASE_SERVER);
  Json manifest = {{"releases", Json::array()}};
  for (int i = 0; i < 9; ++i) manifest["releases"].push_back({{"product", "p" + std::to_string(i)}, {"version", "1.0"}});
  manifest["releases"].push_back({{"product", "big"}, {"version", "1.0"}, {"meta", {{"entry", "run.sh"}}}});
  server.write_manifest(manifest);
  tavirel::launcher::api::save_manifest_cache(manifest);
  std::string big(200u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i * 7);
  server.publish("big", "1.0", {{.name = "run.sh", .data = "#!/bin/sh\n", .unix_mode = 0755},
                                {.name = "data.bin", .data = big, .store = true}});
  big.clear();
  big.shrink_to_fit();

  tk::App app;
  app.set_message_hook([](const tk::MessageRequest&) { return true; });
  ui::LauncherApp window(app);
  tk::probe::pump_until([&] { return window.frame() != nullptr; }, 10s);
  ui::MainFrame& main = *window.frame();
  tk::probe::pump_until([&] { return main.state().fetched_ts != 0 && main.state().error.empty(); }, 10s);
  for (int i = 0; i < 3; ++i) installer::_register("p" + std::to_string(i), start("sleep 600"));
  tk::probe::settle();

  // A stop that waits out the whole polite wait.
  installer::_register("stubborn", start("trap '' TERM; while :; do sleep 1; done"));
  std::this_thread::sleep_for(300ms);
  main.controller().stop("stubborn");
  const double stop_gap = longest_gap_ms(app, [&] { return main.state().jobs().has("stubborn"); });
  std::printf("interface_stall_during_stop: ours %.1f ms (target <= 30 ms)\n", stop_gap);

  // A 200 MiB install at full speed.
  main.controller().start_install("big");
  const double install_gap = longest_gap_ms(app, [&] { return main.state().jobs().has("big"); });
  std::printf("interface_stall_during_install: ours %.1f ms (target <= 30 ms)\n", install_gap);

  // The window left alone with 3 products running: the event loop waits for
  // events (no polling), and only the 2.5 s poll wakes it.
  const char* seconds_text = std::getenv("IDLE_SECONDS");
  const int idle_seconds = seconds_text ? std::max(1, std::atoi(seconds_text)) : 60;
  tk::probe::pump_until([] { return false; }, 200ms);
  bool idle_over = false;
  app.after(idle_seconds * 1000, [&] { idle_over = true; });
  const std::clock_t cpu_before = std::clock();
  while (!idle_over) Tcl_DoOneEvent(TCL_ALL_EVENTS);
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  std::printf("idle_cpu_3_running: ours %.3f %% of one core over %d s (target <= 0.2 %%)\n",
              cpu_seconds * 100.0 / idle_seconds, idle_seconds);

  // Unchanged poll, last: every measured poll schedules its own successor.
  main.controller().tick();  // takes in the new snapshot
  tk::probe::pump_until([] { return false; }, 1300ms);
  main.controller().tick();
  tk::probe::settle();
  constexpr int ROUNDS = 200;
  std::vector<double> times;
  const auto calls_before = app.toolkit_calls();
  for (int i = 0; i < ROUNDS; ++i) {
    const auto t0 = Clock::now();
    main.controller().tick();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const auto calls = app.toolkit_calls() - calls_before;
  std::sort(times.begin(), times.end());
  std::printf("poll_tick_unchanged: ours %.1f us (target <= 100 us)\n", times[times.size() / 2]);
  std::printf("poll_tick_unchanged_toolkit_calls: ours %llu calls (target <= 0 calls)\n",
              static_cast<unsigned long long>(calls / ROUNDS));

  // A message box over the home page: from the request to the box on the
  // screen (polled every millisecond), then answered with Return.
  app.set_message_hook({});
  std::vector<double> opens;
  for (int i = 0; i < 20; ++i) {
    Clock::time_point asked;
    std::function<void()> poll = [&] {
      if (tk::probe::shown_dialogs().empty() || tk::probe::focus_text().empty()) {
        app.after(1, poll);
        return;
      }
      opens.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
      tk::probe::key_to_focus("Return");
    };
    app.after(0, [&] {
      asked = Clock::now();
      app.after(1, poll);
      app.show_info("Tavirel", "실행할 프로그램이 없습니다.");
    });
    tk::probe::pump_until([&] { return opens.size() == static_cast<std::size_t>(i + 1); }, 10s);
    tk::probe::pump_until([] { return false; }, 50ms);
  }
  std::sort(opens.begin(), opens.end());
  if (opens.empty()) {
    std::printf("message_box_open_ms: no box opened (target <= 100 ms)\n");
  } else {
    std::printf("message_box_open_ms: ours %.1f ms median, %.1f ms slowest of %zu (target <= 100 ms)\n",
                opens[opens.size() / 2], opens.back(), opens.size());
  }

  installer::stop_all();
  tavirel::launcher::worker::wait_idle(30s);
  return 0;
}
