/*
 * Draws the dashboard and keeps it current by two routes: a full rebuild in reload(), and small
 * edits to labels already on screen. reload() drops the old widgets and the stored pointers to
 * them, then runs the builders in the order the blocks stand on the page: header, run control,
 * results, alerts. The builders read the controller's state and keep the labels they make, and
 * update_job() and update_reports() look them up later. Where an edit would not do, because a row
 * must appear, vanish or change its button, these two fall back on reload().
 */
#include "launcher/ui/pages/dashboard_view.h"

#include <algorithm>

#include "launcher/ui/pages/dashboard_report.h"
#include "launcher/ui/pages/page_parts.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

using controller::ProductStatus;

constexpr int SIDE = 28;
constexpr int NAME_WIDTH = 150;
constexpr int ROW_BUTTON_HEIGHT = 26;

// One row of a block's card: the product's name in a fixed column.
std::shared_ptr<tk::Frame> product_row(tk::Widget& card, const std::string& name,
                                       std::shared_ptr<tk::Label>& name_label) {
  auto row = tk::Frame::create(card);
  row->pack({.fill = tk::Fill::x, .padx = 14, .pady = 5});
  // Equal width and max_width pin the column at 150, so the texts beside the names start at the
  // same place in each row; a longer name is cut short instead of pushing them right.
  name_label = tk::Label::create(*row, {.text = name,
                                        .text_color = TEXT,
                                        .font = font(FS_BODY, true),
                                        .width = NAME_WIDTH,
                                        .max_width = NAME_WIDTH,
                                        .anchor = tk::Anchor::w,
                                        .elide = true});
  name_label->pack({.side = tk::Side::left});
  return row;
}

// A line of text standing in for a block's rows.
std::shared_ptr<tk::Label> note(tk::Widget& card, const std::string& text, Color color, int wrap = 0) {
  auto label = tk::Label::create(card, symbol_label(text, color, font()));
  if (wrap > 0)
    label->configure({.wraplength = wrap, .fit_width = true, .justify = tk::Justify::left, .anchor = tk::Anchor::w});
  label->pack({.anchor = tk::Anchor::w, .padx = 14, .pady = 12});
  return label;
}

}  // namespace

DashboardView::DashboardView(tk::Widget& content, MainFrame& main)
    : main_(main), page_(RepaintSafeScrollableFrame::create(content, {.fill = BG})) {
  smooth_wheel(*page_);
}

// Clears first, then builds, and the clearing has to cover the stored pointers too: the update
// methods and fill_alerts() judge from these fields what is on screen, so one left over from the
// previous page could send them to a destroyed widget.
void DashboardView::reload() {
  ++rebuilds_;
  begin_redraw(*page_, navigated_to(main_, *this));
  page_->destroy_children();
  job_rows_.clear();
  control_rows_.clear();
  report_rows_.clear();
  alerts_.clear();
  // build_control() assigns these two just when enough products qualify, so without the reset a
  // button from the last build would still be reported as present.
  for (auto* widget : {&launch_all_, &stop_all_}) widget->reset();
  alert_box_.reset();
  alert_texts_.clear();
  for (auto* label : {&last_check_, &control_note_, &report_note_, &alert_note_, &loading_note_}) label->reset();

  // Every row asks about the installed products: one read of their record.
  const controller::State::RecordSnapshot once(main_.state());
  build_header();
  // While the state is loading, the page is the header and this one line. job_rows_ stays empty
  // and alert_box_ null, so updates arriving meanwhile do nothing until another reload().
  if (main_.state().loading) {
    loading_note_ = tk::Label::create(*page_, {.text = std::string(SERVER_READING), .text_color = MUTED, .font = font()});
    loading_note_->pack({.anchor = tk::Anchor::w, .padx = {SIDE, 0}, .pady = 8});
    return;
  }
  build_control();
  build_reports();
  build_alerts();
}

void DashboardView::build_header() {
  auto header = tk::Frame::create(*page_);
  header->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {20, 2}});
  tk::Label::create(*header, {.text = "대시보드", .text_color = TEXT, .font = font(22, true)})
      ->pack({.side = tk::Side::left});
  MainFrame* main = &main_;
  ghost_btn(*header, symbol_button("⟳ 새로고침", {.width = 96,
                                                  .height = 30,
                                                  .padx = 8,
                                                  .command = [main] { main->controller().refresh(); }}))
      ->pack({.side = tk::Side::right});
  // A refresh under way takes precedence over the time of the last one; a fetched_ts of 0 gives a
  // dash in place of an age.
  const std::int64_t fetched = main_.state().fetched_ts;
  const std::string checked = main_.state().refreshing
                                  ? std::string(SERVER_READING)
                                  : "마지막 확인: " + (fetched == 0 ? std::string("-") : rel_time(static_cast<double>(fetched)));
  last_check_ = tk::Label::create(*header, {.text = checked,
                                            .text_color = MUTED,
                                            .font = font(11)});
  last_check_->pack({.side = tk::Side::right, .padx = {0, 10}});
}

void DashboardView::build_control() {
  const controller::State& state = main_.state();
  const std::vector<std::string> installed = state.installed_products();
  // Each status is read once and kept, so the count deciding on the launch button and the rows
  // drawn below work from the same answer.
  std::vector<std::pair<std::string, ProductStatus>> statuses;
  int startable = 0;
  for (const std::string& product : installed) {
    const ProductStatus status = state.status_of(product);
    statuses.emplace_back(product, status);
    if (status != ProductStatus::running && status != ProductStatus::busy) ++startable;
  }
  // Products, not instances: one product in three copies is one.
  const std::size_t running = state.running_products().size();

  MainFrame* main = &main_;
  auto title = section_title(*page_, "실행 관제");
  // Both bulk buttons need at least two products to act on; a single one has the button in its
  // row. With two products running and one stopped, startable is 1 and running is 2, so the stop
  // button appears and the launch button does not.
  if (startable >= 2) {
    launch_all_ = ghost_btn(*title, symbol_button("▶ 모두 실행", {.font = font(FS_CAPTION),
                                                                  .width = 92,
                                                                  .height = 28,
                                                                  .padx = 6,
                                                                  .command = [main] { main->controller().launch_all(); }}));
    launch_all_->pack({.side = tk::Side::right});
  }
  if (running >= 2) {
    stop_all_ = ghost_btn(*title, symbol_button("■ 모두 중지", {.font = font(FS_CAPTION),
                                                                .width = 92,
                                                                .height = 28,
                                                                .padx = 6,
                                                                .command = [main] { main->controller().stop_all(); }}));
    stop_all_->pack({.side = tk::Side::right, .padx = {0, 8}});
    // Packed from the right, the stop stands left of the launch: Tab visits it first.
    if (launch_all_) launch_all_->raise();
  }

  auto box = card(*page_);
  box->pack({.fill = tk::Fill::x, .padx = SIDE});
  if (installed.empty()) {
    control_note_ = note(*box, "설치된 프로그램이 없습니다. 왼쪽 목록에서 골라 설치하세요.", MUTED);
    return;
  }
  for (const auto& [product, status] : statuses) {
    Row row{.product = product};
    auto line = product_row(*box, state.display_name(product), row.name);
    line->set_focus_key("product:" + product);
    std::string text;
    Color color = MUTED;
    // The commands need a copy of their own: they run after this method has returned, when
    // statuses and its strings are gone.
    const std::string code = product;
    // Called at most once per row, and before the status label is packed: the button takes the
    // right edge first and the label expands into what remains. The fixed focus key gives a row's
    // button the same name after a rebuild, whether it then says run or stop.
    auto button = [&](bool primary, const std::string& label, int width, std::function<void()> command) {
      tk::ButtonOptions options{.text = label, .width = width, .height = ROW_BUTTON_HEIGHT, .padx = 6,
                                .command = std::move(command)};
      row.action = primary ? primary_btn(*line, options) : ghost_btn(*line, options);
      row.action->set_focus_key("action");
      row.action->pack({.side = tk::Side::right});
    };
    // Busy and launching rows do not call button(), so row.action stays null there. The default
    // branch takes the remaining statuses; an outdated program lands there too and is offered a
    // plain run, not an update.
    switch (status) {
      case ProductStatus::busy:
        text = main_.job_text(product);
        color = ACCENT_LINE;
        break;
      case ProductStatus::launching:
        text = "▶ 실행 준비 중...";
        color = ACCENT_LINE;
        break;
      case ProductStatus::running:
        text = "● 실행 중 · " + fmt_uptime(state.uptime_seconds(product));
        color = GREEN;
        button(false, "중지", 64, [main, code] { main->controller().stop(code); });
        break;
      default:
        if (state.is_extension(product)) {
          text = "크롬 확장";
          button(false, "등록 방법", 76, [main, code] { main->controller().extension_guide(code); });
        } else if (const auto note = state.keep_running_note(product)) {
          text = "○ " + note->text;
          color = note->tone == controller::Tone::red ? RED : ORANGE;
          button(true, "실행", 64, [main, code] { main->controller().launch(code); });
        } else {
          text = "○ 중지됨";
          button(true, "실행", 64, [main, code] { main->controller().launch(code); });
        }
        break;
    }
    tk::LabelOptions options = symbol_label(text, color, font());
    options.anchor = tk::Anchor::w;
    options.elide = true;
    row.state = tk::Label::create(*line, options);
    row.state->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = {8, 8}});
    // The map shares the label with the row, so update_job() can rewrite the text without
    // searching control_rows_. This has to precede the move below, which leaves row.state empty.
    if (status == ProductStatus::busy) job_rows_[product] = row.state;
    control_rows_.push_back(std::move(row));
  }
  card_space(*box, 2);
}

// Ends in one of three ways: a line saying the reports are still being read, a row for each
// installed product with a report, or a line saying there are none yet. report_note_ is set in the
// first and last case and stays null when rows exist.
void DashboardView::build_reports() {
  const controller::State& state = main_.state();
  section_title(*page_, "오늘 작업 결과");
  auto box = card(*page_);
  box->pack({.fill = tk::Fill::x, .padx = SIDE});
  // The reports come from the controller's reading on a worker; until the
  // first one is handed over the block says so instead of claiming there are none.
  if (!state.status_reports_read()) {
    report_note_ = note(*box, std::string(REPORTS_READING), MUTED, 640);
    return;
  }
  for (const std::string& product : state.installed_products()) {
    const Json* report = state.status_report(product);
    // A missing report and an empty one count alike as no report. update_reports() applies the
    // same test; if the two differed, it could find a report without a row and rebuild the page at
    // each reading.
    if (!report || report->empty()) continue;
    const ReportLine line = report_line(*report);
    Row row{.product = product};
    auto frame = product_row(*box, state.display_name(product), row.name);
    row.state = tk::Label::create(*frame, {.text = line.text,
                                           .text_color = line.failing ? ORANGE : MUTED,
                                           .font = font(),
                                           .anchor = tk::Anchor::w,
                                           .elide = true});
    row.state->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = {8, 0}});
    report_rows_.push_back(std::move(row));
  }
  if (report_rows_.empty()) {
    report_note_ = note(*box,
                        "아직 작업 보고가 없습니다 — 봇이 새 버전으로 업데이트되면 오늘 발행량·성공/실패가 "
                        "표시됩니다.",
                        MUTED, 640);
    return;
  }
  card_space(*box, 2);
}

void DashboardView::build_alerts() {
  section_title(*page_, "문제 알림");
  alert_box_ = card(*page_);
  alert_box_->pack({.fill = tk::Fill::x, .padx = SIDE, .pady = {0, 24}});
  fill_alerts();
}

// The alert block is the page's last: filling it again moves nothing above it.
void DashboardView::fill_alerts() {
  const std::vector<controller::Problem> problems =
      main_.state().issues([](std::int64_t ts) { return rel_time(static_cast<double>(ts)); });
  std::vector<std::string> texts;
  for (const controller::Problem& problem : problems) texts.push_back(problem.text);
  // Equal texts alone do not prove the block is drawn: right after reload() alert_texts_ is empty,
  // and with no problems texts is empty as well. A note or a label must exist too, otherwise the
  // line for an empty list would not appear.
  if (texts == alert_texts_ && (alert_note_ || !alerts_.empty())) return;
  alert_texts_ = std::move(texts);
  alert_box_->destroy_children();
  alerts_.clear();
  alert_note_.reset();
  tk::Frame& box = *alert_box_;
  if (problems.empty()) {
    alert_note_ = note(box, "✓ 특이사항 없음", GREEN);
    return;
  }
  // The comparison above covers the whole list, but at most ALERT_LIMIT problems are drawn: of 10,
  // the first 8 get a label, in the order issues() gave them.
  for (std::size_t i = 0; i < problems.size() && i < ALERT_LIMIT; ++i) {
    auto alert = tk::Label::create(box, {.text = "· " + problems[i].text,
                                         .text_color = problems[i].tone == controller::Tone::red ? RED : ORANGE,
                                         .font = font(),
                                         .wraplength = 660,
                                         .fit_width = true,
                                         .justify = tk::Justify::left,
                                         .anchor = tk::Anchor::w});
    alert->pack({.anchor = tk::Anchor::w, .padx = 14, .pady = {i == 0 ? 9 : 3, 3}});
    alerts_.push_back(std::move(alert));
  }
  card_space(box, 6);
}

// Compares, for each product named, whether a row exists with whether a report exists now. With
// neither it is skipped, with one but not the other the page is rebuilt, and with both the label
// is edited in place.
void DashboardView::update_reports(const std::vector<std::string>& products) {
  const controller::State& state = main_.state();
  if (loading_note_ || !alert_box_ || !alert_box_->exists()) return;  // nothing of them on screen
  for (const std::string& product : products) {
    const auto row = std::find_if(report_rows_.begin(), report_rows_.end(),
                                  [&](const Row& r) { return r.product == product; });
    const Json* report = state.status_report(product);
    const bool reported = report != nullptr && !report->empty();
    if (row == report_rows_.end() && !reported) continue;  // not installed, or still without a report
    if (row == report_rows_.end() || !reported) {
      reload();  // a row comes or goes
      // reload() has refilled report_rows_, so the iterator row is no longer valid, and the
      // remaining products and the alerts have been drawn afresh as well.
      return;
    }
    const ReportLine line = report_line(*report);
    const Color color = line.failing ? ORANGE : MUTED;
    if (row->state->text() != line.text || row->state->text_color() != color)
      row->state->configure({.text = line.text, .text_color = color});
  }
  fill_alerts();
}

void DashboardView::update_job(const std::string& product) {
  const auto found = job_rows_.find(product);
  if (found == job_rows_.end()) return;
  // The job of a row built busy has ended while others still run: the row's
  // state and action come back with the page drawn again where it stands.
  if (!main_.state().jobs().has(product)) {
    reload();
    // The iterator found went stale when reload() cleared job_rows_, so it must not be used past
    // this point.
    return;
  }
  const std::string text = main_.job_text(product);
  if (found->second->text() != text) found->second->set_text(text);
}

}  // namespace tavirel::launcher::ui
