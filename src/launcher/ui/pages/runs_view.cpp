/*
 * Shows the latest runs as lines in one card, under a summary of today's runs and errors. reload()
 * first turns the history records into plain looks, then either writes them into the labels
 * already on screen or clears the page and builds it again. The stored label handles decide which:
 * they must describe exactly what the page holds, so they are dropped together with the widgets.
 * The constructor makes just the empty scrolling page, and content appears with the first
 * reload().
 */
#include "launcher/ui/pages/runs_view.h"

#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

constexpr int SIDE = 30;
constexpr int LINE_SIDE = 20;
// The first line keeps this much from the card's top edge, as the last one
// keeps its 10 px and the closing 4 px from the bottom.
constexpr int FIRST_LINE_TOP = 14;

}  // namespace

// A recorded detail is shown as it is; otherwise the event supplies the words. An "error" record
// with an empty detail and has_detail false gives "실행 실패 · 기록된 내용 없음" with `failed` set, while
// with has_detail true the text stays "실행 실패".
RunDetail run_detail(const history::RunRecord& record) {
  const bool failed = record.event == "error";
  if (!record.detail.empty()) return {record.detail, failed};
  std::string text = failed ? "실행 실패" : "실행함";
  if (!record.has_detail) text += " · 기록된 내용 없음";
  return {std::move(text), failed};
}

RunsView::RunsView(tk::Widget& content, MainFrame& main)
    : main_(main), page_(RepaintSafeScrollableFrame::create(content, {.fill = BG})) {
  smooth_wheel(*page_);
}

namespace {

// What one line shows.
struct LineLook {
  Color dot;
  std::string name;
  RunDetail detail;
  std::string when;
};

// Braced initialisers run from left to right, so `detail.failed` is read before `detail` is moved
// from. Keep that order when adding a field.
LineLook look_of(const controller::State& state, const history::RunRecord& record) {
  RunDetail detail = run_detail(record);
  return {detail.failed ? RED : GREEN, state.display_name(record.product), std::move(detail),
          history::fmt_when(record.ts)};
}

// Unchanged text is not set again, which spares the label a redraw; set_color() does the same for
// colours.
void set_text(tk::Label& label, const std::string& text) {
  if (label.text() != text) label.set_text(text);
}

void set_color(tk::Label& label, Color color) {
  if (label.text_color() != color) label.configure({.text_color = color});
}

}  // namespace

void RunsView::reload() {
  const bool visit = navigated_to(main_, *this);
  const std::vector<history::RunRecord> records = history::recent(RUNS_SHOWN);
  const std::string summary =
      "오늘 " + std::to_string(history::today_runs()) + "번 실행 · 오류 " + std::to_string(history::today_errors()) + "건";
  const controller::State& state = main_.state();
  // Every line asks for a product's name: one read of the installed record.
  const controller::State::RecordSnapshot once(state);
  // All looks are ready before a widget is touched, so the choice below can rest on their number.
  std::vector<LineLook> looks;
  looks.reserve(records.size());
  for (const history::RunRecord& record : records) looks.push_back(look_of(state, record));

  // The same number of lines as on screen: the lines take the new texts in
  // place (most often nothing changed), which draws the same page for a
  // fraction of a rebuild.
  if (summary_ && summary_->exists() && !lines_.empty() && lines_.size() == looks.size()) {
    // No widget is destroyed on this path, so a refresh in place needs no held height; a visit
    // still has to go back to the top.
    if (visit) begin_redraw(*page_, true);
    set_text(*summary_, summary);
    for (std::size_t i = 0; i < looks.size(); ++i) {
      const Line& line = lines_[i];
      const LineLook& look = looks[i];
      set_color(*line.dot, look.dot);
      set_text(*line.name, look.name);
      set_text(*line.detail, look.detail.text);
      // A good run has a green dot but muted text; a failed one is red in both. The rebuild below
      // must use the same colours.
      set_color(*line.detail, look.detail.failed ? RED : MUTED);
      set_text(*line.when, look.when);
    }
    return;
  }

  // The page must be moved or held while the old content still gives it its height, hence before
  // the children are destroyed.
  begin_redraw(*page_, visit);
  page_->destroy_children();
  lines_.clear();
  summary_.reset();
  empty_note_.reset();

  tk::Label::create(*page_, {.text = "실행 기록", .text_color = TEXT, .font = font(FS_DISPLAY, true)})
      ->pack({.anchor = tk::Anchor::w, .padx = SIDE, .pady = {24, 0}});
  summary_ = tk::Label::create(*page_, {.text = summary, .text_color = MUTED, .font = font(FS_BODY)});
  summary_->pack({.anchor = tk::Anchor::w, .padx = SIDE});

  auto box = card(*page_, {.corner_radius = RADIUS});
  box->pack({.fill = tk::Fill::both, .expand = true, .padx = SIDE, .pady = {18, 26}});
  // lines_ stays empty here, so the next reload() rebuilds the page even if there is still nothing
  // to show.
  if (looks.empty()) {
    empty_note_ = tk::Label::create(*box, {.text = "아직 실행한 기록이 없습니다.", .text_color = MUTED, .font = font(FS_BODY)});
    empty_note_->pack({.anchor = tk::Anchor::w, .padx = {LINE_SIDE, 0}, .pady = 22});
    return;
  }
  for (const LineLook& look : looks) {
    auto row = tk::Frame::create(*box);
    // lines_ is empty just for the first row, as each row is added at the end of the loop: the
    // padding is 14 and 10 px there, 0 and 10 px after it.
    row->pack({.fill = tk::Fill::x, .padx = LINE_SIDE, .pady = {lines_.empty() ? FIRST_LINE_TOP : 0, 10}});
    Line line;
    line.dot = tk::Label::create(*row, symbol_label("●", look.dot, font(FS_MICRO)));
    line.dot->pack({.side = tk::Side::left, .padx = {0, 8}});
    line.name = tk::Label::create(*row, {.text = look.name, .text_color = TEXT, .font = font(FS_BODY)});
    line.name->pack({.side = tk::Side::left});
    line.when = tk::Label::create(*row, {.text = look.when, .text_color = MUTED, .font = font(FS_CAPTION)});
    // Packed before the detail so that the time keeps its full width at the right edge; the detail
    // then takes what is left and is cut short when too long.
    line.when->pack({.side = tk::Side::right, .padx = {10, 0}});
    line.detail = tk::Label::create(*row, {.text = look.detail.text,
                                           .text_color = look.detail.failed ? RED : MUTED,
                                           .font = font(FS_CAPTION),
                                           .anchor = tk::Anchor::w,
                                           .elide = true});
    line.detail->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = {10, 0}});
    lines_.push_back(std::move(line));
  }
  // With the last row's 10 px this makes 14 px, the same as FIRST_LINE_TOP.
  card_space(*box, 4);
}

}  // namespace tavirel::launcher::ui
