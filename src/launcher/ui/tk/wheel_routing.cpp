// The application's wheel routing: one generic toolkit handler that offers
// every wheel event to the scrollable frames, newest first, until one consumes
// it, and scrolls each view that the keyboard focus arrives in so that the
// focused window shows (scrollable_frame.h).
#include <tcl.h>
#include <tk.h>

#include <cstdint>
#include <exception>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/scrollable_frame.h"
#include "launcher/ui/tk/widget_access.h"

namespace tavirel::launcher::ui::tk {

namespace {

// Design pixels shown above and below a control the focus brings into view.
constexpr int FOCUS_ROOM = 12;

// Brings `target` into view when it lies in the frame's content.
void focus_in(ScrollableFrame& frame, Tk_Window target) {
  Tk_Window inner = detail::WidgetAccess::tkwin(frame);
  if (inner == nullptr || target == inner || !frame.content_taller()) return;
  int y = 0;
  Tk_Window window = target;
  while (window != nullptr && window != inner) {
    y += Tk_Y(window);
    window = Tk_Parent(window);
  }
  if (window == nullptr) return;
  const tk::App& app = frame.app();
  frame.reveal(app.design(y) - FOCUS_ROOM, app.design(Tk_Height(target)) + 2 * FOCUS_ROOM);
}

int wheel_event(ClientData client_data, XEvent* event) noexcept {
  auto& s = *static_cast<App::Impl*>(client_data);
  try {
    if (s.closing || s.wheel_targets.empty()) return 0;
    int delta = 0;
    unsigned int state = 0;
    int root_x = 0;
    int root_y = 0;
    if (event->type == MouseWheelEvent) {
      delta = static_cast<int>(event->xkey.keycode);
      state = event->xkey.state;
      root_x = event->xkey.x_root;
      root_y = event->xkey.y_root;
    } else if (event->type == ButtonPress && (event->xbutton.button == 4 || event->xbutton.button == 5)) {
      delta = event->xbutton.button == 4 ? 120 : -120;
      state = event->xbutton.state;
      root_x = event->xbutton.x_root;
      root_y = event->xbutton.y_root;
    } else {
      return 0;
    }
    Tk_Window target = Tk_CoordsToWindow(root_x, root_y, s.main_window);
    if (target == nullptr) target = Tk_IdToWindow(event->xany.display, event->xany.window);
    if (target == nullptr) return 0;
    const WheelEvent wheel{delta, (state & ShiftMask) != 0, target};
    const std::vector<std::uint64_t> ids = s.wheel_targets;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      Widget* widget = s.find(*it);
      if (widget == nullptr) continue;
      auto* frame = static_cast<ScrollableFrame*>(widget);
      auto keep = frame->shared_from_this();
      bool consumed = false;
      s.guarded([&] { consumed = frame->wheel(wheel); });
      if (consumed) return 1;
    }
    return 0;
  } catch (...) {
    s.report(std::current_exception());
    return 0;
  }
}

// The keyboard focus arriving at a window inside a scrolling view scrolls the
// view the least that shows the window with a little room around it: Tab
// never moves onto a control out of sight, whatever the page. Views nested in
// views each bring the window in, the innermost first. Never consumes the event.
int focus_event(ClientData client_data, XEvent* event) noexcept {
  if (event->type != FocusIn) return 0;
  // The window that now has the focus itself, not its ancestors.
  const int how = event->xfocus.detail;
  if (how != NotifyAncestor && how != NotifyInferior && how != NotifyNonlinear) return 0;
  auto& s = *static_cast<App::Impl*>(client_data);
  if (s.closing || s.wheel_targets.empty()) return 0;
  Tk_Window target = Tk_IdToWindow(event->xany.display, event->xany.window);
  if (target == nullptr) return 0;
  const std::vector<std::uint64_t> ids = s.wheel_targets;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    Widget* widget = s.find(*it);
    if (widget == nullptr || !widget->exists()) continue;
    auto* frame = static_cast<ScrollableFrame*>(widget);
    auto keep = frame->shared_from_this();
    s.guarded([&] { focus_in(*frame, target); });
  }
  return 0;
}

int generic_event(ClientData client_data, XEvent* event) noexcept {
  if (event->type == FocusIn) return focus_event(client_data, event);
  return wheel_event(client_data, event);
}

}  // namespace

void detail::install_wheel_handler(App::Impl& app) { Tk_CreateGenericHandler(generic_event, &app); }

void detail::remove_wheel_handler(App::Impl& app) { Tk_DeleteGenericHandler(generic_event, &app); }

}  // namespace tavirel::launcher::ui::tk
