/*
 * Carries out what the user asks of a product or of the launcher itself. The usual path is to
 * check the state, ask if needed, claim the product, redraw, hand the slow work to round_trip, and
 * let the completion give up the claim and report a failure. A start claims through
 * state_.launching, while stopping, removing and rolling back claim through a job; begin_job
 * refuses a product held by either. The claim has to be released after a failure too, or the
 * product would stay marked as occupied.
 */
#include "launcher/controller/controller.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/installer/chrome.h"
#include "launcher/installer/install.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/local_ui.h"
#include "launcher/installer/processes.h"
#include "launcher/installer/rollback.h"
#include "launcher/selfupdate.h"
#include "platform/platform.h"

namespace tavirel::launcher::controller {

// A product that already runs is started again only if it is multi. Otherwise a local web app has
// its page opened, and another kind of product is left alone.
void Controller::launch(const std::string& product) {
  if (state_.launching.contains(product)) return;
  if (installer::is_running(product) && !state_.is_multi(product)) {
    if (state_.is_local_web_app(product)) open_local_ui(product);
    return;
  }
  // Marked before the worker starts, so that a second call for the same product returns at the
  // top; launch_done takes the mark off.
  state_.launching.insert(product);
  refresh_status();
  // The worker gets its own copy of the description, because set_manifest may clear the cache the
  // original lives in.
  round_trip(
      "실행", [description = state_.description(product)] { installer::launch(description); },
      [product](Controller& self, const Outcome& outcome) { self.launch_done(product, outcome); });
}

// The mark goes first whatever the outcome, or the product could not be started again. A missing
// Chrome leads to the offer to fetch it instead of an error.
void Controller::launch_done(const std::string& product, const Outcome& outcome) {
  state_.launching.erase(product);
  if (outcome.kind == Outcome::Kind::chrome_required) {
    chrome_helper();
  } else if (!outcome.ok()) {
    host_.show_error(outcome.message);
  }
  refresh_status();
}

// Claims the product, or returns false and changes nothing when it is starting or has a job.
// Callers that ask a question call this after the answer, when their earlier check may no longer
// hold.
bool Controller::begin_job(const std::string& product, std::string_view stage) {
  if (state_.launching.contains(product) || !state_.jobs().start(product)) return false;
  // A new record carries the waiting stage; this report puts the real one in, with no amounts yet.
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
        // Removed before the refresh, because status_of answers busy as long as the job exists.
        self.state_.jobs().remove(product);
        if (!outcome.ok()) self.host_.show_error(outcome.message);
        self.refresh_status();
      });
}

// The worker hands back the error text to show, and an empty text means that the page opened. It
// works on copies of the description and the name, so it does not touch state_ from its own
// thread.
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
        // A true result from shell_open is a failure.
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
  // Each product makes a round trip of its own, so one failed start does not hold back the others.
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
    // The list was cut down to the jobs begun here: with a, b and c running and a taken by another
    // job meanwhile, only b and c are released.
    for (const std::string& product : running) self.state_.jobs().remove(product);
    if (!outcome.ok()) self.host_.show_error(outcome.message);
    self.host_.rebuild_sidebar();
    self.reselect();
  });
}

// The first check spares the user a pointless question; begin_job repeats it after the answer,
// since the state can change while the question is open.
void Controller::uninstall(const std::string& product) {
  if (state_.jobs().has(product) || state_.launching.contains(product)) return;
  if (!host_.ask_yes_no(state_.display_name(product) + " 을(를) 제거할까요?")) return;
  if (!begin_job(product, REMOVING_STAGE)) return;
  refresh_status();
  round_trip(
      "제거",
      [product] {
        // Stopping comes first, and if it throws, the removal is not reached.
        installer::stop(product);
        installer::uninstall(product);
      },
      [product](Controller& self, const Outcome& outcome) {
        self.state_.jobs().remove(product);
        if (!outcome.ok()) self.host_.show_error(outcome.message);
        self.host_.rebuild_sidebar();
        // An open product page gives way to home, as it may be the page of the product just
        // removed; another page is selected again.
        self.select(is_product_page(self.selected_) ? std::string("home") : self.selected_);
      });
}

void Controller::roll_back(const std::string& product) {
  if (state_.jobs().has(product) || state_.launching.contains(product)) return;
  const auto kept = installer::kept_previous_version(product);
  // Without a kept version there is nothing to go back to, so the call ends before any question.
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
        // The confirmation is absent when the worker threw, so the error and this text do not both
        // appear.
        if (confirmation && !confirmation->empty()) self.host_.show_info(*confirmation);
      });
}

// page_target splits this name again into the detail page and the product code.
void Controller::extension_guide(const std::string& product) { select(std::string(PRODUCT_PAGE_PREFIX) + product); }

void Controller::open_extensions_page() {
  if (installer::open_chrome_page(installer::CHROME_EXTENSIONS_PAGE)) return;
  host_.show_info(
      "크롬을 찾지 못했습니다. 크롬을 설치한 뒤 다시 시도해 주세요.\n(크롬 주소창에 chrome://extensions 를 직접 "
      "입력해도 됩니다)");
}

void Controller::toast_path_copied() {
  host_.show_info("폴더 경로를 복사했습니다.\n크롬의 폴더 선택 창에서 붙여넣기(Ctrl+V) 하면 됩니다.");
}

void Controller::chrome_helper() {
  if (!host_.ask_yes_no("이 프로그램은 크롬 브라우저가 필요합니다.\n지금 크롬 설치기를 받아서 실행할까요?")) return;
  round_trip<std::filesystem::path>(
      "크롬 설치기 받기", [] { return installer::download_chrome_installer(); },
      [](Controller& self, const Outcome& outcome, std::optional<std::filesystem::path> installer_file) {
        // No path means that the download failed, and the outcome holds the reason.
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
  const std::string version = offer->version;
  if (platform::is_development_build()) {
    host_.show_info("새 버전 v" + version + " — 개발 모드에서는 건너뜁니다.");
    return;
  }
  if (!host_.ask_yes_no("런처 v" + version + " 으로 업데이트할까요?")) return;
  // Set only after the last question, so the early returns above leave it clear. The completion
  // clears it, which lets a failed update be tried again.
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

}  // namespace tavirel::launcher::controller
