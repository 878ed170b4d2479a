/*
 * Fills a page with one card: a title, a line with a count or status, and the controller's error
 * if there is one. summary_of picks the texts by page key, and show() rebuilds the card from the
 * state at that moment.
 */
#include "launcher/ui/placeholder_view.h"

#include "launcher/history.h"
#include "launcher/ui/main_frame.h"

namespace tavirel::launcher::ui {

namespace {

struct Summary {
  std::string title;
  std::string line;
};

// The four fixed keys ignore `product`; any other key is treated as a product page and describes
// `product`, which is empty when the call comes from reload().
Summary summary_of(const std::string& key, const std::string& product, const controller::State& state) {
  if (key == "home") return {"워크스페이스", "제품 " + std::to_string(state.products().size()) + "개"};
  if (key == "dash") return {"운영 대시보드", "설치된 제품 " + std::to_string(state.installed_products().size()) + "개"};
  if (key == "runs") return {"실행 기록", "최근 기록 " + std::to_string(history::recent(60).size()) + "건"};
  if (key == "settings") return {"환경 설정", "설치된 제품 " + std::to_string(state.installed_products().size()) + "개"};
  return {state.display_name(product),
          "제품 1개 · 상태 " + std::string(controller::status_name(state.status_of(product)))};
}

}  // namespace

PlaceholderView::PlaceholderView(std::string key, tk::Widget& content, MainFrame& main)
    : key_(std::move(key)), main_(main), page_(RepaintSafeScrollableFrame::create(content, {.fill = BG})) {
  smooth_wheel(*page_);
}

void PlaceholderView::show(const std::string& product) {
  // A smooth scroll still under way is stopped before the widgets it moves are destroyed.
  page_->cancel_smooth_scroll();
  page_->destroy_children();
  const controller::State& state = main_.state();
  const Summary summary = summary_of(key_, product, state);
  auto box = card(*page_, {.corner_radius = RADIUS});
  box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {28, 0}});
  tk::Label::create(*box, {.text = summary.title, .text_color = TEXT, .font = font(FS_TITLE, true)})
      ->pack({.anchor = tk::Anchor::w, .padx = 24, .pady = {22, 4}});
  std::string line = summary.line;
  // Loading replaces only the count line; the title and any error still show.
  if (state.loading) line = "목록을 불러오는 중...";
  // The card's last label leaves 22 below it: this one without an error, otherwise the error
  // label, with 6 between them.
  tk::Label::create(*box, {.text = line, .text_color = MUTED, .font = font(FS_BODY)})
      ->pack({.anchor = tk::Anchor::w, .padx = 24, .pady = {0, state.error.empty() ? 22 : 6}});
  if (!state.error.empty())
    tk::Label::create(*box, {.text = state.error,
                             .text_color = RED,
                             .font = font(FS_CAPTION),
                             .wraplength = 640,
                             .fit_width = true})
        ->pack({.anchor = tk::Anchor::w, .padx = 24, .pady = {0, 22}});
  page_->scroll_to(0);
}

}  // namespace tavirel::launcher::ui
