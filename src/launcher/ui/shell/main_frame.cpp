/*
 * Stands between the controller and the window: calls on the Host interface become page switches,
 * partial redraws, timers and message boxes. Views are made on first use, stay in views_ and take
 * turns in the one content cell. view_ points at the current one, which alone receives job and
 * report updates, while shown_ records what is gridded. Pending timers are tracked so that
 * destruction can cancel them.
 */
#include "launcher/ui/shell/main_frame.h"

#include "launcher/app.h"
#include "launcher/ui/pages/job_text.h"
#include "launcher/ui/shell/launcher_app.h"

namespace tavirel::launcher::ui {

MainFrame::MainFrame(tk::Widget& parent, LauncherApp& app)
    : app_(app), frame_(tk::Frame::create(parent, {.fill = BG})) {
  // Comes before the sidebar, whose constructor already reads the controller's state through
  // state().
  controller_ = controller::Controller::create(*this);
  frame_->grid_rowconfigure(0, {.weight = 1});
  frame_->grid_columnconfigure(1, {.weight = 1});
  sidebar_ = std::make_unique<Sidebar>(*frame_, *this);
  sidebar_->frame().grid({.row = 0, .column = 0, .sticky = "nsw"});
  content_ = tk::Frame::create(*frame_, {.fill = BG});
  content_->grid({.row = 0, .column = 1, .sticky = "nsew"});
  content_->grid_rowconfigure(0, {.weight = 1});
  content_->grid_columnconfigure(0, {.weight = 1});
  // Runs last because the controller may call show_page and rebuild_sidebar, which need content_
  // and sidebar_.
  controller_->start();
}

MainFrame::~MainFrame() {
  controller_.reset();  // posted results find no controller from here on
  if (!tk::App::exists()) return;
  for (const tk::TimerId id : timers_) tk::App::current().cancel(id);
}

std::string MainFrame::job_text(const std::string& product) const {
  return ui::job_text(state().jobs().get(product));
}

View* MainFrame::view_of(std::string_view key) const {
  const auto found = views_.find(key);
  return found == views_.end() ? nullptr : found->second.get();
}

controller::Poster MainFrame::poster() {
  // Captures the handover by value and not this frame, so calling the poster never touches a
  // MainFrame that is gone.
  return [handover = app().handover()](std::function<void()> action) { return handover.post(std::move(action)); };
}

void MainFrame::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
  // The callback needs an id that exists only once after() returns, hence the shared box. Even a
  // delay of 0 runs from the event loop, so the id is filled in by then.
  auto id = std::make_shared<tk::TimerId>(0);
  *id = app().after(static_cast<int>(delay.count()), [this, id, action = std::move(action)] {
    timers_.erase(*id);
    action();
  });
  timers_.insert(*id);
}

void MainFrame::show_error(const std::string& message) { app().show_error(APP_NAME, message); }
void MainFrame::show_warning(const std::string& message) { app().show_warning(APP_NAME, message); }
void MainFrame::show_info(const std::string& message) { app().show_info(APP_NAME, message); }
bool MainFrame::ask_yes_no(const std::string& message) { return app().ask_yes_no(APP_NAME, message); }
void MainFrame::report_failure(std::exception_ptr failure) { app_.report_callback_exception(failure); }

void MainFrame::rebuild_sidebar() { sidebar_->rebuild(); }

void MainFrame::show_page(const std::string& target) {
  const controller::PageTarget page = controller::page_target(target);
  auto found = views_.find(page.key);
  if (found == views_.end())
    found = views_.emplace(page.key, PageRegistry::instance().make(page.key, *content_, *this)).first;
  View* next = found->second.get();
  // A control on the page being left keeps the keys while hidden: the focus
  // moves on to the page shown.
  const bool focus_moves = view_ != nullptr && next != view_ && view_->widget().holds_focus();
  // Walks a copy, since the body erases from shown_.
  for (View* shown : std::set<View*>(shown_)) {
    if (shown == next) continue;
    shown->widget().grid_forget();
    shown_.erase(shown);
  }
  // Products share the one "detail" view, so going from one product to another keeps next == view_
  // and must still pass the code.
  if (page.key == "detail") {
    next->show(page.product);
  } else if (next != view_) {
    next->revisit();
  } else {
    next->reload();
  }
  if (!shown_.contains(next)) {
    next->widget().grid({.row = 0, .column = 0, .sticky = "nsew"});
    shown_.insert(next);
  }
  view_ = next;
  sidebar_->set_active(target);
  if (focus_moves) next->widget().focus_first_stop();
}

bool MainFrame::refresh_home_states() {
  View* home = view_of("home");
  return home != nullptr && home->refresh_states();
}

void MainFrame::job_progress(const std::string& product) {
  if (view_) view_->update_job(product);
}

void MainFrame::reports_changed(const std::vector<std::string>& products) {
  if (view_) view_->update_reports(products);
}

}  // namespace tavirel::launcher::ui
