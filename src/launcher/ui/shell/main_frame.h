// The controller frame: the only content of the launcher window. It owns the
// controller (launcher/controller), the sidebar at the left and the content
// frame at the right in which the pages are shown, and it is the controller's
// Host: the hand-over to this thread, timers, message boxes titled with the
// application's name, and the redraws the controller asks for.
//
// Interface thread only, but the poster it hands out. Destroying it (the window
// closes) drops every worker result still on its way.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "launcher/controller/controller.h"
#include "launcher/ui/kit/kit.h"
#include "launcher/ui/shell/sidebar.h"
#include "launcher/ui/shell/view.h"

namespace tavirel::launcher::ui {

class LauncherApp;

class MainFrame : public controller::Host {
 public:
  // Builds the frame inside `parent`, takes in the cached manifest, builds the
  // sidebar, selects the home page, asks for a fresh manifest and starts the poll.
  MainFrame(tk::Widget& parent, LauncherApp& app);
  ~MainFrame() override;
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  tk::Frame& frame() { return *frame_; }
  LauncherApp& launcher_app() { return app_; }
  tk::App& app() const { return frame_->app(); }
  controller::Controller& controller() { return *controller_; }
  controller::State& state() { return controller_->state(); }
  const controller::State& state() const { return controller_->state(); }
  Sidebar& sidebar() { return *sidebar_; }
  const std::string& selected() const { return controller_->selected(); }
  void select(const std::string& target) { controller_->select(target); }
  // The job text of `product` (see job_text.h).
  std::string job_text(const std::string& product) const;
  // The view on screen, and the one of a page key if it was made.
  View* view() const { return view_; }
  View* view_of(std::string_view key) const;

  // controller::Host
  controller::Poster poster() override;
  void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
  void show_error(const std::string& message) override;
  void show_warning(const std::string& message) override;
  void show_info(const std::string& message) override;
  bool ask_yes_no(const std::string& message) override;
  void report_failure(std::exception_ptr failure) override;
  void rebuild_sidebar() override;
  void show_page(const std::string& target) override;
  bool refresh_home_states() override;
  void job_progress(const std::string& product) override;
  void reports_changed(const std::vector<std::string>& products) override;

 private:
  LauncherApp& app_;
  std::shared_ptr<tk::Frame> frame_;
  std::shared_ptr<tk::Frame> content_;
  std::unique_ptr<Sidebar> sidebar_;
  std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
  std::set<View*> shown_;
  View* view_ = nullptr;
  std::set<tk::TimerId> timers_;
  std::shared_ptr<controller::Controller> controller_;
};

}  // namespace tavirel::launcher::ui
