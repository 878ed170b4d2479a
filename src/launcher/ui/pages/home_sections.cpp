/*
 * Builds sections of the home page and works out the colours and addresses of notices for them.
 * Each build function puts its widgets in the grid row the caller names and hands back those the
 * caller may need; nothing is kept here, and clicks on tabs and pager buttons go out through the
 * caller's callbacks. Links and banners share one path: notice_color() settles the colour,
 * notice_url() decides whether the notice leads anywhere, and open_on_click() is applied last,
 * once the labels inside exist.
 */
#include "launcher/ui/pages/home_sections.h"

#include <algorithm>

#include "launcher/app.h"
#include "launcher/controller/controller.h"
#include "launcher/ui/pages/home_theme.h"
#include "launcher/ui/pages/web_address.h"

namespace tavirel::launcher::ui {

namespace {

// Makes a widget and its descendants open `url` on a click, with the hand
// cursor; a page the system will not open is said so, with its address.
void open_on_click(tk::Widget& widget, const std::string& url) {
  widget.set_cursor("hand2");
  // The address is copied into the handler, because the notice it came from may be gone by the
  // time of the click.
  widget.bind(tk::Event::click, [url](const tk::EventInfo&) {
    if (!open_web_address(url)) tk::App::current().show_error(APP_NAME, controller::page_not_opened_message(url));
  });
  // Covers only the children present now, so callers must add their labels first; a click on a
  // label would otherwise not reach the box's handler.
  for (const auto& child : widget.children()) open_on_click(*child, url);
}

}  // namespace

// A colour that does not parse, or parses as transparent, gives way to the fallback, because
// callers go on to measure the result's contrast.
Color notice_color(const api::Notice& notice, Color fallback) {
  const std::optional<Color> color = Color::parse(notice.color);
  return color && !color->is_transparent() ? *color : fallback;
}

// Text that is not a web address counts as no link: the card then gets neither the hand cursor nor
// a click handler.
std::optional<std::string> notice_url(const api::Notice& notice) {
  if (!is_web_address(notice.url)) return std::nullopt;
  return notice.url;
}

// The body wins over the link hint. An empty result makes build_banners() leave the second label
// out.
std::string banner_subline(const api::Notice& banner) {
  if (!banner.body.empty()) return banner.body;
  return notice_url(banner) ? "자세히 보기 →" : "";
}

BannerText banner_text(Color fill) {
  constexpr double RATIO = 4.5;
  struct Look {
    tk::Rgb fill;
    tk::Rgb title;
    tk::Rgb line;
  };
  // Picks the text by the fill and not by the theme, so the light variants of WHITE and TEXT serve
  // both themes. Whichever contrasts more wins, white on a tie; a black fill gives white its
  // highest ratio, 21, and so takes white.
  auto look = [](tk::Rgb on) -> Look {
    const tk::Rgb white = WHITE.light();
    if (tk::contrast_ratio(white, on) >= tk::contrast_ratio(TEXT.light(), on)) {
      // With white text it is the fill that gets adjusted to reach the ratio. BANNER_LINE is then
      // tested against that adjusted fill, not the original one, and falls back to white.
      const tk::Rgb darker = tk::readable_on(on, white, RATIO);
      const tk::Rgb line = tk::contrast_ratio(BANNER_LINE.light(), darker) >= RATIO ? BANNER_LINE.light() : white;
      return {darker, white, line};
    }
    // Here the fill stays as given and the text colour is adjusted instead; title and second line
    // share it.
    const tk::Rgb dark = tk::readable_on(TEXT.light(), on, RATIO);
    return {on, dark, dark};
  };
  const Look light = look(fill.light());
  const Look dark = look(fill.dark());
  return {Color::rgb(light.fill, dark.fill), Color::rgb(light.title, dark.title), Color::rgb(light.line, dark.line)};
}

std::vector<std::shared_ptr<tk::Button>> build_programs_heading(tk::Widget& body, int row, int total,
                                                                const std::vector<std::string>& titles,
                                                                const std::string& active,
                                                                const std::function<void(const std::string&)>& choose) {
  auto heading = tk::Frame::create(body);
  heading->grid({.row = row, .column = 0, .sticky = "ew", .padx = EDGE, .pady = {24, 10}});
  tk::Label::create(*heading, {.text = "내 프로그램", .text_color = TEXT, .font = font(FS_SECTION, true)})
      ->pack({.side = tk::Side::left});
  tk::Label::create(*heading, {.text = std::to_string(total) + "개", .text_color = MUTED, .font = font(FS_CAPTION)})
      ->pack({.side = tk::Side::left, .padx = {8, 0}});
  auto tabs = tk::Frame::create(*heading);
  tabs->pack({.side = tk::Side::right});
  // The added tab comes first, so buttons[0] is "전체" and titles[i] sits at buttons[i + 1]. Tabs
  // are matched to `active` by text; if nothing matches, none is highlighted.
  std::vector<std::string> all{"전체"};
  all.insert(all.end(), titles.begin(), titles.end());
  std::vector<std::shared_ptr<tk::Button>> buttons;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool on = all[i] == active;
    auto tab = tk::Button::create(*tabs, {.text = all[i],
                                          .text_color = on ? ACCENT_TEXT : MUTED,
                                          .fill = on ? ACCENT_SOFT : tk::TRANSPARENT,
                                          .hover_fill = on ? ACCENT_SOFT : CARD_HI,
                                          .corner_radius = 8,
                                          .font = font(FS_CAPTION, on),
                                          .height = 28,
                                          .command = [choose, title = all[i]] { choose(title); }});
    tab->pack({.side = tk::Side::left, .padx = {i == 0 ? 0 : 2, 0}});
    buttons.push_back(std::move(tab));
  }
  return buttons;
}

PagerRow build_pager(tk::Widget& body, int row, const Pager& pager, const std::function<void(std::size_t)>& go) {
  auto strip = tk::Frame::create(body);
  strip->grid({.row = row, .column = 0, .padx = EDGE, .pady = {12, 0}});
  // pager.first counts from 0 and `end` is one past the last item shown. With first 12, size 12
  // and total 30, end is 24, the label reads "13–24 / 30개" and next goes to 24; there end is 30
  // and next is disabled.
  const std::size_t end = std::min(pager.first + pager.size, pager.total);
  // Stops at 0 when less than a page lies before: first 5 with size 12 would otherwise go below
  // zero, which size_t cannot hold.
  const std::size_t before = pager.first >= pager.size ? pager.first - pager.size : 0;
  auto previous = ghost_btn(*strip, {.text = "‹ 이전",
                                     .width = 88,
                                     .command = [go, before] { go(before); },
                                     .enabled = pager.first > 0});
  previous->pack({.side = tk::Side::left});
  auto position = tk::Label::create(*strip, {.text = std::to_string(pager.first + 1) + "–" + std::to_string(end) +
                                                     " / " + std::to_string(pager.total) + "개",
                                             .text_color = MUTED,
                                             .font = font(FS_CAPTION)});
  position->pack({.side = tk::Side::left, .padx = 16});
  auto next = ghost_btn(*strip, {.text = "다음 ›",
                                 .width = 88,
                                 .command = [go, end] { go(end); },
                                 .enabled = end < pager.total});
  next->pack({.side = tk::Side::left});
  return {.previous = previous, .position = position, .next = next};
}

std::vector<std::shared_ptr<tk::Frame>> build_links(tk::Widget& body, int row, const std::vector<api::Notice>& links) {
  std::vector<std::shared_ptr<tk::Frame>> cards;
  if (links.empty()) return cards;
  auto strip = tk::Frame::create(body);
  strip->grid({.row = row, .column = 0, .sticky = "ew", .padx = CELL_ROW_EDGE, .pady = {16, 0}});
  for (std::size_t i = 0; i < links.size(); ++i) {
    const api::Notice& link = links[i];
    const int column = static_cast<int>(i);
    // One equal column per link in a single row, so more links mean narrower cards and titles cut
    // sooner.
    strip->grid_columnconfigure(column, {.weight = 1, .uniform = "link"});
    auto box = card(*strip, {.corner_radius = RADIUS});
    box->grid({.row = 0, .column = column, .sticky = "ew", .padx = CELL_GAP});
    auto line = tk::Frame::create(*box);
    line->pack({.fill = tk::Fill::x, .padx = 14, .pady = 12});
    // The server's colour for the bullet, kept 3:1 apart from the card.
    tk::Label::create(*line, {.text_color = readable(notice_color(link, ACCENT_TEXT), CARD, 3.0),
                              .font = font(FS_BODY),
                              .icon = "●"})
        ->pack({.side = tk::Side::left, .padx = {0, 8}});
    tk::Label::create(*line, {.text_color = MUTED, .font = font(FS_BODY), .icon = "→"})->pack({.side = tk::Side::right});
    tk::Label::create(*line, {.text = link.title,
                              .text_color = TEXT,
                              .font = font(FS_BODY, true),
                              .anchor = tk::Anchor::w,
                              .elide = true})
        ->pack({.side = tk::Side::left, .fill = tk::Fill::x, .expand = true});
    // A raw pointer, because a shared one stored in the frame's own handlers would keep the frame
    // alive through itself.
    tk::Frame* frame = box.get();
    box->bind(tk::Event::enter, [frame](const tk::EventInfo&) { frame->configure({.border_color = BORDER_HI}); });
    box->bind(tk::Event::leave, [frame](const tk::EventInfo&) { frame->configure({.border_color = BORDER}); });
    if (const auto url = notice_url(link)) open_on_click(*box, *url);
    cards.push_back(std::move(box));
  }
  return cards;
}

std::vector<std::shared_ptr<tk::Frame>> build_banners(tk::Widget& body, int row,
                                                    const std::vector<api::Notice>& banners) {
  std::vector<std::shared_ptr<tk::Frame>> boxes;
  if (banners.empty()) return boxes;
  auto grid = tk::Frame::create(body);
  grid->grid({.row = row, .column = 0, .sticky = "ew", .padx = CELL_ROW_EDGE, .pady = {16, 0}});
  // Both columns keep equal width even when one is empty, so a lone banner fills the left half
  // only.
  for (int column = 0; column < 2; ++column) grid->grid_columnconfigure(column, {.weight = 1, .uniform = "banner"});
  for (std::size_t i = 0; i < banners.size(); ++i) {
    const api::Notice& banner = banners[i];
    const BannerText colors = banner_text(notice_color(banner, BANNER_COLORS.at(i % BANNER_COLORS.size())));
    // The fixed height keeps banners with and without a second line equally tall. The fill comes
    // from banner_text(), since the text colours were chosen against that one.
    auto box = tk::Frame::create(*grid,
                                 {.fill = colors.fill, .corner_radius = 14, .height = 78, .fixed_size = true});
    // Filled left to right, two to a row: the fourth banner, i = 3, lands in row 1, column 1.
    box->grid({.row = static_cast<int>(i / 2), .column = static_cast<int>(i % 2), .sticky = "ew", .padx = CELL_GAP,
               .pady = 4});
    tk::Label::create(*box, {.text = banner.title,
                             .text_color = colors.title,
                             .font = font(FS_SECTION, true),
                             .anchor = tk::Anchor::w,
                             .elide = true})
        ->pack({.fill = tk::Fill::x, .padx = 16, .pady = {14, 0}});
    if (const std::string sub = banner_subline(banner); !sub.empty()) {
      tk::Label::create(*box, {.text = sub,
                               .text_color = colors.line,
                               .font = font(11),
                               .anchor = tk::Anchor::w,
                               .elide = true})
          ->pack({.fill = tk::Fill::x, .padx = 16, .pady = {3, 0}});
    }
    if (const auto url = notice_url(banner)) open_on_click(*box, *url);
    boxes.push_back(std::move(box));
  }
  return boxes;
}

}  // namespace tavirel::launcher::ui
