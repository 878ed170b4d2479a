// The widget makers of the launcher's look: fonts, pills, cards, primary and
// ghost buttons, the product icon box and section titles. Each returns a new
// widget that is not yet placed (section_title places its row at once). Options
// given by the caller override the maker's defaults field by field.
// Interface thread only; the makers keep no state.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "launcher/catalog.h"
#include "launcher/ui/kit/palette.h"
#include "launcher/ui/tk/widgets.h"

namespace tavirel::launcher::ui {

// A font of the layer's default family.
tk::Font font(int size = FS_BODY, bool bold = false);

// A text that starts with one of the layer's symbols and blanks ("● 실행 중",
// "▶  모두 실행") as the symbol, the words and the gap the blanks make at
// `font_size`, for the icon options of labels and buttons: the symbol is then
// drawn in the layer's symbol font, so every symbol has one size and baseline
// whatever font the words use. A text that does not start that way is all words.
struct SymbolText {
  std::string icon;
  std::string text;
  int gap = 0;
};
SymbolText split_symbol(std::string_view labelled, int font_size);

// `color` in each mode moved the least toward black or white that makes it
// `ratio` apart from `on` there (itself where it is already).
Color readable(Color color, Color on, double ratio);

// The product's colour (its description's, from the catalog) as it is drawn
// on a CARD: its hue, darkened or lifted the least that keeps its bold white
// icon letter at 3:1 and sets it 3:1 apart from the card in each mode, so its
// accent line and icon box are seen whatever the server sends. A colour text
// that is not a colour falls back to the catalog's default.
Color product_color(const catalog::ProductDescription& product);

// A fully rounded badge: the text in `text_color` on `fill`, 20 px high, 9 px
// of space left and right, bold at `size`.
std::shared_ptr<tk::Label> pill(tk::Widget& parent, std::string_view text, Color text_color, Color fill,
                                int size = FS_MICRO, const tk::LabelOptions& options = {});

// A CARD-filled frame with corner radius 14 and a 1 px BORDER border.
std::shared_ptr<tk::Frame> card(tk::Widget& parent, const tk::FrameOptions& options = {});

// Both buttons are 34 px high with the FS_BODY font; disabled, they show GRAY
// text, which the widget layer darkens or lightens where needed to keep 3:1
// contrast on the faded fill (tk::Button).

// An ACCENT button (hover ACCENT_DK), white text, corner radius 9.
std::shared_ptr<tk::Button> primary_btn(tk::Widget& parent, const tk::ButtonOptions& options = {});

// A transparent button with a 1 px OUTLINE border, TEXT, hover CARD_HI,
// corner radius 9: it reads as a button to press on the page and on cards.
std::shared_ptr<tk::Button> ghost_btn(tk::Widget& parent, const tk::ButtonOptions& options = {});

// The message boxes in the kit's colours: a CARD box with TEXT, "예" and
// "확인" as primary buttons, "아니오" as a bordered one with TEXT.
tk::MessageBoxLook message_box_look();

// The product's square icon: `size` px, corner radius 12, the product's colour
// and icon text (its description's), white bold 15 px text.
std::shared_ptr<tk::Label> icon_box(tk::Widget& parent, const catalog::ProductDescription& product, int size = 46);

// A transparent row across the parent (packed at once: 28 px from the sides,
// 16 px above, 4 px below) with `text` at its left in TEXT, bold 15 px; the
// caller may pack buttons at its right end.
std::shared_ptr<tk::Frame> section_title(tk::Widget& parent, std::string_view text);

}  // namespace tavirel::launcher::ui
