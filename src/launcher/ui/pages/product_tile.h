// The card of one product in the home page's grid: the product's colour bar,
// icon, name and one-line description, its live state in one coloured line,
// when it last ran (or, in red, the start the watcher gave up on, until the
// product is launched, installed or rolled back again), and one main action for that state (with "설정" beside it
// in most states). A click on the card opens the product's page; a click
// beside the buttons runs the main action where a mis-click cannot hurt.
//
// The card is built once per home-page rebuild and then kept current in place
// by refresh(): a label is reconfigured only when its text or colour changed,
// and the buttons are rebuilt only when the status changed, so status polling
// never makes the grid flicker.
//
// Interface thread only. Calls on a card whose widgets are gone do nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "launcher/controller/run_summary.h"
#include "launcher/controller/state.h"
#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;

inline constexpr int TILE_HEIGHT = 220;

// The state line of a card: its text and colour.
struct StateLine {
  std::string text;
  Color color;
  bool operator==(const StateLine&) const = default;
};

class ProductTile {
 public:
  // Builds the card in `parent` (not placed) from the controller's state and
  // the run history now.
  ProductTile(tk::Widget& parent, MainFrame& main, std::string product, const controller::RunSummary& runs);
  ProductTile(const ProductTile&) = delete;
  ProductTile& operator=(const ProductTile&) = delete;

  tk::Frame& frame() { return *card_; }
  const std::string& product() const { return product_; }
  bool exists() const { return card_->exists(); }

  // Brings the state line, the last-run line and, when the status changed,
  // the buttons up to date; `runs` is the history as read for every card.
  void refresh();
  void refresh(const controller::RunSummary& runs);
  // Shows a job's progress text in the state line (in ACCENT_TEXT).
  void set_progress(const std::string& text);

  // What the card shows, for the home page's tests and benchmarks.
  tk::Label& state_label() { return *state_label_; }
  tk::Label& description_label() { return *description_; }
  tk::Label& last_label() { return *last_label_; }
  tk::Frame& action() { return *action_; }
  std::optional<controller::ProductStatus> status() const { return status_; }
  // Labels reconfigured and button rows rebuilt by refresh() and set_progress().
  int labels_reconfigured() const { return labels_reconfigured_; }
  int actions_rebuilt() const { return actions_rebuilt_; }

  // The state line the card shows for `status` when no job's progress is up.
  StateLine state_line(controller::ProductStatus status) const;
  // The pointer entering and leaving the card: its hover look and back.
  void hover_on();
  void hover_off();

 private:
  // The line under the state: when the product last ran, or its failed start.
  StateLine _last_line(const controller::RunSummary& runs) const;
  void _build_action(controller::ProductStatus status);
  // A click on the empty part of the action row runs `action`; none: the row
  // takes no click and shows the plain arrow.
  void bind_gap(std::function<void()> action);

  MainFrame& main_;
  std::string product_;
  std::optional<controller::ProductStatus> status_;
  StateLine state_visual_;
  StateLine last_visual_;
  std::shared_ptr<tk::Frame> card_;
  std::shared_ptr<tk::Frame> accent_line_;
  std::shared_ptr<tk::Label> description_;
  std::shared_ptr<tk::Label> state_label_;
  std::shared_ptr<tk::Label> last_label_;
  std::shared_ptr<tk::Frame> action_;
  int labels_reconfigured_ = 0;
  int actions_rebuilt_ = 0;
};

}  // namespace tavirel::launcher::ui
