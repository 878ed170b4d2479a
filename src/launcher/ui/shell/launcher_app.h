// The launcher's one top-level window: it opens where the user left it (unless
// that place is now off every monitor), remembers its size and place cheaply
// while it is dragged, restores the maximised state, saves all of this when it
// closes, and turns every failure escaping an interface callback into a record
// in the exception log and a message instead of a silent stop. Its only content
// is the controller frame (MainFrame), built 30 ms after the window appears.
// Also the interface's entry, run().
//
// Interface thread only.
#pragma once

#include <chrono>
#include <exception>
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
  // the controller. Installs itself as the app's callback failure handler.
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

struct RunOptions {
  // Started by the desktop at sign-in (AT_SIGN_IN_ARGUMENT): the window opens
  // minimised and takes no focus.
  bool at_sign_in = false;
};

// Creates the data folder tree, applies the stored appearance, opens the window
// and runs the event loop until it is closed. Returns the process exit status.
int run(const RunOptions& options = {});

}  // namespace tavirel::launcher::ui
