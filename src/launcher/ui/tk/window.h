// The top-level window ("."): title, geometry, minimum size, maximised state,
// the window manager's close request, and the background every transparent
// widget in it resolves to. Created by the App; interface thread only.
// Geometry texts are "{width}x{height}" or "{width}x{height}+{x}+{y}"; width
// and height are design pixels (scaled like every other size), x and y screen
// pixels. A malformed geometry text throws tk::Error.
#pragma once

#include <functional>
#include <memory>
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
  void set_min_size(int width, int height);
  void set_maximized(bool maximized);
  bool is_maximized() const;
  // "normal", "zoomed", "iconic" or "withdrawn".
  std::string state() const;
  // Replaces the default (destroying the window) when the user asks to close it.
  void on_close(std::function<void()> handler);
  int screen_width() const;
  int screen_height() const;

 protected:
  explicit Window(App& app);
  void build() override;
  void repaint(bool propagate) override;
  void command(std::string_view action, const std::vector<std::string_view>& args) override;

 private:
  friend class App;
  static std::shared_ptr<Window> create_root(App& app);

  Color fill_{"#f2f5fa", "#08111f"};
  Rgb applied_ = 0;
  bool applied_known_ = false;
  std::function<void()> on_close_;
};

}  // namespace tavirel::launcher::ui::tk
