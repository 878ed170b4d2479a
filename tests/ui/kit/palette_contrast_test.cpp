// Every text and background pair that the kit's makers and the home page paint,
// in both appearance modes, computed from the palette itself: regular text
// under 18 px needs 4.5:1, bold or larger text and symbols that carry meaning
// 3:1, tracks against the card they lie on 3:1. The values that were moved to
// get there are the nearest that do: a step back toward the old value falls
// short again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/catalog.h"
#include "launcher/ui/kit/makers.h"
#include "launcher/ui/kit/palette.h"
#include "launcher/ui/pages/home_theme.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui {
namespace {

using tk::Rgb;

constexpr double TEXT_RATIO = 4.5;  // regular text under 18 px
constexpr double BOLD_RATIO = 3.0;  // bold or large text, symbols, tracks

struct Pair {
  const char* where;
  Color text;
  Color background;
  double ratio;
};

const std::vector<Pair>& pairs() {
  static const std::vector<Pair> all = {
      // The kit's makers.
      {"primary button", WHITE, ACCENT, TEXT_RATIO},
      {"primary button, hovered", WHITE, ACCENT_DK, TEXT_RATIO},
      {"ghost button on a card", TEXT, CARD, TEXT_RATIO},
      {"ghost button on the page", TEXT, BG, TEXT_RATIO},
      {"ghost button, hovered", TEXT, CARD_HI, TEXT_RATIO},
      {"ghost button's outline on a card", OUTLINE, CARD, BOLD_RATIO},
      {"ghost button's outline on the page", OUTLINE, BG, BOLD_RATIO},
      {"ghost button's outline, hovered", OUTLINE, CARD_HI, BOLD_RATIO},
      {"section title", TEXT, CARD, TEXT_RATIO},
      {"accent badge", ACCENT_TEXT, ACCENT_SOFT, BOLD_RATIO},
      {"green badge", GREEN, GREEN_SOFT, BOLD_RATIO},
      {"orange badge", ORANGE, ORANGE_SOFT, BOLD_RATIO},
      {"red badge", RED, RED_SOFT, BOLD_RATIO},
      {"orange update button", WHITE, ORANGE_FILL, TEXT_RATIO},
      {"orange update button, hovered", WHITE, Color("#b45309"), TEXT_RATIO},
      {"progress track's outline on a card", OUTLINE, CARD, BOLD_RATIO},
      {"selector track's outline on a card", OUTLINE, CARD, BOLD_RATIO},
      {"selector value on its track", TEXT, TRACK, TEXT_RATIO},
      // The sidebar beside the home page.
      {"sidebar row", TEXT, PANEL, TEXT_RATIO},
      {"sidebar row, hovered", TEXT, NAV_HOVER, TEXT_RATIO},
      {"sidebar selected row", WHITE, ACCENT, TEXT_RATIO},
      {"sidebar selected row, hovered", WHITE, ACCENT_DK, TEXT_RATIO},
      {"sidebar caption", MUTED, PANEL, TEXT_RATIO},
      {"sidebar version note", GREEN, CARD, TEXT_RATIO},
      // Header, hero and counters.
      {"page title", TEXT, BG, TEXT_RATIO},
      {"page subtitle, last check", MUTED, BG, TEXT_RATIO},
      {"hero title", WHITE, HERO_FILL, BOLD_RATIO},
      {"hero counts", HERO_LINE, HERO_FILL, TEXT_RATIO},
      {"hero button", ACCENT, WHITE, BOLD_RATIO},
      {"hero button, hovered", ACCENT, HERO_BUTTON_HOVER, BOLD_RATIO},
      {"counter value", TEXT, CARD, BOLD_RATIO},
      {"counter caption", MUTED, CARD, TEXT_RATIO},
      {"counter: installed", ACCENT_TEXT, ACCENT_SOFT, BOLD_RATIO},
      {"counter: running", GREEN, GREEN_SOFT, BOLD_RATIO},
      {"counter: today", PURPLE, PURPLE_SOFT, BOLD_RATIO},
      {"counter: to check, orange", ORANGE, ORANGE_SOFT, BOLD_RATIO},
      {"counter: to check, red", RED, RED_SOFT, BOLD_RATIO},
      // Bars.
      {"update bar", ORANGE, ORANGE_SOFT, BOLD_RATIO},
      {"running bar", GREEN, BG, BOLD_RATIO},
      {"stop all (bold)", RED, BG, BOLD_RATIO},
      {"stop all, hovered", RED, CARD_HI, BOLD_RATIO},
      {"error bar", RED, RED_SOFT, TEXT_RATIO},
      {"retry on the error bar", MUTED, RED_SOFT, TEXT_RATIO},
      // Tabs.
      {"active tab", ACCENT_TEXT, ACCENT_SOFT, BOLD_RATIO},
      {"tab", MUTED, BG, TEXT_RATIO},
      {"tab, hovered", MUTED, CARD_HI, TEXT_RATIO},
      // Cards, also while hovered.
      {"card name", TEXT, CARD_HI, BOLD_RATIO},
      {"card description", MUTED, CARD, TEXT_RATIO},
      {"card description, hovered", MUTED, CARD_HI, TEXT_RATIO},
      {"state: busy, launching", ACCENT_TEXT, CARD, BOLD_RATIO},
      {"state: busy, hovered", ACCENT_TEXT, CARD_HI, BOLD_RATIO},
      {"state: running, hovered", GREEN, CARD_HI, BOLD_RATIO},
      {"state: update, hovered", ORANGE, CARD_HI, BOLD_RATIO},
      {"state: ready, hovered", MUTED, CARD_HI, BOLD_RATIO},
      {"last run, hovered", MUTED, CARD_HI, TEXT_RATIO},
      {"in progress (disabled)", MUTED, CARD_HI, BOLD_RATIO},
      {"in progress: its outline on the hovered card", OUTLINE, CARD_HI, BOLD_RATIO},
      {"stop beside the main action", RED, CARD, TEXT_RATIO},
      {"stop beside, hovered", RED, CARD_HI, TEXT_RATIO},
      // Links, banners, runs and news.
      {"link bullet", ACCENT_TEXT, CARD, BOLD_RATIO},
      {"link title", TEXT, CARD, BOLD_RATIO},
      {"link arrow", MUTED, CARD, BOLD_RATIO},
      {"failed run detail", RED, CARD, TEXT_RATIO},
      {"run time, news date", MUTED, CARD, TEXT_RATIO},
      {"NEW badge", WHITE, ACCENT, BOLD_RATIO},
      {"empty filter", MUTED, CARD, TEXT_RATIO},
  };
  return all;
}

TEST(PaletteContrastTest, EveryPairTheKitAndTheHomePageUseIsReadableInBothModes) {
  for (const Pair& pair : pairs()) {
    for (tk::Mode mode : {tk::Mode::light, tk::Mode::dark}) {
      const std::string text = tk::to_hex(pair.text.value(mode));
      const std::string background = tk::to_hex(pair.background.value(mode));
      EXPECT_GE(test::wcag_contrast(text, background), pair.ratio)
          << pair.where << " (" << tk::mode_name(mode) << "): " << text << " on " << background;
    }
  }
  for (std::size_t i = 0; i < BANNER_COLORS.size(); ++i) {
    const std::string fill = tk::to_hex(BANNER_COLORS[i].light());
    // 14 px bold: not large text.
    EXPECT_GE(test::wcag_contrast("#ffffff", fill), TEXT_RATIO) << "banner title on " << fill;
    EXPECT_GE(test::wcag_contrast(tk::to_hex(BANNER_LINE.light()), fill), TEXT_RATIO) << "banner line on " << fill;
  }
}

TEST(PaletteContrastTest, MovedValuesAreTheNearestThatReachTheirRatio) {
  const struct Moved {
    const char* name;
    Rgb before;
    Rgb now;
    // Where it is used: every pair must hold.
    std::vector<std::pair<Rgb, double>> against;
  } moved[] = {
      {"ACCENT_TEXT dark", 0x2457f5, ACCENT_TEXT.dark(),
       {{ACCENT_SOFT.dark(), BOLD_RATIO}, {CARD_HI.dark(), BOLD_RATIO}, {CARD.dark(), BOLD_RATIO}}},
      {"ORANGE_FILL dark", 0xf5a623, ORANGE_FILL.dark(), {{0xffffff, TEXT_RATIO}}},
      {"RED dark", 0xef5350, RED.dark(), {{CARD_HI.dark(), TEXT_RATIO}, {CARD.dark(), TEXT_RATIO}}},
      {"RED_SOFT light", 0xfdeaea, RED_SOFT.light(), {{RED.light(), TEXT_RATIO}, {MUTED.light(), TEXT_RATIO}}},
      {"BANNER_COLORS[1]", 0xd97706, BANNER_COLORS[1].light(), {{BANNER_LINE.light(), TEXT_RATIO}}},
  };
  auto holds = [](Rgb color, const std::vector<std::pair<Rgb, double>>& against) {
    for (const auto& [other, ratio] : against)
      if (tk::contrast_ratio(color, other) < ratio) return false;
    return true;
  };
  for (const Moved& m : moved) {
    EXPECT_FALSE(holds(m.before, m.against)) << m.name << " was readable already";
    EXPECT_TRUE(holds(m.now, m.against)) << m.name;
    // A few steps of 1/64 of the way back toward the old value fall short.
    EXPECT_FALSE(holds(tk::mix(m.now, m.before, 3.0 / 64), m.against)) << m.name << " moved further than needed";
  }
}

// Server colours reach the cards through product_color: whatever is sent, the
// accent line and icon box stand 3:1 apart from the card and their white letter
// reads 3:1 (bold), in both modes, and a colour that holds already is kept.
TEST(PaletteContrastTest, ServerColoursOfProductsAreSeenOnTheCardInBothModes) {
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 17) {
        const std::string sent = tk::to_hex(static_cast<Rgb>((r << 16) | (g << 8) | b));
        const Color shown =
            product_color(catalog::describe_product("unknown-product", catalog::Json{{"color", sent}}));
        for (tk::Mode mode : {tk::Mode::light, tk::Mode::dark}) {
          const std::string fill = tk::to_hex(shown.value(mode));
          ASSERT_GE(test::wcag_contrast(fill, tk::to_hex(CARD.value(mode))), BOLD_RATIO)
              << sent << " shown as " << fill << " (" << tk::mode_name(mode) << ")";
          ASSERT_GE(test::wcag_contrast("#ffffff", fill), BOLD_RATIO) << sent << " shown as " << fill;
        }
      }
    }
  }
  // Loom's colour was lost on the dark card (1.5:1) and holds on the light one.
  EXPECT_NE(product_color(catalog::describe_product("x", catalog::Json{{"color", "#3F3F46"}})).dark(), 0x3f3f46U);
  EXPECT_EQ(product_color(catalog::describe_product("x", catalog::Json{{"color", "#3F3F46"}})).light(), 0x3f3f46U);
  // Not a colour: the catalog's default, adjusted alike.
  EXPECT_EQ(product_color(catalog::describe_product("x", catalog::Json{{"color", "blau"}})),
            product_color(catalog::describe_product("x", catalog::Json{{"color", catalog::DEFAULT_COLOR}})));
}

}  // namespace
}  // namespace tavirel::launcher::ui
