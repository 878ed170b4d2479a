// Small value types shared by the widget layer's interfaces: fonts, text
// placement, geometry-manager options and pointer events. All sizes are in
// design pixels, before the layer's display scaling.
// Plain values; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavirel::launcher::ui::tk {

class Widget;

// A font of the layer's one family (see App::font_family), by pixel size.
struct Font {
  int size = 13;
  bool bold = false;
  friend constexpr auto operator<=>(const Font&, const Font&) = default;
};

enum class Anchor : std::uint8_t { center, n, ne, e, se, s, sw, w, nw };
enum class Justify : std::uint8_t { left, center, right };

// Space before and after a widget along one axis; `.padx = 16` or `.padx = {16, 4}`.
struct Pad {
  int before = 0;
  int after = 0;
  constexpr Pad() = default;
  constexpr Pad(int both) : before(both), after(both) {}  // NOLINT: implicit on purpose
  constexpr Pad(int before_value, int after_value) : before(before_value), after(after_value) {}
};

struct GridOptions {
  int row = 0;
  int column = 0;
  int rowspan = 1;
  int columnspan = 1;
  std::string_view sticky = "";  // any of "n", "s", "e", "w"
  Pad padx;
  Pad pady;
  int ipadx = 0;
  int ipady = 0;
};

// A row or column of a grid.
struct GridLineOptions {
  int weight = 0;
  std::string_view uniform = "";  // columns of one group share their width equally
  int minsize = 0;
};

enum class Side : std::uint8_t { top, bottom, left, right };
enum class Fill : std::uint8_t { none, x, y, both };

struct PackOptions {
  Side side = Side::top;
  Fill fill = Fill::none;
  bool expand = false;
  std::optional<Anchor> anchor;
  Pad padx;
  Pad pady;
  int ipadx = 0;
  int ipady = 0;
};

struct PlaceOptions {
  int x = 0;
  int y = 0;
  double relx = 0;
  double rely = 0;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<double> relwidth;
  std::optional<double> relheight;
  Anchor anchor = Anchor::nw;
};

// Events a caller may listen to. `click` is a press of the first button;
// `enter` and `leave` ignore moves between a widget and its own children;
// `configure` reports a change of the widget's size and, for the top-level
// window, also a change of its place on the screen (a move alone included).
enum class Event : std::uint8_t { click, enter, leave, configure };

struct EventInfo {
  // click: the pointer position inside the widget. configure of the top-level
  // window: its position on the screen, as Window::geometry() gives it (0 for
  // other widgets).
  int x = 0;
  int y = 0;
  int width = 0;  // configure: the widget's new size
  int height = 0;
  // The widget the event happened on. Listeners see only events of the widget
  // they were added to, never of the widgets inside it, so this is that widget;
  // a handler shared by several widgets tells them apart by it.
  const Widget* widget = nullptr;
};

// A listener added with Widget::add_listener; 0 is never an id.
using ListenerId = std::uint64_t;

// A rectangle of the screen in design pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

using TimerId = std::uint64_t;

}  // namespace tavirel::launcher::ui::tk
