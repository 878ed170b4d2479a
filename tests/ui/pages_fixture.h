// The launcher's window on a manifest served by the development release server,
// for the tests of the dashboard, runs, product and settings pages: products
// recorded as installed (with a program file, so their status reports are
// read) or installed for real from published archives, stand-in processes
// registered as running, and the views behind the page keys.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/paths.h"
#include "launcher/release_client/api.h"
#include "launcher/store.h"
#include "launcher/ui/pages/dashboard_view.h"
#include "launcher/ui/pages/detail_view.h"
#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/pages/runs_view.h"
#include "launcher/ui/pages/settings_view.h"
#include "launcher/ui/shell/main_frame.h"
#include "launcher/ui_settings.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"
#include "ui/launcher_fixture.h"

namespace tavirel::test {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace probe = tk::probe;

class PagesTest : public LauncherTest {
 protected:
  ReleaseFixture server{RELEASE_SERVER};

  static std::string hex(launcher::ui::Color color, tk::Mode mode = tk::Mode::light) {
    return tk::to_hex(color.value(mode));
  }
  static Json release(const std::string& code, const std::string& version, Json meta = Json::object()) {
    return {{"product", code}, {"version", version}, {"meta", std::move(meta)}};
  }
  // Records `code` as installed at `version` with a program file, the way the
  // installer leaves it (a status report, when given, lies beside it).
  static void install(const std::string& code, const std::string& version, const Json& report = Json(),
                      const std::string& kind = "app") {
    launcher::store::set_installed(code, {.version = version, .entry = "run.sh", .kind = kind});
    const auto folder = launcher::paths::version_dir(code, version);
    write_file(folder / "run.sh", "#!/bin/sh\nsleep 600\n");
    if (!report.is_null()) write_file(folder / "tavirel_status.json", report.dump());
  }
  // A stand-in process of `code`, as if the launcher had started it: the fake
  // product runs until it is stopped when no behaviour lies beside it.
  static void run(const std::string& code) {
    auto process = std::make_shared<platform::Process>(platform::spawn_process({.argv = {FAKE_PRODUCT}}));
    launcher::installer::_register(code, std::move(process));
  }
  // Opens the window on `manifest` (served and cached) once its first refresh is in.
  launcher::ui::MainFrame& start(const Json& manifest, const std::string& geometry = "1280x800+0+0") {
    server.write_manifest(manifest);
    launcher::api::save_manifest_cache(manifest);
    launcher::ui_settings::save(Json{{"geometry", geometry}});
    launcher::ui::MainFrame& main = open();
    EXPECT_TRUE(probe::pump_until([&] { return launcher::worker::running() == 0 && !main.state().loading; }, 10s));
    settle();
    return main;
  }
  // Selects `target` and lets the window draw it.
  template <typename View>
  View& show(const std::string& target) {
    window->frame()->select(target);
    settle();
    return *dynamic_cast<View*>(window->frame()->view_of(launcher::controller::page_target(target).key));
  }
  launcher::ui::ProductDetail& detail(const std::string& product) {
    return *show<launcher::ui::DetailHost>("p:" + product).inner();
  }
  static void pump(std::chrono::milliseconds time) {
    probe::pump_until([] { return false; }, time);
  }
  // The texts of buttons, icons included.
  static std::vector<std::string> texts(const std::vector<std::shared_ptr<tk::Button>>& buttons) {
    std::vector<std::string> all;
    for (const auto& button : buttons) all.push_back(launcher::ui::shown_text(*button));
    return all;
  }
  // Message boxes shown so far as "kind: text".
  std::vector<std::string> boxes() const {
    std::vector<std::string> all;
    for (const tk::MessageRequest& request : shown) {
      const char* kind = request.kind == tk::MessageKind::error     ? "error"
                         : request.kind == tk::MessageKind::warning ? "warning"
                         : request.kind == tk::MessageKind::info    ? "info"
                                                                     : "question";
      all.push_back(std::string(kind) + ": " + request.message);
    }
    return all;
  }
};

}  // namespace tavirel::test
