// Sections of the home page that are drawn once per rebuild and never change
// in place: the "내 프로그램" heading with the filter tabs, the shortcut link
// cards and the banners, and the rules for the server's notice fields they
// show (colours, addresses, texts).
//
// Interface thread only (the pure helpers: any thread). Notice fields that are
// missing, of the wrong type or malformed fall back as each function says;
// nothing here throws for what the server sends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/controller/state.h"
#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

using Json = controller::Json;

// ---- Notice fields ----
// The notice's colour ("#rrggbb", "#rgb", "white", "black"); `fallback` when
// it is missing, malformed or "transparent".
Color notice_color(const api::Notice& notice, Color fallback);
// The notice's address when it is a web address the launcher may open; else none.
std::optional<std::string> notice_url(const api::Notice& notice);
// The banner's sub-line: its body, else "자세히 보기 →" when it has an address,
// else empty (the banner shows its title only).
std::string banner_subline(const api::Notice& banner);
// The colours of a banner on `fill` (a server colour, or one of
// BANNER_COLORS): white text where white reads better than the page's dark
// text, on the fill darkened just enough for 4.5:1 (the sub-line "#f2f5ff"
// where that holds too, else white); else the dark text, darkened just enough
// for 4.5:1 on the fill as it is. The titles are 14 px bold, which is not
// large text: both lines need 4.5:1, and every fill gets it.
struct BannerText {
  Color fill;
  Color title;
  Color line;
};
BannerText banner_text(Color fill);

// ---- Sections, each gridded into `body` at `row` ----
// "내 프로그램", the number of all products and the tabs "전체" + `titles`;
// the tab equal to `active` is highlighted (none when none is). A tab click
// calls `choose` with its title. Returns the tab buttons in order.
std::vector<std::shared_ptr<tk::Button>> build_programs_heading(tk::Widget& body, int row, int total,
                                                                const std::vector<std::string>& titles,
                                                                const std::string& active,
                                                                const std::function<void(const std::string&)>& choose);
// Under the card grid when the products shown fill more than one page: "‹ 이전",
// where this page stands ("61–120 / 10000개") and "다음 ›", each button
// disabled at its end. A click calls `go` with the first index of the page
// asked for.
struct Pager {
  std::size_t first = 0;  // index of the page's first product
  std::size_t size = 0;   // products a page holds
  std::size_t total = 0;  // products shown over all pages
};
struct PagerRow {
  std::shared_ptr<tk::Button> previous;
  std::shared_ptr<tk::Label> position;
  std::shared_ptr<tk::Button> next;
};
PagerRow build_pager(tk::Widget& body, int row, const Pager& pager, const std::function<void(std::size_t)>& go);
// One row of equal-width link cards (nothing when `links` is empty); returns
// the cards.
std::vector<std::shared_ptr<tk::Frame>> build_links(tk::Widget& body, int row, const std::vector<api::Notice>& links);
// Banners in two equal columns (nothing when `banners` is empty); returns them.
std::vector<std::shared_ptr<tk::Frame>> build_banners(tk::Widget& body, int row,
                                                    const std::vector<api::Notice>& banners);

}  // namespace tavirel::launcher::ui
