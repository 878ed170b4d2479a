// The product pages ("p:{code}"): DetailHost is the one scrolling page the
// window keeps for every product; ProductDetail is the content for one
// product, replaced whenever a product page is shown. The page shows the
// product's identity and facts (with the start the watcher gave up on, until
// the next launch, install or rollback), up to six feature pills, the actions its state
// allows, for a busy product the job's progress, for an extension product the
// Chrome guide (extension_panel.h), and the current release's notes.
//
// Showing the product already on screen again (a status refresh, a job's end)
// keeps the scroll position; coming from another page, or to another product,
// starts at the top. "제거" is offered only for an installed product that is
// neither busy nor being launched, so a removal never races an install or a
// start.
//
// Interface thread only. Buttons hold the product code and the window, never
// the page: an action may rebuild the page while it runs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/controller/state.h"
#include "launcher/ui/pages/extension_panel.h"
#include "launcher/ui/shell/view.h"

namespace tavirel::launcher::ui {

// A labelled fact line: the label in MUTED in a 110 px column, the value in TEXT.
std::shared_ptr<tk::Frame> info_row(tk::Widget& parent, std::string_view label, std::string_view value);

class ProductDetail {
 public:
  static constexpr std::size_t FEATURES_SHOWN = 6;

  ProductDetail(tk::Widget& parent, MainFrame& main, std::string product);
  ProductDetail(const ProductDetail&) = delete;
  ProductDetail& operator=(const ProductDetail&) = delete;

  tk::Frame& frame() { return *frame_; }
  const std::string& product() const { return product_; }
  // Shows the job's progress when the job is this product's and still runs.
  void update_job(const std::string& product);

  // ---- What the page shows, for tests ----
  tk::Label& facts() const { return *facts_; }
  // The failed start shown under the facts; null when there is none to show.
  tk::Label* start_failure() const { return start_failure_.get(); }
  tk::Label* keep_running_note() const { return keep_running_note_.get(); }
  // The "계속 실행 유지" switch of an installed program (not of an extension).
  tk::SegmentedButton* keep_running() const { return keep_running_.get(); }
  const std::vector<std::shared_ptr<tk::Label>>& features() const { return features_; }
  // The actions row's buttons, left to right ("제거" last when shown).
  const std::vector<std::shared_ptr<tk::Button>>& actions() const { return actions_; }
  tk::ProgressBar& progress() const { return *progress_; }
  tk::Label& progress_label() const { return *progress_label_; }
  // Whether the bar and its label are laid out (the page was built busy).
  bool shows_progress() const { return shows_progress_; }
  ExtensionPanel* extension_panel() const { return panel_.get(); }
  tk::Label* notes() const { return notes_.get(); }
  tk::Label* unlisted_note() const { return unlisted_.get(); }
  // The note that the offered release is held back after a rollback; null otherwise.
  tk::Label* held_note() const { return held_.get(); }
  tk::Label& category() const { return *category_; }

 private:
  void build_actions(tk::Widget& row, controller::ProductStatus status, bool extension, bool installed);

  MainFrame& main_;
  std::string product_;
  std::shared_ptr<tk::Frame> frame_;
  std::shared_ptr<tk::Label> category_;
  std::shared_ptr<tk::Label> facts_;
  std::shared_ptr<tk::Label> start_failure_;
  std::shared_ptr<tk::Label> keep_running_note_;
  std::shared_ptr<tk::SegmentedButton> keep_running_;
  std::vector<std::shared_ptr<tk::Label>> features_;
  std::vector<std::shared_ptr<tk::Button>> actions_;
  std::shared_ptr<tk::Frame> progress_box_;
  std::shared_ptr<tk::ProgressBar> progress_;
  std::shared_ptr<tk::Label> progress_label_;
  bool shows_progress_ = false;
  std::unique_ptr<ExtensionPanel> panel_;
  std::shared_ptr<tk::Label> notes_;
  std::shared_ptr<tk::Label> unlisted_;
  std::shared_ptr<tk::Label> held_;
};

class DetailHost : public View {
 public:
  DetailHost(tk::Widget& content, MainFrame& main);
  tk::Widget& widget() override { return *page_; }
  // Redraws the product on screen (the host shows nothing before the first show()).
  void reload() override;
  void show(const std::string& product) override;
  void update_job(const std::string& product) override;

  ProductDetail* inner() const { return inner_.get(); }
  RepaintSafeScrollableFrame& page() { return *page_; }

 private:
  MainFrame& main_;
  std::shared_ptr<RepaintSafeScrollableFrame> page_;
  std::unique_ptr<ProductDetail> inner_;
};

// The facts line of a product page: "● 실행 중 2개 · 3분  ·  설치됨 v1.0  ·
// 최신 v1.1  ·  12MB  ·  크롬 확장", or "정보 없음".
std::string facts_line(const controller::State& state, const std::string& product, controller::ProductStatus status);

}  // namespace tavirel::launcher::ui
