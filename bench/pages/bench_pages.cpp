// Figures of the launcher's pages in its real window, against the development
// release server on loopback, with the catalog's nine products installed
// (three of them running, three with a status report) and 60 runs:
//   page_switch               selecting each page (home, dashboard, runs, a
//                             product page, the extension product's page,
//                             settings) once every page exists, from the
//                             selection until the window has drawn it and the
//                             X server caught up; the median of each page,
//                             the slowest page named;
//   theme_switch_full_window  choosing "어둡게" on the settings page with the
//                             home page of 9 products on screen (the settings
//                             page made before), until the window has drawn
//                             the change; and the same with the settings page
//                             on screen and the home page behind it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/release_client/api.h"
#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/paths.h"
#include "launcher/store.h"
#include "launcher/ui/shell/launcher_app.h"
#include "launcher/ui/pages/settings_view.h"
#include "launcher/ui_settings.h"
#include "launcher/worker.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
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

constexpr int ROUNDS = 21;
constexpr double PAGE_TARGET_MS = 25;
constexpr double THEME_TARGET_MS = 60;
const std::vector<std::string> PRODUCTS = {"quill",  "inkwell",  "loom",   "parlor",   "flipbook",
                                           "neighbor", "sidekick", "beacon", "reelsmith"};

std::shared_ptr<tavirel::platform::Process> sleeper() {
  return std::make_shared<tavirel::platform::Process>(
      tavirel::platform::spawn_process({.argv = {"/bin/sh", "-c", "exec sleep 600"}}));
}

// The nine products published and recorded as installed, with reports and runs.
Json prepare(tavirel::test::ReleaseFixture& server) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  Json manifest = {{"releases", Json::array()}};
  for (std::size_t i = 0; i < PRODUCTS.size(); ++i) {
    const std::string& code = PRODUCTS[i];
    manifest["releases"].push_back({{"product", code}, {"version", "1.0"}, {"created_at", now - 3600 * static_cast<int>(i)},
                                    {"notes", "작업 간격을 따로 정할 수 있습니다."}, {"meta", {{"entry", "run.sh"}}}});
    tavirel::launcher::store::set_installed(code, {.version = "1.0", .entry = "run.sh",
                                                   .kind = code == "sidekick" ? "extension" : "app"});
    const auto folder = tavirel::launcher::paths::version_dir(code, "1.0");
    tavirel::test::write_file(folder / "run.sh", "#!/bin/sh\nsleep 600\n");
    if (i < 3)
      tavirel::test::write_file(folder / "tavirel_status.json",
                                Json{{"today", {{"done", 10 + i}, {"ok", 9}, {"fail", i}}}, {"last_run", now - 600}}.dump());
  }
  tavirel::test::write_file(tavirel::launcher::paths::app_dir("sidekick") / "extension" / "manifest.json", "{}");
  Json runs = Json::array();
  for (int i = 59; i >= 0; --i)
    runs.push_back({{"product", PRODUCTS[static_cast<std::size_t>(i) % PRODUCTS.size()]},
                    {"event", i % 7 == 3 ? "error" : "start"}, {"ts", now - 300 * i},
                    {"detail", i % 7 == 3 ? "시작 직후 종료 (코드 1)" : ""}});
  tavirel::test::write_file(tavirel::launcher::paths::root() / "run_history.json", runs.dump());
  server.write_manifest(manifest);
  tavirel::launcher::api::save_manifest_cache(manifest);
  tavirel::launcher::ui_settings::save(Json{{"geometry", "1280x800+0+0"}, {"appearance", "light"}});
  return manifest;
}

}  // namespace

int main() {
  try {
    tavirel::test::ReleaseFixture server(RELEASE_SERVER);
    prepare(server);
    tk::App app;
    app.set_message_hook([](const tk::MessageRequest&) { return true; });
    ui::LauncherApp window(app);
    tk::probe::pump_until([&] { return window.frame() != nullptr; }, 10s);
    ui::MainFrame& main = *window.frame();
    tk::probe::pump_until([] { return tavirel::launcher::worker::running() == 0; }, 10s);
    for (const char* code : {"quill", "parlor", "neighbor"}) installer::_register(code, sleeper());
    pump(300ms);

    // ---- page_switch ----
    const std::vector<std::string> pages = {"home", "dash", "runs", "p:quill", "p:sidekick", "settings"};
    for (const std::string& page : pages) {
      main.select(page);
      finish();
    }
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < ROUNDS; ++round) {
      for (const std::string& page : pages) {
        const auto start = Clock::now();
        main.select(page);
        finish();
        times[page].push_back(ms_since(start));
      }
    }
    std::string slowest;
    double slowest_ms = 0;
    std::string all;
    for (const std::string& page : pages) {
      const double ms = median(times[page]);
      char part[64];
      std::snprintf(part, sizeof part, "%s%s %.1f", all.empty() ? "" : ", ", page.c_str(), ms);
      all += part;
      if (ms > slowest_ms) {
        slowest_ms = ms;
        slowest = page;
      }
    }
    std::printf("page_switch: ours %.1f ms (target <= %.0f ms) [slowest: %s; %s]\n", slowest_ms, PAGE_TARGET_MS,
                slowest.c_str(), all.c_str());

    // ---- theme_switch_full_window ----
    auto* settings = dynamic_cast<ui::SettingsView*>(main.view_of("settings"));
    if (settings == nullptr) throw std::runtime_error("the settings page was not made");
    auto switch_theme = [&](const std::string& on_screen) {
      std::vector<double> dark;
      for (int round = 0; round < ROUNDS; ++round) {
        main.select(on_screen);
        finish();
        const auto start = Clock::now();
        settings->change_theme(std::string(ui::DARK_SEGMENT));
        finish();
        dark.push_back(ms_since(start));
        pump(ui::THEME_REDRAW_DELAY + 100ms);  // the delayed redraw, not timed
        settings->change_theme(std::string(ui::LIGHT_SEGMENT));
        finish();
        pump(ui::THEME_REDRAW_DELAY + 100ms);
      }
      return median(dark);
    };
    const double from_home = switch_theme("home");
    const double from_settings = switch_theme("settings");
    std::printf("theme_switch_full_window: ours %.1f ms (target <= %.0f ms) [home page of 9 on screen]\n", from_home,
                THEME_TARGET_MS);
    std::printf("theme_switch_from_settings: ours %.1f ms (the settings page on screen, home behind it)\n",
                from_settings);

    installer::stop_all();
    tk::probe::pump_until([] { return tavirel::launcher::worker::running() == 0; }, 30s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pages: %s\n", e.what());
    return 1;
  }
  return 0;
}
