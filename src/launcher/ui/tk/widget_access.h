// Inside the widget layer: the protected parts of widgets that the layer's
// toolkit callbacks (the application's callback command, the event handlers,
// the focus hand-over, the wheel routing) reach.
// Not for use outside launcher/ui/tk/. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/tk/widget.h"

struct Tk_Window_;

namespace tavirel::launcher::ui::tk::detail {

// Reaches the protected parts of widgets from the layer's toolkit callbacks.
struct WidgetAccess {
  static void command(Widget& widget, std::string_view action, const std::vector<std::string_view>& args) {
    widget.command(action, args);
  }
  static void repaint(Widget& widget, bool propagate) { widget.repaint(propagate); }
  static Tk_Window_* tkwin(const Widget& widget) { return widget.tkwin(); }
  static std::uint64_t id(const Widget& widget) { return widget.id(); }
  static bool takes_focus(const Widget& widget) { return widget.takes_focus(); }
  static std::string focus_name(const Widget& widget) { return widget.focus_name(); }
  static void mark_alive(Widget& widget, Tk_Window_* tkwin);
  // An X event for the widget (XEvent*).
  static void x_event(Widget& widget, void* event);
};

}  // namespace tavirel::launcher::ui::tk::detail
