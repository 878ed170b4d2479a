/*
 * Draws the left column and keeps it in step with the controller's state and the selected target.
 * The header and settings button are built once; everything in body_ is thrown away and remade by
 * full_rebuild when the layout key differs from the one last built. Otherwise apply_states only
 * restyles the rows. Clicks go to MainFrame::select, and the highlight changes when show_page
 * calls set_active, not in the click itself. A full rebuild also arms a single delayed repaint,
 * whose timer the destructor must cancel.
 */
#include "launcher/ui/shell/sidebar.h"

#include "launcher/app.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

constexpr Color HEADER_FILL{"#122142", "#08111f"};
constexpr Color HEADER_CAPTION{"#9fb3da"};
constexpr Color UPDATE_HOVER{"#b45309"};
constexpr int WIDTH = 260;

// An empty string stands for "no offer"; both layout_key and the choice of version card depend on
// that.
std::string offered_version(const MainFrame& main) {
  const auto offer = main.state().launcher_update_info();
  return offer ? offer->version : std::string();
}

// A label pair on one line: caption at the left, value at the right.
void version_line(tk::Widget& parent, const std::string& caption, const std::string& value, Color value_color,
                  tk::Pad pady) {
  auto line = tk::Frame::create(parent);
  line->pack({.fill = tk::Fill::x, .padx = 10, .pady = pady});
  tk::Label::create(*line, {.text = caption, .text_color = MUTED, .font = font(11)})->pack({.side = tk::Side::left});
  tk::Label::create(*line, {.text = value, .text_color = value_color, .font = font(11, true)})
      ->pack({.side = tk::Side::right});
}

}  // namespace

// Each key is passed to MainFrame::select on a click and compared with the active target in
// is_active, so it has to be a target the controller and the page registry understand. Rows appear
// in this order.
const std::vector<NavEntry> NAV = {
    {"home", "⌂   워크스페이스"},
    {"dash", "▦   운영 대시보드"},
    {"runs", "◷   실행 기록"},
};

NavRow::NavRow(tk::Widget& parent, const std::string& text, std::function<void()> command, bool active)
    : button_(tk::Button::create(parent, {.text = split_symbol(text, 13).text,
                                          .text_color = active ? Color("white") : TEXT,
                                          .fill = active ? ACCENT : tk::TRANSPARENT,
                                          .hover_fill = active ? ACCENT_DK : NAV_HOVER,
                                          .corner_radius = 10,
                                          .font = font(13, true),
                                          .height = 40,
                                          .padx = 12,
                                          .anchor = tk::Anchor::w,
                                          .icon = split_symbol(text, 13).icon,
                                          .icon_gap = split_symbol(text, 13).gap,
                                          .command = std::move(command)})),
      active_(active) {}

void NavRow::update_state(bool active) {
  if (!button_->exists() || active == active_) return;
  active_ = active;
  // The selected row under the pointer (where it stays after the click) keeps
  // its white text on a darker blue, not on the pale hover of the others.
  button_->configure({.text_color = active ? Color("white") : TEXT,
                      .fill = active ? ACCENT : tk::TRANSPARENT,
                      .hover_fill = active ? ACCENT_DK : NAV_HOVER,
                      .font = font(13, true)});
}

Sidebar::Sidebar(tk::Widget& parent, MainFrame& main)
    : main_(main),
      frame_(tk::Frame::create(parent, {.fill = PANEL, .corner_radius = 0, .width = WIDTH, .fixed_size = true})) {
  auto header = tk::Frame::create(*frame_, {.fill = HEADER_FILL, .corner_radius = 0, .height = 82, .fixed_size = true});
  header->pack({.fill = tk::Fill::x});
  auto mark = tk::Label::create(*header, {.text = std::string(APP_NAME.substr(0, 1)),
                                          .text_color = Color("white"),
                                          .fill = ACCENT,
                                          .font = font(18, true),
                                          .corner_radius = 11,
                                          .width = 38,
                                          .height = 38});
  mark->pack({.side = tk::Side::left, .padx = {16, 10}});
  auto names = tk::Frame::create(*header);
  names->pack({.side = tk::Side::left});
  tk::Label::create(*names, {.text = std::string(APP_NAME), .text_color = Color("white"), .font = font(18, true)})
      ->pack({.anchor = tk::Anchor::w});
  tk::Label::create(*names, {.text = "AUTOMATION WORKSPACE", .text_color = HEADER_CAPTION, .font = font(9)})
      ->pack({.anchor = tk::Anchor::w});

  auto bottom = tk::Frame::create(*frame_);
  // Packed before body_, because the packer hands out space in packing order: in a short window
  // the expanding body shrinks first and the settings button keeps its place.
  bottom->pack({.side = tk::Side::bottom, .fill = tk::Fill::x, .padx = 12, .pady = {0, 12}});
  const SymbolText settings = split_symbol("⚙  환경 설정", FS_CAPTION);
  ghost_btn(*bottom, {.text = settings.text,
                      .border_width = 0,
                      .font = font(FS_CAPTION),
                      .height = 34,
                      .icon = settings.icon,
                      .icon_gap = settings.gap,
                      .command = [this] { main_.select("settings"); }})
      ->pack({.fill = tk::Fill::x});

  body_ = tk::Frame::create(*frame_);
  body_->pack({.fill = tk::Fill::both, .expand = true, .padx = 8, .pady = {8, 0}});
  // Tab order: the navigation above the settings button.
  bottom->raise();
  // rows_ is still empty here, so this first call takes the full path.
  rebuild();
}

Sidebar::~Sidebar() {
  // The timer's callback captures this, so it must not fire after the sidebar is gone.
  if (repaint_timer_ && tk::App::exists()) tk::App::current().cancel(*repaint_timer_);
}

// The pair separates the three forms of the version card: ("", false) when no newest launcher is
// known, ("", true) when there is one but no offer, and ("1.3", true) for an offer. An offer
// moving from 1.3 to 1.4 changes the first part and so forces a full rebuild too.
Sidebar::LayoutKey Sidebar::layout_key() const {
  return {offered_version(main_), main_.state().launcher_release().has_value()};
}

// A product page has no row of its own, so it lights the home row: with a target such as "p:abc",
// "home" is active and "dash" is not.
bool Sidebar::is_active(std::string_view key) const {
  if (key == active_) return true;
  return key == "home" && active_.starts_with(controller::PRODUCT_PAGE_PREFIX);
}

// The pointer is good only until the next full rebuild, which destroys the rows; an unknown key
// gives null.
NavRow* Sidebar::row(std::string_view key) {
  for (auto& [row_key, row] : rows_)
    if (row_key == key) return row.get();
  return nullptr;
}

void Sidebar::rebuild() {
  if (rows_.empty() || !built_key_ || *built_key_ != layout_key()) {
    full_rebuild();
    return;
  }
  apply_states();
}

void Sidebar::set_active(const std::string& target) {
  if (target == active_) return;
  active_ = target;
  rebuild();
}

void Sidebar::apply_states() {
  for (auto& [key, row] : rows_) {
    if (!row->exists()) {
      // Rows after the missing one are not restyled now; they are remade with the right state by
      // that full rebuild.
      built_key_.reset();  // the next rebuild is a full one
      return;
    }
    row->update_state(is_active(key));
  }
}

void Sidebar::full_rebuild() {
  ++full_rebuilds_;
  rows_.clear();
  // Dropped along with the old card, so version_note() gives null unless the branch below makes a
  // new note.
  version_note_.reset();
  body_->destroy_children();
  const std::string offered = offered_version(main_);

  auto version_card = card(*body_, {.corner_radius = 10});
  version_card->pack({.fill = tk::Fill::x, .pady = {0, 8}});
  version_line(*version_card, "현재 버전", "v" + std::string(APP_VERSION), TEXT, {8, 0});
  if (!offered.empty()) {
    version_line(*version_card, "최신 버전", "v" + offered, ORANGE, {2, 0});
    primary_btn(*version_card, {.text = "런처 업데이트",
                                .fill = ORANGE_FILL,
                                .hover_fill = UPDATE_HOVER,
                                .height = 26,
                                .command = [this] { main_.controller().manual_selfupdate(); }})
        ->pack({.fill = tk::Fill::x, .padx = 10, .pady = {4, 8}});
  } else if (main_.state().launcher_release()) {
    version_note_ = tk::Label::create(*version_card, {.text = "최신 버전입니다", .text_color = GREEN, .font = font(10)});
    version_note_->pack({.pady = {2, 6}});
  } else {
    // Nothing is known of the newest launcher yet (the first manifest is on
    // its way, or the server names none): nothing is claimed.
    tk::Frame::create(*version_card, {.height = 6})->pack();
  }

  tk::Label::create(*body_, {.text = "WORKSPACE", .text_color = MUTED, .font = font(9, true), .anchor = tk::Anchor::w})
      ->pack({.fill = tk::Fill::x, .padx = 12, .pady = {9, 3}});
  // Each row is created with its current active state, so no apply_states pass is needed
  // afterwards. The command owns a copy of its key.
  for (const NavEntry& entry : NAV) {
    auto row = std::make_unique<NavRow>(
        *body_, std::string(entry.text), [this, key = std::string(entry.key)] { main_.select(key); },
        is_active(entry.key));
    row->button().pack({.fill = tk::Fill::x, .pady = 2});
    rows_.emplace_back(std::string(entry.key), std::move(row));
  }
  // Tab order: the navigation first, then the version card's update.
  version_card->raise();
  // Recorded only once the rows stand: if a step above throws after a layout change, the old key
  // still differs from the new layout and the next rebuild() is full again.
  built_key_ = layout_key();
  // At most one repaint is pending, and each full rebuild restarts the wait: with rebuilds at 0
  // and 200 ms, a single repaint runs at about 650 ms.
  if (repaint_timer_) tk::App::current().cancel(*repaint_timer_);
  repaint_timer_ = tk::App::current().after(450, [this] {
    // The timer has fired, so its id is forgotten before the work; neither the destructor nor a
    // later rebuild then cancels a spent id.
    repaint_timer_.reset();
    force_repaint();
  });
}

// Sets every label under body_ to the text it already has, depth first. The std::string copy keeps
// the argument apart from the label's own storage while it is being set.
void Sidebar::force_repaint() {
  if (!body_->exists()) return;
  // A std::function, because the lambda has to call itself by name; capturing by reference is fine
  // as it runs only within this call.
  std::function<void(tk::Widget&)> walk = [&](tk::Widget& widget) {
    for (const auto& child : widget.children()) {
      try {
        if (auto* label = dynamic_cast<tk::Label*>(child.get())) label->set_text(std::string(label->text()));
        walk(*child);
      } catch (...) {
        // One widget that refuses does not stop the others.
      }
    }
  };
  walk(*body_);
}

}  // namespace tavirel::launcher::ui
