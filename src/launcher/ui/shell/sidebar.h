// The window's fixed left column: the brand header, the version card (with the
// launcher update when the server offers a newer launcher), the navigation
// rows of the workspace pages and the settings button.
//
// The controller asks it to catch up after every change of state. A full
// rebuild happens only when its layout changes (an update offer came, went or
// changed version; the first manifest arrived); otherwise the three rows are
// restyled, and a row whose look is unchanged is not touched at all, so the
// steady state makes no toolkit call.
// Interface thread only; widget errors in the forced repaint are ignored.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;

// One navigation row: a left-aligned button, ACCENT with white text while
// active, transparent with TEXT otherwise; in the Tab order, Return and space
// run it like a click.
class NavRow {
 public:
  NavRow(tk::Widget& parent, const std::string& text, std::function<void()> command, bool active);
  // Restyles the row when `active` differs from its last state.
  void update_state(bool active);
  bool exists() const { return button_->exists(); }
  tk::Button& button() { return *button_; }

 private:
  std::shared_ptr<tk::Button> button_;
  bool active_;
};

struct NavEntry {
  std::string_view key;
  std::string_view text;
};
// The navigation table, in order.
extern const std::vector<NavEntry> NAV;

class Sidebar {
 public:
  Sidebar(tk::Widget& parent, MainFrame& main);
  ~Sidebar();
  Sidebar(const Sidebar&) = delete;
  Sidebar& operator=(const Sidebar&) = delete;
  tk::Frame& frame() { return *frame_; }

  // A full rebuild when the layout changed or a row is gone; else a restyle.
  void rebuild();
  void set_active(const std::string& target);
  const std::string& active() const { return active_; }
  // For tests: the number of full rebuilds so far.
  int full_rebuilds() const { return full_rebuilds_; }
  NavRow* row(std::string_view key);
  // For tests: the version card's note under the current version ("최신
  // 버전입니다"), or null when the card holds none.
  tk::Label* version_note() const { return version_note_.get(); }

 private:
  // (offered launcher version or empty, whether the manifest in use names the
  // newest launcher at all)
  using LayoutKey = std::pair<std::string, bool>;
  LayoutKey layout_key() const;
  bool is_active(std::string_view key) const;
  void apply_states();
  void full_rebuild();
  void force_repaint();

  MainFrame& main_;
  std::string active_ = "home";
  std::vector<std::pair<std::string, std::unique_ptr<NavRow>>> rows_;
  std::optional<LayoutKey> built_key_;
  std::shared_ptr<tk::Frame> frame_;
  std::shared_ptr<tk::Frame> body_;
  std::shared_ptr<tk::Label> version_note_;
  std::optional<tk::TimerId> repaint_timer_;
  int full_rebuilds_ = 0;
};

}  // namespace tavirel::launcher::ui
