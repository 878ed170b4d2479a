#include "launcher/controller/controller.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/installer/install.h"

namespace tavirel::launcher::controller {

struct Controller::Batch {
  bool error_shown = false;
};

void Controller::start_install(const std::string& product) {
  if (state_.jobs().has(product)) return;
  const api::Release* record = state_.release(product);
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
  const api::Release* release = state_.release(product);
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
  const auto now = std::chrono::steady_clock::now();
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

}  // namespace tavirel::launcher::controller
