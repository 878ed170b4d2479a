// The launcher's first page ("home"): the workspace header, today's summary
// and counters, the update, running and server-error bars, the product cards
// under filter tabs, shortcut links, banners, the newest runs and the news.
//
// reload() rebuilds the whole page from the controller's state, keeping the
// scroll position (a filter change starts at the top). A rebuild where the page
// stands (a job's end, a theme change: the same manifest, error and filter, not
// entered from another page) keeps the cards in their order and the bars above
// them in their room (home_summary.h), so nothing moves under the pointer; the
// installed-first order and the bars follow the state again when the page is
// entered or built afresh. Between rebuilds the
// light path refresh_states() keeps the cards and everything around them
// current in place, so status polling and a pressed Run never rebuild the page.
// Coming back to the page from another one takes the light path too, unless
// what the page was built from (the manifest, the installed products, the
// loading state) has changed since.
//
// Cards are made as they come near the view: a rebuild makes those of the
// first screen, and scrolling (or a taller window) makes the others a screen
// ahead of the view, so a manifest of thousands of products opens as fast as
// one of a few; cards far behind the view are let go again. The grid reserves
// every row's height from the start, so the scroll bar has its final size at
// once and nothing moves when a card is made.
// The counters, the tabs and the light path count every product, made or not;
// a card made later shows the state of its moment. The page is one window,
// and X11 windows end at 32,767 screen pixels: more products than a page of
// cards holds within that (page_size()) are paged through under the grid.
//
// Layout: the cards fill one to three equal columns (TILE_MIN px of grid width
// per column); past CONTENT_MAX the content is centred with equal margins. A
// burst of size changes (a window edge being dragged) is settled once, 150 ms
// after the last one: margins and columns are reapplied then, and only when
// their value changes.
//
// Interface thread only. Delayed calls that find their widgets gone do
// nothing; the view cancels its own delayed calls when it is destroyed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/pages/home_activity.h"
#include "launcher/ui/pages/home_sections.h"
#include "launcher/ui/pages/home_summary.h"
#include "launcher/ui/pages/product_tile.h"
#include "launcher/ui/shell/view.h"

namespace tavirel::launcher::ui {

inline constexpr std::string_view ALL_FILTER = "전체";

class HomeView : public View {
 public:
  static constexpr int TILE_MIN = 390;
  static constexpr int FIT_DELAY_MS = 30;
  static constexpr int RELAYOUT_DELAY_MS = 60;
  static constexpr int RESTORE_DELAY_MS = 120;
  static constexpr int REVEAL_RETRY_MS = 50;
  static constexpr int REVEAL_TRIES = 40;
  static constexpr int SETTLE_DELAY_MS = 150;

  HomeView(tk::Widget& content, MainFrame& main);
  ~HomeView() override;
  HomeView(const HomeView&) = delete;
  HomeView& operator=(const HomeView&) = delete;

  tk::Widget& widget() override { return *page_; }
  void reload() override;
  // False, doing nothing, while loading, without cards, or when the cards are
  // not those of every product (a filter hides some, the list changed).
  bool refresh_states() override;
  void revisit() override;
  // The card of `product` shows its job's progress, or its state once the job
  // has ended.
  void update_job(const std::string& product) override;

  // A tab click: another title rebuilds the page at the top; the active one
  // does nothing.
  void set_filter(const std::string& title);
  // A pager click: the page of cards from `first` on, its heading at the top.
  void show_page(std::size_t first);

  // ---- What the page shows, for tests and benchmarks ----
  const std::string& active_filter() const { return active_filter_; }
  // The product's card, or null while it is not made (yet).
  ProductTile* tile(std::string_view product);
  // Every product the grid's page shows, in grid order, made or not.
  const std::vector<std::string>& order() const { return order_; }
  // Products a page of the grid holds at this scaling, and the index of this
  // page's first among all the filter shows; the pager under the grid (none
  // when one page holds them all).
  std::size_t page_size() const;
  std::size_t page_first() const { return page_first_; }
  const std::optional<PagerRow>& pager() const { return pager_; }
  std::size_t tiles_made() const { return tiles_.size(); }
  const std::vector<std::shared_ptr<tk::Button>>& tabs() const { return tabs_; }
  const std::vector<std::shared_ptr<tk::Frame>>& links() const { return links_; }
  const std::vector<std::shared_ptr<tk::Frame>>& banners() const { return banners_; }
  HomeSummary* summary() { return summary_.get(); }
  HomeActivity* activity() { return activity_.get(); }
  tk::Frame* body() { return body_.get(); }
  tk::Frame* grid() { return grid_.get(); }
  RepaintSafeScrollableFrame& page() { return *page_; }
  int columns() const { return columns_; }
  int pad() const { return last_pad_; }
  struct Counts {
    int rebuilds = 0;   // reload() runs
    int relayouts = 0;  // column changes applied to the grid
    int refits = 0;     // margin changes applied to the body
    int settles = 0;    // settling steps run after a burst of size changes
    int layout_runs = 0;  // runs of the page's size-change handlers and settling steps
    // The longest run of one of the page's own size-change handlers and
    // settling steps (toolkit layout and drawing not included).
    std::chrono::microseconds longest_layout_step{0};
  };
  const Counts& counts() const { return counts_; }
  // Whether a burst of size changes is still waiting for its settling step.
  bool settling() const { return region_job_.has_value(); }
  void reset_counts() { counts_ = {}; }

 private:
  // ---- Layout maintenance ----
  void _on_inner_configure();
  void _settle_layout();
  // Applies the centring margin when it changed; returns the margin before.
  int _fit_width();
  void _restore_scroll(double fraction);
  // Columns for the grid's width (or `width`, the width it is about to get).
  void _relayout(std::optional<int> width = std::nullopt);

  // What a rebuild reads that the light path does not bring up to date.
  struct Source {
    bool loading = true;
    std::uint64_t manifest = 0;
    std::vector<std::string> installed;  // in the record's order: the cards' order
    std::string error;
    bool operator==(const Source&) const = default;
  };
  Source source() const;
  void build_grid(const std::vector<std::string>& shown, const controller::RunSummary& runs);
  // Makes the missing cards of the rows in the view at once, and those of the
  // rows within one view height of it one row per turn of the event loop
  // (nearest first), so a jump across the grid never holds the loop long.
  void fill_view();
  void make_lead_row();
  // Destroys the cards more than two view heights away from the view: the
  // made cards stay a few screens' worth however far the view has travelled,
  // so a rebuild after a long scroll costs what the first one did.
  void drop_far_cards();
  struct Rows {
    int first = 0;
    int last = -1;  // inclusive
  };
  Rows rows_around(int margin) const;
  void make_cards(std::size_t first, std::size_t end);
  void place(std::size_t index, ProductTile& card);
  // Gives each row of the grid a card's height, made or not.
  void reserve_rows();
  // The statuses the cards last showed, by product.
  std::map<std::string, controller::ProductStatus, std::less<>> statuses() const;
  void on_grid_configure();
  void on_activity_configure();
  // Brings the grid's first row into view with the heading above it at the
  // top, once the page is laid out as far as the grid; looks again every
  // REVEAL_RETRY_MS, `tries` times at most, until it is.
  void reveal_programs(int tries);
  // Schedules `step` in `job` (replacing what was pending there); the job is
  // clear again when the step runs.
  void later(std::optional<tk::TimerId>& job, int ms, std::function<void()> step);
  void cancel(std::optional<tk::TimerId>& job);
  // Runs one layout handler, keeping the longest time one took.
  void timed(void (HomeView::*step)());

  MainFrame& main_;
  std::shared_ptr<RepaintSafeScrollableFrame> page_;
  std::map<std::string, std::unique_ptr<ProductTile>, std::less<>> tiles_;
  std::string active_filter_{ALL_FILTER};
  std::shared_ptr<tk::Frame> body_;
  std::shared_ptr<tk::Frame> grid_;
  std::vector<std::string> order_;
  std::vector<std::string> ordered_;  // every product in card order, before the filter
  bool entering_ = true;               // the next rebuild builds the page afresh
  bool order_kept_ = false;            // ordered_ is not the installed-first order
  std::vector<std::string> order_sorted_;  // every page's products by code: the light path's check
  std::size_t page_first_ = 0;
  std::map<std::size_t, std::string> made_;  // the made cards by their place in order_
  std::optional<controller::RunSummary> grid_runs_;  // the history for cards made later
  int reserved_rows_ = 0;
  std::vector<std::shared_ptr<tk::Button>> tabs_;
  std::optional<PagerRow> pager_;
  std::vector<std::shared_ptr<tk::Frame>> links_;
  std::vector<std::shared_ptr<tk::Frame>> banners_;
  std::unique_ptr<HomeSummary> summary_;
  std::unique_ptr<HomeActivity> activity_;
  std::optional<tk::TimerId> region_job_;
  std::optional<tk::TimerId> fit_job_;
  std::optional<tk::TimerId> relayout_job_;
  std::optional<tk::TimerId> restore_job_;
  std::optional<tk::TimerId> lead_job_;
  double restore_fraction_ = 0.0;
  int last_pad_ = -1;
  int applied_pad_ = 0;
  bool scroll_top_ = false;
  bool scroll_to_programs_ = false;
  int columns_ = 0;
  std::optional<Source> built_from_;
  Counts counts_;
};

}  // namespace tavirel::launcher::ui
