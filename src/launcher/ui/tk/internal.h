// Inside the widget layer: the application's state (App::Impl), the argument
// vectors every toolkit command is issued through, and the canvas drawing of
// rounded shapes and texts that labels, buttons, frames and the other drawn
// widgets share. Not for use outside launcher/ui/tk/.
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/message_box.h"
#include "launcher/ui/tk/tcl_ref.h"
#include "launcher/ui/tk/types.h"
#include "launcher/ui/tk/widget.h"

struct Tcl_Interp;
struct Tk_Window_;
struct Tk_Font_;

namespace tavirel::launcher::ui::tk {

class ScrollableFrame;

namespace detail {

struct FocusReturn;  // focus_return.cpp

// Copies an option the caller gave into `field`; true when that changed it (so
// only a real change reaches the toolkit).
template <typename T>
bool take(const std::optional<T>& given, T& field) {
  if (!given || *given == field) return false;
  field = *given;
  return true;
}

class HandoverQueue;
class Argv;

// A corner image: one quarter of a rounded rectangle, pre-blended against the
// colour outside it, so the toolkit draws it as an opaque picture (no
// per-draw blending, no jagged arc). Keyed by the theme colours themselves: a
// mode switch re-renders each image in place, and every canvas showing it
// follows without a command of its own.
struct CornerKey {
  Color outer;
  Color fill;
  Color border;
  int border_width = 0;
  int radius = 0;
  int corner = 0;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
  bool operator==(const CornerKey&) const = default;
};

struct CornerKeyHash {
  std::size_t operator()(const CornerKey& key) const noexcept;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// The pixels of one corner image in a mode, 0xRRGGBB row by row.
std::vector<Rgb> render_corner(const CornerKey& key, Mode mode);

}  // namespace detail

struct App::Impl {
  App* owner = nullptr;
  Tcl_Interp* interp = nullptr;
  Tk_Window_* main_window = nullptr;
  std::shared_ptr<Window> root;
  Mode mode = Mode::light;
  double scaling = 1.0;
  std::string family;
  std::string windowing;
  std::uint64_t calls = 0;
  std::uint64_t next_id = 1;
  ListenerId next_listener = 1;
  bool closing = false;
  bool wheel_installed = false;

  // Live widgets by id; ids grow with creation, so parents come before children.
  std::map<std::uint64_t, Widget*> widgets;
  // Scrollable frames that take wheel events, oldest first.
  std::vector<std::uint64_t> wheel_targets;

  std::unordered_map<std::string, detail::Obj, detail::StringHash, std::equal_to<>> words;
  std::unordered_map<Rgb, detail::Obj> colors;
  std::vector<void*> kept_colors;   // XColor*: every colour in use stays allocated
  std::vector<void*> kept_borders;  // Tk_3DBorder
  struct FontEntry {
    detail::Obj name;
    Tk_Font_* font = nullptr;
  };
  std::map<Font, FontEntry> fonts;
  std::map<Font, FontEntry> symbol_fonts;  // the same sizes in the symbol family
  std::optional<std::string> symbol_family;  // chosen at first use
  // A canvas never shown that keeps every corner image displayed (corner()).
  static constexpr std::string_view KEEPING_CANVAS = ".tavirel_keeping";
  std::unordered_map<detail::CornerKey, detail::Obj, detail::CornerKeyHash> corners;
  // Puts the current mode's pixels into every corner image whose colours differ by mode.
  void rerender_corners();

  struct Timer;
  std::unordered_map<TimerId, std::unique_ptr<Timer>> timers;
  TimerId next_timer = 1;

  std::shared_ptr<detail::HandoverQueue> handover;
  std::function<bool(const MessageRequest&)> message_hook;
  MessageBoxLook message_look;
  int open_boxes = 0;  // dialogs running
  std::uint64_t focused = 0;  // the layer widget with the keyboard focus, 0 for none
  std::shared_ptr<detail::FocusReturn> focus_return;  // a focus hand-over under way
  // The widget a hand-over focused in place of the one it looked for, and
  // that one's identity, until the focus moves on.
  std::uint64_t stand_in = 0;
  std::vector<std::string> stand_in_for;
  std::function<void(std::exception_ptr)> error_handler;

  // Issues one toolkit command; counts it. Returns the Tcl status.
  int eval(const detail::Argv& argv);
  // The same, throwing tk::Error with the toolkit's message on failure.
  void eval_or_throw(const detail::Argv& argv);
  std::string result() const;
  int result_int() const;
  double result_double() const;

  // Shared values: words, colours (kept allocated), fonts (created on first use).
  Tcl_Obj* word(std::string_view text);
  Tcl_Obj* color(Rgb value);
  void keep(const Color& color);
  Tcl_Obj* font(Font font);
  Tk_Font_* tk_font(Font font);
  Tcl_Obj* symbol_font(Font font);
  Tk_Font_* tk_symbol_font(Font font);
  const std::string& symbols_family();
  Tcl_Obj* corner(const detail::CornerKey& key);

  int px(int design) const noexcept;
  Rgb resolve(const Color& color) const noexcept { return color.value(mode); }

  // Runs a callback; a failure goes to the error handler. Takes the callable as
  // it is, so guarding allocates nothing.
  template <typename Action>
  void guarded(Action&& action) noexcept {
    try {
      action();
    } catch (...) {
      report(std::current_exception());
    }
  }
  void report(std::exception_ptr failure) noexcept;

  // Undoes whatever start-up has done so far (all of it, for a full App);
  // the interpreter is gone afterwards.
  void shut_down() noexcept;

  Widget* find(std::uint64_t id) const;
  void root_died();
  ScrollableFrame* wheel_target_for(Tk_Window_* target, int delta, bool shift, bool& consumed);
};

namespace detail {

// An argument vector of one toolkit command; each word is referenced for the
// vector's life. Words are typed, never parsed as a script.
class Argv {
 public:
  explicit Argv(App::Impl& app) : app_(app) {}
  ~Argv();
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;

  // A fixed word of the toolkit's language ("canvas", "-fill"), shared.
  Argv& operator()(std::string_view word);
  Argv& add(Tcl_Obj* object);
  Argv& add(const Obj& object) { return add(object.get()); }
  // A text given by a caller: always one word, shown as it is.
  Argv& text(std::string_view value);
  Argv& num(long value);
  Argv& real(double value);
  Argv& rgb(Rgb value);
  Argv& font(Font value);

  int size() const noexcept { return static_cast<int>(words_.size()); }
  Tcl_Obj* const* data() const noexcept { return words_.data(); }

 private:
  App::Impl& app_;
  std::vector<Tcl_Obj*> words_;
};

std::string_view anchor_name(Anchor anchor);
std::string_view justify_name(Justify justify);

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

// A rounded rectangle: theme colours (never transparent) and screen pixels.
struct ShapeLook {
  std::array<Color, 4> outer{};  // what lies outside each corner (same order as CornerKey::corner)
  Color fill;
  Color border;
  int border_width = 0;
  int radius = 0;
  bool operator==(const ShapeLook&) const = default;
  static ShapeLook uniform(Color outer, Color fill, Color border, int border_width, int radius) {
    return ShapeLook{{outer, outer, outer, outer}, fill, border, border_width, radius};
  }
};

// A rounded rectangle made of canvas items: rectangles for the straight parts,
// four corner images for the arcs. As a backdrop it covers the whole canvas
// and lets the canvas background carry the border (or the fill), which saves
// items. Items are made only once something visible needs them, and later
// calls touch only what changed.
class ShapeItems {
 public:
  // Returns true when new items were created (the owner raises what lies above).
  // Items carry the tags "{tag}" and "{tag}fill", "{tag}c0".."{tag}c3" when
  // `tag` is not empty, so that their state can be read back (probe.h).
  bool paint(App::Impl& app, Tcl_Obj* canvas, const Rect& rect, const ShapeLook& look, bool backdrop,
             std::string_view tag = "");
  // The canvas background a backdrop needs.
  static Color backdrop_background(const ShapeLook& look) {
    return look.border_width > 0 ? look.border : look.fill;
  }
  void set_hidden(App::Impl& app, Tcl_Obj* canvas, bool hidden);
  bool has_items() const noexcept { return inner_ != 0 || outer_ != 0 || corners_[0] != 0; }
  int inner_item() const noexcept { return inner_; }
  int corner_item(int corner) const noexcept { return corners_[static_cast<std::size_t>(corner)]; }

 private:
  struct RectState {
    Rect rect;
    Rgb color = 0;
  };
  int outer_ = 0;
  int inner_ = 0;
  std::array<int, 4> corners_{};
  RectState outer_state_;
  RectState inner_state_;
  std::array<std::pair<int, int>, 4> corner_at_{};
  std::array<CornerKey, 4> corner_key_{};
  std::array<bool, 4> corner_blank_{};
  bool hidden_ = false;
};

// One text item on a canvas.
class TextItem {
 public:
  struct Look {
    std::string_view text;
    Rgb color = 0;
    Font font;
    int wrap = 0;  // screen pixels, 0 = none
    Justify justify = Justify::left;
    Anchor anchor = Anchor::center;
    int x = 0;
    int y = 0;
  };
  // Returns true when the item was created by this call (tagged `tag`).
  bool paint(App::Impl& app, Tcl_Obj* canvas, const Look& look, std::string_view tag = "");
  void raise(App::Impl& app, Tcl_Obj* canvas) const;
  int id() const noexcept { return id_; }

 private:
  int id_ = 0;
  std::string text_;
  Rgb color_ = 0;
  Font font_;
  int wrap_ = 0;
  Justify justify_ = Justify::left;
  Anchor anchor_ = Anchor::center;
  int x_ = 0;
  int y_ = 0;
};

// A symbol shown as an icon (symbols.h): a glyph of the symbol font, or shapes
// for a drawn symbol, its baseline on the text's. Items carry `tag`.
class IconItems {
 public:
  struct Look {
    std::string_view symbol;
    Rgb color = 0;
    Rgb backdrop = 0;  // the fill behind the icon (drawn symbols cover with it)
    Font font;
    int x = 0;         // centre of the icon's cell, screen pixels
    int baseline = 0;
  };
  // Returns true when items were created by this call.
  bool paint(App::Impl& app, Tcl_Obj* canvas, const Look& look, std::string_view tag);
  void clear(App::Impl& app, Tcl_Obj* canvas);
  void raise(App::Impl& app, Tcl_Obj* canvas) const;
  bool empty() const noexcept { return items_.empty(); }

 private:
  // How a drawn symbol's rectangle is filled: not at all, with the backdrop
  // (covering what is behind it) or with the icon's colour.
  enum class Fill : std::uint8_t { none, backdrop, color };
  std::vector<int> items_;
  std::vector<Fill> fills_;  // drawn symbols: one per item
  std::string symbol_;
  Font font_;
  int x_ = 0;
  int baseline_ = 0;
  Rgb color_ = 0;
  Rgb backdrop_ = 0;
};

// The space between an icon and its text: `given` when not negative, else half
// the font size (design pixels).
inline int icon_gap_or_default(int given, Font font) { return given >= 0 ? given : (font.size + 1) / 2; }

// The width of a one-line icon cell for a font, screen pixels: wide enough for
// every symbol, so that texts after different icons line up.
int icon_cell(App::Impl& app, Font font);

// `text` on one line cut to fit `width` screen pixels in the font: itself when
// it fits, else its longest beginning that fits with "…" after it, cut between
// characters (never inside a UTF-8 sequence); line breaks count as spaces.
std::string elide_text(App::Impl& app, Font font, std::string_view text, int width);

// `text` wrapped at `wrap` screen pixels (0: only where it breaks) in at most
// `lines` lines: itself when it fits, else its longest beginning that does with
// "…" after it, cut between characters.
std::string cut_to_lines(App::Impl& app, Font font, std::string_view text, int wrap, int lines, Justify justify);

// The toolkit state of a Surface: what was last applied, so that repaints
// issue commands only for what changed.
struct SurfaceParts {
  ShapeItems backdrop;
  TextItem text;
  IconItems icon;
  // The last elision, reused while text, font and room stay the same.
  std::string elide_source;
  Font elide_font;
  int elide_width = -1;
  std::string elided;
  // The last cut to a line limit, the same way.
  std::string cut_source;
  Font cut_font;
  int cut_wrap = -1;
  int cut_lines = 0;
  std::string cut;
  bool background_applied = false;
  Rgb background = 0;
  int ring_width = 0;  // flat frames: highlight ring
  Rgb ring = 0;
  int requested_width = -1;
  int requested_height = -1;
  bool takes_focus = false;
};

// Where a text of the given anchor sits inside a box (x, y, w, h) with padding.
std::pair<int, int> anchor_point(Anchor anchor, int w, int h, int padx, int pady);

// Size of a text laid out in the font, screen pixels.
struct TextSize {
  int width = 0;
  int height = 0;
};
TextSize measure_text(App::Impl& app, Font font, std::string_view text, int wrap, Justify justify);

// Canvas command helpers; each is one toolkit command.
int create_item(App::Impl& app, Argv& argv);

// Runs a "configure" of `window` (colours, cursor, focus) and puts back the size
// its geometry manager had asked for. A canvas re-requests its -width and
// -height on every configure, which for a canvas whose children set its size
// would shrink it until the next layout pass: every window below would be
// moved twice and redrawn (flicker, and a storm of exposures).
void configure_keeping_size(App::Impl& app, Tk_Window_* window, const Argv& argv);

}  // namespace detail
}  // namespace tavirel::launcher::ui::tk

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

// The layer's generic event handlers (wheel events; focus arriving inside
// a scrolling view, which scrolls it into view), installed by App.
void install_wheel_handler(App::Impl& app);
void remove_wheel_handler(App::Impl& app);

// The focus across redraws (focus_return.cpp): a layer widget got or lost the
// keyboard focus; the focused widget is being destroyed; forget any pending
// hand-over (a dialog gives the focus back itself).
void focus_arrived(App::Impl& app, Widget& widget);
void focus_left(App::Impl& app, Widget& widget);
void focused_widget_dying(App::Impl& app, Widget& widget);
void forget_focus_return(App::Impl& app);

// The toolkit callback command every widget command goes through:
// "::tavirel_tk <widget id> <action> <arguments...>".
inline constexpr std::string_view CALLBACK_COMMAND = "::tavirel_tk";

}  // namespace tavirel::launcher::ui::tk::detail
