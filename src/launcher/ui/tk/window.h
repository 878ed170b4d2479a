// The top-level window ("."): title, geometry, minimum size, maximised state,
// the window manager's close request, the screen and the virtual desktop, and
// the background every transparent widget in it resolves to. Created by the
// App; interface thread only.
//
// One unit everywhere: every size and place here is in design pixels, the
// unit of every other size of the layer (screen pixels divided by the display
// scaling). Geometry texts are "{width}x{height}", "{width}x{height}{+|-}{x}{+|-}{y}"
// or "{+|-}{x}{+|-}{y}", as the toolkit's own: "+x" counts from the left edge,
// "-x" from the right; a negative place is written "+-12". x and y are design
// pixels too, so a geometry compares directly with screen_width(),
// screen_height() and virtual_screen(). A malformed geometry text throws tk::Error.
// Listeners of Event::configure on the window hear of every change of its size
// or place (EventInfo holds x, y, width and height as geometry() gives them).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/ui/tk/widget.h"

namespace tavirel::launcher::ui::tk {

class Window : public Widget {
 public:
  void set_fill(Color fill);
  Color fill() const override { return fill_; }

  void set_title(std::string_view title);
  void set_geometry(std::string_view geometry);
  std::string geometry() const;
  // The smallest size the user can give the window, in design pixels; never
  // more than the largest window the screen holds.
  void set_min_size(int width, int height);
  void set_maximized(bool maximized);
  bool is_maximized() const;
  // "normal", "zoomed", "iconic" or "withdrawn".
  std::string state() const;
  // Replaces the default (destroying the window) when the user asks to close it.
  void on_close(std::function<void()> handler);
  // The size of the screen the window is on.
  int screen_width() const;
  int screen_height() const;
  // The whole virtual desktop across all monitors: its left and top edges
  // (negative when a monitor lies left of or above the primary one) and its
  // size. Under X11, the root window (which spans every monitor); under Windows,
  // the system's virtual screen.
  ScreenArea virtual_screen() const;
  // The system's handle of the window that carries the title bar, as `wm
  // frame` names it: on Windows the wrapper window (an HWND) the toolkit makes
  // when the window is first mapped (the window's own before that); under X11
  // the window manager's frame around it, or the window itself while no
  // window manager has taken it in. Empty once the window is gone.
  std::optional<std::uintptr_t> native_frame() const;

 protected:
  explicit Window(App& app);
  void build() override;
  void repaint(bool propagate) override;
  void command(std::string_view action, const std::vector<std::string_view>& args) override;
  std::optional<std::pair<int, int>> screen_place() const override;

 private:
  friend class App;
  static std::shared_ptr<Window> create_root(App& app);

  Color fill_{"#f2f5fa", "#08111f"};
  Rgb applied_ = 0;
  bool applied_known_ = false;
  std::function<void()> on_close_;
};

}  // namespace tavirel::launcher::ui::tk
