// The launcher's window opened on a manifest served by the development release
// server, for the home page's tests: the page, running stand-in processes and
// waiting for the page's delayed layout steps.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/installer/internal.h"
#include "launcher/installer/processes.h"
#include "launcher/release_client/api.h"
#include "launcher/ui/pages/home_view.h"
#include "launcher/ui/shell/main_frame.h"
#include "launcher/ui_settings.h"
#include "support/release_fixture.h"
#include "support/test_programs.h"
#include "ui/launcher_fixture.h"

namespace tavirel::test {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace probe = tk::probe;

inline std::string hex(launcher::ui::Color color, tk::Mode mode = tk::Mode::light) { return tk::to_hex(color.value(mode)); }

class HomeTest : public LauncherTest {
 protected:
  ReleaseFixture server{RELEASE_SERVER};

  static Json release(const std::string& code, const std::string& version, Json meta = Json::object()) {
    meta["entry"] = "fake_product";
    return {{"product", code}, {"version", version}, {"meta", meta}};
  }
  // Opens the window on `manifest` (served and cached) at `geometry`, once its
  // first refresh and the page's delayed layout steps have run.
  launcher::ui::MainFrame& start(const Json& manifest, const std::string& geometry = "1400x900+0+0") {
    server.write_manifest(manifest);
    launcher::api::save_manifest_cache(manifest);
    launcher::ui_settings::save(Json{{"geometry", geometry}});
    launcher::ui::MainFrame& main = open();
    EXPECT_TRUE(probe::pump_until([&] { return launcher::worker::running() == 0 && !main.state().loading; }, 10s));
    pump(300ms);
    // The delayed steps may have used up the time on a loaded machine; what they
    // scheduled is drawn before the test looks.
    settle();
    return main;
  }
  launcher::ui::HomeView& home() { return *dynamic_cast<launcher::ui::HomeView*>(window->frame()->view_of("home")); }
  static void pump(std::chrono::milliseconds time) {
    probe::pump_until([] { return false; }, time);
  }
  // A stand-in process of `product`, as if the launcher had started it: the
  // fake product runs until it is stopped when no behaviour lies beside it.
  static void run(const std::string& product) {
    auto process = std::make_shared<platform::Process>(platform::spawn_process({.argv = {FAKE_PRODUCT}}));
    launcher::installer::_register(product, std::move(process));
  }
  static std::vector<std::string> texts_of(const std::vector<std::shared_ptr<tk::Button>>& buttons) {
    std::vector<std::string> texts;
    for (const auto& button : buttons) texts.push_back(button->text());
    return texts;
  }
  // Sets the window's width and waits until the page has settled on it, for as
  // long as a loaded machine takes to deliver the size change.
  void resize(int width) {
    launcher::ui::HomeView& page = home();
    const int settles = page.counts().settles;
    root().set_geometry(std::to_string(width) + "x900+0+0");
    EXPECT_TRUE(probe::pump_until([&] { return page.counts().settles > settles && !page.settling(); }, 10s))
        << "the page never settled at width " << width;
    pump(100ms);  // drawn, and bounded where a layout never settles
    // The toolkit lays out at idle time, after every pending window event: on
    // Windows the repaints of the window's child windows come first, and under
    // Wine they take the whole 100 ms after a resize. What the settling step
    // re-packed is laid out before the test looks.
    settle();
  }
};

}  // namespace tavirel::test
