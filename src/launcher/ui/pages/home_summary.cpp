/*
 * Gathers the numbers for the top of the home page and draws them as a header, a hero band, four
 * counters and three optional bars. HomeFacts::gather() takes one snapshot of the controller state
 * and the run counts; the constructor builds widgets from it, and update() compares later
 * snapshots with what the widgets show. Each bar passes through its own sync function, which
 * leaves it alone, edits its text, or asks open() or close() whether it may appear or must go.
 * Those two decide from holding_ and room_, so both must be set before any sync call.
 */
#include "launcher/ui/pages/home_summary.h"

#include <ctime>

#include "launcher/ui/pages/home_theme.h"
#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

using controller::ProductStatus;

// How one counter looks whatever its number is: `color` is for the symbol and `soft` for the badge
// behind it.
struct CounterLook {
  const char* caption;
  const char* symbol;
  Color color;
  Color soft;
};

// The "확인 필요" counter is red once anything failed today, orange otherwise.
CounterLook counter_look(int index, const HomeFacts& facts) {
  // The index is the counter's column, left to right. value_of() uses the same numbering, so a
  // change of order has to be made in both switches.
  switch (index) {
    case 0: return {"설치된 앱", "▦", ACCENT_TEXT, ACCENT_SOFT};
    case 1: return {"현재 실행", "▶", GREEN, GREEN_SOFT};
    case 2: return {"오늘 작업", "↗", PURPLE, PURPLE_SOFT};
    default: break;
  }
  // Failures alone decide the colour, although the number also counts outdated products: 0 errors
  // and 2 outdated show an orange 2, 1 error and 2 outdated a red 3.
  const bool failed = facts.today_errors > 0;
  return {"확인 필요", "!", failed ? RED : ORANGE, failed ? RED_SOFT : ORANGE_SOFT};
}

// The number for the counter at `index`. The last one adds two kinds of trouble, failed runs of
// today and outdated products, so it can be above zero while nothing failed.
int value_of(int index, const HomeFacts& facts) {
  switch (index) {
    case 0: return facts.installed;
    case 1: return facts.running;
    case 2: return facts.today_runs;
    default: return facts.today_errors + facts.outdated;
  }
}

}  // namespace

// Counts by walking every product of the state once. A status found in `statuses` wins over asking
// the state, so the totals agree with what the caller already holds and the state is asked just
// for the rest.
HomeFacts HomeFacts::gather(const controller::State& state, const controller::RunSummary& runs,
                            const std::map<std::string, ProductStatus, std::less<>>& statuses) {
  HomeFacts facts;
  const std::vector<std::string> installed = state.installed_products();
  facts.installed = static_cast<int>(installed.size());
  for (const std::string& product : state.products()) {
    const auto known = statuses.find(product);
    const ProductStatus status = known != statuses.end() ? known->second : state.status_of(product);
    if (status == ProductStatus::outdated) ++facts.outdated;
    // Only installed products have a status that says they run.
    if (status == ProductStatus::running) ++facts.running;
  }
  facts.today_runs = runs.today("start");
  facts.today_errors = runs.today("error");
  // The relative time is turned into text here, against the clock at this moment. It ages on
  // screen only when a new snapshot is gathered and passed to update().
  facts.checked = state.refreshing ? std::string(SERVER_READING)
                                   : checked_text(state.fetched_ts, static_cast<std::int64_t>(std::time(nullptr)));
  facts.error = state.error;
  facts.refreshing = state.refreshing;
  return facts;
}

// With 3 installed, 1 running and 0 outdated this gives "설치 3개  ·  실행 중 1개  ·  업데이트 0개"; zeros are
// written out, not left out.
std::string hero_line(const HomeFacts& facts) {
  return "설치 " + std::to_string(facts.installed) + "개  ·  실행 중 " + std::to_string(facts.running) +
         "개  ·  업데이트 " + std::to_string(facts.outdated) + "개";
}

// A `fetched_ts` of 0 stands for no check so far and shows "-" in place of a relative time.
std::string checked_text(std::int64_t fetched_ts, std::int64_t now) {
  return "마지막 확인 " + (fetched_ts == 0 ? std::string("-")
                                         : rel_time(static_cast<double>(fetched_ts), static_cast<double>(now)));
}

// Without `room` the bars are free and each one with something to say is made. With it, the bars
// hold from the start: a bar gets a place just where `room` has a height for it, filled with its
// message or kept empty.
HomeSummary::HomeSummary(tk::Widget& body, int first_row, MainFrame& main, const HomeFacts& facts,
                         std::optional<BarRoom> room)
    : body_(body),
      row_(first_row),
      main_(main),
      shown_(facts),
      holding_(room.has_value()),
      room_(room.value_or(BarRoom{})) {
  build_header();
  build_hero();
  build_counters();
  sync_update_bar(facts);
  sync_running_bar(facts);
  sync_error_bar(facts);
  // From here on the bars hold their room, and there is none left to find.
  holding_ = true;
  // Left set, an old height would let open() or close() give a bar a new place during a later held
  // update, after that place had been given up, and push the grid down.
  room_ = BarRoom{};
  // Building is not changing: the counts start from here.
  labels_reconfigured_ = 0;
  bars_rebuilt_ = 0;
}

// Heights for the summary that replaces this one. A bar that is held empty counts like a shown
// one, so its room survives several rebuilds in a row.
BarRoom HomeSummary::room() const {
  // A bar not laid out yet has not been seen, so it has no room to keep.
  auto height = [](const Bar& bar) -> std::optional<int> {
    if (!bar.frame || !bar.frame->exists() || bar.frame->height() <= 1) return std::nullopt;
    return bar.frame->height();
  };
  return {height(update_bar_), height(running_bar_), height(error_bar_)};
}

// Tells a sync function whether it may build its bar now. A held placeholder is destroyed and its
// row reused, which is allowed even while holding because the room is already there. Otherwise the
// bar needs free movement or a height taken over from the previous summary. Resetting `bar` also
// clears `held`, without which the new frame would not count as shown.
bool HomeSummary::open(Bar& bar, const std::optional<int>& room) {
  if (bar.held) {
    bar.frame->destroy();
    bar = {};
    return true;
  }
  return !holding_ || room.has_value();
}

// Takes a bar without a message off the page. Moving freely, its frame is destroyed, shown or
// held. While holding, a shown bar is emptied in place, and a missing one gets an empty frame if
// room was handed over. Example while holding: running goes 1 to 0 and the bar is emptied, then
// back to 1 and open() swaps the placeholder for a new bar; bars_rebuilt_ rises by 2.
void HomeSummary::close(Bar& bar, int row, const std::optional<int>& room) {
  // Already empty, so nothing changes and nothing is counted; counting here would make update()
  // restack the page each time.
  if (bar.held && holding_) return;
  if (bar.frame && !holding_) {
    bar.frame->destroy();
    bar = {};
    ++bars_rebuilt_;
    return;
  }
  if (bar.frame) {
    // Its content goes; the frame keeps the size it has on screen.
    bar.frame->set_propagate(false);
    // The text and button pointers of this bar now refer to destroyed widgets. They are used again
    // only after shown() says there is a bar, and by then a sync function has replaced them.
    bar.frame->destroy_children();
    bar.frame->configure({.fill = tk::TRANSPARENT, .border_color = tk::TRANSPARENT});
  } else if (holding_ && room) {
    // The room the summary this one replaces kept, at its height.
    bar.frame = tk::Frame::create(body_, {.height = *room, .fixed_size = true});
    // Same row and padding as the real bar, so the two take up the same space.
    bar.frame->grid({.row = row, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {12, 0}});
  } else {
    return;
  }
  // From here shown() returns null, which steers the sync functions away from the emptied frame.
  bar.held = true;
  ++bars_rebuilt_;
}

void HomeSummary::build_header() {
  auto header = tk::Frame::create(body_);
  header->grid({.row = row_, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {24, 0}});
  auto titles = tk::Frame::create(*header);
  titles->pack({.side = tk::Side::left});
  tk::Label::create(*titles, {.text = "워크스페이스", .text_color = TEXT, .font = font(FS_TITLE, true)})
      ->pack({.anchor = tk::Anchor::w});
  tk::Label::create(*titles, {.text = "자동화 프로그램의 설치와 실행 상태를 한곳에서 관리합니다.",
                              .text_color = MUTED,
                              .font = font(FS_CAPTION)})
      ->pack({.anchor = tk::Anchor::w, .pady = {2, 0}});
  // The click handlers here and below capture the MainFrame and not this summary, so they do not
  // depend on the summary's lifetime; the MainFrame has to outlive the buttons.
  MainFrame* main = &main_;
  ghost_btn(*header, {.width = 36, .height = 36, .padx = 0, .icon = "⟳", .command = [main] {
                        main->controller().refresh();
                      }})
      ->pack({.side = tk::Side::right});
  // Packed to the right after the button, so it stands to the button's left.
  checked_ = tk::Label::create(*header, {.text = shown_.checked, .text_color = MUTED, .font = font(FS_CAPTION)});
  checked_->pack({.side = tk::Side::right, .padx = {0, 10}});
}

void HomeSummary::build_hero() {
  // The fixed height keeps the counters below in place whatever the hero line says.
  auto hero = tk::Frame::create(body_, {.fill = HERO_FILL, .corner_radius = RADIUS, .height = 132, .fixed_size = true});
  hero->grid({.row = row_ + 1, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {16, 0}});
  auto left = tk::Frame::create(*hero);
  left->pack({.side = tk::Side::left, .padx = {24, 0}, .pady = 20});
  tk::Label::create(*left, {.text = "오늘의 자동화", .text_color = WHITE, .font = font(22, true)})
      ->pack({.anchor = tk::Anchor::w});
  hero_line_ = tk::Label::create(*left, {.text = hero_line(shown_), .text_color = HERO_LINE, .font = font(FS_BODY)});
  hero_line_->pack({.anchor = tk::Anchor::w, .pady = {6, 0}});
  const SymbolText label = split_symbol("▶  모두 실행", FS_BODY);
  MainFrame* main = &main_;
  tk::Button::create(*hero, {.text = label.text,
                             .text_color = ACCENT,
                             .fill = WHITE,
                             .hover_fill = HERO_BUTTON_HOVER,
                             .corner_radius = 10,
                             .font = font(FS_BODY, true),
                             .width = 136,
                             .height = 40,
                             .icon = label.icon,
                             .icon_gap = label.gap,
                             .command = [main] { main->controller().launch_all(); }})
      ->pack({.side = tk::Side::right, .padx = {0, 22}});
}

// Builds the four counters with equal widths through one uniform column group. The loop index
// picks the column, the look, the number and the slot in counters_, and update() relies on that
// match.
void HomeSummary::build_counters() {
  auto row = tk::Frame::create(body_);
  row->grid({.row = row_ + 2, .column = 0, .sticky = "ew", .padx = CELL_ROW_EDGE, .pady = {12, 0}});
  for (int i = 0; i < 4; ++i) {
    const CounterLook look = counter_look(i, shown_);
    row->grid_columnconfigure(i, {.weight = 1, .uniform = "counter"});
    auto box = card(*row, {.height = 82, .fixed_size = true});
    box->grid({.row = 0, .column = i, .sticky = "ew", .padx = CELL_GAP});
    Counter& counter = counters_.at(static_cast<std::size_t>(i));
    counter.badge = tk::Label::create(*box, {.text_color = look.color,
                                             .fill = look.soft,
                                             .font = font(FS_BODY, true),
                                             .corner_radius = 10,
                                             .width = 34,
                                             .height = 34,
                                             .icon = look.symbol});
    counter.badge->pack({.side = tk::Side::left, .padx = {14, 10}});
    auto stack = tk::Frame::create(*box);
    stack->pack({.side = tk::Side::left});
    counter.value = tk::Label::create(
        *stack, {.text = std::to_string(value_of(i, shown_)), .text_color = TEXT, .font = font(21, true)});
    counter.value->pack({.anchor = tk::Anchor::w});
    tk::Label::create(*stack, {.text = look.caption, .text_color = MUTED, .font = font(FS_MICRO)})
        ->pack({.anchor = tk::Anchor::w});
  }
}

// The pattern all three bars follow: nothing to say closes the bar, a shown bar only gets new
// text, and otherwise the bar is built if open() allows it. A refused bar stays absent until an
// update with `hold` false.
void HomeSummary::sync_update_bar(const HomeFacts& facts) {
  if (facts.outdated == 0) return close(update_bar_, row_ + 3, room_.update);
  const std::string text = "업데이트 " + std::to_string(facts.outdated) + "개가 준비돼 있습니다";
  if (update_bar_.shown()) {
    set_text(*update_text_, text);
    return;
  }
  if (!open(update_bar_, room_.update)) return;
  // Counted so that update() notices the new widget and restores the stacking order.
  ++bars_rebuilt_;
  auto bar = tk::Frame::create(
      body_, {.fill = ORANGE_SOFT, .border_color = UPDATE_BAR_BORDER, .border_width = 1, .corner_radius = RADIUS});
  update_bar_.frame = bar;
  bar->grid({.row = row_ + 3, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {12, 0}});
  update_text_ = tk::Label::create(*bar, {.text = text, .text_color = ORANGE, .font = font(FS_BODY, true)});
  update_text_->pack({.side = tk::Side::left, .padx = {18, 0}, .pady = 12});
  MainFrame* main = &main_;
  primary_btn(*bar, {.text = "전체 업데이트",
                     .font = font(FS_CAPTION, true),
                     .width = 110,
                     .height = 30,
                     .command = [main] { main->controller().update_all(); }})
      ->pack({.side = tk::Side::right, .padx = {0, 14}});
}

// Follows the same steps as the update bar, one row lower. The count covers what gather() found
// running, while the button asks the controller to stop everything.
void HomeSummary::sync_running_bar(const HomeFacts& facts) {
  if (facts.running == 0) return close(running_bar_, row_ + 4, room_.running);
  const std::string text = "현재 " + std::to_string(facts.running) + "개 프로그램 실행 중";
  if (running_bar_.shown()) {
    set_text(*running_text_, text);
    return;
  }
  if (!open(running_bar_, room_.running)) return;
  ++bars_rebuilt_;
  auto bar = tk::Frame::create(body_);
  running_bar_.frame = bar;
  bar->grid({.row = row_ + 4, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {12, 0}});
  running_text_ = tk::Label::create(*bar, {.text = text, .text_color = GREEN, .font = font(FS_CAPTION, true)});
  running_text_->pack({.side = tk::Side::left});
  MainFrame* main = &main_;
  // Bold: RED on the page background reads 4.4:1 in light mode, enough for
  // bold text but not for regular.
  ghost_btn(*bar, {.text = "모두 중지",
                   .text_color = RED,
                   .border_color = RED,
                   .font = font(FS_BODY, true),
                   .width = 100,
                   .height = 34,
                   .command = [main] { main->controller().stop_all(); }})
      ->pack({.side = tk::Side::right});
}

// Shown as long as the facts carry an error text, also during a new attempt.
void HomeSummary::sync_error_bar(const HomeFacts& facts) {
  if (facts.error.empty()) return close(error_bar_, row_ + 5, room_.error);
  // "다시 시도" was pressed right here: its button says the new attempt runs,
  // and the message stays, so the bar keeps its height.
  const std::string retry = facts.refreshing ? "확인 중..." : "다시 시도";
  if (error_bar_.shown()) {
    set_text(*error_text_, facts.error);
    // The button's text and its enabled state both follow `refreshing`, so comparing the text is
    // enough to catch a change of either.
    if (error_retry_->text() != retry) {
      error_retry_->configure({.text = retry, .enabled = !facts.refreshing});
      ++labels_reconfigured_;
    }
    return;
  }
  if (!open(error_bar_, room_.error)) return;
  ++bars_rebuilt_;
  auto bar = tk::Frame::create(
      body_, {.fill = RED_SOFT, .border_color = ERROR_BAR_BORDER, .border_width = 1, .corner_radius = 12});
  error_bar_.frame = bar;
  bar->grid({.row = row_ + 5, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {12, 0}});
  // The message column takes the spare width, which keeps the retry button at the right edge.
  bar->grid_columnconfigure(0, {.weight = 1});
  error_text_ = tk::Label::create(*bar, {.text = facts.error,
                                         .text_color = RED,
                                         .font = font(FS_BODY),
                                         .wraplength = 700,
                                         .fit_width = true,
                                         .justify = tk::Justify::left,
                                         .anchor = tk::Anchor::w});
  error_text_->grid({.row = 0, .column = 0, .sticky = "w", .padx = {16, 12}, .pady = 12});
  MainFrame* main = &main_;
  error_retry_ = ghost_btn(*bar, {.text = retry,
                                  .font = font(FS_CAPTION),
                                  .width = 80,
                                  .height = 28,
                                  .command = [main] { main->controller().refresh(); },
                                  .enabled = !facts.refreshing});
  error_retry_->grid({.row = 0, .column = 1, .padx = {0, 12}});
}

// Writes a label just when its text differs and counts that as one change. A label whose widget is
// gone is skipped.
void HomeSummary::set_text(tk::Label& label, const std::string& text) {
  if (!label.exists() || label.text() == text) return;
  label.set_text(text);
  ++labels_reconfigured_;
}

// Brings the widgets in line with `facts`. The header label stands for the whole page: once it is
// gone, nothing else is touched. `hold` applies to this one call, and holding is switched on again
// at the end.
void HomeSummary::update(const HomeFacts& facts, bool hold) {
  // Entering brings the bars up to the facts even when these are the same: a
  // bar may hold room or wait for it.
  if (!checked_->exists() || (facts == shown_ && hold)) return;
  holding_ = hold;
  set_text(*checked_, facts.checked);
  set_text(*hero_line_, hero_line(facts));
  for (int i = 0; i < 4; ++i) {
    Counter& counter = counters_.at(static_cast<std::size_t>(i));
    set_text(*counter.value, std::to_string(value_of(i, facts)));
    const CounterLook look = counter_look(i, facts);
    // Only the last counter's look depends on the facts, so this fires when today's errors leave
    // or return to zero. Both colours change together and count once.
    if (counter.badge->text_color() != look.color || counter.badge->fill() != look.soft) {
      counter.badge->configure({.text_color = look.color, .fill = look.soft});
      ++labels_reconfigured_;
    }
  }
  // Compared after the three syncs to see whether a bar was made, emptied or removed; text changes
  // alone do not move this number.
  const int rebuilt = bars_rebuilt_;
  sync_update_bar(facts);
  sync_running_bar(facts);
  sync_error_bar(facts);
  // A bar made now would come last in the Tab order, after the grid below it.
  if (bars_rebuilt_ != rebuilt) body_.stack_in_grid_order();
  // Stored even when a bar was refused its place. The same facts then return early while holding,
  // but still get through when the page is entered, and the bar appears.
  shown_ = facts;
  holding_ = true;
}

}  // namespace tavirel::launcher::ui
