#include "launcher/ui/kit/makers.h"

#include <algorithm>
#include <string>

namespace tavirel::launcher::ui {

tk::Font font(int size, bool bold) { return tk::Font{size, bold}; }

SymbolText split_symbol(std::string_view labelled, int font_size) {
  const std::size_t blank = labelled.find(' ');
  const std::string_view head = labelled.substr(0, blank);
  if (std::find(tk::SYMBOLS.begin(), tk::SYMBOLS.end(), head) == tk::SYMBOLS.end())
    return {{}, std::string(labelled), 0};
  if (blank == std::string_view::npos) return {std::string(head), {}, 0};
  const std::size_t words = labelled.find_first_not_of(' ', blank);
  const int blanks = static_cast<int>((words == std::string_view::npos ? labelled.size() : words) - blank);
  // A blank of the text fonts is about three tenths of their size.
  return {std::string(head), words == std::string_view::npos ? std::string() : std::string(labelled.substr(words)),
          blanks * font_size * 3 / 10};
}

Color readable(Color color, Color on, double ratio) {
  return Color::rgb(tk::readable_on(color.light(), on.light(), ratio), tk::readable_on(color.dark(), on.dark(), ratio));
}

Color product_color(const catalog::ProductDescription& product) {
  const Color fallback(catalog::DEFAULT_COLOR);
  Color color = Color::parse(product.color).value_or(fallback);
  if (color.is_transparent()) color = fallback;
  // Darkened until its white letter reads 3:1, then moved away from the card
  // until it is 3:1 apart: on a dark card the two leave a band of lightness
  // between them, on a light card they are one condition.
  return readable(readable(color, WHITE, 3.0), CARD, 3.0);
}

std::shared_ptr<tk::Label> pill(tk::Widget& parent, std::string_view text, Color text_color, Color fill, int size,
                                const tk::LabelOptions& o) {
  tk::LabelOptions options = o;
  options.text = o.text.value_or(std::string(text));
  options.text_color = o.text_color.value_or(text_color);
  options.fill = o.fill.value_or(fill);
  options.corner_radius = o.corner_radius.value_or(999);
  options.height = o.height.value_or(20);
  options.padx = o.padx.value_or(9);
  options.font = o.font.value_or(font(size, true));
  return tk::Label::create(parent, options);
}

std::shared_ptr<tk::Frame> card(tk::Widget& parent, const tk::FrameOptions& o) {
  tk::FrameOptions options = o;
  options.fill = o.fill.value_or(CARD);
  options.corner_radius = o.corner_radius.value_or(14);
  options.border_width = o.border_width.value_or(1);
  options.border_color = o.border_color.value_or(BORDER);
  return tk::Frame::create(parent, options);
}

namespace {

tk::ButtonOptions button_defaults(const tk::ButtonOptions& o) {
  tk::ButtonOptions options = o;
  options.corner_radius = o.corner_radius.value_or(9);
  options.font = o.font.value_or(font());
  options.height = o.height.value_or(34);
  // The widget layer keeps it readable (3:1 at least) on whatever fill it lands on.
  options.text_color_disabled = o.text_color_disabled.value_or(GRAY);
  return options;
}

}  // namespace

std::shared_ptr<tk::Button> primary_btn(tk::Widget& parent, const tk::ButtonOptions& o) {
  tk::ButtonOptions options = button_defaults(o);
  options.fill = o.fill.value_or(ACCENT);
  options.hover_fill = o.hover_fill.value_or(ACCENT_DK);
  options.text_color = o.text_color.value_or(Color("white"));
  return tk::Button::create(parent, options);
}

std::shared_ptr<tk::Button> ghost_btn(tk::Widget& parent, const tk::ButtonOptions& o) {
  tk::ButtonOptions options = button_defaults(o);
  options.fill = o.fill.value_or(tk::TRANSPARENT);
  options.hover_fill = o.hover_fill.value_or(CARD_HI);
  options.border_width = o.border_width.value_or(1);
  options.border_color = o.border_color.value_or(OUTLINE);
  options.text_color = o.text_color.value_or(TEXT);
  return tk::Button::create(parent, options);
}

tk::MessageBoxLook message_box_look() {
  tk::MessageBoxLook look;
  look.fill = CARD;
  look.border = BORDER_HI;
  look.text = TEXT;
  look.font = font(FS_BODY);
  // White marks at 4.5:1 at least on each badge, in both themes.
  look.error = Color{"#dc2626", "#c4312e"};
  look.warning = ORANGE_FILL;
  look.info = ACCENT;
  look.question = ACCENT;
  look.answer = button_defaults({.text_color = Color("white"), .fill = ACCENT, .hover_fill = ACCENT_DK,
                                 .font = font(FS_BODY, true)});
  // The other answer reads as a button to press, not as a disabled one.
  look.other = button_defaults({.text_color = TEXT, .fill = tk::TRANSPARENT, .hover_fill = CARD_HI,
                                .border_color = BORDER_HI, .border_width = 1});
  return look;
}

std::shared_ptr<tk::Label> icon_box(tk::Widget& parent, const catalog::ProductDescription& product, int size) {
  const Color fill = product_color(product);
  return tk::Label::create(parent, tk::LabelOptions{
                                       .text = product.icon,
                                       .text_color = WHITE,
                                       .fill = fill,
                                       .font = font(15, true),
                                       .corner_radius = 12,
                                       .width = size,
                                       .max_width = size,
                                       .height = size,
                                       // A server's icon text longer than the box is cut to it.
                                       .elide = true,
                                   });
}

std::shared_ptr<tk::Frame> section_title(tk::Widget& parent, std::string_view text) {
  auto row = tk::Frame::create(parent);
  row->pack({.fill = tk::Fill::x, .padx = 28, .pady = {16, 4}});
  auto title = tk::Label::create(*row, {.text = std::string(text), .text_color = TEXT, .font = font(15, true)});
  title->pack({.side = tk::Side::left});
  return row;
}

}  // namespace tavirel::launcher::ui
