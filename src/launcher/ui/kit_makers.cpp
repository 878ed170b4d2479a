/*
 * Builds the labels, frames and buttons that share the launcher's look. Makers that take options
 * copy them, fill in the fields the caller left unset and pass the result to the widget's create
 * function. Both button makers go through button_defaults for their common shape before adding
 * their own colours. The caller places what it gets back, except for section_title, which packs
 * its row itself.
 */
#include "launcher/ui/kit_makers.h"

#include <string>

namespace tavirel::launcher::ui {

tk::Font font(int size, bool bold) { return tk::Font{size, bold}; }

std::shared_ptr<tk::Label> pill(tk::Widget& parent, std::string_view text, Color text_color, Color fill, int size,
                                const tk::LabelOptions& o) {
  // The copy carries along options that have no default here. Each value_or reads the caller's
  // options, so an explicit value wins even when it is zero or empty; a text set there also
  // replaces the text argument.
  tk::LabelOptions options = o;
  options.text = o.text.value_or(std::string(text));
  options.text_color = o.text_color.value_or(text_color);
  options.fill = o.fill.value_or(fill);
  // Far above half the default height, which is 10, so the ends come out fully round.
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

// Sets only what both button kinds have in common. Fill, hover and normal text colours remain as
// the caller gave them, possibly unset, so a maker using this has to supply them.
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
  // With no fill of its own the button shows what lies behind it, so the border marks its shape
  // until hovering fills it.
  options.fill = o.fill.value_or(tk::TRANSPARENT);
  options.hover_fill = o.hover_fill.value_or(CARD_HI);
  options.border_width = o.border_width.value_or(1);
  options.border_color = o.border_color.value_or(BORDER);
  options.text_color = o.text_color.value_or(MUTED);
  return tk::Button::create(parent, options);
}

std::shared_ptr<tk::Label> icon_box(tk::Widget& parent, std::string_view product, int size, const catalog::Json& meta) {
  const auto [icon, color] = catalog::icon_for(product, meta);
  // There are two ways to reach the default colour: text that does not parse is replaced here,
  // while a transparent colour parses and is caught at .fill below. Either way the white icon has
  // a solid colour behind it.
  const Color fill = Color::parse(color).value_or(Color(catalog::DEFAULT_COLOR));
  return tk::Label::create(parent, tk::LabelOptions{
                                       .text = icon,
                                       .text_color = Color("white"),
                                       .fill = fill.is_transparent() ? Color(catalog::DEFAULT_COLOR) : fill,
                                       .font = font(15, true),
                                       .corner_radius = 12,
                                       .width = size,
                                       .height = size,
                                   });
}

std::shared_ptr<tk::Frame> section_title(tk::Widget& parent, std::string_view text) {
  auto row = tk::Frame::create(parent);
  // The uneven padding, 16 above and 4 below, sets the title closer to the content it heads than
  // to what comes before.
  row->pack({.fill = tk::Fill::x, .padx = 28, .pady = {16, 4}});
  auto title = tk::Label::create(*row, {.text = std::string(text), .text_color = TEXT, .font = font(15, true)});
  // Packed to the left, the title leaves the rest of the row free for widgets the caller adds to
  // the returned frame.
  title->pack({.side = tk::Side::left});
  return row;
}

}  // namespace tavirel::launcher::ui
