#include "launcher/ui/pages/page_parts.h"

#include <algorithm>

#include "launcher/ui/shell/main_frame.h"
#include "platform/platform.h"

namespace tavirel::launcher::ui {

tk::LabelOptions symbol_label(std::string_view labelled, Color color, tk::Font font) {
  SymbolText parts = split_symbol(labelled, font.size);
  return {.text = std::move(parts.text),
          .text_color = color,
          .font = font,
          .icon = std::move(parts.icon),
          .icon_gap = parts.gap};
}

tk::ButtonOptions symbol_button(std::string_view labelled, tk::ButtonOptions options) {
  SymbolText parts = split_symbol(labelled, options.font ? options.font->size : FS_BODY);
  options.text = std::move(parts.text);
  options.icon = std::move(parts.icon);
  options.icon_gap = parts.gap;
  return options;
}

namespace {

std::string joined(const std::string& icon, const std::string& text) {
  if (icon.empty()) return text;
  return text.empty() ? icon : icon + " " + text;
}

}  // namespace

std::string shown_text(const tk::Label& label) { return joined(label.icon(), label.text()); }
std::string shown_text(const tk::Button& button) { return joined(button.icon(), button.text()); }

bool navigated_to(const MainFrame& main, const View& view) { return main.view() != &view; }

void begin_redraw(RepaintSafeScrollableFrame& page, bool visit) {
  page.cancel_smooth_scroll();
  try {
    if (visit) {
      page.scroll_to(0.0);
    } else {
      page.hold_height();
    }
  } catch (const std::exception&) {
    // A canvas that cannot move or hold stays as it is.
  }
}

void card_space(tk::Widget& card, int height, bool top) {
  // One pixel of the space is the border's own line, left uncovered.
  tk::Frame::create(card, {.height = std::max(1, height - 1)})
      ->pack({.fill = tk::Fill::x, .padx = 14, .pady = top ? tk::Pad{1, 0} : tk::Pad{0, 1}});
}

bool shell_open_or_tell(MainFrame& main, const std::string& target, const std::string& failure) {
  if (!platform::shell_open(target)) return true;
  main.show_error(failure + "\n" + target);
  return false;
}

}  // namespace tavirel::launcher::ui
