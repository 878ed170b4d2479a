// The widget gallery: every maker of the visual kit and every widget state
// (normal, hover, pressed, focused, disabled), icons and elided texts in one
// window, light or dark, at any display scale. A person judges the look here;
// docs/widget_gallery.md says how to run it and take screenshots.
//
// Usage: widget_gallery [--dark] [--scale FACTOR] [--geometry WIDTHxHEIGHT] [--scroll FRACTION]
//                       [--box info|warning|error|question]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/catalog.h"
#include "launcher/ui/kit/kit.h"
#include "support/ui_probe.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;
namespace catalog = tavirel::launcher::catalog;

namespace {

// Shows the visual kit's widgets in one scrollable window so that a person can judge them by eye.
// The command line is parsed into Options first, then main creates the app, applies scale and
// color mode, and lets Gallery build its sections from top to bottom on one page. While building,
// Gallery keeps the sample buttons that are to look hovered, pressed or focused; these states are
// put on them only after the layout has settled, and only then does the event loop start. The
// message boxes are live: their buttons, or --box at the start, open one and write its answer back
// into the page.
struct Options {
  bool dark = false;
  // Zero means not given: main then leaves the scaling in AppOptions at its default.
  double scale = 0.0;
  // Handed to the root window as typed; parse doesn't look inside the text.
  std::string geometry = "1240x900";
  double scroll = 0.0;  // the share of the page scrolled past at the start
  // Empty opens no box. A non-empty value is one of BOX_KINDS, since parse checks the word before
  // storing it.
  std::string box;      // a message box of this kind opened at the start
};

// The words --box accepts. Gallery::answer_of tests for the first three by name and treats
// whatever is left as the question, so a new kind needs its own branch there as well as an entry
// here and in the usage text.
constexpr std::string_view BOX_KINDS[] = {"info", "warning", "error", "question"};

// Compares whole words and case, so "Info" or "warn" is not a kind.
bool is_box_kind(std::string_view name) { return std::find(std::begin(BOX_KINDS), std::end(BOX_KINDS), name) != std::end(BOX_KINDS); }

// Reads the arguments from left to right, so an option given twice keeps its last value. An option
// that takes a value matches only when another argument follows it; a trailing "--scale" therefore
// falls through to the usage message, just like an unknown word. The exit happens before main has
// created the app.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--dark") {
      options.dark = true;
    } else if (arg == "--scale" && i + 1 < argc) {
      // atof gives 0 for text that is not a number, and main treats 0 as not given: "--scale big"
      // starts at the default scale instead of failing. The ++i steps over the value so that the
      // loop doesn't read it as an option.
      options.scale = std::atof(argv[++i]);
    } else if (arg == "--geometry" && i + 1 < argc) {
      options.geometry = argv[++i];
    } else if (arg == "--scroll" && i + 1 < argc) {
      // The same rule as for the scale: text that is not a number becomes 0 and the page stays at
      // its top.
      options.scroll = std::atof(argv[++i]);
    } else if (arg == "--box" && i + 1 < argc && is_box_kind(argv[i + 1])) {
      // The condition has already looked at argv[i + 1], so a wrong kind never gets here; it ends
      // in the usage message.
      options.box = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: widget_gallery [--dark] [--scale FACTOR] [--geometry WIDTHxHEIGHT] [--scroll FRACTION]\n"
                   "                      [--box info|warning|error|question]\n");
      // Status 2 marks a wrong command line, apart from the 1 that main returns for an exception.
      std::exit(2);
    }
  }
  return options;
}

// A caption above a group of samples.
void caption(tk::Widget& parent, std::string_view text, int row, int column = 0) {
  auto label = tk::Label::create(parent, {.text = std::string(text), .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO, true)});
  // Only column 0 gets the 16 px left margin, to stand off the card's edge; later columns are
  // already kept apart by the 12 px on each caption's right.
  label->grid({.row = row, .column = column, .sticky = "w", .padx = {column == 0 ? 16 : 0, 12}, .pady = {10, 4}});
}

// Builds the page and keeps the few widgets that are needed again afterwards. build must run
// first, since it creates the page and fills the button lists; show_states follows once the layout
// is settled. The message box buttons capture this, so the object must stay at one address for as
// long as the window can call them.
struct Gallery {
  // The parent of all the sections; main also scrolls it for --scroll.
  std::shared_ptr<ui::RepaintSafeScrollableFrame> page;
  // One button of each kind from the second state column, collected by buttons() and put under the
  // simulated pointer in show_states.
  std::vector<std::shared_ptr<tk::Button>> hovered;
  std::vector<std::shared_ptr<tk::Button>> pressed;
  // A single button, not a list, because the keyboard focus can be on one widget at a time.
  std::shared_ptr<tk::Button> focused;
  // The label beside the message box buttons. Null until message_boxes has run, which is why
  // open_box tests it.
  std::shared_ptr<tk::Label> box_answer;

  // Packs from the top down: header, separator line, then the page, which expands into the height
  // that is left. The page must exist before the section methods run, as each of them adds its
  // widgets to it, and their order of calls is the order on the screen.
  void build(tk::Window& root) {
    root.set_fill(ui::BG);
    auto header = tk::Frame::create(root, {.fill = ui::PANEL});
    header->pack({.fill = tk::Fill::x});
    auto title = tk::Label::create(*header, {.text = "Tavirel 위젯 갤러리", .text_color = ui::TEXT,
                                             .font = ui::font(ui::FS_TITLE, true)});
    title->pack({.side = tk::Side::left, .padx = {28, 12}, .pady = 14});
    auto sub = tk::Label::create(*header, {.text = "밝게·어둡게 두 모드에서 모든 위젯 상태를 확인합니다",
                                           .text_color = ui::MUTED, .font = ui::font(ui::FS_CAPTION)});
    sub->pack({.side = tk::Side::left, .pady = 14});
    // Switches the whole app between light and dark while it runs. The start value is read from
    // the app, so the mode has to be set before build, as main does for --dark. The command gets
    // the chosen text itself, so the word it compares with must stay identical to the entry in
    // values.
    auto mode = tk::SegmentedButton::create(
        *header, {.values = std::vector<std::string>{"밝게", "어둡게"},
                  .value = root.app().appearance_mode() == tk::Mode::dark ? "어둡게" : "밝게",
                  .fill = ui::TRACK,
                  .border_color = ui::OUTLINE,
                  .selected_fill = ui::ACCENT,
                  .selected_hover_fill = ui::ACCENT_DK,
                  .unselected_hover_fill = ui::NAV_HOVER,
                  .text_color = ui::TEXT,
                  .font = ui::font(ui::FS_CAPTION, true),
                  .command = [](const std::string& value) {
                    tk::App::current().set_appearance_mode(value == "어둡게" ? tk::Mode::dark : tk::Mode::light);
                  }});
    mode->pack({.side = tk::Side::right, .padx = {12, 28}, .pady = 14});
    auto line = tk::Frame::create(root, {.fill = ui::BORDER, .height = 1});
    line->pack({.fill = tk::Fill::x});

    page = ui::RepaintSafeScrollableFrame::create(root, {.fill = ui::BG});
    page->pack({.fill = tk::Fill::both, .expand = true});
    ui::smooth_wheel(*page);

    palette();
    text_and_symbols();
    buttons();
    badges_and_icons();
    cards();
    controls();
    message_boxes();
    banners();
    formatters();
  }

  // Lays the colors out seven to a row, each as a chip with its constant's name beside it. The
  // names are typed by hand next to the constants, so a renamed color must be changed in both
  // places.
  void palette() {
    ui::section_title(*page, "팔레트");
    auto box = ui::card(*page, {.corner_radius = ui::RADIUS});
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 4}});
    struct Swatch {
      const char* name;
      tk::Color color;
    };
    const Swatch swatches[] = {
        {"BG", ui::BG}, {"PANEL", ui::PANEL}, {"CARD", ui::CARD}, {"CARD_HI", ui::CARD_HI},
        {"BORDER", ui::BORDER}, {"BORDER_HI", ui::BORDER_HI}, {"TEXT", ui::TEXT}, {"MUTED", ui::MUTED},
        {"ACCENT", ui::ACCENT}, {"ACCENT_DK", ui::ACCENT_DK}, {"ACCENT_SOFT", ui::ACCENT_SOFT},
        {"ACCENT_TEXT", ui::ACCENT_TEXT}, {"GREEN", ui::GREEN}, {"GREEN_SOFT", ui::GREEN_SOFT},
        {"ORANGE", ui::ORANGE}, {"ORANGE_SOFT", ui::ORANGE_SOFT}, {"ORANGE_FILL", ui::ORANGE_FILL},
        {"RED", ui::RED}, {"RED_SOFT", ui::RED_SOFT}, {"GRAY", ui::GRAY}, {"GRAY_SOFT", ui::GRAY_SOFT},
        {"PURPLE", ui::PURPLE}, {"NAV_HOVER", ui::NAV_HOVER}, {"TRACK", ui::TRACK}, {"OUTLINE", ui::OUTLINE},
    };
    // Rounds down from the last index, not from the count: 25 swatches give 24 / 7 = 3, so the
    // rows are 0 to 3 and the last holds four. With the plain count, 28 swatches would give row 4,
    // which does not exist.
    const int last_row = (static_cast<int>(std::size(swatches)) - 1) / 7;
    int index = 0;
    for (const Swatch& swatch : swatches) {
      auto cell = tk::Frame::create(*box);
      // Index 24 lands in row 3, column 3. The first row gets 14 px above and the last row 14 px
      // below, so that the card has the same margin at both ends.
      cell->grid({.row = index / 7, .column = index % 7, .sticky = "w", .padx = {14, 0}, .pady = {index < 7 ? 14 : 6, index / 7 == last_row ? 14 : 0}});
      auto chip = tk::Frame::create(*cell, {.fill = swatch.color, .border_color = ui::BORDER, .border_width = 1,
                                            .corner_radius = 8, .width = 30, .height = 30, .fixed_size = true});
      chip->pack({.side = tk::Side::left});
      auto name = tk::Label::create(*cell, {.text = swatch.name, .text_color = ui::TEXT, .font = ui::font(ui::FS_MICRO, true),
                                            .width = 96, .padx = 8, .anchor = tk::Anchor::w});
      name->pack({.side = tk::Side::left});
      ++index;
    }
  }

  // Fills one two-column grid: what is shown in column 0, the sample in column 1. The row counter
  // runs on through the whole method, so an added font size moves everything below it down by
  // itself.
  void text_and_symbols() {
    ui::section_title(*page, "글꼴과 기호");
    auto box = ui::card(*page);
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 4}});
    struct Size {
      const char* name;
      int size;
    };
    // The number in each name is plain text, while the sample is drawn with the constant. When a
    // constant changes, its text here must be changed by hand or the two will disagree.
    const Size sizes[] = {{"FS_DISPLAY 24", ui::FS_DISPLAY}, {"FS_TITLE 18", ui::FS_TITLE}, {"FS_ITEM 16", ui::FS_ITEM},
                          {"FS_SECTION 14", ui::FS_SECTION}, {"FS_BODY 13", ui::FS_BODY},
                          {"FS_CAPTION 12", ui::FS_CAPTION}, {"FS_MICRO 11", ui::FS_MICRO}};
    int row = 0;
    for (const Size& size : sizes) {
      auto name = tk::Label::create(*box, {.text = size.name, .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO),
                                           .width = 110, .anchor = tk::Anchor::w});
      name->grid({.row = row, .column = 0, .sticky = "w", .padx = {16, 8}, .pady = {row == 0 ? 14 : 2, 2}});
      // Even rows pass true as the font's second argument and odd rows false, so neighboring sizes
      // show the two variants in turn.
      auto sample = tk::Label::create(*box, {.text = "워크스페이스 자동화 Workspace 0123",
                                             .text_color = ui::TEXT, .font = ui::font(size.size, row % 2 == 0)});
      sample->grid({.row = row, .column = 1, .sticky = "w", .pady = {row == 0 ? 14 : 2, 2}});
      ++row;
    }
    // Every symbol of the layer as an icon: one font, one size, one baseline.
    auto symbols = tk::Frame::create(*box);
    // The seven sizes took rows 0 to 6, so row is 7 here: the symbols go there, the sidebar sample
    // in row 8 and the fixed-width names in row 9.
    symbols->grid({.row = row, .column = 1, .sticky = "w", .pady = {10, 2}});
    // Runs over the layer's own list, so a symbol added there shows up here without a change.
    for (std::string_view symbol : tk::SYMBOLS) {
      tk::Label::create(*symbols, {.text_color = ui::ACCENT, .font = ui::font(ui::FS_ITEM, true), .icon = std::string(symbol)})
          ->pack({.side = tk::Side::left, .padx = {0, 6}});
    }
    tk::Label::create(*box, {.text = "아이콘 (icon)", .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO),
                             .width = 110, .anchor = tk::Anchor::w})
        ->grid({.row = row, .column = 0, .sticky = "w", .padx = {16, 8}, .pady = {10, 2}});
    // Symbol and text as the sidebar shows them.
    auto nav = tk::Frame::create(*box);
    nav->grid({.row = row + 1, .column = 1, .sticky = "w", .pady = {6, 2}});
    const std::pair<const char*, const char*> pages[] = {
        {"⌂", "워크스페이스"}, {"▦", "운영 대시보드"}, {"◷", "실행 기록"}, {"⚙", "환경 설정"}};
    int index = 0;
    for (const auto& [symbol, name] : pages) {
      // The first entry plays the selected page. Its hover fill equals its fill, so the pointer
      // doesn't change it, while the other entries go from transparent to NAV_HOVER.
      const bool selected = index == 0;
      tk::Button::create(*nav, {.text = name, .text_color = selected ? tk::Color("white") : ui::TEXT,
                                .fill = selected ? ui::ACCENT : tk::TRANSPARENT,
                                .hover_fill = selected ? ui::ACCENT : ui::NAV_HOVER, .corner_radius = 10,
                                .font = ui::font(ui::FS_BODY, true), .width = 196, .height = 40,
                                .anchor = tk::Anchor::w, .icon = symbol})
          ->pack({.side = tk::Side::left, .padx = {0, 8}});
      ++index;
    }
    tk::Label::create(*box, {.text = "탐색 행", .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO), .width = 110,
                             .anchor = tk::Anchor::w})
        ->grid({.row = row + 1, .column = 0, .sticky = "w", .padx = {16, 8}, .pady = {6, 2}});
    // Fixed widths: a long name in a 150 px column, elided and clipped.
    const std::string long_name = "네이버 블로그 자동 포스팅 봇 프로 에디션";
    auto names = tk::Frame::create(*box);
    names->grid({.row = row + 2, .column = 1, .sticky = "w", .pady = {8, 2}});
    const struct {
      const char* caption;
      std::string text;
      bool elide;
    } columns[] = {{"줄임표", long_name, true}, {"잘림", long_name, false}, {"짧은 이름", "릴스 메이커", true}};
    for (const auto& column : columns) {
      auto cell = tk::Frame::create(*names);
      cell->pack({.side = tk::Side::left, .padx = {0, 18}});
      tk::Label::create(*cell, {.text = column.caption, .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO)})
          ->pack({.anchor = tk::Anchor::w});
      // width and max_width are both 150, so the label neither shrinks to the short name nor grows
      // with the long one.
      tk::Label::create(*cell, {.text = column.text, .text_color = ui::TEXT, .fill = ui::CARD_HI,
                                .font = ui::font(ui::FS_BODY, true), .corner_radius = 6, .width = 150,
                                .max_width = 150, .height = 28, .padx = 8, .anchor = tk::Anchor::w,
                                .elide = column.elide})
          ->pack({.anchor = tk::Anchor::w, .pady = {2, 0}});
    }
    tk::Label::create(*box, {.text = "고정 폭 150 px", .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO),
                             .width = 110, .anchor = tk::Anchor::w})
        ->grid({.row = row + 2, .column = 0, .sticky = "w", .padx = {16, 8}, .pady = {8, 2}});
    row += 2;
    auto wrap = tk::Label::create(*box, {.text = "아직 작업 보고가 없습니다 — 봇이 새 버전으로 업데이트되면 오늘 발행량·성공/실패가 "
                                                 "표시됩니다. 이 줄은 480 px에서 줄바꿈되고 왼쪽 정렬됩니다.",
                                         .text_color = ui::MUTED, .font = ui::font(ui::FS_CAPTION), .wraplength = 480,
                                         .justify = tk::Justify::left, .anchor = tk::Anchor::w});
    wrap->grid({.row = row + 2, .column = 1, .sticky = "w", .pady = {6, 14}});
  }

  // Draws a table with one row for each button kind and one column for each state: 7 kinds by 5
  // states make 35 buttons. Only the disabled state is set here. Hover, press and focus are merely
  // noted in the lists, because show_states applies them after the layout has settled.
  void buttons() {
    ui::section_title(*page, "버튼 — 보통 · 호버 · 눌림 · 포커스 · 비활성");
    auto box = ui::card(*page);
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 4}});
    const char* states[] = {"보통", "호버", "눌림", "포커스", "비활성"};
    // Must equal the number of entries in states. The column tests in the loop below also rely on
    // their order: 1 is hover, 2 pressed, 3 focus and 4 disabled.
    constexpr int STATES = 5;
    for (int column = 0; column < STATES; ++column) caption(*box, states[column], 0, column + 1);
    struct Kind {
      const char* name;
      // A function and not a finished button, since every state needs a widget of its own: the
      // loop calls it five times for each kind.
      std::function<std::shared_ptr<tk::Button>(tk::Widget&)> make;
    };
    const Kind kinds[] = {
        {"primary_btn", [](tk::Widget& p) { return ui::primary_btn(p, {.text = "실행하기", .font = ui::font(ui::FS_BODY, true), .width = 120, .height = 36, .icon = "▶"}); }},
        {"ghost_btn", [](tk::Widget& p) { return ui::ghost_btn(p, {.text = "설정", .width = 120, .height = 36}); }},
        {"중지 (RED)", [](tk::Widget& p) { return ui::ghost_btn(p, {.text = "중지", .text_color = ui::RED, .border_color = ui::RED, .width = 120, .height = 36, .icon = "■"}); }},
        {"업데이트", [](tk::Widget& p) { return ui::primary_btn(p, {.text = "업데이트", .fill = ui::ORANGE_FILL, .hover_fill = tk::Color("#b45309"), .width = 120, .height = 36, .icon = "⟳"}); }},
        {"완료 (GREEN)", [](tk::Widget& p) { return ui::primary_btn(p, {.text = "완료", .fill = ui::GREEN, .hover_fill = tk::Color("#06603f", "#27ae60"), .width = 120, .height = 36, .icon = "✓"}); }},
        {"삭제 (RED)", [](tk::Widget& p) { return ui::primary_btn(p, {.text = "제거", .fill = ui::RED, .hover_fill = tk::Color("#b91c1c", "#e53935"), .width = 120, .height = 36, .icon = "✕"}); }},
        {"탐색 행", [](tk::Widget& p) { return tk::Button::create(p, {.text = "운영 대시보드", .text_color = ui::TEXT, .fill = tk::TRANSPARENT, .hover_fill = ui::NAV_HOVER, .corner_radius = 10, .font = ui::font(13, true), .width = 176, .height = 40, .anchor = tk::Anchor::w, .icon = "▦"}); }},
    };
    // Row 0 holds the captions and column 0 the kind names, so the samples start at row 1, column
    // 1.
    int row = 1;
    for (const Kind& kind : kinds) {
      auto name = tk::Label::create(*box, {.text = kind.name, .text_color = ui::TEXT, .font = ui::font(ui::FS_CAPTION, true),
                                           .width = 110, .anchor = tk::Anchor::w});
      name->grid({.row = row, .column = 0, .sticky = "w", .padx = {16, 8}, .pady = 5});
      for (int column = 0; column < STATES; ++column) {
        auto button = kind.make(*box);
        button->grid({.row = row, .column = column + 1, .sticky = "w", .padx = {0, 14}, .pady = 5});
        if (column == 1) hovered.push_back(button);
        if (column == 2) pressed.push_back(button);
        // Row 1 only: focus can rest on one button, so the rest of this column shows the normal
        // look.
        if (column == 3 && row == 1) focused = button;
        if (column == 4) button->set_enabled(false);
      }
      ++row;
    }
    // Stands below the table because a selected row has a single look: fill and hover fill are
    // both ACCENT, so there are no state columns to show. After seven kinds, row is 8 here.
    auto active = tk::Button::create(*box, {.text = "워크스페이스", .text_color = tk::Color("white"), .fill = ui::ACCENT,
                                             .hover_fill = ui::ACCENT, .corner_radius = 10, .font = ui::font(13, true),
                                             .width = 176, .height = 40, .anchor = tk::Anchor::w, .icon = "⌂"});
    active->grid({.row = row, .column = 1, .sticky = "w", .pady = {5, 14}});
    auto note = tk::Label::create(*box, {.text = "선택된 탐색 행 (ACCENT)", .text_color = ui::MUTED,
                                         .font = ui::font(ui::FS_CAPTION), .icon = "←"});
    note->grid({.row = row, .column = 2, .columnspan = 2, .sticky = "w", .pady = {5, 14}});
  }

  // Shows the pills in one line and the product icons in another, each line in its own frame
  // because pack places the samples side by side within it.
  void badges_and_icons() {
    ui::section_title(*page, "배지와 아이콘");
    auto box = ui::card(*page);
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 4}});
    auto pills = tk::Frame::create(*box);
    pills->pack({.fill = tk::Fill::x, .padx = 16, .pady = {14, 6}});
    struct Badge {
      const char* text;
      tk::Color color;
      tk::Color fill;
      const char* icon;
    };
    const Badge badges[] = {{"업데이트 가능", ui::ORANGE, ui::ORANGE_SOFT, ""}, {"실행 중", ui::GREEN, ui::GREEN_SOFT, "●"},
                            {"오류 2건", ui::RED, ui::RED_SOFT, ""}, {"3단계", ui::ACCENT_TEXT, ui::ACCENT_SOFT, ""},
                            {"블로그", ui::MUTED, ui::GRAY_SOFT, ""}, {"최신", ui::GREEN, ui::GREEN_SOFT, "✓"}};
    for (const Badge& badge : badges) {
      ui::pill(*pills, badge.text, badge.color, badge.fill, ui::FS_MICRO, {.icon = std::string(badge.icon)})
          ->pack({.side = tk::Side::left, .padx = {0, 6}});
    }
    ui::pill(*pills, "자동 발행", ui::MUTED, ui::GRAY_SOFT, ui::FS_CAPTION)->pack({.side = tk::Side::left, .padx = {0, 6}});
    auto fresh = tk::Label::create(*pills, {.text = "NEW", .text_color = tk::Color("white"), .fill = ui::ACCENT,
                                            .font = ui::font(9, true), .corner_radius = 6, .width = 34, .height = 16});
    fresh->pack({.side = tk::Side::left, .padx = {0, 6}});
    auto icons = tk::Frame::create(*box);
    icons->pack({.fill = tk::Fill::x, .padx = 16, .pady = {6, 14}});
    // Takes the products from the catalog, so a product added there gets its icon and name here
    // without a change.
    for (const catalog::ProductRow& product : catalog::PRODUCTS) {
      auto cell = tk::Frame::create(*icons);
      cell->pack({.side = tk::Side::left, .padx = {0, 14}});
      ui::icon_box(*cell, catalog::describe_product(product.code))->pack();
      tk::Label::create(*cell, {.text = catalog::display_name(product.code), .text_color = ui::MUTED,
                                .font = ui::font(ui::FS_MICRO)})
          ->pack({.pady = {4, 0}});
    }
    ui::icon_box(*icons, catalog::describe_product("zeta"), 56)
        ->pack({.side = tk::Side::left, .padx = {6, 0}});
  }

  // Builds three sample tiles, one each for a running, a missing and an outdated product. The
  // codes supply real names, icons and descriptions from the catalog; status, last run and sizes
  // are fixed sample text and say nothing about what is installed.
  void cards() {
    auto row = ui::section_title(*page, "카드와 상품 타일");
    ui::ghost_btn(*row, {.text = "새로고침", .width = 96, .height = 30, .icon = "⟳"})->pack({.side = tk::Side::right});
    auto grid = tk::Frame::create(*page);
    grid->pack({.fill = tk::Fill::x, .padx = 24});
    // The position chooses the sample state: column indexes states, marks and colors below, so
    // those three arrays need an entry for every code listed here.
    const char* codes[] = {"quill", "reelsmith", "sidekick"};
    int column = 0;
    for (const char* code : codes) {
      // Equal weight within one uniform group keeps the tiles equally wide, however long their
      // texts are.
      grid->grid_columnconfigure(column, {.weight = 1, .uniform = "tile"});
      auto tile = ui::card(*grid, {.corner_radius = ui::RADIUS, .height = 220, .fixed_size = true});
      tile->grid({.row = 0, .column = column, .sticky = "nsew", .padx = 5, .pady = 5});
      tile->grid_columnconfigure(0, {.weight = 1});
      // Row 5, which holds the buttons, takes all the spare height. Together with the "sew" sticky
      // below, this keeps the buttons at the bottom of each tile when descriptions differ in
      // length.
      tile->grid_rowconfigure(5, {.weight = 1});
      const auto [icon, color] = catalog::icon_for(code);
      auto accent = tk::Frame::create(*tile, {.fill = *tk::Color::parse(color), .corner_radius = 999, .height = 4});
      // Placed and not put in the grid, so the strip takes no row and moves nothing. Starting at 5
      // % with a width of 90 % leaves 5 % free on the right as well, which centers it.
      accent->place({.relx = 0.05, .height = 4, .relwidth = 0.9});
      auto head = tk::Frame::create(*tile);
      head->grid({.row = 0, .column = 0, .sticky = "ew", .padx = 16, .pady = {18, 0}});
      head->grid_columnconfigure(1, {.weight = 1});
      ui::icon_box(*head, catalog::describe_product(code), 44)
          ->grid({.row = 0, .column = 0, .rowspan = 2, .padx = {0, 10}});
      tk::Label::create(*head, {.text = catalog::display_name(code), .text_color = ui::TEXT,
                                .font = ui::font(ui::FS_ITEM, true), .max_width = 220, .anchor = tk::Anchor::w,
                                .elide = true})
          ->grid({.row = 0, .column = 1, .sticky = "w"});
      const std::string description = catalog::description(code);
      // A single space stands in for a missing description, so the label is never created with
      // empty text.
      tk::Label::create(*tile, {.text = description.empty() ? " " : description, .text_color = ui::MUTED,
                                .font = ui::font(ui::FS_CAPTION), .wraplength = 250, .justify = tk::Justify::left,
                                .anchor = tk::Anchor::w})
          ->grid({.row = 1, .column = 0, .sticky = "w", .padx = 16, .pady = {9, 0}});
      const char* states[] = {"실행 중 · 1시간 5분", "미설치 · 48MB", "새 버전 v2.1.0 준비됨"};
      const char* marks[] = {"●", "○", "●"};
      const tk::Color colors[] = {ui::GREEN, ui::MUTED, ui::ORANGE};
      tk::Label::create(*tile, {.text = states[column], .text_color = colors[column], .font = ui::font(ui::FS_CAPTION, true),
                                .anchor = tk::Anchor::w, .icon = marks[column], .icon_gap = 4})
          ->grid({.row = 3, .column = 0, .sticky = "w", .padx = 16, .pady = {10, 0}});
      tk::Label::create(*tile, {.text = "마지막 실행: 오늘 09:41", .text_color = ui::MUTED, .font = ui::font(ui::FS_MICRO),
                                .anchor = tk::Anchor::w})
          ->grid({.row = 4, .column = 0, .sticky = "w", .padx = 16, .pady = {2, 0}});
      auto action = tk::Frame::create(*tile);
      action->grid({.row = 5, .column = 0, .sticky = "sew", .padx = 14, .pady = {0, 14}});
      action->grid_columnconfigure(0, {.weight = 1});
      // Must match the states above: stop for the running product, install for the missing one,
      // update for the last.
      if (column == 0) {
        ui::ghost_btn(*action, {.text = "중지", .text_color = ui::RED, .border_color = ui::RED,
                                .font = ui::font(ui::FS_BODY, true), .height = 36, .icon = "■"})
            ->grid({.row = 0, .column = 0, .sticky = "ew"});
      } else if (column == 1) {
        ui::primary_btn(*action, {.text = "설치", .font = ui::font(ui::FS_BODY, true), .height = 36})
            ->grid({.row = 0, .column = 0, .sticky = "ew"});
      } else {
        ui::primary_btn(*action, {.text = "업데이트", .font = ui::font(ui::FS_BODY, true), .height = 36})
            ->grid({.row = 0, .column = 0, .sticky = "ew"});
      }
      ui::ghost_btn(*action, {.text = "설정", .width = 64, .height = 36})->grid({.row = 0, .column = 1, .padx = {8, 0}});
      // The handlers are bound to the tile itself, so a captured shared_ptr could make the tile
      // keep itself alive. The plain pointer adds no ownership.
      tk::Frame* card_ptr = tile.get();
      tile->bind(tk::Event::enter, [card_ptr](const tk::EventInfo&) {
        card_ptr->configure({.fill = ui::CARD_HI, .border_color = ui::BORDER_HI});
      });
      // Writes the resting colors outright and doesn't restore remembered ones, so a tile with
      // another resting fill would need its own values here.
      tile->bind(tk::Event::leave, [card_ptr](const tk::EventInfo&) {
        card_ptr->configure({.fill = ui::CARD, .border_color = ui::BORDER});
      });
      tile->set_cursor("hand2");
      ++column;
    }
  }

  // Shows the remaining controls in one two-column grid: the selector on the left, the progress
  // bars on the right, and the two notice bars below across both columns.
  void controls() {
    ui::section_title(*page, "선택 · 진행 · 알림 띠");
    auto box = ui::card(*page);
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 4}});
    caption(*box, "화면 테마", 0);
    // Has no command, unlike the selector in the header: choosing here changes only this control,
    // so its value need not agree with the app's mode.
    auto theme = tk::SegmentedButton::create(
        *box, {.values = std::vector<std::string>{"밝게", "어둡게"}, .value = "밝게", .fill = ui::TRACK,
               .border_color = ui::OUTLINE, .selected_fill = ui::ACCENT, .selected_hover_fill = ui::ACCENT_DK, .text_color = ui::TEXT});
    theme->grid({.row = 1, .column = 0, .sticky = "w", .padx = 16});
    caption(*box, "진행 막대 0 · 2 % · 35 % · 100 %", 0, 1);
    auto bars = tk::Frame::create(*box);
    bars->grid({.row = 1, .column = 1, .sticky = "w"});
    // Both ends of the range, a middle value and 2 %, where the filled part is only a few pixels
    // of the 280 and is hard to draw well with rounded ends.
    for (double value : {0.0, 0.02, 0.35, 1.0}) {
      tk::ProgressBar::create(*bars, {.fill = ui::TRACK, .border_color = ui::OUTLINE, .progress_color = ui::ACCENT,
                                      .width = 280, .value = value})
          ->pack({.anchor = tk::Anchor::w, .pady = 3});
    }
    auto progress_label = tk::Label::create(*box, {.text = "다운로드 중 12.4MB / 48MB · 3.1MB/s", .text_color = ui::MUTED,
                                                   .font = ui::font(ui::FS_CAPTION)});
    progress_label->grid({.row = 2, .column = 1, .sticky = "w", .pady = {6, 0}});
    auto update_bar = tk::Frame::create(*box, {.fill = ui::ORANGE_SOFT, .border_color = tk::Color("#f6dfb4", "#5a4212"),
                                               .border_width = 1, .corner_radius = ui::RADIUS});
    update_bar->grid({.row = 3, .column = 0, .columnspan = 2, .sticky = "ew", .padx = 16, .pady = {14, 6}});
    tk::Label::create(*update_bar, {.text = "업데이트 2개가 준비돼 있습니다", .text_color = ui::ORANGE,
                                    .font = ui::font(ui::FS_BODY, true)})
        ->pack({.side = tk::Side::left, .padx = 16, .pady = 12});
    ui::primary_btn(*update_bar, {.text = "전체 업데이트", .font = ui::font(ui::FS_CAPTION, true), .width = 110, .height = 30})
        ->pack({.side = tk::Side::right, .padx = 12});
    auto error_bar = tk::Frame::create(*box, {.fill = ui::RED_SOFT, .border_color = tk::Color("#f5c2c2", "#7f1d1d"),
                                              .border_width = 1, .corner_radius = 12});
    error_bar->grid({.row = 4, .column = 0, .columnspan = 2, .sticky = "ew", .padx = 16, .pady = {0, 14}});
    tk::Label::create(*error_bar, {.text = "서버에 연결하지 못했습니다. 인터넷 연결을 확인해 주세요.", .text_color = ui::RED,
                                   .wraplength = 700, .justify = tk::Justify::left})
        ->pack({.side = tk::Side::left, .padx = 16, .pady = 12});
    ui::ghost_btn(*error_bar, {.text = "다시 시도", .font = ui::font(ui::FS_CAPTION), .width = 80, .height = 28})
        ->pack({.side = tk::Side::right, .padx = 12});
  }

  // The layer's own message box, one button for each kind; what the last box
  // answered shows beside them.
  void message_boxes() {
    ui::section_title(*page, "메시지 상자 — Return · Space · Tab · Escape");
    auto box = ui::card(*page);
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 4}});
    auto row = tk::Frame::create(*box);
    row->pack({.fill = tk::Fill::x, .padx = 16, .pady = 14});
    // Created before the buttons but packed after them: pack follows the order of its calls, so
    // the answer appears to the right of the last button.
    box_answer = tk::Label::create(*row, {.text = "상자를 열어 보세요", .text_color = ui::MUTED,
                                          .font = ui::font(ui::FS_CAPTION)});
    // The second word goes to answer_of and must be a kind it knows. The views point at string
    // literals, so the commands can keep them after this array is gone.
    const std::pair<const char*, std::string_view> buttons[] = {
        {"알림", "info"}, {"경고", "warning"}, {"오류", "error"}, {"질문 (예/아니오)", "question"}};
    for (const auto& [text, kind] : buttons) {
      ui::ghost_btn(*row, {.text = text, .font = ui::font(ui::FS_CAPTION), .height = 30, .padx = 10,
                           .command = [this, kind] { open_box(kind); }})
          ->pack({.side = tk::Side::left, .padx = {0, 8}});
    }
    box_answer->pack({.side = tk::Side::left, .padx = {8, 0}});
  }

  // Opens a box of that kind over the window; what it answered shows beside
  // the buttons.
  void open_box(std::string_view name) {
    const std::string said = answer_of(name);
    if (box_answer && box_answer->exists()) box_answer->set_text(said);
  }
  // Opens the box through the current app and returns the line to display. It needs nothing from
  // the gallery, hence static. The first three kinds have only one possible answer; the question
  // returns one of two.
  static std::string answer_of(std::string_view name) {
    tk::App& app = tk::App::current();
    if (name == "info") {
      app.show_info("Tavirel", "설치를 마쳤습니다.");
      return "알림을 닫았습니다";
    }
    if (name == "warning") {
      app.show_warning("Tavirel", "서버에 연결할 수 없습니다.\n인터넷 연결을 확인한 뒤 다시 시도해 주세요.");
      return "경고를 닫았습니다";
    }
    if (name == "error") {
      app.show_error("Tavirel", "설치 폴더에 쓸 수 없습니다. 다른 프로그램이 이 폴더의 파일을 쓰고 있다면 닫고 "
                                "다시 시도해 주세요.");
      return "오류를 닫았습니다";
    }
    // Reached for "question" and for any other name, as there is no test for it.
    return app.ask_yes_no("Tavirel", "3개를 모두 실행할까요?\nBrisko Quill, Parlor Bot, Loom") ? "예를 골랐습니다"
                                                                                           : "아니오를 골랐습니다";
  }

  // Lays out four banners, two to a row: i = 3 goes to row 1, column 1. The loop's 4 must not
  // exceed the entries of titles or BANNER_COLORS, as both are indexed by i.
  void banners() {
    ui::section_title(*page, "배너");
    auto grid = tk::Frame::create(*page);
    grid->pack({.fill = tk::Fill::x, .padx = 24});
    grid->grid_columnconfigure(0, {.weight = 1, .uniform = "banner"});
    grid->grid_columnconfigure(1, {.weight = 1, .uniform = "banner"});
    const char* titles[] = {"봄맞이 업데이트 안내", "새 영상 템플릿 12종", "서버 점검 예정", "고객센터 운영 시간"};
    for (int i = 0; i < 4; ++i) {
      auto banner = tk::Frame::create(*grid, {.fill = ui::BANNER_COLORS[static_cast<std::size_t>(i)], .corner_radius = 14,
                                              .height = 78, .fixed_size = true});
      banner->grid({.row = i / 2, .column = i % 2, .sticky = "ew", .padx = 5, .pady = 4});
      // Both texts are placed at fixed offsets in a banner of fixed height 78, so a taller font or
      // a second line would need new offsets.
      tk::Label::create(*banner, {.text = titles[i], .text_color = tk::Color("white"), .font = ui::font(ui::FS_SECTION, true)})
          ->place({.x = 16, .y = 14});
      tk::Label::create(*banner, {.text = "자세히 보기 →", .text_color = tk::Color("#f2f5ff"), .font = ui::font(11)})
          ->place({.x = 16, .y = 42});
    }
  }

  // Prints the results of the formatting helpers next to the calls that made them. The names on
  // the left are typed text, so a changed argument must be changed there too.
  void formatters() {
    ui::section_title(*page, "서식");
    auto box = ui::card(*page);
    box->pack({.fill = tk::Fill::x, .padx = 28, .pady = {0, 26}});
    // A fixed time instead of the clock, so the relative times come out the same on each run and
    // screenshots can be compared.
    const double now = 1'700'000'000;
    const std::pair<std::string, std::string> rows[] = {
        {"fmt_size(1.5 MiB) · fmt_size(2.5 GiB) · fmt_size(0)",
         ui::fmt_size(1572864) + " · " + ui::fmt_size(2684354560) + " · " + ui::fmt_size(0)},
        {"fmt_uptime(59) · (3661) · (600)", ui::fmt_uptime(59) + " · " + ui::fmt_uptime(3661) + " · " + ui::fmt_uptime(600)},
        {"fmt_clock · fmt_date", ui::fmt_clock(now) + " · " + ui::fmt_date(now) + " · " + ui::fmt_clock(1e18)},
        {"rel_time", ui::rel_time(now - 30, now) + " · " + ui::rel_time(now - 600, now) + " · " +
                         ui::rel_time(now - 7200, now) + " · " + ui::rel_time(now - 3 * 86400, now)},
    };
    int row = 0;
    for (const auto& [name, value] : rows) {
      tk::Label::create(*box, {.text = name, .text_color = ui::MUTED, .font = ui::font(ui::FS_CAPTION), .width = 330,
                               .anchor = tk::Anchor::w})
          ->grid({.row = row, .column = 0, .sticky = "w", .padx = 16, .pady = {row == 0 ? 14 : 3, row == 3 ? 14 : 3}});
      tk::Label::create(*box, {.text = value, .text_color = ui::TEXT, .font = ui::font(ui::FS_BODY, true)})
          ->grid({.row = row, .column = 1, .sticky = "w", .pady = {row == 0 ? 14 : 3, row == 3 ? 14 : 3}});
      ++row;
    }
  }

  // Holds the demonstration states: the pointer "over" the hover column, the
  // first mouse button held down on the pressed column, and the keyboard focus
  // on one button.
  void show_states() {
    for (auto& button : hovered) tk::probe::enter(*button);
    for (auto& button : pressed) {
      // The pointer enters before the button goes down, the order in which a real mouse would
      // produce the two events.
      tk::probe::enter(*button);
      tk::probe::press(*button);
    }
    if (focused) tk::probe::focus(*focused);
  }
};

}  // namespace

// Returns 0 when the window is closed and 1 when an exception ends the run; parse exits with 2
// before the try block is entered.
int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  try {
    tk::AppOptions app_options;
    // Scaling is part of the options the app is created with, so it is set before the constructor
    // runs. Zero and negative factors are ignored.
    if (options.scale > 0) app_options.scaling = options.scale;
    tk::App app(app_options);
    app.set_message_box_look(ui::message_box_look());
    // Must come before gallery.build, which reads the mode to choose the start value of the
    // header's selector. Without --dark the app keeps the mode it started with.
    if (options.dark) app.set_appearance_mode(tk::Mode::dark);
    tk::Window& root = app.root();
    root.set_title("Tavirel 위젯 갤러리");
    root.set_geometry(options.geometry);
    // Declared after app, so it is destroyed first and lets go of its widgets while the app still
    // exists.
    Gallery gallery;
    gallery.build(root);
    // Lets the pending layout finish. The simulated pointer events and the scrolling below work on
    // widgets that must already have their place and size.
    tk::probe::settle();
    gallery.show_states();
    // The target is a share of the page's height, so it makes sense only once all the sections
    // have been laid out.
    if (options.scroll > 0) gallery.page->scroll_to(options.scroll);
    // Queued and not called directly, because open_box waits for an answer and would hold up main
    // before app.run. The reference to gallery stays valid, since gallery outlives the run call;
    // the kind is copied into the closure.
    if (!options.box.empty()) app.after(0, [&gallery, box = options.box] { gallery.open_box(box); });
    app.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "widget_gallery: %s\n", e.what());
    return 1;
  }
  return 0;
}
