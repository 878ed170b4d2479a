/*
 * Small building blocks for pages: symbol texts, card lines and spacing, the start of a redraw,
 * and opening a path. A symbol text is split into text, icon and gap for a label or button, and
 * joined again when a caller asks what is shown. An on/off line is a two-segment line whose
 * strings are turned into a bool. Nothing is kept between calls; a page asks navigated_to() first
 * and hands the answer to begin_redraw() before it destroys its content.
 */
#include "launcher/ui/pages/page_parts.h"

#include <algorithm>

#include "launcher/ui/shell/main_frame.h"
#include "platform/platform.h"

namespace tavirel::launcher::ui {

// The icon is sized from `font`, so pass the font the label will really be drawn in.
tk::LabelOptions symbol_label(std::string_view labelled, Color color, tk::Font font) {
  SymbolText parts = split_symbol(labelled, font.size);
  return {.text = std::move(parts.text),
          .text_color = color,
          .font = font,
          .icon = std::move(parts.icon),
          .icon_gap = parts.gap};
}

// Without a font in `options` the icon is sized for FS_BODY. Text, icon and gap already set by the
// caller are overwritten.
tk::ButtonOptions symbol_button(std::string_view labelled, tk::ButtonOptions options) {
  SymbolText parts = split_symbol(labelled, options.font ? options.font->size : FS_BODY);
  options.text = std::move(parts.text);
  options.icon = std::move(parts.icon);
  options.icon_gap = parts.gap;
  return options;
}

namespace {

// "●" and "실행 중" give "● 실행 중"; when either part is empty the other comes back alone, without a
// stray space.
std::string joined(const std::string& icon, const std::string& text) {
  if (icon.empty()) return text;
  return text.empty() ? icon : icon + " " + text;
}

}  // namespace

std::string shown_text(const tk::Label& label) { return joined(label.icon(), label.text()); }
std::string shown_text(const tk::Button& button) { return joined(button.icon(), button.text()); }

bool navigated_to(const MainFrame& main, const View& view) { return main.view() != &view; }

void begin_redraw(RepaintSafeScrollableFrame& page, bool visit) {
  // A smooth scroll still under way would go on moving the page after the jump or the hold below.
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

// A height of 14 makes a 13 px frame and 1 px of padding on the border's side. The frame is at
// least 1 px high, so a height of 1 takes 2 px.
void card_space(tk::Widget& card, int height, bool top) {
  // One pixel of the space is the border's own line, left uncovered.
  tk::Frame::create(card, {.height = std::max(1, height - 1)})
      ->pack({.fill = tk::Fill::x, .padx = 14, .pady = top ? tk::Pad{1, 0} : tk::Pad{0, 1}});
}

// A result of shell_open that tests true counts as the failure.
bool shell_open_or_tell(MainFrame& main, const std::string& target, const std::string& failure) {
  if (!platform::shell_open(target)) return true;
  main.show_error(failure + "\n" + target);
  return false;
}

}  // namespace tavirel::launcher::ui

namespace tavirel::launcher::ui {

std::shared_ptr<tk::SegmentedButton> segment_line(tk::Widget& card, std::string_view label, int label_width,
                                                  std::vector<std::string> values, std::string value,
                                                  std::function<void(const std::string&)> chosen) {
  auto line = tk::Frame::create(card);
  line->pack({.fill = tk::Fill::x, .padx = 16, .pady = 5});
  // Width and maximum width are equal, so lines given the same label_width start their segments at
  // the same x, however long the labels are.
  tk::Label::create(*line, {.text = std::string(label),
                            .text_color = MUTED,
                            .font = font(),
                            .width = label_width,
                            .max_width = label_width,
                            .anchor = tk::Anchor::w})
      ->pack({.side = tk::Side::left});
  auto segments = tk::SegmentedButton::create(*line, {.values = std::move(values),
                                                      .value = std::move(value),
                                                      .fill = TRACK,
                                                      .border_color = OUTLINE,
                                                      .selected_fill = ACCENT,
                                                      .selected_hover_fill = ACCENT_DK,
                                                      .unselected_hover_fill = NAV_HOVER,
                                                      .text_color = TEXT,
                                                      .font = font(FS_CAPTION, true),
                                                      .command = std::move(chosen)});
  segments->pack({.side = tk::Side::left});
  return segments;
}

std::shared_ptr<tk::SegmentedButton> switch_line(tk::Widget& card, std::string_view label, int label_width, bool on,
                                                 std::function<void(bool)> changed) {
  // The segments report strings: choosing "켬" calls changed(true), choosing "끔" calls
  // changed(false).
  return segment_line(card, label, label_width, {std::string(SWITCH_ON), std::string(SWITCH_OFF)},
                      std::string(on ? SWITCH_ON : SWITCH_OFF),
                      [changed = std::move(changed)](const std::string& segment) { changed(segment == SWITCH_ON); });
}

}  // namespace tavirel::launcher::ui
