// Texts of labels and buttons: fixed widths that clip, elision with "…" that
// never splits a character, and icons: every symbol of the layer in one font,
// at one size and on the text's baseline.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "launcher/ui/tk/widgets.h"
#include "support/host_system.h"
#include "support/ui_probe.h"
#include "ui/ui_fixture.h"

namespace tavirel::launcher::ui::tk {
namespace {

class TextTest : public test::UiTest {};

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

TEST_F(TextTest, AFixedWidthClipsAndElisionCutsBetweenWholeCharacters) {
  const std::string name = "한국어 상품 이름이 아주 길어서 이름 칸을 넘칩니다";
  auto grown = Label::create(root(), {.text = name, .width = 150, .anchor = Anchor::w});
  auto clipped = Label::create(root(), {.text = name, .width = 150, .max_width = 150, .anchor = Anchor::w});
  auto elided = Label::create(
      root(), {.text = name, .width = 150, .max_width = 150, .padx = 4, .anchor = Anchor::w, .elide = true});
  auto fits = Label::create(root(), {.text = "짧은 이름", .width = 150, .max_width = 150, .elide = true});
  auto button = Button::create(root(), {.text = name, .max_width = 120, .elide = true});
  for (Widget* widget :
       std::initializer_list<Widget*>{grown.get(), clipped.get(), elided.get(), fits.get(), button.get()}) {
    widget->pack({.anchor = Anchor::w});
  }
  settle();
  EXPECT_GT(grown->width(), 150);  // a width alone is only a minimum
  EXPECT_EQ(clipped->width(), 150);
  EXPECT_EQ(probe::text(*clipped), name);
  EXPECT_EQ(elided->width(), 150);
  EXPECT_EQ(elided->text(), name);
  EXPECT_EQ(probe::text(*fits), "짧은 이름");

  const std::string shown = probe::text(*elided);
  const std::string ellipsis = "…";
  ASSERT_GT(shown.size(), ellipsis.size());
  ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
  const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
  ASSERT_EQ(name.compare(0, kept.size(), kept), 0) << shown;
  EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0U, 0x80U) << "cut inside a character";
  const int room = 150 - 2 * 4;
  EXPECT_LE(app().text_width(Font{}, shown), room);
  // The next whole character would not have fitted.
  std::size_t next = kept.size();
  while (name[next] == ' ') ++next;
  next += utf8_length(static_cast<unsigned char>(name[next]));
  EXPECT_GT(app().text_width(Font{}, name.substr(0, next) + ellipsis), room);

  EXPECT_EQ(button->width(), 120);
  const std::string on_button = probe::text(*button);
  EXPECT_EQ(on_button.substr(on_button.size() - ellipsis.size()), ellipsis);

  // More room shows more of the text; enough room shows all of it.
  elided->configure({.width = 250, .max_width = 250});
  settle();
  EXPECT_GT(probe::text(*elided).size(), shown.size());
  elided->configure({.max_width = 0});
  settle();
  EXPECT_EQ(probe::text(*elided), name);
}

TEST_F(TextTest, AWrappedTextFollowsTheWidthItIsGivenAndEndsAtItsLineLimit) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "서버가 보낸 긴 안내 문장이 자리를 넘칩니다 ";
  auto place = Frame::create(root(), {.width = 300, .height = 400, .fixed_size = true});
  place->pack({.anchor = Anchor::nw});
  auto fitted = Label::create(*place, {.text = text, .wraplength = 600, .fit_width = true, .anchor = Anchor::nw});
  fitted->pack({.fill = Fill::x});
  auto fixed = Label::create(*place, {.text = text, .wraplength = 600, .anchor = Anchor::nw});
  fixed->pack({.fill = Fill::x});
  settle();
  EXPECT_EQ(fitted->width(), 300);
  EXPECT_LE(probe::text_right_edge(*fitted), fitted->width()) << "wraps inside its place";
  EXPECT_GT(probe::text_right_edge(*fixed), fixed->width()) << "a fixed wrap is cut at the edge";
  const int narrow = fitted->height();
  EXPECT_GE(probe::item_box(*fitted, "text").height, probe::item_box(*fixed, "text").height);

  place->configure({.width = 500});
  settle();
  EXPECT_EQ(fitted->width(), 500);
  EXPECT_LE(probe::text_right_edge(*fitted), 500);
  EXPECT_LT(fitted->height(), narrow) << "fewer lines at the wider wrap";

  auto limited = Label::create(*place, {.text = text, .wraplength = 200, .max_lines = 2, .anchor = Anchor::nw});
  limited->pack({.anchor = Anchor::w});
  settle();
  const int line = probe::font_metric(*limited, "text", "-linespace");
  EXPECT_EQ(probe::item_box(*limited, "text").height, 2 * line);
  const std::string shown = probe::text(*limited);
  EXPECT_EQ(shown.substr(shown.size() - std::string("…").size()), "…");
  EXPECT_EQ(limited->text(), text);
  limited->configure({.max_lines = 0});
  settle();
  EXPECT_GT(probe::item_box(*limited, "text").height, 2 * line);
}

TEST_F(TextTest, EverySymbolShowsInOneFontAtOneSizeOnTheTextsBaseline) {
  // Windows draws them all in Segoe UI Symbol. Wine has no such font (nor one
  // with every symbol): its fallback takes them from the host's fonts, so the
  // family and the glyphs' width in the icon's cell go unchecked there.
  const bool one_symbol_font = !test::under_wine();
  std::vector<std::shared_ptr<Label>> rows;
  for (std::string_view symbol : SYMBOLS) {
    rows.push_back(Label::create(root(), {.text = "워크스페이스", .font = Font{13, true}, .width = 220,
                                          .padx = 12, .anchor = Anchor::w, .icon = std::string(symbol)}));
    rows.back()->pack({.anchor = Anchor::w});
  }
  settle();
  const std::string family = app().symbol_family();
  ASSERT_FALSE(family.empty());
  for (Mode mode : {Mode::light, Mode::dark}) {
    app().set_appearance_mode(mode);
    settle();
    const probe::ScreenRect first_text = probe::item_box(*rows[0], "text");
    const int text_baseline = first_text.y + probe::font_metric(*rows[0], "text", "-ascent");
    // The ascent of the symbol font at the text's size ("◷" is drawn unscaled).
    const auto clock = std::find(SYMBOLS.begin(), SYMBOLS.end(), "◷") - SYMBOLS.begin();
    const int ascent = probe::font_metric(*rows[static_cast<std::size_t>(clock)], "icon", "-ascent");
    for (std::size_t i = 0; i < SYMBOLS.size(); ++i) {
      const std::string_view symbol = SYMBOLS[i];
      const Label& row = *rows[i];
      // Texts after different icons line up, and share one baseline.
      const probe::ScreenRect text = probe::item_box(row, "text");
      EXPECT_EQ(text.x, first_text.x) << symbol;
      EXPECT_EQ(text.y + probe::font_metric(row, "text", "-ascent"), text_baseline) << symbol;
      const probe::ScreenRect icon = probe::item_box(row, "icon");
      if (one_symbol_font) {
        EXPECT_GE(icon.x, 12) << symbol;
      }
      EXPECT_LE(icon.x + icon.width, text.x) << symbol;
      if (drawn_symbol(symbol)) {
        // Drawn shapes: as tall as the font's box glyphs, standing on the baseline.
        EXPECT_NEAR(icon.y + icon.height, text_baseline, 1) << symbol;
        EXPECT_NEAR(icon.height, 0.7 * 13, 3) << symbol;  // the box holds the outline
        continue;
      }
      if (one_symbol_font) {
        EXPECT_EQ(probe::family_drawing(row, "icon", symbol), family) << symbol;
      }
      // The glyphs the fonts draw small are drawn larger, on the same baseline.
      const int own_ascent = probe::font_metric(row, "icon", "-ascent");
      if (symbol_scale(symbol) == 1.0) {
        EXPECT_EQ(own_ascent, ascent) << symbol;
      } else {
        EXPECT_GT(own_ascent, ascent) << symbol;
      }
      EXPECT_EQ(icon.y + own_ascent, text_baseline) << symbol;
      EXPECT_EQ(probe::item_fill(row, "icon"), probe::text_color(row)) << symbol;
    }
  }
  if (!one_symbol_font) {
    GTEST_SKIP() << "Wine has no Segoe UI Symbol font: the host's DejaVu Sans and Noto Sans CJK KR draw the "
                    "symbols (not in one font, and \"↗\" as wide as the icon's cell)";
  }
}

TEST_F(TextTest, AnIconAloneOrChangedKeepsTheWidgetTidy) {
  auto close = Button::create(root(), {.font = Font{13}, .width = 30, .height = 30, .padx = 0, .icon = "✕"});
  auto row = Label::create(root(), {.text = "실행 기록", .icon = "◷"});
  close->pack();
  row->pack();
  settle();
  const probe::ScreenRect icon = probe::item_box(*close, "icon");
  EXPECT_NEAR(icon.x + icon.width / 2, 15, 1);  // centred in the button
  const int with_icon = row->width();
  row->configure({.icon = ""});
  settle();
  EXPECT_EQ(probe::item_box(*row, "icon").width, 0);
  EXPECT_LT(row->width(), with_icon);
  row->configure({.icon = "⧉"});
  settle();
  EXPECT_GT(probe::item_box(*row, "icon").width, 0);
}

}  // namespace
}  // namespace tavirel::launcher::ui::tk
