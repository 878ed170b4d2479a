// Every text and background pair the dashboard, runs, product, extension and
// settings pages paint, in both appearance modes, computed from the palette:
// regular text under 18 px needs 4.5:1, bold or larger text, symbols that
// carry meaning and tracks 3:1. The pages' own colours are the layer's nearest
// readable values of the palette colours they stand for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/ui/kit/palette.h"
#include "launcher/ui/pages/page_parts.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui {
namespace {

// Both floors are inclusive, since the check below uses EXPECT_GE: a pair at exactly 4.5 passes as
// regular text.
constexpr double TEXT_RATIO = 4.5;
constexpr double BOLD_RATIO = 3.0;
constexpr Color WHITE{"white"};

// One painted pair. The label only goes into the failure message, so colours used in two places
// get a row for each and a failure names the place; the ratio is the lowest contrast that row
// accepts.
struct Pair {
  const char* where;
  Color text;
  Color background;
  double ratio;
};

// No window is built here: the test only reads colours, so a page that starts painting a new pair
// is covered once a row for it is added to the table.
TEST(PagesContrastTest, EveryPairThePagesPaintIsReadableInBothModes) {
  // One label can need several rows: the stop on the product page is checked on BG and again on
  // CARD_HI for hover. The ratio follows the use and not the colours: TEXT on CARD needs 3.0 as a
  // row name but 4.5 in the notes.
  const std::vector<Pair> pairs = {
      // Dashboard.
      {"row name", TEXT, CARD, BOLD_RATIO},
      {"row: busy, starting", ACCENT_LINE, CARD, TEXT_RATIO},
      {"row: running", GREEN, CARD, TEXT_RATIO},
      {"row: stopped, extension", MUTED, CARD, TEXT_RATIO},
      {"report with failures", ORANGE, CARD, TEXT_RATIO},
      {"alert, red", RED, CARD, TEXT_RATIO},
      {"alert, orange", ORANGE, CARD, TEXT_RATIO},
      {"no alerts", GREEN, CARD, TEXT_RATIO},
      {"loading line", MUTED, BG, TEXT_RATIO},
      // Runs.
      {"run dot, failed", RED, CARD, BOLD_RATIO},
      {"run dot", GREEN, CARD, BOLD_RATIO},
      {"run detail, failed", RED, CARD, TEXT_RATIO},
      {"run detail, time", MUTED, CARD, TEXT_RATIO},
      {"runs header", MUTED, BG, TEXT_RATIO},
      // Product page.
      {"category and feature pills (bold)", MUTED, GRAY_SOFT, BOLD_RATIO},
      {"pills' outline on the page", OUTLINE, BG, BOLD_RATIO},
      {"facts, running", GREEN, CARD, TEXT_RATIO},
      {"facts", MUTED, CARD, TEXT_RATIO},
      {"stop on the page (bold)", RED, BG, BOLD_RATIO},
      {"stop on the page, hovered", RED, CARD_HI, BOLD_RATIO},
      {"update button", WHITE, ORANGE_FILL, TEXT_RATIO},
      {"starting (disabled, bold)", MUTED, CARD_HI, BOLD_RATIO},
      {"job text", MUTED, BG, TEXT_RATIO},
      {"progress track's outline on the page", OUTLINE, BG, BOLD_RATIO},
      {"notes", TEXT, CARD, TEXT_RATIO},
      // Extension guide.
      {"step mark, active", WHITE, ACCENT, BOLD_RATIO},
      {"step mark, done", GREEN, GREEN_SOFT, BOLD_RATIO},
      {"step mark, locked", LOCKED_MARK, GRAY_SOFT, BOLD_RATIO},
      {"step title", TEXT, CARD, BOLD_RATIO},
      {"step title, locked", MUTED, CARD, BOLD_RATIO},
      {"step description", MUTED, CARD, TEXT_RATIO},
      {"hint", MUTED, CARD_HI, TEXT_RATIO},
      {"folder caption", TEXT, CARD_HI, BOLD_RATIO},
      {"folder path", MUTED, CARD_HI, TEXT_RATIO},
      {"three steps badge", ACCENT_TEXT, ACCENT_SOFT, BOLD_RATIO},
      // Settings.
      {"fact label", MUTED, CARD, TEXT_RATIO},
      {"fact value", TEXT, CARD, TEXT_RATIO},
      {"theme segment", TEXT, TRACK, BOLD_RATIO},
      {"theme selector's outline", OUTLINE, CARD, BOLD_RATIO},
      {"theme segment, selected", WHITE, ACCENT, BOLD_RATIO},
      {"policy note", MUTED, CARD, TEXT_RATIO},
  };
  for (const Pair& pair : pairs) {
    for (tk::Mode mode : {tk::Mode::light, tk::Mode::dark}) {
      const std::string text = tk::to_hex(pair.text.value(mode));
      const std::string background = tk::to_hex(pair.background.value(mode));
      // EXPECT instead of ASSERT lets the loops go on, so one run reports every pair and mode that
      // falls short.
      EXPECT_GE(test::wcag_contrast(text, background), pair.ratio)
          << pair.where << " (" << tk::mode_name(mode) << "): " << text << " on " << background;
    }
  }
}

// Equality is asked for here, not a minimum: a colour with more contrast than its ratio needs
// fails too if it is not the value readable_on gives.
TEST(PagesContrastTest, ThePagesOwnColoursAreTheNearestReadableValues) {
  const struct {
    const char* name;
    // The colour under test, then the palette colour it starts from and the background it must be
    // readable on: ACCENT_LINE has to be what readable_on makes of ACCENT for 4.5 on CARD.
    Color ours;
    Color from;
    Color on;
    double ratio;
  } own[] = {
      {"LOCKED_MARK", LOCKED_MARK, GRAY, GRAY_SOFT, BOLD_RATIO},
      {"ACCENT_LINE", ACCENT_LINE, ACCENT, CARD, TEXT_RATIO},
  };
  for (const auto& o : own) {
    for (tk::Mode mode : {tk::Mode::light, tk::Mode::dark}) {
      EXPECT_EQ(tk::to_hex(o.ours.value(mode)),
                tk::to_hex(tk::readable_on(o.from.value(mode), o.on.value(mode), o.ratio)))
          << o.name << " (" << tk::mode_name(mode) << ")";
    }
  }
}

}  // namespace
}  // namespace tavirel::launcher::ui
