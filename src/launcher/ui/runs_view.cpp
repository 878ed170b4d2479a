/*
 * Rebuilds the run history page on every reload: the day's totals, then one card with a row per
 * record or a note that there are none. run_detail turns a record into its text and a failure
 * flag, and that flag colours both the dot and the detail. The labels are kept in members that are
 * cleared first, so they describe the latest build.
 */
#include "launcher/ui/runs_view.h"

#include "launcher/ui/main_frame.h"
#include "launcher/ui/page_parts.h"

namespace tavirel::launcher::ui {

namespace {

constexpr int SIDE = 30;
constexpr int LINE_SIDE = 20;
// The first line keeps this much from the card's top edge, as the last one
// keeps its 10 px and the closing 4 px from the bottom.
constexpr int FIRST_LINE_TOP = 14;

}  // namespace

// A written detail wins over the stock text, but the failure flag comes from the event alone. An
// "error" record with an empty detail and has_detail false gives "실행 실패 · 기록된 내용 없음" and failed =
// true.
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

void RunsView::reload() {
  begin_redraw(*page_, navigated_to(main_, *this));
  page_->destroy_children();
  // Cleared before the rows are built, because the loop gives the top margin to the row it adds
  // while lines_ is empty.
  lines_.clear();
  summary_.reset();
  // Stays null when there are records, so empty_note() tells the two cases apart.
  empty_note_.reset();

  tk::Label::create(*page_, {.text = "실행 기록", .text_color = TEXT, .font = font(FS_DISPLAY, true)})
      ->pack({.anchor = tk::Anchor::w, .padx = SIDE, .pady = {24, 0}});
  summary_ = tk::Label::create(*page_, {.text = "오늘 " + std::to_string(history::today_runs()) + "번 실행 · 오류 " +
                                                    std::to_string(history::today_errors()) + "건",
                                        .text_color = MUTED,
                                        .font = font(FS_BODY)});
  summary_->pack({.anchor = tk::Anchor::w, .padx = SIDE});

  auto box = card(*page_, {.corner_radius = RADIUS});
  box->pack({.fill = tk::Fill::both, .expand = true, .padx = SIDE, .pady = {18, 26}});
  const std::vector<history::RunRecord> records = history::recent(RUNS_SHOWN);
  if (records.empty()) {
    empty_note_ = tk::Label::create(*box, {.text = "아직 실행한 기록이 없습니다.", .text_color = MUTED, .font = font(FS_BODY)});
    empty_note_->pack({.anchor = tk::Anchor::w, .padx = {LINE_SIDE, 0}, .pady = 22});
    // With no records lines_ stays empty, and the note's own padding of 22 takes the place of the
    // closing space.
    return;
  }
  const controller::State& state = main_.state();
  for (const history::RunRecord& record : records) {
    const RunDetail detail = run_detail(record);
    auto row = tk::Frame::create(*box);
    // The first row gets 14 above it and later rows 0; each has 10 below, which alone separates
    // the rows.
    row->pack({.fill = tk::Fill::x, .padx = LINE_SIDE, .pady = {lines_.empty() ? FIRST_LINE_TOP : 0, 10}});
    Line line;
    line.dot = tk::Label::create(*row, symbol_label("●", detail.failed ? RED : GREEN, font(FS_MICRO)));
    line.dot->pack({.side = tk::Side::left, .padx = {0, 8}});
    line.name = tk::Label::create(*row, {.text = state.display_name(record.product), .text_color = TEXT, .font = font(FS_BODY)});
    line.name->pack({.side = tk::Side::left});
    line.when = tk::Label::create(*row, {.text = history::fmt_when(record.ts), .text_color = MUTED, .font = font(FS_CAPTION)});
    // Packed before the detail, which expands into what is left: the time keeps its place at the
    // right edge and a long detail is cut short instead.
    line.when->pack({.side = tk::Side::right, .padx = {10, 0}});
    line.detail = tk::Label::create(*row, {.text = detail.text,
                                           .text_color = detail.failed ? RED : MUTED,
                                           .font = font(FS_CAPTION),
                                           .anchor = tk::Anchor::w,
                                           .elide = true});
    line.detail->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = {10, 0}});
    lines_.push_back(std::move(line));
  }
  card_space(*box, 4);
}

}  // namespace tavirel::launcher::ui
