// The launcher's window as a user sees it, brought into a chosen state for a
// look or a screenshot: the data folder and server of TAVIREL_HOME and
// TAVIREL_SERVER, the appearance and geometry of their ui_settings.json, and
// then, once the manifest is in, the products named on the command line
// started through the controller (a name given twice starts two instances),
// one product shown with a running download, the page scrolled, and another
// page selected in the end ("dash", "runs", "settings", "p:{code}").
//
// Nothing is opened outside the window: the shell's open action (links,
// banners, local pages) is replaced by a line on standard error.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "launcher/config.h"
#include "launcher/paths.h"
#include "launcher/ui/pages/home_view.h"
#include "launcher/ui/shell/launcher_app.h"
#include "launcher/ui_settings.h"
#include "platform/platform.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;

namespace {

struct Options {
  std::deque<std::string> launch;
  std::string busy;
  std::string filter;
  double scroll = 0.0;
  std::string page;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: home_preview [--launch CODE[,CODE...]] [--busy CODE] [--filter TITLE] [--scroll FRACTION] "
               "[--page TARGET]\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (arg == "--launch") {
      std::stringstream list(value);
      for (std::string code; std::getline(list, code, ',');)
        if (!code.empty()) options.launch.push_back(code);
    } else if (arg == "--busy") {
      options.busy = value;
    } else if (arg == "--filter") {
      options.filter = value;
    } else if (arg == "--scroll") {
      options.scroll = std::atof(value.c_str());
    } else if (arg == "--page") {
      options.page = value;
    } else {
      usage();
    }
  }
  return options;
}

// Runs the preparation steps one after another on the event loop, each when
// the one before has had its effect.
class Stage {
 public:
  Stage(tk::App& app, ui::LauncherApp& window, Options options)
      : app_(app), window_(window), options_(std::move(options)) {}

  void poll() {
    ui::MainFrame* main = window_.frame();
    if (main == nullptr || main->state().loading || !step(*main)) {
      app_.after(100, [this] { poll(); });
    }
  }

 private:
  // One step; true when everything is done.
  bool step(ui::MainFrame& main) {
    if (!main.state().launching.empty()) return false;
    if (!options_.launch.empty()) {
      const std::string product = options_.launch.front();
      options_.launch.pop_front();
      main.controller().launch(product);
      return false;
    }
    if (!options_.busy.empty()) {
      auto& jobs = main.state().jobs();
      jobs.start(options_.busy);
      jobs.progress(options_.busy, "다운로드 중", 47 << 20, 100 << 20);
      main.controller().refresh_status();
      options_.busy.clear();
      return false;
    }
    auto* home = dynamic_cast<ui::HomeView*>(main.view_of("home"));
    if (home != nullptr && !options_.filter.empty()) {
      home->set_filter(options_.filter);
      options_.filter.clear();
      return false;
    }
    if (home != nullptr && options_.scroll > 0) {
      home->page().scroll_to(options_.scroll);
      options_.scroll = 0;
    }
    if (!options_.page.empty()) {
      main.select(options_.page);
      options_.page.clear();
      return false;
    }
    std::fprintf(stderr, "home_preview: ready\n");
    return true;
  }

  tk::App& app_;
  ui::LauncherApp& window_;
  Options options_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  tavirel::platform::set_launch_recorder([](const tavirel::platform::LaunchRequest& request) {
    std::fprintf(stderr, "home_preview: not opened: %s\n", request.program.c_str());
  });
  try {
    tavirel::launcher::config::init();
    tavirel::launcher::paths::ensure_tree();
    const auto settings = tavirel::launcher::ui_settings::load();
    tk::App app;
    app.set_appearance_mode(settings.value("appearance", "light") == "dark" ? tk::Mode::dark : tk::Mode::light);
    ui::LauncherApp window(app);
    Stage stage(app, window, std::move(options));
    app.after(200, [&] { stage.poll(); });
    app.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "home_preview: %s\n", e.what());
    return 1;
  }
  return 0;
}
