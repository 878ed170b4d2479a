// The launcher's one top-level window: it opens where the user left it (unless
// that place is now off every monitor), remembers its size and place cheaply
// while it is dragged, restores the maximised state, saves all of this when it
// closes, and turns every failure escaping an interface callback into a record
// in the exception log and a message instead of a silent stop. Its only content
// is the controller frame (MainFrame), built 30 ms after the window appears.
// The title bar, which the system draws, is asked for in the theme's colours.
// Also the interface's entry, run().
//
// Interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/ui/shell/main_frame.h"
#include "launcher/ui/shell/test_report.h"
#include "launcher/ui/tk/widgets.h"

namespace tavirel::launcher::ui {

inline constexpr std::chrono::milliseconds CAPTURE_DELAY{300};
inline constexpr std::chrono::milliseconds CAPTURE_QUIET{280};
inline constexpr std::chrono::milliseconds CAPTURE_RECHECK_MIN{20};
inline constexpr int MAXIMIZE_AFTER_MS = 60;
inline constexpr int BOOTSTRAP_AFTER_MS = 30;

class LauncherApp {
 public:
  // Sets up the root window of `app` from the stored settings and schedules
  // the controller. Installs itself as the app's callback failure handler
  // and keeps the title bar in the colours of the mode while it lives.
  explicit LauncherApp(tk::App& app);
  ~LauncherApp();
  LauncherApp(const LauncherApp&) = delete;
  LauncherApp& operator=(const LauncherApp&) = delete;

  // Replaces the content with `frame`, which fills the window.
  void swap(std::unique_ptr<MainFrame> frame);
  // Builds the controller frame for this window.
  void bootstrap();
  // Logs `failure` with context "tk-callback" and tells the user where the log is.
  void report_callback_exception(std::exception_ptr failure) noexcept;
  // Saves the window settings and closes the window (the close request).
  void save_and_close();

  tk::App& app() { return app_; }
  MainFrame* frame() { return frame_.get(); }
  const std::string& normal_geometry() const { return normal_geometry_; }
  // For tests: captures run so far.
  int captures() const { return captures_; }

 private:
  void remember_geometry();
  void capture_geometry(bool force = false);

  tk::App& app_;
  tk::Window& window_;
  std::string normal_geometry_ = "1280x800";
  std::optional<tk::TimerId> geometry_job_;
  tk::ListenerId geometry_listener_ = 0;
  std::chrono::steady_clock::time_point geometry_changed_at_{};
  std::optional<tk::TimerId> fonts_job_;
  std::optional<tk::TimerId> bootstrap_job_;
  std::optional<tk::TimerId> maximize_job_;
  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<TestReport> report_;
  int captures_ = 0;
};

// The appearance stored in the window settings: dark when "appearance" is
// "dark", light otherwise (also when the file is missing or unreadable).
tk::Mode stored_appearance();

// The title bar and frame of the window are drawn by the system (on Windows),
// light unless asked otherwise: follow_title_bar asks for the colours of the
// app's mode for its root window, through the platform seam. False when the
// window has no frame (it is gone) or the system did not take the request.
// The launcher asks before the window first shows (app_options) and at every
// change of mode (LauncherApp).
bool follow_title_bar(tk::App& app);

// A request follow_title_bar made of the system, and the system's answer.
struct TitleBarRequest {
  std::uintptr_t native_window = 0;  // the window's frame (tk::Window::native_frame)
  bool dark = false;
  bool taken = false;
};
using TitleBarRecorder = std::function<void(const TitleBarRequest&)>;
// Hands every request from now on to `recorder` as well, after it was made
// (an empty function removes it); returns the recorder it replaces. For tests.
TitleBarRecorder set_title_bar_recorder(TitleBarRecorder recorder);

struct RunOptions {
  // Started by the desktop at sign-in (AT_SIGN_IN_ARGUMENT): the window opens
  // minimised and takes no focus.
  bool at_sign_in = false;
};

// The toolkit's options for the launcher: minimised at sign-in, the program
// icon, and before the window first shows the stored appearance and a title
// bar that matches it.
tk::AppOptions app_options(const RunOptions& options);

// Creates the data folder tree, applies the stored appearance, opens the window
// and runs the event loop until it is closed. Returns the process exit status.
int run(const RunOptions& options = {});

}  // namespace tavirel::launcher::ui
