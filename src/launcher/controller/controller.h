// The launcher's controller without its widgets: what happens when the user
// installs, updates, launches, stops or removes a product, refreshes the
// release list, opens a page, or updates the launcher — which questions are
// asked, which work runs on a worker, what the user is told, and which part of
// the screen is redrawn. The window (MainFrame) implements Host: the hand-over,
// message boxes, timers and the redraws; tests implement it without X.
//
// Threads: every operation runs on the interface thread. Long work runs on
// workers (launcher/worker.h), each in one round trip (round_trip below): the
// work touches nothing of the controller but its own job record (under its
// lock), and what it returns or throws comes back only through Host::post; a
// result that arrives after the controller is gone is dropped. Stops and
// removals run on workers too, so the window keeps answering while a product
// takes its time to end.
// The operations live by job: the manifest, the pages and the poll in
// controller.cpp, installs in installs.cpp, process actions and self-update in
// process_actions.cpp.
// Failures: every failure a worker meets ends its job (or launch) with an
// Outcome (outcome.h): a Korean message in an error box, and a kind the
// decisions read; nothing escapes a worker thread.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/controller/outcome.h"
#include "launcher/controller/state.h"

namespace tavirel::launcher::controller {

// Poll period and the quiet time after a page selection.
// The settings as the interface names them.
inline constexpr std::string_view KEEP_RUNNING_SETTING = "계속 실행 유지";
inline constexpr std::string_view RESTORE_SETTING = "지난번 실행 중이던 프로그램 다시 실행";
inline constexpr std::string_view SIGN_IN_SETTING = "로그인할 때 Tavirel 자동 시작";
inline constexpr std::chrono::milliseconds POLL_INTERVAL{2500};
inline constexpr std::chrono::milliseconds SELECT_QUIET{1200};
// At most one progress repaint per job in this time.
inline constexpr std::chrono::milliseconds REPAINT_INTERVAL{50};
// How long the reopen action looks for a local web page.
inline constexpr std::chrono::milliseconds LOCAL_PAGE_WAIT{5000};

// The warning of an install or update asked for while the server cannot be
// reached; `refresh_control` names the control that refreshes on the page the
// user sees, with its particle (refresh_control()).
std::string offline_message(std::string_view refresh_control);
// The message of a web page the system would not open (no default browser),
// naming its address so that the user can open it by hand.
std::string page_not_opened_message(std::string_view url);
inline constexpr std::string_view STOPPING_STAGE = "중지 중";
inline constexpr std::string_view REMOVING_STAGE = "제거 중";
inline constexpr std::string_view ROLLING_BACK_STAGE = "이전 버전으로 되돌리는 중";

// What the controller needs of the window. Interface thread only, but post().
// Hands an action to the interface thread; false (action dropped) when the
// interface is gone. Copies may be kept and called from any thread, also after
// the window is gone.
using Poster = std::function<bool(std::function<void()>)>;

class Host {
 public:
  virtual ~Host() = default;
  virtual Poster poster() = 0;
  // Runs `action` on the interface thread after `delay`.
  virtual void schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;

  virtual void show_error(const std::string& message) = 0;
  virtual void show_warning(const std::string& message) = 0;
  virtual void show_info(const std::string& message) = 0;
  virtual bool ask_yes_no(const std::string& message) = 0;
  // A failure nobody expected, reported like one escaping an interface callback.
  virtual void report_failure(std::exception_ptr failure) = 0;

  // Redraws: the sidebar (it decides itself between a rebuild and a restyle);
  // the page of `target`, created on first use and shown in place of the
  // current one; the home page's cards in place (false when the home page
  // cannot, or does not exist); one job's progress on the visible page (also
  // called once a job has ended while others go on: the page then shows the
  // product as it is without the job); the status reports of `products` on
  // the dashboard, when it is on screen, after a reading that changed them.
  virtual void rebuild_sidebar() = 0;
  virtual void show_page(const std::string& target) = 0;
  virtual bool refresh_home_states() = 0;
  virtual void job_progress(const std::string& product) = 0;
  virtual void reports_changed(const std::vector<std::string>& products) = 0;
};

class Controller : public std::enable_shared_from_this<Controller> {
 public:
  // Takes in the cached manifest, if any. Call start() once the host can draw.
  static std::shared_ptr<Controller> create(Host& host);
  // Selects the home page, asks for a fresh manifest (quietly when a cached one
  // is shown) and starts the poll.
  void start();

  State& state() noexcept { return state_; }
  const State& state() const noexcept { return state_; }
  const std::string& selected() const noexcept { return selected_; }

  // ---- Manifest and pages ----
  void refresh(bool background = false);
  // A refresh worker's result: the manifest, or the failure.
  void apply(std::uint64_t number, std::optional<api::Manifest> manifest, const Outcome& outcome);
  void select(const std::string& target);
  bool offline_block();
  // The control that asks the server again on the page on screen, as messages
  // name it ("[⟳ 새로고침]을"): the dashboard's and the settings page's buttons,
  // the home page's "⟳" or, while the server cannot be reached, its "다시 시도";
  // from a product page, those of the home page.
  std::string refresh_control() const;

  // ---- Jobs ----
  void start_install(const std::string& product);
  void update_all();
  void refresh_status();

  // ---- Processes ----
  void launch(const std::string& product);
  void stop(const std::string& product);
  void open_local_ui(const std::string& product);
  void launch_all();
  void stop_all();
  void uninstall(const std::string& product);
  // After a yes from the user: stops the product and points it at the version its
  // last update replaced (installer/rollback.h), then says so or shows the error.
  void roll_back(const std::string& product);
  void extension_guide(const std::string& product);
  // Opens Chrome on its extensions page, or tells the user how to get there by
  // hand when there is no Chrome or it does not start.
  void open_extensions_page();
  void toast_path_copied();
  void manual_selfupdate();

  // ---- Keeping products running ----
  // At start, on a worker: registers the products' processes an earlier
  // launcher started (installer::adopt_running); then starts again the
  // products of the last running set that no longer run, when the user wants
  // it, asking once while the setting is off.
  void resume_previous_run();
  // The switches: a product's "계속 실행 유지", "지난번 실행 중이던 프로그램
  // 다시 실행" and the start at sign-in. A switch that cannot be stored is
  // reported and the page redrawn as it was.
  void set_keep_running(const std::string& product, bool on);
  bool restores_previous() const;
  void set_restores_previous(bool on);
  bool starts_at_sign_in() const;
  void set_starts_at_sign_in(bool on);

  // One poll: notices started, ended and crashed processes and redraws what
  // changed; while the dashboard is shown, reads the status reports again.
  void tick();
  // Reads every installed product's status report on a worker and hands it to
  // the state; while the dashboard is shown, the first reading redraws it and a
  // later one has it redraw the reports that changed (none: nothing is drawn). One reading at a time: a call while one is under
  // way is followed by one more. Called whenever the dashboard is selected.
  void read_reports();

  // For tests: the number of poll runs so far.
  int ticks() const noexcept { return ticks_; }

 private:
  struct Batch;
  explicit Controller(Host& host);

  // Hands `action` to the interface thread, where it runs while the controller
  // lives; false when the window is gone. Copies may be called from any thread.
  using Action = std::function<void(Controller&)>;
  class HandOver {
   public:
    bool operator()(Action action) const;

   private:
    friend class Controller;
    HandOver(Poster poster, std::weak_ptr<Controller> controller)
        : poster_(std::move(poster)), controller_(std::move(controller)) {}
    Poster poster_;
    std::weak_ptr<Controller> controller_;
  };
  HandOver hand_over() { return HandOver(poster_, weak_from_this()); }

  // One worker round trip: `work` runs on a worker; then, on the interface
  // thread while the controller lives, `done` takes how it ended (what it threw
  // worded by outcome_of, for `doing`). When no thread can be made, `done` runs
  // at once with that failure.
  using Done = std::function<void(Controller&, const Outcome&)>;
  void round_trip(std::string_view doing, std::function<void()> work, Done done);
  // The same for work that returns a value; `done` takes it beside the outcome
  // (absent after a failure).
  template <typename Value>
  void round_trip(std::string_view doing, std::function<Value()> work,
                  std::function<void(Controller&, const Outcome&, std::optional<Value>)> done) {
    // The worker writes the value before its result is handed over, and only
    // the interface thread reads it afterwards.
    auto value = std::make_shared<std::optional<Value>>();
    round_trip(
        doing, [work = std::move(work), value] { value->emplace(work()); },
        [done = std::move(done), value](Controller& self, const Outcome& outcome) {
          done(self, outcome, std::move(*value));
        });
  }

  // Starts the product's job at `stage`; false, changing nothing, while the
  // product launches or has a job already (one may begin while a question
  // waits for its answer, since the window goes on running).
  bool begin_job(const std::string& product, std::string_view stage);
  // Installs the products of a batch one after another, each on its own worker,
  // beginning after what is queued on the interface thread now.
  void install_next(std::vector<std::string> products, std::shared_ptr<Batch> batch);
  void install_one(std::vector<std::string> products, std::shared_ptr<Batch> batch);
  void job_done(const std::string& product, const Outcome& outcome, const std::shared_ptr<Batch>& batch);
  void repaint_job(const std::string& product);
  // Starts `products` again, or asks first (resume_previous_run).
  void restore(const std::vector<std::string>& products);
  void chrome_helper();
  void launch_done(const std::string& product, const Outcome& outcome);
  void reselect() { select(selected_); }
  static bool is_product_page(const std::string& target) { return target.starts_with(PRODUCT_PAGE_PREFIX); }

  Host& host_;
  Poster poster_;
  State state_;
  std::string selected_ = "home";
  std::chrono::steady_clock::time_point last_select_{};
  PollSnapshot poll_snapshot_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> last_paint_;
  bool selfupdate_running_ = false;
  bool reading_reports_ = false;
  bool read_reports_again_ = false;
  int ticks_ = 0;
};

}  // namespace tavirel::launcher::controller
