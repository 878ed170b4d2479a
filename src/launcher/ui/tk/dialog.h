// A modal box inside the main window: a bordered frame placed over
// the window's content, holding the pointer grab and the keyboard while it
// runs, ended when answered or on Escape. Its children are the layer's
// widgets, created with content() as their parent.
//
// Why not a window of its own: the toolkit maps a new toplevel only once the
// event loop has no idle work left at all (Tk's MapFrame runs the idle queue
// dry first, serving nothing else), so a window whose layout keeps adding idle
// work never shows a new toplevel and stops answering altogether. A frame in
// the main window is mapped by its geometry manager in the next idle round,
// whatever else is pending, and never depends on a window manager.
//
// While it runs, the event loop keeps serving timers, the hand-over and the
// main window's redraws; the grab keeps the pointer off the rest of the
// window, and the box's own key bindings keep Tab among its buttons and
// every other key binding of the window out of reach.
//
// Interface thread only. Sizes are in design pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/tk/frame.h"

namespace tavirel::launcher::ui::tk {

class Button;

struct DialogOptions {
  Color fill{"#ffffff", "#13223d"};
  Color border{"#cfd7e6", "#2f5590"};
  // Square by default: a frame paints its rounded corners' outside in its
  // parent's fill, and the box lies over cards, bars and banners of other
  // colours, whose corners would show as dark or light notches.
  int corner_radius = 0;
};

class Dialog {
 public:
  // A box over the main window; throws tk::Error when the window is gone.
  explicit Dialog(App& app, const DialogOptions& options = {});
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // The parent of the box's widgets.
  Frame& content() { return *box_; }
  // Escape runs `handler` (by default: end()).
  void on_cancel(std::function<void()> handler);

  // Shows the box centred over the main window with the keyboard focus on
  // `buttons.front()`, the default (Tab and Shift+Tab go round `buttons`;
  // Return answers with the focused button, or with the default while the
  // focus is elsewhere in the box), and handles
  // events until end() is called or the box or the window is destroyed. Then
  // puts back the grab and the keyboard focus as they were and removes the box.
  void run(const std::vector<std::shared_ptr<Button>>& buttons);
  // Ends run() once the current event has been handled.
  void end() { ended_ = true; }
  // Called back by the box's keys: "cancel", "default", "next", "previous".
  void key(std::string_view action);

 private:
  App& app_;
  std::shared_ptr<Frame> box_;
  std::string tag_;  // the binding tag of the box's windows, which holds its keys
  std::string callback_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::function<void()> on_cancel_;
  bool running_ = false;
  bool ended_ = false;
};

}  // namespace tavirel::launcher::ui::tk
