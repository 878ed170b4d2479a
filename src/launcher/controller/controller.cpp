#include "launcher/controller/controller.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "launcher/app.h"
#include "launcher/installer/chrome.h"
#include "launcher/installer/install.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/local_ui.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/rollback.h"
#include "launcher/installer/work_locks.h"
#include "launcher/release_client/api.h"
#include "launcher/selfupdate.h"
#include "launcher/worker.h"
#include "platform/platform.h"

namespace tavirel::launcher::controller {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool is_product_page(const std::string& target) { return target.starts_with(PRODUCT_PAGE_PREFIX); }

std::string version_of(const Json& record) {
  const auto version = record.find("version");
  return version != record.end() && version->is_string() ? version->get<std::string>() : std::string();
}

}  // namespace

struct Controller::Batch {
  bool error_shown = false;
};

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
  round_trip<Json>(
      "목록 받기", [] { return api::manifest(); },
      [number](Controller& self, const Outcome& outcome, std::optional<Json> manifest) {
        self.apply(number, std::move(manifest), outcome);
      });
}

void Controller::apply(std::uint64_t number, std::optional<Json> manifest, const Outcome& outcome) {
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

// ---- Jobs ----------------------------------------------------------------------

void Controller::start_install(const std::string& product) {
  if (state_.jobs().has(product)) return;
  const Json* record = state_.release(product);
  if (!record) return;
  if (offline_block()) return;
  state_.jobs().start(product);
  host_.job_progress(product);
  refresh_status();
  install_next({product}, std::make_shared<Batch>());
}

void Controller::update_all() {
  std::vector<std::string> targets;
  for (const std::string& product : state_.products())
    if (state_.status_of(product) == ProductStatus::outdated) targets.push_back(product);
  if (targets.empty()) return;
  if (offline_block()) return;
  for (const std::string& product : targets) state_.jobs().start(product);
  reselect();
  install_next(targets, std::make_shared<Batch>());
}

void Controller::install_next(std::vector<std::string> products, std::shared_ptr<Batch> batch) {
  if (products.empty()) return;
  // The release record as the interface thread holds it when this install
  // begins: a refresh during a batch affects the installs not yet begun.
  hand_over()([products = std::move(products), batch = std::move(batch)](Controller& self) mutable {
    self.install_one(std::move(products), std::move(batch));
  });
}

void Controller::install_one(std::vector<std::string> products, std::shared_ptr<Batch> batch) {
  const std::string product = products.front();
  products.erase(products.begin());
  const Json* release = state_.release(product);
  if (!release) {
    job_done(product,
             Outcome::failed(Outcome::Kind::refused, "서버 목록에서 이 프로그램을 찾을 수 없어 설치하지 않았습니다.\n" +
                                                         refresh_control() + " 누른 뒤 다시 시도해 주세요."),
             batch);
    install_next(std::move(products), std::move(batch));
    return;
  }
  round_trip(
      "설치",
      [product, release = *release, jobs = state_.shared_jobs(), back = hand_over()] {
        installer::install(product, release, [&](std::string_view stage, std::int64_t done, std::int64_t total) {
          if (!jobs->progress(product, stage, done, total)) return;
          if (!jobs->want_repaint(product)) return;
          back([product](Controller& self) { self.repaint_job(product); });
        });
      },
      [product, products = std::move(products), batch](Controller& self, const Outcome& outcome) {
        self.job_done(product, outcome, batch);
        self.install_next(products, batch);
      });
}

void Controller::repaint_job(const std::string& product) {
  const auto now = SteadyClock::now();
  auto& last = last_paint_[product];
  if (now - last < REPAINT_INTERVAL) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(REPAINT_INTERVAL - (now - last));
    host_.schedule(rest, [weak = weak_from_this(), product] {
      if (auto self = weak.lock()) self->repaint_job(product);
    });
    return;
  }
  last = now;
  state_.jobs().painted(product);
  host_.job_progress(product);
}

void Controller::job_done(const std::string& product, const Outcome& outcome, const std::shared_ptr<Batch>& batch) {
  state_.jobs().remove(product);
  last_paint_.erase(product);
  if (!outcome.ok() && !batch->error_shown) {
    batch->error_shown = true;
    host_.show_error(state_.display_name(product) + "\n\n" + outcome.message);
    // The server or a download's address could not be reached: the list is
    // asked for again, quietly, so that the pages say so.
    if (outcome.kind == Outcome::Kind::connection) refresh(true);
  }
  host_.rebuild_sidebar();
  if (state_.jobs().empty()) {
    reselect();
  } else {
    // Other jobs still run and the page is not rebuilt: the page shows this
    // product without its job, so its last progress text does not stay.
    host_.job_progress(product);
  }
}

void Controller::refresh_status() {
  host_.rebuild_sidebar();
  if (selected_ == "home" && host_.refresh_home_states()) return;
  reselect();
}

// ---- Processes -----------------------------------------------------------------

void Controller::launch(const std::string& product) {
  if (state_.launching.contains(product)) return;
  if (installer::is_running(product) && !state_.is_multi(product)) {
    if (state_.is_local_web_app(product)) open_local_ui(product);
    return;
  }
  state_.launching.insert(product);
  refresh_status();
  round_trip(
      "실행", [description = state_.description(product)] { installer::launch(description); },
      [product](Controller& self, const Outcome& outcome) { self.launch_done(product, outcome); });
}

void Controller::launch_done(const std::string& product, const Outcome& outcome) {
  state_.launching.erase(product);
  if (outcome.kind == Outcome::Kind::chrome_required) {
    chrome_helper();
  } else if (!outcome.ok()) {
    host_.show_error(outcome.message);
  }
  refresh_status();
}

bool Controller::begin_job(const std::string& product, std::string_view stage) {
  if (state_.launching.contains(product) || !state_.jobs().start(product)) return false;
  state_.jobs().progress(product, stage, 0, 0);
  return true;
}

void Controller::stop(const std::string& product) {
  if (!state_.jobs().start(product)) return;
  state_.jobs().progress(product, STOPPING_STAGE, 0, 0);
  refresh_status();
  round_trip(
      "중지", [product] { installer::stop(product); },
      [product](Controller& self, const Outcome& outcome) {
        self.state_.jobs().remove(product);
        if (!outcome.ok()) self.host_.show_error(outcome.message);
        self.refresh_status();
      });
}

void Controller::open_local_ui(const std::string& product) {
  const std::string name = state_.display_name(product);
  round_trip<std::string>(
      "화면 열기",
      [description = state_.description(product), name] {
        std::optional<std::string> found;
        try {
          found = installer::find_local_ui(description, LOCAL_PAGE_WAIT);
        } catch (...) {
          // A scan that cannot run finds no page.
        }
        if (!found) return name + " 화면을 찾지 못했습니다.\n중지 후 다시 실행해 주세요.";
        return platform::shell_open(*found) ? page_not_opened_message(*found) : std::string();
      },
      [](Controller& self, const Outcome& outcome, std::optional<std::string> message) {
        if (!outcome.ok()) self.host_.show_error(outcome.message);
        if (message && !message->empty()) self.host_.show_error(*message);
      });
}

void Controller::launch_all() {
  std::vector<std::string> targets;
  for (const std::string& product : state_.installed_products()) {
    if (state_.is_extension(product) || installer::is_running(product)) continue;
    if (state_.jobs().has(product) || state_.launching.contains(product)) continue;
    targets.push_back(product);
  }
  if (targets.empty()) {
    host_.show_info("실행할 프로그램이 없습니다.");
    return;
  }
  std::string names;
  for (const std::string& product : targets) names += (names.empty() ? "" : ", ") + state_.display_name(product);
  if (!host_.ask_yes_no(std::to_string(targets.size()) + "개를 모두 실행할까요?\n" + names)) return;
  for (const std::string& product : targets) launch(product);
}

void Controller::stop_all() {
  std::vector<std::string> running;
  for (const std::string& product : installer::running_products())
    if (!state_.jobs().has(product)) running.push_back(product);
  if (running.empty()) return;
  if (!host_.ask_yes_no("실행 중인 " + std::to_string(running.size()) + "개를 모두 중지할까요?")) return;
  // The question kept the window running: a product that took on a job
  // meanwhile keeps it, and only the jobs begun here end with this one.
  std::erase_if(running, [&](const std::string& product) { return !begin_job(product, STOPPING_STAGE); });
  if (running.empty()) return;
  refresh_status();
  round_trip("중지", [] { installer::stop_all(); }, [running](Controller& self, const Outcome& outcome) {
    for (const std::string& product : running) self.state_.jobs().remove(product);
    if (!outcome.ok()) self.host_.show_error(outcome.message);
    self.host_.rebuild_sidebar();
    self.reselect();
  });
}

void Controller::uninstall(const std::string& product) {
  if (state_.jobs().has(product) || state_.launching.contains(product)) return;
  if (!host_.ask_yes_no(state_.display_name(product) + " 을(를) 제거할까요?")) return;
  if (!begin_job(product, REMOVING_STAGE)) return;
  refresh_status();
  round_trip(
      "제거",
      [product] {
        installer::stop(product);
        installer::uninstall(product);
      },
      [product](Controller& self, const Outcome& outcome) {
        self.state_.jobs().remove(product);
        if (!outcome.ok()) self.host_.show_error(outcome.message);
        self.host_.rebuild_sidebar();
        self.select(is_product_page(self.selected_) ? std::string("home") : self.selected_);
      });
}

void Controller::roll_back(const std::string& product) {
  if (state_.jobs().has(product) || state_.launching.contains(product)) return;
  const auto kept = installer::kept_previous_version(product);
  if (!kept) return;
  if (!host_.ask_yes_no(state_.display_name(product) + " 을(를) 이전 버전(v" + *kept +
                        ")으로 되돌릴까요?\n시작하지 못한 지금 버전은 삭제됩니다."))
    return;
  if (!begin_job(product, ROLLING_BACK_STAGE)) return;
  refresh_status();
  round_trip<std::string>(
      "되돌리기",
      [product] {
        installer::stop(product);
        return installer::roll_back(product);
      },
      [product](Controller& self, const Outcome& outcome, std::optional<std::string> confirmation) {
        self.state_.jobs().remove(product);
        self.host_.rebuild_sidebar();
        self.reselect();
        if (!outcome.ok()) self.host_.show_error(outcome.message);
        if (confirmation && !confirmation->empty()) self.host_.show_info(*confirmation);
      });
}

void Controller::extension_guide(const std::string& product) { select(std::string(PRODUCT_PAGE_PREFIX) + product); }

void Controller::toast_path_copied() {
  host_.show_info("폴더 경로를 복사했습니다.\n크롬의 폴더 선택 창에서 붙여넣기(Ctrl+V) 하면 됩니다.");
}

void Controller::chrome_helper() {
  if (!host_.ask_yes_no("이 프로그램은 크롬 브라우저가 필요합니다.\n지금 크롬 설치기를 받아서 실행할까요?")) return;
  round_trip<std::filesystem::path>(
      "크롬 설치기 받기", [] { return installer::download_chrome_installer(); },
      [](Controller& self, const Outcome& outcome, std::optional<std::filesystem::path> installer_file) {
        if (!installer_file) {
          self.host_.show_error(outcome.message);
          return;
        }
        if (platform::shell_open(platform::path_to_utf8(*installer_file))) {
          self.host_.show_error("크롬 설치 프로그램을 열지 못했습니다. 아래 파일을 직접 실행해 주세요.\n" +
                                platform::path_to_utf8(*installer_file));
          return;
        }
        self.host_.show_info("크롬 설치를 마친 뒤 프로그램을 다시 실행해 주세요.");
      });
}

void Controller::manual_selfupdate() {
  if (selfupdate_running_) return;
  const auto offer = state_.launcher_update_info();
  if (!offer) {
    host_.show_info("런처가 최신 버전입니다.");
    return;
  }
  const std::string version = version_of(*offer);
  if (platform::is_development_build()) {
    host_.show_info("새 버전 v" + version + " — 개발 모드에서는 건너뜁니다.");
    return;
  }
  if (!host_.ask_yes_no("런처 v" + version + " 으로 업데이트할까요?")) return;
  selfupdate_running_ = true;
  // A full disk or a refused file is said as such, like any job's failure;
  // it is no fault of the window. Success ends the process.
  round_trip(
      "런처 업데이트", [record = *offer] { selfupdate::apply_update(record); },
      [](Controller& self, const Outcome& outcome) {
        self.selfupdate_running_ = false;
        self.host_.show_error(outcome.message);
      });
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
