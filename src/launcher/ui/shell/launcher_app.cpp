#include "launcher/ui/shell/launcher_app.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "launcher/app.h"
#include "launcher/background_writer.h"
#include "launcher/diagnostics.h"
#include "launcher/paths.h"
#include "launcher/ui/shell/first_screen_fonts.h"
#include "launcher/ui/shell/window_icon.h"
#include "launcher/ui_settings.h"
#include "launcher/worker.h"
#include "platform/platform.h"

namespace tavirel::launcher::ui {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The whole virtual desktop, so a window left on a second monitor reopens there.
ui_settings::Screen screen_of(const tk::Window& window) {
  const tk::ScreenArea area = window.virtual_screen();
  return ui_settings::Screen{.x = area.x, .y = area.y, .width = area.width, .height = area.height};
}

TitleBarRecorder& title_bar_recorder() {
  static TitleBarRecorder recorder;
  return recorder;
}

}  // namespace

bool follow_title_bar(tk::App& app) {
  if (!app.root_exists()) return false;
  const std::optional<std::uintptr_t> frame = app.root().native_frame();
  if (!frame) return false;
  const bool dark = app.appearance_mode() == tk::Mode::dark;
  const bool taken = platform::set_title_bar_dark(*frame, dark);
  if (title_bar_recorder()) title_bar_recorder()({.native_window = *frame, .dark = dark, .taken = taken});
  return taken;
}

TitleBarRecorder set_title_bar_recorder(TitleBarRecorder recorder) {
  return std::exchange(title_bar_recorder(), std::move(recorder));
}

LauncherApp::LauncherApp(tk::App& app) : app_(app), window_(app.root()) {
  app_.set_callback_error_handler([this](std::exception_ptr failure) { report_callback_exception(failure); });
  window_.set_fill(BG);
  window_.set_title(APP_NAME);
  const ui_settings::Json settings = ui_settings::load();
  const ui_settings::Json stored = settings.contains("geometry") ? settings["geometry"] : ui_settings::Json();
  const ui_settings::Screen screen = screen_of(window_);
  const std::string geometry = ui_settings::fit_to_screen(ui_settings::restore_geometry(stored, screen), screen);
  if (geometry.find('+') != std::string::npos) normal_geometry_ = geometry;
  window_.set_geometry(geometry);
  window_.set_min_size(ui_settings::MIN_WIDTH, ui_settings::MIN_HEIGHT);
  // Only a stored true maximizes: a member of another type (1, "true", null)
  // counts as absent, as every other setting does, rather than ending the
  // process before its window opens.
  const auto maximized = settings.find("maximized");
  if (maximized != settings.end() && maximized->is_boolean() && maximized->get<bool>())
    maximize_job_ = app_.after(MAXIMIZE_AFTER_MS, [this] {
      maximize_job_.reset();
      window_.set_maximized(true);
    });
  // Moves and resizes of the window proper, beside whatever else listens.
  geometry_listener_ = window_.add_listener(tk::Event::configure, [this](const tk::EventInfo& info) {
    if (info.widget == &window_) remember_geometry();
  });
  window_.on_close([this] { save_and_close(); });
  // Whoever changes the mode (the settings page), the title bar follows.
  app_.on_appearance_change([this] { follow_title_bar(app_); });
  // The window shows its background at once; the wait before the content is
  // built goes to opening the fonts the content needs.
  fonts_job_ = app_.after_idle([this] {
    fonts_job_.reset();
    app_.open_fonts(FIRST_SCREEN_FONTS, FIRST_SCREEN_SYMBOL_FONTS);
  });
  bootstrap_job_ = app_.after(BOOTSTRAP_AFTER_MS, [this] {
    bootstrap_job_.reset();
    bootstrap();
  });
}

LauncherApp::~LauncherApp() {
  report_.reset();
  // The content's widgets go first, with their handlers: the main window may
  // outlive this object (another LauncherApp opens in it), and a widget left
  // in it would call the destroyed pages back at its next size change.
  if (frame_ && tk::App::exists()) {
    try {
      frame_->frame().destroy();
    } catch (const std::exception&) {
      // A toolkit that refuses leaves the widgets; the pages go all the same.
    }
  }
  frame_.reset();
  // So do the handlers this object gave the main window itself.
  if (tk::App::exists()) {
    window_.remove_listener(geometry_listener_);
    window_.on_close({});
    app_.on_appearance_change({});
  }
  for (auto* job : {&geometry_job_, &fonts_job_, &bootstrap_job_, &maximize_job_})
    if (*job) app_.cancel(**job);
  app_.set_callback_error_handler({});
}

void LauncherApp::swap(std::unique_ptr<MainFrame> frame) {
  report_.reset();
  if (frame_) {
    frame_->frame().destroy();
    frame_.reset();
  }
  frame_ = std::move(frame);
  if (!frame_) return;
  frame_->frame().pack({.fill = tk::Fill::both, .expand = true});
  report_ = std::make_unique<TestReport>(app_, *frame_);
}

void LauncherApp::bootstrap() {
  swap(std::make_unique<MainFrame>(window_, *this));
}

void LauncherApp::remember_geometry() {
  geometry_changed_at_ = SteadyClock::now();
  if (geometry_job_) return;  // a pending capture is never pushed back
  geometry_job_ = app_.after(static_cast<int>(CAPTURE_DELAY.count()), [this] {
    geometry_job_.reset();
    capture_geometry();
  });
}

void LauncherApp::capture_geometry(bool force) {
  geometry_job_.reset();
  if (!force) {
    const auto quiet_for = SteadyClock::now() - geometry_changed_at_;
    if (quiet_for < CAPTURE_QUIET) {
      const auto rest = std::max(CAPTURE_RECHECK_MIN,
                                 std::chrono::ceil<std::chrono::milliseconds>(CAPTURE_QUIET - quiet_for));
      geometry_job_ = app_.after(static_cast<int>(rest.count()), [this] {
        geometry_job_.reset();
        capture_geometry();
      });
      return;
    }
  }
  ++captures_;
  try {
    if (window_.state() == "normal") normal_geometry_ = window_.geometry();
  } catch (...) {
    // A window whose state cannot be read keeps the last known geometry.
  }
}

void LauncherApp::save_and_close() {
  if (geometry_job_) {
    app_.cancel(*geometry_job_);
    geometry_job_.reset();
  }
  capture_geometry(true);
  bool maximized = false;
  try {
    maximized = window_.is_maximized();
  } catch (...) {
  }
  ui_settings::update([&](ui_settings::Json& settings) {
    settings["maximized"] = maximized;
    settings["geometry"] = normal_geometry_;
  });
  frame_.reset();
  window_.destroy();
}

void LauncherApp::report_callback_exception(std::exception_ptr failure) noexcept {
  try {
    const auto log = diagnostics::log_exception(failure, {}, "tk-callback");
    app_.show_error(APP_NAME, "화면 처리 중 오류가 발생했습니다.\nTavirel를 다시 실행해 주세요.\n\n오류 기록: " +
                                  platform::path_to_utf8(log));
  } catch (...) {
    // Showing the box failed too; the event loop goes on all the same.
  }
}

tk::Mode stored_appearance() {
  const ui_settings::Json settings = ui_settings::load();
  const auto appearance = settings.find("appearance");
  return appearance != settings.end() && *appearance == "dark" ? tk::Mode::dark : tk::Mode::light;
}

tk::AppOptions app_options(const RunOptions& options) {
  return {.start_minimized = options.at_sign_in,
          .icon = window_icon_pngs(),
          .before_show = [](tk::App& app) {
            app.set_appearance_mode(stored_appearance());
            // Asked only once the window shows, the system would draw a light
            // title bar above the dark window first.
            follow_title_bar(app);
          }};
}

int run(const RunOptions& options) {
  paths::ensure_tree();
  tk::App app(app_options(options));
  app.set_message_box_look(message_box_look());
  {
    LauncherApp window(app);
    app.run();
  }
  // Workers still running (an install, a watcher) may use the program's static
  // state: end here, once the files this process writes in the background are
  // on disk, without running static destructors under them.
  background_writer::wait();
  if (worker::running() > 0) std::_Exit(0);
  return 0;
}

}  // namespace tavirel::launcher::ui
