#include "launcher/ui/pages/home_activity.h"

#include <algorithm>

#include "launcher/ui/pages/home_theme.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

constexpr int CARD_PADX = 18;
// The two cards share the pair's width 3:2.
constexpr int RUNS_WEIGHT = 3;
constexpr int NEWS_WEIGHT = 2;
constexpr int NEW_WIDTH = 34;
constexpr int NEW_GAP = 6;
constexpr int DATE_GAP = 10;

bool same_runs(const std::vector<history::RunRecord>& a, const std::vector<history::RunRecord>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.product == y.product && x.event == y.event && x.ts == y.ts && x.detail == y.detail &&
           x.has_detail == y.has_detail;
  });
}

std::shared_ptr<tk::Frame> pair_card(tk::Widget& parent, int column, const std::string& title) {
  auto box = card(parent, {.corner_radius = RADIUS});
  box->grid({.row = 0, .column = column, .sticky = "nsew", .padx = CELL_GAP});
  tk::Label::create(*box, {.text = title, .text_color = TEXT, .font = font(FS_SECTION, true)})
      ->pack({.anchor = tk::Anchor::w, .padx = CARD_PADX, .pady = {16, 8}});
  return box;
}

// The news list's width in a pair of cards `pair_width` wide: the news card's
// share, less the gaps around the card and the list's own margins. The grid
// rounds the share a pixel either way; one pixel less keeps the texts inside.
int news_width(int pair_width) {
  return pair_width * NEWS_WEIGHT / (RUNS_WEIGHT + NEWS_WEIGHT) - 2 * CELL_GAP - 2 * CARD_PADX - 1;
}

// The blank that ends each card, kept inside the border and the corners.
void end_spacer(tk::Frame& box) {
  tk::Frame::create(box, {.height = 2})->pack({.fill = tk::Fill::x, .padx = CARD_PADX, .pady = {0, 2}});
}

}  // namespace

bool is_new(std::int64_t ts, std::int64_t now) { return ts > 0 && now - ts < NEW_SECONDS; }

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
  }
  return std::string(text.substr(0, end));
}

std::string news_date(std::int64_t ts) { return ts > 0 ? fmt_date(static_cast<double>(ts)) : std::string(); }

HomeActivity::HomeActivity(tk::Widget& body, int row, MainFrame& main, std::vector<history::RunRecord> runs,
                           const std::vector<controller::FeedItem>& feed, std::int64_t now)
    : main_(main), runs_(std::move(runs)) {
  pair_ = tk::Frame::create(body);
  pair_->grid({.row = row, .column = 0, .sticky = "ew", .padx = CELL_ROW_EDGE, .pady = {24, 26}});
  pair_->grid_columnconfigure(0, {.weight = RUNS_WEIGHT, .uniform = "pair"});
  pair_->grid_columnconfigure(1, {.weight = NEWS_WEIGHT, .uniform = "pair"});

  auto runs_card = pair_card(*pair_, 0, "최근 실행 기록");
  runs_list_ = tk::Frame::create(*runs_card);
  runs_list_->pack({.fill = tk::Fill::x, .padx = CARD_PADX, .pady = {0, 14}});
  fill_runs();
  end_spacer(*runs_card);

  news_card_ = pair_card(*pair_, 1, "업데이트 소식");
  news_list_ = tk::Frame::create(*news_card_);
  news_list_->pack({.fill = tk::Fill::x, .padx = CARD_PADX, .pady = {0, 14}});
  end_spacer(*news_card_);
  if (feed.empty()) {
    tk::Label::create(*news_list_, {.text = "아직 소식이 없습니다.", .text_color = MUTED, .font = font(FS_CAPTION)})
        ->pack({.anchor = tk::Anchor::w, .pady = 4});
    return;
  }
  for (std::size_t i = 0; i < std::min(feed.size(), NEWS_SHOWN); ++i) {
    const controller::FeedItem& item = feed[i];
    auto entry = tk::Frame::create(*news_list_);
    entry->pack({.fill = tk::Fill::x, .pady = {i == 0 ? 0 : 10, 0}});
    auto head = tk::Frame::create(*entry);
    head->pack({.fill = tk::Fill::x});
    NewsLines lines;
    const std::string date = news_date(item.ts);
    auto when = tk::Label::create(*head, {.text = date, .text_color = MUTED, .font = font(10)});
    when->pack({.side = tk::Side::right});
    lines.fixed = date.empty() ? 0 : main_.app().text_width(font(10), date) + DATE_GAP;
    lines.title = tk::Label::create(*head, {.text = item.title,
                                            .text_color = TEXT,
                                            .font = font(FS_BODY, true),
                                            .anchor = tk::Anchor::w,
                                            .elide = true});
    lines.title->pack({.side = tk::Side::left});
    if (is_new(item.ts, now)) {
      pill(*head, "NEW", WHITE, ACCENT, 9, {.corner_radius = 6, .width = NEW_WIDTH, .height = 16, .padx = 0})
          ->pack({.side = tk::Side::left, .padx = {NEW_GAP, 0}});
      lines.fixed += NEW_WIDTH + NEW_GAP;
    }
    if (!item.body.empty()) {
      lines.body = tk::Label::create(*entry, {.text = first_chars(item.body, NEWS_BODY_CHARS),
                                              .text_color = MUTED,
                                              .font = font(FS_CAPTION),
                                              .justify = tk::Justify::left,
                                              .anchor = tk::Anchor::w});
      lines.body->pack({.anchor = tk::Anchor::w, .pady = {3, 0}});
    }
    news_.push_back(std::move(lines));
  }
}

void HomeActivity::fill_runs() {
  ++runs_rebuilt_;
  runs_list_->destroy_children();
  if (runs_.empty()) {
    tk::Label::create(*runs_list_, {.text = "아직 실행한 기록이 없습니다.", .text_color = MUTED, .font = font(FS_CAPTION)})
        ->pack({.anchor = tk::Anchor::w, .pady = 4});
    return;
  }
  const controller::State& state = main_.state();
  for (const history::RunRecord& run : runs_) {
    const bool failed = run.event == "error";
    auto line = tk::Frame::create(*runs_list_);
    line->pack({.fill = tk::Fill::x, .pady = 3});
    tk::Label::create(*line, {.text_color = failed ? RED : GREEN, .font = font(FS_MICRO), .icon = "●"})
        ->pack({.side = tk::Side::left, .padx = {0, 8}});
    tk::Label::create(*line, {.text = history::fmt_when(run.ts), .text_color = MUTED, .font = font(FS_MICRO)})
        ->pack({.side = tk::Side::right, .padx = {10, 0}});
    tk::Label::create(*line, {.text = state.display_name(run.product), .text_color = TEXT, .font = font(FS_BODY)})
        ->pack({.side = tk::Side::left});
    if (failed) {
      tk::Label::create(*line, {.text = run.has_detail ? run.detail : std::string("실행 실패"),
                                .text_color = RED,
                                .font = font(FS_MICRO),
                                .anchor = tk::Anchor::w,
                                .elide = true})
          ->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true, .padx = {8, 0}});
    }
  }
}

void HomeActivity::update_runs(std::vector<history::RunRecord> runs) {
  if (!runs_list_->exists() || same_runs(runs, runs_)) return;
  runs_ = std::move(runs);
  fill_runs();
}

// The news texts wrap to a width taken from the pair of cards, which is as wide
// as the page makes it whatever the cards hold. The news list itself is not:
// the grid splits the pair between the two cards with a rounding that follows
// what the cards ask for, so the list moves by a pixel whenever its wrapped
// texts ask for another width. A fit to the list's own width would answer its
// own change for ever (it did, at 1280x800); this one runs once per width.
void HomeActivity::fit() {
  if (!pair_->exists()) return;
  const int pair_width = pair_->width();
  if (pair_width <= 1 || pair_width == fitted_pair_width_) return;
  fitted_pair_width_ = pair_width;
  ++fits_;
  const int width = std::max(1, news_width(pair_width));
  for (NewsLines& lines : news_) {
    lines.title->configure({.max_width = std::max(40, width - lines.fixed)});
    if (lines.body) lines.body->configure({.wraplength = width});
  }
}

}  // namespace tavirel::launcher::ui
