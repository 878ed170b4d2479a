#include "launcher/controller/controller.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "launcher/installer/work_locks.h"
#include "launcher/release_client/api.h"
#include "launcher/worker.h"

namespace tavirel::launcher::controller {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

std::shared_ptr<Controller> Controller::create(Host& host) {
  return std::shared_ptr<Controller>(new Controller(host));
}

Controller::Controller(Host& host) : host_(host), poster_(host.poster()) {
  api::ManifestCache cache = api::load_manifest_cache();
  if (cache.manifest) {
    state_.loading = false;
    state_.fetched_ts = cache.ts;
    state_.set_manifest(*cache.manifest);
  }
}

void Controller::start() {
  select("home");
  refresh(!state_.loading);
  // A folder an install killed midway set aside goes back before the user can
  // start its product; the record itself never changes, so nothing is redrawn.
  round_trip("정리", [] { installer::sweep_folders(); }, [](Controller&, const Outcome&) {});
  resume_previous_run();
  host_.schedule(POLL_INTERVAL, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->tick();
  });
}

bool Controller::HandOver::operator()(Action action) const {
  return poster_([controller = controller_, action = std::move(action)] {
    if (auto self = controller.lock()) action(*self);
  });
}

void Controller::round_trip(std::string_view doing, std::function<void()> work, Done done) {
  // The failure is worded on the interface thread, which also writes the error
  // log for one no module names. The worker keeps no reference to the failure
  // once it is handed over, so the last one is released where the failure is
  // read: the C++ runtime's reference count, which orders the two, is out of
  // ThreadSanitizer's sight.
  auto finish = [back = hand_over(), doing = std::string(doing), done](std::exception_ptr failure) {
    back([doing, done, failure = std::move(failure)](Controller& self) {
      done(self, failure ? outcome_of(failure, doing) : Outcome{});
    });
  };
  try {
    worker::start([work = std::move(work), finish] {
      std::exception_ptr failure;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      finish(std::move(failure));
    });
  } catch (const std::exception&) {
    done(*this, outcome_of(std::current_exception(), "작업 시작"));
  }
}

// ---- Manifest and pages -----------------------------------------------------

void Controller::refresh(bool background) {
  if (!background && state_.fetched_ts != 0) {
    // What is on screen stays usable while the server is asked again (offline
    // that is several time-outs); the pages only say that a check runs.
    if (!state_.refreshing) {
      state_.refreshing = true;
      refresh_status();
    }
  } else if (!background) {
    // Nothing known yet: the loading page. One already showing is not drawn again.
    const bool shown_loading = state_.loading && state_.error.empty();
    state_.loading = true;
    state_.error.clear();
    if (!shown_loading) reselect();
  }
  const std::uint64_t number = state_.next_refresh();
  round_trip<api::Manifest>(
      "목록 받기", [] { return api::manifest(); },
      [number](Controller& self, const Outcome& outcome, std::optional<api::Manifest> manifest) {
        self.apply(number, std::move(manifest), outcome);
      });
}

void Controller::apply(std::uint64_t number, std::optional<api::Manifest> manifest, const Outcome& outcome) {
  if (!state_.accept_refresh(number)) return;
  const bool was_loading = state_.loading;
  const std::string old_error = state_.error;
  const ManifestKey old_key = state_.manifest_key();
  state_.loading = false;
  state_.refreshing = false;
  state_.error = outcome.message;
  if (manifest) {
    state_.fetched_ts = now_seconds();
    state_.set_manifest(*manifest);
  }
  if (is_product_page(selected_)) {
    const std::string product = page_target(selected_).product;
    const auto products = state_.products();
    if (std::find(products.begin(), products.end(), product) == products.end()) selected_ = "home";
  }
  if (!was_loading && state_.error.empty() && old_error.empty() && state_.manifest_key() == old_key) {
    refresh_status();
    return;
  }
  host_.rebuild_sidebar();
  reselect();
}

void Controller::select(const std::string& target) {
  selected_ = target;
  last_select_ = SteadyClock::now();
  host_.show_page(target);
  if (target == "dash") read_reports();
}

void Controller::read_reports() {
  // A reading under way may have begun before what this call is to see (a job's
  // end, a file just written); it is followed by one more.
  if (reading_reports_) {
    read_reports_again_ = true;
    return;
  }
  reading_reports_ = true;
  read_reports_again_ = false;
  round_trip<State::StatusReports>(
      "상태 읽기", [products = state_.installed_products()] { return State::read_status_reports(products); },
      [](Controller& self, const Outcome&, std::optional<State::StatusReports> reports) {
        self.reading_reports_ = false;
        if (!reports) return;  // no worker could be made
        const bool first = !self.state_.status_reports_read();
        const std::vector<std::string> changed = self.state_.set_status_reports(std::move(*reports));
        // The first reading replaces the block's "reading" line; later ones
        // touch only the rows whose report changed.
        if (self.selected_ == "dash" && first) self.host_.show_page(self.selected_);
        else if (self.selected_ == "dash" && !changed.empty()) self.host_.reports_changed(changed);
        if (self.read_reports_again_) self.read_reports();
      });
}

std::string offline_message(std::string_view refresh_control) {
  return "서버에 연결할 수 없어 설치·업데이트를 시작할 수 없습니다.\n\n인터넷 연결을 확인한 뒤 " +
         std::string(refresh_control) + " 눌러 주세요.\n이미 설치된 프로그램은 그대로 실행할 수 있습니다.";
}

std::string page_not_opened_message(std::string_view url) {
  return "웹 페이지를 열지 못했습니다. 브라우저에서 아래 주소를 직접 열어 주세요.\n" + std::string(url);
}

std::string Controller::refresh_control() const {
  if (selected_ == "dash") return "[⟳ 새로고침]을";
  if (selected_ == "settings") return "[⟳ 서버 다시 확인]을";
  const std::string home = state_.error.empty() ? "[⟳] 단추를" : "[다시 시도]를";
  return selected_ == "home" ? home : "워크스페이스의 " + home;
}

bool Controller::offline_block() {
  if (state_.error.empty()) return false;
  host_.show_warning(offline_message(refresh_control()));
  return true;
}

void Controller::refresh_status() {
  host_.rebuild_sidebar();
  if (selected_ == "home" && host_.refresh_home_states()) return;
  reselect();
}

// ---- Poll ----------------------------------------------------------------------

void Controller::tick() {
  // The next poll is scheduled first, so a failure below never ends the poll.
  host_.schedule(POLL_INTERVAL, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->tick();
  });
  ++ticks_;
  if (selected_ == "dash") read_reports();
  PollSnapshot snapshot = state_.poll_snapshot();
  if (snapshot != poll_snapshot_ && SteadyClock::now() - last_select_ > SELECT_QUIET) {
    poll_snapshot_ = std::move(snapshot);
    const bool page_follows = selected_ == "home" || selected_ == "dash" || is_product_page(selected_);
    if (state_.jobs().empty() && page_follows) {
      refresh_status();
    } else {
      host_.rebuild_sidebar();
    }
    return;
  }
  if (selected_ == "home" && !std::get<0>(snapshot).empty()) host_.refresh_home_states();
}

}  // namespace tavirel::launcher::controller
