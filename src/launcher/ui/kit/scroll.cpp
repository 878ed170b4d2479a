/*
 * Gives scrolling pages one wheel step. A wheel delta becomes a number of scroll units, and each
 * unit is 2 pixels unless the options say otherwise, so a notch of 120 moves a page 20 units, or
 * 40 pixels. Views built elsewhere get the same unit through smooth_wheel.
 */
#include "launcher/ui/kit/scroll.h"

#include "launcher/ui/kit/internal.h"

namespace tavirel::launcher::ui {

namespace {

// Pixels per scroll unit of a page.
constexpr int WHEEL_INCREMENT = 2;

tk::ScrollableFrameOptions page_defaults(const tk::ScrollableFrameOptions& o) {
  tk::ScrollableFrameOptions options = o;
  options.scroll_unit = o.scroll_unit.value_or(WHEEL_INCREMENT);
  options.scrollbar_color = o.scrollbar_color.value_or(BORDER_HI);
  options.scrollbar_hover_color = o.scrollbar_hover_color.value_or(GRAY);
  return options;
}

}  // namespace

int wheel_units(int delta, bool windows_rule) {
  if (!windows_rule) return -delta;
  // Deltas from -5 to 5 divide to 0; the next line turns the nonzero ones into a single unit, so
  // slow touchpad movement still scrolls.
  const int units = -delta / 6;
  if (units == 0 && delta != 0) return delta > 0 ? -1 : 1;
  return units;
}

RepaintSafeScrollableFrame::RepaintSafeScrollableFrame(tk::App& app, tk::Widget& parent,
                                                       const tk::ScrollableFrameOptions& options)
    : tk::ScrollableFrame(app, parent, page_defaults(options)) {}

std::shared_ptr<RepaintSafeScrollableFrame> RepaintSafeScrollableFrame::create(
    tk::Widget& parent, const tk::ScrollableFrameOptions& options) {
  // The constructor is protected, which rules out std::make_shared. attach() runs once the
  // shared_ptr already owns the frame.
  std::shared_ptr<RepaintSafeScrollableFrame> frame(new RepaintSafeScrollableFrame(parent.app(), parent, options));
  frame->attach();
  return frame;
}

bool RepaintSafeScrollableFrame::wheel(const tk::WheelEvent& event) {
  try {
    if (!contains(event)) return false;
    const int units = wheel_units(event.delta, app().windowing_system() != "aqua");
    if (event.shift) {
      if (content_wider()) scroll(units, true);
    } else if (content_taller()) {
      scroll(units);
    }
    // Also reached when the content fits and nothing moved, so the event still counts as handled.
    return true;
  } catch (...) {
    return false;
  }
}

void smooth_wheel(tk::Widget& view) {
  if (auto* scrolling = dynamic_cast<tk::ScrollableFrame*>(&view)) scrolling->set_scroll_unit(WHEEL_INCREMENT);
}

}  // namespace tavirel::launcher::ui
