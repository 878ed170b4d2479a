// The visual kit on real widgets: mode switching, transparency, the makers'
// defaults and overrides, and wheel scrolling of pages.
#include "launcher/ui/kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher/ui/kit/internal.h"
#include "support/ui_probe.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui {
namespace {

namespace probe = tk::probe;

std::string hex(Color color, tk::Mode mode) { return tk::to_hex(color.value(mode)); }

class KitTest : public test::UiTest {};

// A card holding a transparent row with the kit's widgets, the way pages nest them.
struct Tree {
  // The card is the outermost widget and the row lies inside it; the other four are children of
  // the row, so a transparent one finds its colour two levels up.
  std::shared_ptr<tk::Frame> card;
  std::shared_ptr<tk::Frame> row;
  std::shared_ptr<tk::Label> text;
  std::shared_ptr<tk::Button> primary;
  std::shared_ptr<tk::Button> ghost;
  std::shared_ptr<tk::Label> badge;

  // Only creates and packs the widgets. The caller must settle before probing, which also lets a
  // test reconfigure the card ahead of the first layout.
  explicit Tree(tk::Widget& parent) {
    card = ui::card(parent, {.corner_radius = RADIUS});
    card->pack({.fill = tk::Fill::x, .padx = 20, .pady = 20});
    row = tk::Frame::create(*card);
    row->pack({.fill = tk::Fill::x, .padx = 16, .pady = 16});
    text = tk::Label::create(*row, {.text = "워크스페이스", .text_color = TEXT});
    text->pack({.side = tk::Side::left});
    primary = primary_btn(*row, {.text = "실행하기"});
    primary->pack({.side = tk::Side::left, .padx = 8});
    ghost = ghost_btn(*row, {.text = "설정"});
    ghost->pack({.side = tk::Side::left});
    badge = pill(*row, "3단계", ACCENT, ACCENT_SOFT);
    badge->pack({.side = tk::Side::left, .padx = 8});
  }

  // The last check reads the pixel outside the card's corner, so it holds only if the caller gave
  // the root the BG fill first. The row, label and ghost button are expected in the card's colour
  // because none of them was given a fill.
  void expect_mode(tk::Mode mode) const {
    EXPECT_EQ(probe::fill(*card), hex(CARD, mode));
    EXPECT_EQ(probe::border(*card), hex(BORDER, mode));
    EXPECT_EQ(probe::fill(*row), hex(CARD, mode));  // transparent: the card's fill
    EXPECT_EQ(probe::fill(*text), hex(CARD, mode));
    EXPECT_EQ(probe::text_color(*text), hex(TEXT, mode));
    EXPECT_EQ(probe::fill(*ghost), hex(CARD, mode));
    EXPECT_EQ(probe::border(*ghost), hex(OUTLINE, mode));
    EXPECT_EQ(probe::text_color(*ghost), hex(TEXT, mode));
    EXPECT_EQ(probe::fill(*badge), hex(ACCENT_SOFT, mode));
    // Written as literals and not through hex(), because the primary button must look the same in
    // both modes.
    EXPECT_EQ(probe::fill(*primary), "#2457f5");
    EXPECT_EQ(probe::text_color(*primary), "#ffffff");
    // What lies outside the primary button's corners follows the card.
    EXPECT_EQ(probe::corner_pixel(*primary, 0, 0, 0), hex(CARD, mode));
    // And outside the card's own corners, the window.
    EXPECT_EQ(probe::corner_pixel(*card, 0, 0, 0), hex(BG, mode));
  }
};

// Goes light, dark and back to light on the same widgets, so a widget that misses a repaint in
// either direction shows up as a colour from the wrong mode.
TEST_F(KitTest, SwitchingTheModeRepaintsANestedTreeAndKeepsAccent) {
  root().set_fill(BG);
  Tree tree(root());
  settle();
  tree.expect_mode(tk::Mode::light);

  app().set_appearance_mode(tk::Mode::dark);
  settle();
  tree.expect_mode(tk::Mode::dark);

  app().set_appearance_mode(tk::Mode::light);
  settle();
  tree.expect_mode(tk::Mode::light);

  // The count is taken after settle, when the earlier switch has finished its work. Setting the
  // mode that is already active must then add no toolkit call at all.
  const auto calls = app().toolkit_calls();
  app().set_appearance_mode(tk::Mode::light);
  EXPECT_EQ(app().toolkit_calls(), calls);
}

TEST_F(KitTest, TransparentTakesTheParentsFillAlsoAfterItChanges) {
  Tree tree(root());
  // Changed before the first layout, and again after it.
  tree.card->configure({.fill = GREEN_SOFT});
  settle();
  EXPECT_EQ(probe::fill(*tree.text), hex(GREEN_SOFT, tk::Mode::light));
  // This time the children have already been painted with the previous fill, so they pass only if
  // the change is passed down to them.
  tree.card->configure({.fill = CARD_HI, .border_color = BORDER_HI});
  settle();
  const std::string hi = hex(CARD_HI, tk::Mode::light);
  EXPECT_EQ(probe::fill(*tree.row), hi);
  EXPECT_EQ(probe::fill(*tree.text), hi);
  EXPECT_EQ(probe::fill(*tree.ghost), hi);
  EXPECT_EQ(probe::corner_pixel(*tree.primary, 3, 8, 8), hi);  // the outer tip of a 9 px corner
  EXPECT_EQ(probe::border(*tree.card), hex(BORDER_HI, tk::Mode::light));
  // The badge has a fill of its own; only its corners' outside follows.
  EXPECT_EQ(probe::fill(*tree.badge), hex(ACCENT_SOFT, tk::Mode::light));

  // The override must survive a mode switch: the label takes the dark value of CARD_HI, not that
  // of the card's default fill.
  app().set_appearance_mode(tk::Mode::dark);
  settle();
  EXPECT_EQ(probe::fill(*tree.text), hex(CARD_HI, tk::Mode::dark));
}

// Each widget overrides only some options, and the checks cover both the given ones and those left
// out. The orange button, for example, keeps the white text and the 9 px corner of the default,
// and the pill with a 6 px corner keeps its height of 20.
TEST_F(KitTest, MakersPaintTheirDefaultsAndCallerOptionsOverrideFieldByField) {
  auto plain = card(root(), {.width = 120, .height = 60});
  auto big = card(root(), {.corner_radius = RADIUS, .width = 120, .height = 60});
  auto update = primary_btn(root(), {.text = "업데이트", .fill = ORANGE, .hover_fill = Color("#b45309")});
  auto stop = ghost_btn(root(), {.text = "■ 중지", .text_color = RED, .border_color = RED});
  auto badge = pill(root(), "NEW", Color("white"), ACCENT, FS_MICRO, {.corner_radius = 6});
  // The list's element type is spelled out because the pointers are to frames, buttons and labels,
  // from which no common type can be deduced.
  for (auto* widget : std::initializer_list<tk::Widget*>{plain.get(), big.get(), update.get(), stop.get(), badge.get()}) {
    widget->pack({.pady = 4});
  }
  settle();
  EXPECT_EQ(probe::corner_size(*plain), 14);
  EXPECT_EQ(probe::corner_size(*big), RADIUS);
  EXPECT_EQ(probe::fill(*update), hex(ORANGE, tk::Mode::light));
  EXPECT_EQ(probe::text_color(*update), "#ffffff");
  EXPECT_EQ(probe::corner_size(*update), 9);
  EXPECT_EQ(probe::text_color(*stop), hex(RED, tk::Mode::light));
  EXPECT_EQ(probe::border(*stop), hex(RED, tk::Mode::light));
  EXPECT_EQ(probe::corner_size(*stop), 9);
  EXPECT_EQ(badge->height(), 20);
  EXPECT_EQ(probe::corner_size(*badge), 6);
  EXPECT_EQ(probe::fill(*badge), "#2457f5");

  // Hovering changes the fill, so it comes after the checks of the resting colours. The first
  // button shows its own hover colour; the second was given none and falls back to CARD_HI.
  probe::enter(*update);
  EXPECT_EQ(probe::fill(*update), "#b45309");
  probe::enter(*stop);
  EXPECT_EQ(probe::fill(*stop), hex(CARD_HI, tk::Mode::light));
}

// Disabled text must keep a contrast of at least 3:1 against the button's painted fill, in both
// modes and for each listed fill.
TEST_F(KitTest, DisabledButtonsStayReadableOnEveryKitFill) {
  root().set_fill(BG);
  auto on_card = card(root());
  on_card->pack({.padx = 20, .pady = 20});
  struct Case {
    const char* name;
    Color fill;  // transparent: a ghost button
    bool over_card;
  };
  const Case cases[] = {
      {"ACCENT", ACCENT, true},   {"ORANGE", ORANGE, true},   {"RED", RED, true},
      {"GREEN", GREEN, true},     {"CARD", CARD, false},      {"CARD_HI", CARD_HI, true},
      {"ghost over CARD", tk::TRANSPARENT, true}, {"ghost over BG", tk::TRANSPARENT, false},
  };
  // Holds pointers into the cases array, which is declared earlier in the same scope and therefore
  // outlives them.
  std::vector<std::pair<const Case*, std::shared_ptr<tk::Button>>> buttons;
  for (const Case& c : cases) {
    // The cast gives both branches of the conditional the same type, a reference to the base
    // widget.
    tk::Widget& parent = c.over_card ? static_cast<tk::Widget&>(*on_card) : root();
    auto button = c.fill.is_transparent() ? ghost_btn(parent, {.text = "설정", .enabled = false})
                                          : primary_btn(parent, {.text = "실행하기", .fill = c.fill, .enabled = false});
    button->pack({.padx = 16, .pady = 4});
    buttons.emplace_back(&c, button);
  }
  // The buttons are created once and reused, so the second pass also tests that a disabled button
  // recomputes its colours when the mode changes.
  for (tk::Mode mode : {tk::Mode::light, tk::Mode::dark}) {
    app().set_appearance_mode(mode);
    settle();
    for (const auto& [c, button] : buttons) {
      const std::string fill = probe::fill(*button);
      const std::string text = probe::text_color(*button);
      EXPECT_GE(test::wcag_contrast(text, fill), 3.0) << c->name << " " << tk::mode_name(mode) << ": " << text
                                                      << " on " << fill;
      // A coloured fill fades toward what lies behind, so the button looks off.
      if (!c->fill.is_transparent() && c->fill != CARD) {
        const std::string behind = hex(c->over_card ? CARD : BG, mode);
        // Contrast with the background measures how far the fill stands out, 1 meaning no
        // difference. The disabled fill must score strictly lower than the full colour would on
        // the same background. Ghost buttons and the CARD fill are left out of this check.
        EXPECT_LT(test::wcag_contrast(fill, behind), test::wcag_contrast(hex(c->fill, mode), behind)) << c->name;
      }
    }
  }
}

TEST_F(KitTest, PillIsFullyRoundedBoldAndPadded) {
  auto badge = pill(root(), "업데이트 가능", ORANGE, ORANGE_SOFT);
  badge->pack();
  settle();
  EXPECT_EQ(badge->height(), 20);
  EXPECT_EQ(probe::corner_size(*badge), 10);  // 999 clamps to half the height
  // The pill is 18 px wider than its text, so a text of 60 px gives a pill of 78. Measuring with
  // the same bold font keeps the check independent of the installed fonts.
  EXPECT_EQ(badge->width(), app().text_width(font(FS_MICRO, true), "업데이트 가능") + 18);
  EXPECT_EQ(badge->font(), font(FS_MICRO, true));
}

// Covers three sources: the built-in catalogue, metadata with its own icon and colour, and
// metadata whose colour can't be parsed. The last falls back to the default colour and, having no
// icon, to the capital first letter of its code. The dark #112233 must come through unchanged,
// since white already reads well on it.
TEST_F(KitTest, IconBoxUsesTheCatalogsIconAndColourAndMeta) {
  auto builtin = icon_box(root(), catalog::describe_product("quill"));
  const catalog::Json meta = {{"icon", "Z"}, {"color", "#112233"}};
  auto custom = icon_box(root(), catalog::describe_product("unknown-product", meta), 56);
  auto fallback = icon_box(root(), catalog::describe_product("xylo", catalog::Json{{"color", "not a colour"}}), 46);
  builtin->pack();
  custom->pack();
  fallback->pack();
  settle();
  const auto [icon, color] = catalog::icon_for("quill");
  EXPECT_EQ(probe::text(*builtin), icon);
  // The catalog's colour, darkened just enough that its white letter reads 3:1.
  EXPECT_EQ(probe::fill(*builtin), tk::to_hex(tk::readable_on(Color::parse(color)->light(), WHITE.light(), 3.0)));
  EXPECT_NE(probe::fill(*builtin), tk::to_hex(Color::parse(color)->light())) << "it reads 2.4:1 as sent";
  EXPECT_EQ(builtin->width(), 46);
  EXPECT_EQ(builtin->height(), 46);
  EXPECT_EQ(probe::corner_size(*builtin), 12);
  EXPECT_EQ(builtin->font(), font(15, true));
  EXPECT_EQ(probe::text(*custom), "Z");
  EXPECT_EQ(probe::fill(*custom), "#112233");
  EXPECT_EQ(custom->width(), 56);
  EXPECT_EQ(probe::text(*fallback), "X");
  EXPECT_EQ(probe::fill(*fallback), std::string(catalog::DEFAULT_COLOR));

  // A server's icon text longer than the box is cut to it.
  auto long_icon =
      icon_box(root(), catalog::describe_product("unknown-product", catalog::Json{{"icon", "가나다라마바사"}}), 44);
  long_icon->pack();
  settle();
  EXPECT_EQ(long_icon->width(), 44);
  // The ellipsis takes several bytes in UTF-8, so the end of the text is compared by the length of
  // that string and not by one character.
  const std::string shown = probe::text(*long_icon);
  EXPECT_EQ(shown.substr(shown.size() - std::string("…").size()), "…");
}

TEST_F(KitTest, SectionTitlePlacesATransparentRowWithTheTitleAtTheLeft) {
  auto page = tk::Frame::create(root(), {.fill = CARD});
  page->pack({.fill = tk::Fill::both, .expand = true});
  auto row = section_title(*page, "실행 관제");
  auto button = ghost_btn(*row, {.text = "▶ 모두 실행", .width = 92, .height = 28});
  button->pack({.side = tk::Side::right});
  settle();
  // The row fills the page's width except for 56 px of margin in total.
  EXPECT_EQ(row->width(), page->width() - 56);
  EXPECT_EQ(probe::fill(*row), hex(CARD, tk::Mode::light));
  // Two children are the title made by section_title and the button this test added. The title was
  // created first, so it is at the front; the assertions stop the test before an empty list or a
  // null pointer is used.
  ASSERT_EQ(row->children().size(), 2U);
  auto* title = dynamic_cast<tk::Label*>(row->children().front().get());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(probe::text(*title), "실행 관제");
  EXPECT_EQ(probe::text_color(*title), hex(TEXT, tk::Mode::light));
  EXPECT_EQ(title->font(), font(15, true));
}

// Under the Windows rule six counts make one unit and the sign is flipped, so 120 gives -20. A
// movement too small for a unit still gives one, as 3 does, while 0 stays 0. Otherwise each count
// is a unit of its own.
TEST(WheelUnits, WindowsRuleAndOthers) {
  const struct {
    int delta;
    int units;
  } windows[] = {{120, -20}, {-120, 20}, {240, -40}, {3, -1}, {-3, 1}, {5, -1}, {6, -1}, {13, -2}, {0, 0}};
  for (const auto& c : windows) EXPECT_EQ(wheel_units(c.delta, true), c.units) << c.delta;
  EXPECT_EQ(wheel_units(3, false), -3);
  EXPECT_EQ(wheel_units(-1, false), 1);
}

class PageTest : public KitTest {
 protected:
  // A page with a tall column of content.
  std::shared_ptr<RepaintSafeScrollableFrame> make_page(tk::Widget& parent, int content_height) {
    auto page = RepaintSafeScrollableFrame::create(parent, {.fill = BG, .width = 400, .height = 300});
    // The fixed size keeps the requested height, so the caller decides whether the content
    // overflows the 300 px view.
    auto content = tk::Frame::create(*page, {.fill = CARD, .height = content_height, .fixed_size = true});
    content->pack({.fill = tk::Fill::x});
    auto line = tk::Label::create(*content, {.text = "항목"});
    line->place({.x = 10, .y = 10});
    return page;
  }
};

TEST_F(PageTest, WheelMovesByWholeTwoPixelUnits) {
  auto page = make_page(root(), 3000);
  page->pack({.side = tk::Side::left});
  settle();
  // The label inside the content, two levels below the page, so the event has to find its way up
  // to the page that scrolls.
  auto& over = *page->children().front()->children().front();
  EXPECT_EQ(page->scroll_unit(), 2);

  // Twenty units of 2 px each make 40. The content leaves 2700 px to scroll, so none of the
  // downward steps here reaches the end.
  probe::wheel(over, -120);  // one notch towards the user
  EXPECT_EQ(page->view_top(), 40);
  probe::wheel(over, 3);  // a fine touchpad step back
  EXPECT_EQ(page->view_top(), 38);
  probe::wheel_button(over, 5);  // the X11 wheel
  EXPECT_EQ(page->view_top(), 78);
  probe::wheel_button(over, 4);
  EXPECT_EQ(page->view_top(), 38);
  probe::wheel(over, -120, true);  // Shift: horizontal, and the content is not wider
  EXPECT_EQ(page->view_top(), 38);
  // Asks for far more than the 38 px left above, and the position stops at 0 instead of going
  // negative.
  probe::wheel(over, 12000);
  EXPECT_EQ(page->view_top(), 0);
}

TEST_F(PageTest, AFittingPageConsumesTheWheelWithoutMoving) {
  auto page = make_page(root(), 100);
  page->pack();
  settle();
  auto& over = *page->children().front();
  // A true result means the event was handled, even though 100 px of content in a 300 px view
  // leaves nothing to scroll.
  EXPECT_TRUE(page->wheel(tk::WheelEvent::over(over, -120)));
  probe::wheel(over, -120);
  EXPECT_EQ(page->view_top(), 0);
}

TEST_F(PageTest, EventsOverOtherWidgetsAreLeftToTheirOwners) {
  auto first = make_page(root(), 3000);
  first->pack({.side = tk::Side::left});
  auto second = make_page(root(), 3000);
  second->pack({.side = tk::Side::left});
  auto outside = tk::Label::create(root(), {.text = "바깥"});
  outside->pack({.side = tk::Side::left});
  settle();
  auto& in_first = *first->children().front();
  auto& in_second = *second->children().front();

  // Calls the handlers directly: a page must return false for a widget that isn't inside it,
  // whether that widget belongs to another page or to none. The probes below send the event the
  // ordinary way and check that only the page under it moves.
  EXPECT_FALSE(second->wheel(tk::WheelEvent::over(in_first, -120)));
  EXPECT_FALSE(first->wheel(tk::WheelEvent::over(*outside, -120)));
  probe::wheel(in_first, -120);
  EXPECT_EQ(first->view_top(), 40);
  EXPECT_EQ(second->view_top(), 0);
  probe::wheel(in_second, -240);
  EXPECT_EQ(first->view_top(), 40);
  EXPECT_EQ(second->view_top(), 80);
}

TEST_F(PageTest, SmoothWheelSetsTheStepOnlyOnScrollingViews) {
  auto view = tk::ScrollableFrame::create(root());
  auto plain = tk::Frame::create(root());
  EXPECT_EQ(view->scroll_unit(), 20);
  smooth_wheel(*view);
  // A plain frame has no scroll step, so the call must simply be accepted.
  smooth_wheel(*plain);
  EXPECT_EQ(view->scroll_unit(), 2);
  auto page = make_page(root(), 500);
  // Cancelling with no scroll under way must leave the 2 px step in place.
  page->cancel_smooth_scroll();
  EXPECT_EQ(page->scroll_unit(), 2);
}

}  // namespace
}  // namespace tavirel::launcher::ui
