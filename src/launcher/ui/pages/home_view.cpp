#include "launcher/ui/pages/home_view.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "launcher/catalog.h"
#include "launcher/ui/pages/home_sections.h"
#include "launcher/ui/pages/home_theme.h"
#include "launcher/ui/shell/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

// Rows of the page body, top to bottom; a section that is absent leaves its
// row empty, and an empty grid row takes no space.
constexpr int SUMMARY_ROW = 0;  // six rows: header, hero, counters, three bars
constexpr int PROGRAMS_ROW = 6;
constexpr int GRID_ROW = 7;
constexpr int PAGER_ROW = 8;
constexpr int LINKS_ROW = 9;
constexpr int BANNERS_ROW = 10;
constexpr int ACTIVITY_ROW = 11;
constexpr int MAX_COLUMNS = 3;
// A row of cards: the card and the gaps above and below it.
constexpr int ROW_HEIGHT = TILE_HEIGHT + 2 * CELL_GAP;
// The view's height when the page is not laid out yet: a tall first screen.
constexpr int UNKNOWN_VIEW_HEIGHT = 1200;
// X11 windows are at most 32,767 screen pixels tall, and the page is one: the
// grid pages through products so that a page of cards in one column, with
// everything around the grid (AROUND_GRID design pixels at most), stays within.
constexpr int WINDOW_HEIGHT_LIMIT = 32767;
constexpr int AROUND_GRID = 3000;
constexpr int PAGE_CARDS_MAX = 60;
// Whole rows at one, two and three columns.
constexpr int PAGE_STEP = 6;
// The heading "내 프로그램" above the grid: a page change shows it at the top.
constexpr int PROGRAMS_HEADING_ROOM = 64;

}  // namespace

HomeView::HomeView(tk::Widget& content, MainFrame& main)
    : main_(main), page_(RepaintSafeScrollableFrame::create(content, {.fill = BG})) {
  page_->bind(tk::Event::configure, [this](const tk::EventInfo&) { timed(&HomeView::_on_inner_configure); });
  page_->on_view_change([this] { fill_view(); });
}

void HomeView::timed(void (HomeView::*step)()) {
  ++counts_.layout_runs;
  const auto start = std::chrono::steady_clock::now();
  (this->*step)();
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  counts_.longest_layout_step = std::max(counts_.longest_layout_step, took);
}

HomeView::~HomeView() {
  if (!tk::App::exists()) return;
  page_->on_view_change({});
  for (auto* job : {&region_job_, &fit_job_, &relayout_job_, &restore_job_, &lead_job_}) cancel(*job);
}

void HomeView::later(std::optional<tk::TimerId>& job, int ms, std::function<void()> step) {
  cancel(job);
  job = page_->app().after(ms, [&job, step = std::move(step)] {
    job.reset();
    step();
  });
}

void HomeView::cancel(std::optional<tk::TimerId>& job) {
  if (!job) return;
  tk::App::current().cancel(*job);
  job.reset();
}

std::size_t HomeView::page_size() const {
  const tk::App& app = page_->app();
  const int rows = (WINDOW_HEIGHT_LIMIT - app.px(AROUND_GRID)) / std::max(1, app.px(ROW_HEIGHT));
  return static_cast<std::size_t>(std::clamp(rows / PAGE_STEP * PAGE_STEP, PAGE_STEP, PAGE_CARDS_MAX));
}

ProductTile* HomeView::tile(std::string_view product) {
  const auto found = tiles_.find(product);
  return found == tiles_.end() ? nullptr : found->second.get();
}

namespace {

// `natural` in the order of `kept` as far as it goes, then what `kept` lacks.
std::vector<std::string> in_kept_order(const std::vector<std::string>& natural, const std::vector<std::string>& kept) {
  const std::set<std::string, std::less<>> present(natural.begin(), natural.end());
  std::vector<std::string> ordered;
  std::set<std::string, std::less<>> placed;
  for (const std::string& product : kept)
    if (present.contains(product) && placed.insert(product).second) ordered.push_back(product);
  for (const std::string& product : natural)
    if (!placed.contains(product)) ordered.push_back(product);
  return ordered;
}

}  // namespace

void HomeView::reload() {
  ++counts_.rebuilds;
  // Rebuilt where it stands: what the user may be about to click stays put.
  const Source now = source();
  const bool in_place = !entering_ && summary_ && built_from_ && !built_from_->loading && !now.loading &&
                        built_from_->manifest == now.manifest && built_from_->error == now.error;
  const std::optional<BarRoom> room = in_place ? std::optional(summary_->room()) : std::nullopt;
  const std::vector<std::string> kept = in_place ? ordered_ : std::vector<std::string>();
  entering_ = false;
  smooth_wheel(*page_);
  page_->cancel_smooth_scroll();
  double fraction = 0.0;
  const bool to_programs = std::exchange(scroll_to_programs_, false);
  if (!scroll_top_ && !to_programs) {
    try {
      fraction = page_->top_fraction();
    } catch (const std::exception&) {
      fraction = 0.0;
    }
  }
  scroll_top_ = false;
  // Delayed steps of the page being replaced: a pending scroll restore of an
  // earlier rebuild would otherwise move this one (a tab clicked right after
  // a status rebuild would open the filtered page scrolled down).
  for (auto* job : {&fit_job_, &relayout_job_, &restore_job_, &lead_job_}) cancel(*job);
  page_->destroy_children();
  tiles_.clear();
  order_.clear();
  order_sorted_.clear();
  made_.clear();
  grid_runs_.reset();
  reserved_rows_ = 0;
  tabs_.clear();
  pager_.reset();
  links_.clear();
  banners_.clear();
  summary_.reset();
  activity_.reset();
  grid_.reset();
  body_.reset();
  columns_ = 0;
  if (fraction > 0.0) {
    restore_fraction_ = fraction;
    later(restore_job_, RESTORE_DELAY_MS, [this] { _restore_scroll(restore_fraction_); });
  }
  try {
    page_->scroll_to(0.0);
  } catch (const std::exception&) {
    // A canvas that cannot move stays where it is.
  }

  const controller::State& state = main_.state();
  const controller::State::RecordSnapshot once(state);
  built_from_ = now;
  ordered_.clear();
  if (state.loading) {
    tk::Label::create(*page_, {.text = "불러오는 중...", .text_color = MUTED, .font = font(FS_BODY)})
        ->pack({.anchor = tk::Anchor::w, .padx = {32, 0}, .pady = {28, 0}});
    return;
  }

  body_ = tk::Frame::create(*page_);
  body_->pack({.fill = tk::Fill::both, .expand = true});
  body_->grid_columnconfigure(0, {.weight = 1});
  last_pad_ = -1;
  applied_pad_ = 0;
  // A page rebuilt at a known width gets its margin at once, so the first
  // layout pass is the last; the delayed fit covers the very first build.
  if (page_->width() > 1) _fit_width();
  later(fit_job_, FIT_DELAY_MS, [this] {
    _fit_width();
    if (activity_) activity_->fit();
  });

  // One read of the installed-products record (the snapshot above) and one of
  // the run history for every card and figure.
  const controller::RunSummary runs = controller::RunSummary::read();
  const std::vector<std::string> products = state.products();
  const std::vector<std::string> installed = state.installed_products();

  // Installed products first, then the others, each in the controller's order.
  const std::set<std::string, std::less<>> is_installed(installed.begin(), installed.end());
  std::vector<std::string> ordered = installed;
  for (const std::string& product : products)
    if (!is_installed.contains(product)) ordered.push_back(product);
  if (in_place) {
    std::vector<std::string> natural = std::move(ordered);
    ordered = in_kept_order(natural, kept);
    order_kept_ = ordered != natural;
  } else {
    order_kept_ = false;
  }
  ordered_ = ordered;
  std::map<std::string, catalog::Json, std::less<>> metas;
  for (const std::string& product : ordered) metas.emplace(product, state.meta(product));
  const std::vector<std::string> titles = catalog::filter_titles(ordered, metas);
  // A chosen category the manifest no longer has would leave an empty page with
  // no tab lit: the page falls back to all products.
  if (active_filter_ != ALL_FILTER && std::find(titles.begin(), titles.end(), active_filter_) == titles.end())
    active_filter_ = std::string(ALL_FILTER);
  std::vector<std::string> shown;
  for (const std::string& product : ordered)
    if (active_filter_ == ALL_FILTER || catalog::filter_of(product, metas[product]) == active_filter_)
      shown.push_back(product);
  // The page that held the first card shown before, when the list shrank or
  // the page size changed.
  const std::size_t page = page_size();
  page_first_ = shown.empty() ? 0 : std::min(page_first_, shown.size() - 1) / page * page;

  tabs_ = build_programs_heading(*body_, PROGRAMS_ROW, static_cast<int>(products.size()),
                                 titles, active_filter_,
                                 [this](const std::string& title) { set_filter(title); });
  build_grid(shown, runs);
  if (shown.size() > page) {
    pager_ = build_pager(*body_, PAGER_ROW, {.first = page_first_, .size = page, .total = shown.size()},
                         [this](std::size_t first) { show_page(first); });
  }
  if (to_programs && grid_) later(restore_job_, RESTORE_DELAY_MS, [this] { reveal_programs(REVEAL_TRIES); });
  // The counters count what the cards show: their statuses are asked once.
  summary_ =
      std::make_unique<HomeSummary>(*body_, SUMMARY_ROW, main_, HomeFacts::gather(state, runs, statuses()), room);
  links_ = build_links(*body_, LINKS_ROW, state.links());
  banners_ = build_banners(*body_, BANNERS_ROW, state.banners());
  activity_ = std::make_unique<HomeActivity>(*body_, ACTIVITY_ROW, main_, runs.recent(RECENT_RUNS),
                                             state.feed_notices(), static_cast<std::int64_t>(std::time(nullptr)));
  activity_->pair().bind(tk::Event::configure, [this](const tk::EventInfo&) { timed(&HomeView::on_activity_configure); });
  // The summary above the grid is made after it: Tab goes top to bottom.
  body_->stack_in_grid_order();
}

void HomeView::build_grid(const std::vector<std::string>& shown, const controller::RunSummary& runs) {
  if (shown.empty()) {
    auto empty = card(*body_, {.corner_radius = RADIUS});
    empty->grid({.row = GRID_ROW, .column = 0, .sticky = "ew", .padx = EDGE});
    tk::Label::create(*empty, {.text = "표시할 프로그램이 없습니다.", .text_color = MUTED, .font = font(FS_BODY)})
        ->pack({.anchor = tk::Anchor::w, .padx = 22, .pady = 22});
    return;
  }
  grid_ = tk::Frame::create(*body_);
  grid_->grid({.row = GRID_ROW, .column = 0, .sticky = "ew", .padx = CELL_ROW_EDGE});
  const auto first = static_cast<std::ptrdiff_t>(page_first_);
  const auto end = static_cast<std::ptrdiff_t>(std::min(page_first_ + page_size(), shown.size()));
  order_.assign(shown.begin() + first, shown.begin() + end);
  order_sorted_ = shown;
  std::sort(order_sorted_.begin(), order_sorted_.end());
  grid_runs_ = runs;
  columns_ = 0;
  // The width the grid is about to get, when the page already has one: the
  // cards are then placed before the first layout pass instead of after it.
  if (page_->width() > 1) {
    _relayout(page_->width() - 2 * applied_pad_ - 2 * CELL_ROW_EDGE);
  } else {
    _relayout();
  }
  if (columns_ == 0) {
    // Not laid out yet: the first screen at its widest, placed once the grid
    // knows its columns.
    const int view = page_->view_height() > 1 ? page_->view_height() : UNKNOWN_VIEW_HEIGHT;
    make_cards(0, static_cast<std::size_t>(MAX_COLUMNS * (view / ROW_HEIGHT + 1)));
  }
  grid_->bind(tk::Event::configure, [this](const tk::EventInfo&) { timed(&HomeView::on_grid_configure); });
  later(relayout_job_, RELAYOUT_DELAY_MS, [this] { _relayout(); });
}

HomeView::Rows HomeView::rows_around(int margin) const {
  int view = page_->view_height();
  if (view <= 1) view = UNKNOWN_VIEW_HEIGHT;
  int top = 0;
  try {
    top = page_->view_top() - grid_->top_within(*page_);
  } catch (const std::exception&) {
    // A canvas that cannot say where it is shows its top.
  }
  const int rows = reserved_rows_;
  const int first = std::clamp((top - margin * view) / ROW_HEIGHT, 0, rows);
  const int last = std::clamp((top + view + margin * view) / ROW_HEIGHT, -1, rows - 1);
  return {first, last};
}

void HomeView::fill_view() {
  if (!grid_ || !grid_->exists() || columns_ == 0 || tiles_.size() == order_.size()) return;
  const Rows shown = rows_around(0);
  const auto columns = static_cast<std::size_t>(columns_);
  make_cards(static_cast<std::size_t>(shown.first) * columns, static_cast<std::size_t>(shown.last + 1) * columns);
  if (!lead_job_) later(lead_job_, 0, [this] { make_lead_row(); });
}

void HomeView::make_lead_row() {
  if (!grid_ || !grid_->exists() || columns_ == 0 || tiles_.size() == order_.size()) return;
  const Rows shown = rows_around(0);
  const Rows lead = rows_around(1);
  const auto missing = [&](int row) {
    for (int column = 0; column < columns_; ++column) {
      const auto index = static_cast<std::size_t>(row * columns_ + column);
      if (index < order_.size() && !tiles_.contains(order_[index])) return true;
    }
    return false;
  };
  // Below the view first (where scrolling usually goes), then above it.
  for (int distance = 1; distance <= std::max(shown.first - lead.first, lead.last - shown.last); ++distance) {
    for (const int row : {shown.last + distance, shown.first - distance}) {
      if (row < lead.first || row > lead.last || !missing(row)) continue;
      const auto columns = static_cast<std::size_t>(columns_);
      make_cards(static_cast<std::size_t>(row) * columns, static_cast<std::size_t>(row + 1) * columns);
      later(lead_job_, 0, [this] { make_lead_row(); });
      return;
    }
  }
  drop_far_cards();
}

void HomeView::drop_far_cards() {
  const Rows kept = rows_around(2);
  const auto columns = static_cast<std::size_t>(columns_);
  const std::size_t first = static_cast<std::size_t>(kept.first) * columns;
  const std::size_t end = static_cast<std::size_t>(kept.last + 1) * columns;
  for (auto it = made_.begin(); it != made_.end();) {
    if (it->first >= first && it->first < end) {
      ++it;
      continue;
    }
    const auto card = tiles_.find(it->second);
    if (card != tiles_.end()) {
      card->second->frame().destroy();
      tiles_.erase(card);
    }
    it = made_.erase(it);
  }
}

void HomeView::make_cards(std::size_t first, std::size_t end) {
  end = std::min(end, order_.size());
  if (first >= end || !grid_ || !grid_runs_) return;
  const controller::State::RecordSnapshot once(main_.state());
  bool before_made = false;
  for (std::size_t i = first; i < end; ++i) {
    const std::string& product = order_[i];
    if (tiles_.contains(product)) continue;
    before_made = before_made || (!made_.empty() && i < made_.rbegin()->first);
    auto& card = *tiles_.emplace(product, std::make_unique<ProductTile>(*grid_, main_, product, *grid_runs_))
                      .first->second;
    made_.emplace(i, product);
    if (columns_ != 0) place(i, card);
  }
  // Cards made above those already there (the view scrolled up) would come
  // after them in the Tab order.
  if (before_made && columns_ != 0) grid_->stack_in_grid_order();
}

void HomeView::place(std::size_t index, ProductTile& card) {
  const int i = static_cast<int>(index);
  card.frame().grid(
      {.row = i / columns_, .column = i % columns_, .sticky = "nsew", .padx = CELL_GAP, .pady = CELL_GAP});
}

void HomeView::reserve_rows() {
  const int rows = (static_cast<int>(order_.size()) + columns_ - 1) / columns_;
  // An empty row at least as tall as a row with a card in screen pixels too:
  // scaled, the card and its gaps round one by one, and a made card would
  // otherwise grow its row by a pixel.
  const tk::App& app = grid_->app();
  int height = ROW_HEIGHT;
  while (app.px(height) < app.px(TILE_HEIGHT) + 2 * app.px(CELL_GAP)) ++height;
  if (rows > reserved_rows_) {
    grid_->grid_rows_configure(reserved_rows_, rows - reserved_rows_, {.minsize = height});
  } else if (rows < reserved_rows_) {
    grid_->grid_rows_configure(rows, reserved_rows_ - rows, {});
  }
  reserved_rows_ = rows;
}

bool HomeView::refresh_states() {
  const controller::State& state = main_.state();
  if (order_.empty() || state.loading || !summary_) return false;
  const controller::State::RecordSnapshot once(state);
  std::vector<std::string> products = state.products();
  if (products.size() != order_sorted_.size()) return false;
  std::sort(products.begin(), products.end());
  if (products != order_sorted_) return false;
  const controller::RunSummary runs = controller::RunSummary::read();
  grid_runs_ = runs;
  for (auto& [product, card] : tiles_) card->refresh(runs);
  // Everything around the cards that follows the same state: counters, bars,
  // the time of the last check and the newest runs.
  summary_->update(HomeFacts::gather(state, runs, statuses()), !entering_);
  if (activity_) activity_->update_runs(runs.recent(RECENT_RUNS));
  return true;
}

HomeView::Source HomeView::source() const {
  const controller::State& state = main_.state();
  return {.loading = state.loading,
          .manifest = state.manifest_revision(),
          .installed = state.installed_products(),
          .error = state.error};
}

void HomeView::revisit() {
  // Entered from another page: the page may change its layout now.
  entering_ = true;
  const controller::State::RecordSnapshot once(main_.state());
  if (order_kept_ || built_from_ != source() || !refresh_states()) {
    reload();
    return;
  }
  entering_ = false;
  // A job that went on while another page was shown: its card shows where it
  // is now, not the state line the refresh just gave it.
  for (const auto& [product, card] : tiles_)
    if (main_.state().jobs().has(product)) card->set_progress(main_.job_text(product));
}

std::map<std::string, controller::ProductStatus, std::less<>> HomeView::statuses() const {
  std::map<std::string, controller::ProductStatus, std::less<>> known;
  for (const auto& [product, card] : tiles_)
    if (const auto status = card->status()) known.emplace(product, *status);
  return known;
}

void HomeView::update_job(const std::string& product) {
  ProductTile* card = tile(product);
  if (card == nullptr) return;
  if (main_.state().jobs().has(product)) {
    card->set_progress(main_.job_text(product));
  } else {
    card->refresh();
  }
}

void HomeView::show_page(std::size_t first) {
  if (first == page_first_) return;
  page_first_ = first;
  scroll_to_programs_ = true;
  reload();
}

void HomeView::set_filter(const std::string& title) {
  if (title == active_filter_) return;
  active_filter_ = title;
  page_first_ = 0;
  scroll_top_ = true;
  entering_ = true;
  reload();
}

// ---- Layout -------------------------------------------------------------------

void HomeView::_on_inner_configure() {
  // Every size change pushes the settling back; a drag settles once.
  later(region_job_, SETTLE_DELAY_MS, [this] { timed(&HomeView::_settle_layout); });
}

void HomeView::on_grid_configure() {
  // The first layout of a new grid is never held back; later width changes
  // wait for the settling while the view is still changing size.
  if (columns_ != 0 && region_job_) return;
  _relayout();
  // The grid may have moved on the page (a bar above it came or went).
  fill_view();
}

void HomeView::reveal_programs(int tries) {
  if (!grid_ || !grid_->exists() || !body_ || !body_->exists()) return;
  // A rebuilt page is laid out in several passes, a container before what it
  // holds, each pass at idle time, which waits for every pending window event:
  // on a busy machine (a slow repaint of many child windows) the passes come
  // after this step is due. A frame not yet as tall as it asks to be has not
  // had its pass, and the grid's place in the page is not known.
  const bool laid_out = grid_->height() > 1 && grid_->height() >= grid_->requested_height() &&
                        body_->height() >= body_->requested_height();
  if (!laid_out) {
    if (tries > 1) later(restore_job_, REVEAL_RETRY_MS, [this, tries] { reveal_programs(tries - 1); });
    return;
  }
  page_->reveal(grid_->top_within(*page_) - PROGRAMS_HEADING_ROOM, page_->view_height());
}

void HomeView::on_activity_configure() {
  if (region_job_ || !activity_) return;
  activity_->fit();
}

void HomeView::_settle_layout() {
  ++counts_.settles;
  const int before = _fit_width();
  if (grid_ && grid_->exists()) {
    // The grid gets the body's margin change at the next layout pass; its
    // columns follow from the width it is about to have, so a settled drag
    // re-lays the cards out once.
    _relayout(grid_->width() + 2 * (before - applied_pad_));
  }
  if (activity_ && before == applied_pad_) activity_->fit();
  try {
    page_->update_scroll_region();
  } catch (const std::exception&) {
    // The region follows at the next size change.
  }
}

int HomeView::_fit_width() {
  const int before = applied_pad_;
  if (!body_ || !body_->exists()) return before;
  const int pad = std::max(0, (page_->width() - CONTENT_MAX) / 2);
  if (pad == last_pad_) return before;
  last_pad_ = pad;
  if (pad != applied_pad_) {
    applied_pad_ = pad;
    ++counts_.refits;
  }
  body_->pack({.fill = tk::Fill::both, .expand = true, .padx = pad});
  return before;
}

void HomeView::_restore_scroll(double fraction) {
  page_->cancel_smooth_scroll();
  try {
    page_->scroll_to(fraction);
  } catch (const std::exception&) {
    // The page stays at the top.
  }
}

void HomeView::_relayout(std::optional<int> width) {
  if (!grid_ || !grid_->exists()) return;
  const int available = width.value_or(grid_->width());
  if (available <= 1) return;
  const int columns = std::clamp(available / TILE_MIN, 1, MAX_COLUMNS);
  if (columns == columns_) return;
  columns_ = columns;
  ++counts_.relayouts;
  for (int column = 0; column < MAX_COLUMNS; ++column) {
    if (column < columns) {
      grid_->grid_columnconfigure(column, {.weight = 1, .uniform = "tile"});
    } else {
      grid_->grid_columnconfigure(column, {});
    }
  }
  reserve_rows();
  for (const auto& [index, product] : made_) {
    ProductTile* card = tile(product);
    if (card == nullptr || !card->exists()) continue;
    place(index, *card);
  }
  fill_view();
}

}  // namespace tavirel::launcher::ui
