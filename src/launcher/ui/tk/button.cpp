/*
 * Turns pointer, focus and key events into a few state flags and derives the button's colours from
 * them, on top of what Surface provides. The event handlers change the hover, press and focus
 * flags and ask for a repaint when the look changes; look(), text_look() and paint_extras() then
 * work out fill, text and focus ring from those flags. Clicks and the key bindings both end in
 * invoke(), the one place that runs the command. Setters also work while the widget does not
 * exist: they store the value and skip the drawing.
 */
#include "launcher/ui/tk/button.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/option_take.h"
#include "launcher/ui/tk/shape.h"
#include "launcher/ui/tk/tcl_command.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
// Held through a unique_ptr to a type the header only declares, so the destructor has to be
// defined below this point, where the type is complete.
struct ButtonParts {
  ShapeItems ring;
};
}  // namespace detail

namespace {

constexpr Color DEFAULT_FILL{"#2457f5", "#2457f5"};
constexpr Color DEFAULT_TEXT{"white"};
constexpr Color DEFAULT_DISABLED_TEXT{"#98a2b3", "#5d7290"};
// Unscaled; paint_extras() passes it through px() before use.
constexpr int FOCUS_INSET = 3;

}  // namespace

Button::Button(App& app, Widget& parent, const ButtonOptions& o)
    : Surface(app, &parent),
      text_(o.text.value_or("")),
      text_color_(o.text_color.value_or(DEFAULT_TEXT)),
      text_color_disabled_(o.text_color_disabled.value_or(DEFAULT_DISABLED_TEXT)),
      fill_(o.fill.value_or(DEFAULT_FILL)),
      hover_fill_(o.hover_fill),
      border_color_(o.border_color.value_or(TRANSPARENT)),
      border_width_(o.border_width.value_or(0)),
      radius_(o.corner_radius.value_or(8)),
      font_(o.font.value_or(Font{})),
      width_(o.width.value_or(0)),
      height_(o.height.value_or(0)),
      padx_(o.padx.value_or(12)),
      anchor_(o.anchor.value_or(Anchor::center)),
      command_(o.command.value_or(nullptr)),
      enabled_(o.enabled.value_or(true)),
      extra_(std::make_unique<detail::ButtonParts>()) {
  pressed_fill_ = o.pressed_fill;
  fill_disabled_ = o.fill_disabled;
  icon_ = o.icon.value_or("");
  // -1 marks a gap that was not given. text_look() resolves it with the current font on each call,
  // so a default gap can follow a later font change.
  icon_gap_ = o.icon_gap.value_or(-1);
  max_width_ = o.max_width.value_or(0);
  elide_ = o.elide.value_or(false);
}

Button::~Button() = default;

// The constructor is protected, so std::make_shared cannot reach it and the object is built with
// new.
std::shared_ptr<Button> Button::create(Widget& parent, const ButtonOptions& options) {
  std::shared_ptr<Button> button(new Button(parent.app(), parent, options));
  button->attach();
  button->keep_state_colors();
  // Hover, clicks and focus; key bindings come with the first focus.
  button->listen(EnterWindowMask | LeaveWindowMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                 FocusChangeMask);
  return button;
}

// Sorts the changes into those that need a new size and those that only need new paint. The |=
// does not short-circuit, so every take() runs even after one has reported a change.
void Button::configure(const ButtonOptions& o) {
  bool size = false;
  bool paint = false;
  size |= detail::take(o.text, text_);
  size |= detail::take(o.font, font_);
  size |= detail::take(o.width, width_);
  size |= detail::take(o.height, height_);
  size |= detail::take(o.padx, padx_);
  size |= detail::take(o.max_width, max_width_);
  size |= detail::take(o.elide, elide_);
  size |= detail::take(o.icon, icon_);
  size |= detail::take(o.icon_gap, icon_gap_);
  paint |= detail::take(o.anchor, anchor_);
  paint |= detail::take(o.text_color, text_color_);
  paint |= detail::take(o.text_color_disabled, text_color_disabled_);
  paint |= detail::take(o.fill, fill_);
  paint |= detail::take(o.border_color, border_color_);
  paint |= detail::take(o.border_width, border_width_);
  paint |= detail::take(o.corner_radius, radius_);
  // These fields are optional themselves, where empty means "derive the colour". An option left
  // empty keeps the field, so a colour once set can be replaced here but not cleared.
  for (auto [given, field] : {std::pair{&o.hover_fill, &hover_fill_}, std::pair{&o.pressed_fill, &pressed_fill_},
                               std::pair{&o.fill_disabled, &fill_disabled_}}) {
    if (*given && *field != *given) {
      *field = *given;
      paint = true;
    }
  }
  // Nothing drawn depends on the command, so it asks for no repaint; giving an empty function
  // removes it.
  if (o.command) command_ = *o.command;
  if (o.enabled && *o.enabled != enabled_) {
    set_enabled(*o.enabled);
  }
  keep_state_colors();
  if (!exists() || (!size && !paint)) return;
  if (size) update_size();
  repaint(true);
}

void Button::keep_state_colors() {
  // Colours shown only on hover or while disabled are allocated up front, so
  // the first hover costs no round trip to the X server.
  App::Impl& s = app().impl();
  if (hover_fill_) s.keep(*hover_fill_);
  if (pressed_fill_) s.keep(*pressed_fill_);
  if (fill_disabled_) s.keep(*fill_disabled_);
  s.keep(text_color_disabled_);
}

void Button::set_text(std::string_view text) {
  if (text == text_) return;
  // The temporary copies the characters first, so the view may point into text_ itself.
  text_ = std::string(text);
  if (!exists()) return;
  update_size();
  repaint(true);
}

// Drops a press in progress, so a release that arrives after disabling and enabling again runs
// nothing. The hover flag is kept, because pointer() tracks it while disabled too.
void Button::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  pressed_ = false;
  pressed_inside_ = false;
  if (!exists()) return;
  set_cursor(enabled ? "hand2" : "");
  repaint(true);
}

void Button::invoke() {
  if (!enabled_ || !exists() || !command_) return;
  // A copy: the command may reconfigure or destroy this button.
  std::function<void()> action = command_;
  // Last statement on purpose: no member may be touched once the command has returned.
  action();
}

namespace {

// How far a disabled button fades toward what lies behind it.
constexpr double DISABLED_FADE = 0.5;

// A pressed fill: darker by a step that looks alike on every fill, light or
// dark: the least move toward black that sets it 1.2:1 apart from the fill (a
// fixed share of the way would hardly show on the dark theme's navy fills and
// look heavy on white).
Rgb pressed_shade(Rgb fill) {
  // Halves the range 0 to 0.6 twelve times, down to about 0.00015. White ends near 0.08 and gives
  // #eaeaea, at 1.203:1; #ebebeb would reach only 1.19:1. On black no amount reaches the ratio, so
  // high stays at 0.6.
  constexpr double APART = 1.2;
  double low = 0.0;
  double high = 0.6;
  for (int step = 0; step < 12; ++step) {
    const double middle = (low + high) / 2.0;
    if (contrast_ratio(mix(fill, 0x000000U, middle), fill) >= APART) {
      high = middle;
    } else {
      low = middle;
    }
  }
  // Uses high, not low: low is an amount that fell short.
  return mix(fill, 0x000000U, high);
}
// The least contrast of a disabled button's text on its fill.
constexpr double DISABLED_CONTRAST = 3.05;

// Combines light with light and dark with dark, so the result still follows the mode. It is never
// transparent, and a transparent input would count as black, so fills are resolved first.
Color per_mode(const Color& a, const Color& b, Rgb (*combine)(Rgb, Rgb)) {
  return Color::rgb(combine(a.light(), b.light()), combine(a.dark(), b.dark()));
}

}  // namespace

// Disabled wins over pressed, pressed over hover. The result may be transparent, which callers
// that compute with it must resolve. The default #2457f5 disabled over white becomes #92abfa.
Color Button::current_fill() const {
  const Color behind = outer_color();
  auto opaque = [&](const Color& color) { return color.is_transparent() ? behind : color; };
  if (!enabled_) {
    if (fill_disabled_) return *fill_disabled_;
    if (fill_.is_transparent()) return fill_;
    return per_mode(fill_, behind, [](Rgb fill, Rgb back) { return mix(fill, back, DISABLED_FADE); });
  }
  if (pressed_ && pressed_inside_) {
    if (pressed_fill_) return *pressed_fill_;
    // Darkens the hover fill if there is one, since that is what the button shows just before the
    // press.
    const Color base = opaque(hover_fill_ ? *hover_fill_ : fill_);
    return per_mode(base, base, [](Rgb fill, Rgb) { return pressed_shade(fill); });
  }
  if (hovered_ && hover_fill_) return *hover_fill_;
  return fill_;
}

Color Button::disabled_text() const {
  const Color fill = current_fill();
  // With a transparent fill the text really stands on the colour behind, so contrast is measured
  // against that.
  const Color painted = fill.is_transparent() ? outer_color() : fill;
  return per_mode(text_color_disabled_, painted,
                  [](Rgb text, Rgb back) { return readable_on(text, back, DISABLED_CONTRAST); });
}

Surface::Look Button::look() const {
  Color border = border_color_;
  // A transparent border has no colour to fade; mixing it would draw a visible line.
  if (!enabled_ && !border.is_transparent()) {
    border = per_mode(border, outer_color(), [](Rgb line, Rgb back) { return mix(line, back, DISABLED_FADE); });
  }
  return Look{current_fill(), border, border_width_, radius_};
}

std::optional<Surface::TextLook> Button::text_look() const {
  return TextLook{text_,   enabled_ ? text_color_ : disabled_text(), font_, 0, Justify::center, anchor_, padx_, 6,
                  elide_, icon_, detail::icon_gap_or_default(icon_gap_, font_)};
}

void Button::paint_extras(bool created) {
  App::Impl& s = app().impl();
  detail::ShapeItems& ring = extra_->ring;
  const bool show = focused_ && enabled_;
  // The ring is made on first need. Once made, it is repainted even while hidden, so it keeps up
  // with size and colour changes.
  if (!show && !ring.has_items()) return;
  const int inset = s.px(FOCUS_INSET);
  const detail::Rect rect{inset, inset, width_px() - 2 * inset, height_px() - 2 * inset};
  if (rect.w <= 2 || rect.h <= 2) return;
  const Look l = look();
  const Color fill = l.fill.is_transparent() ? outer_color() : l.fill;
  const Color ring_color = text_look()->color;
  // Reduced by the inset so the ring's arc runs parallel to the button's: at scale 1, radius 8
  // gives 5.
  const int radius = std::max(0, s.px(radius_) - inset);
  const auto shape = detail::ShapeLook::uniform(fill, fill, ring_color, std::max(1, s.px(1)), radius);
  const bool made = ring.paint(s, path_obj().get(), rect, shape, false, "ring");
  ring.set_hidden(s, path_obj().get(), !show);
  // New canvas items lie above older ones, so the text is lifted over the ring again.
  if (made || created) raise_text();
}

// Half-open: a width of 100 accepts x from 0 to 99. Coordinates can lie outside while a held
// button is dragged.
bool Button::inside_at(int x, int y) const { return x >= 0 && y >= 0 && x < width_px() && y < height_px(); }

void Button::pointer(Pointer kind, int x, int y, int button) {
  switch (kind) {
    case Pointer::enter:
    case Pointer::leave: {
      const bool inside = kind == Pointer::enter;
      // Taken before the flags change, to tell whether the visible pressed state did.
      const bool was_pressed = pressed();
      if (pressed_) pressed_inside_ = inside;
      if (inside == hovered_ && was_pressed == pressed()) return;
      hovered_ = inside;
      if (enabled_ && (hover_fill_ || was_pressed != pressed())) repaint(true);
      return;
    }
    case Pointer::press:
      if (button != 1 || !enabled_) return;
      pressed_ = true;
      pressed_inside_ = inside_at(x, y);
      if (pressed_inside_) repaint(true);
      return;
    case Pointer::release: {
      if (button != 1 || !pressed_) return;
      const bool was_pressed = pressed();
      pressed_ = false;
      pressed_inside_ = false;
      if (was_pressed) repaint(true);
      // Runs last because the command may destroy the button. The release position decides:
      // dragging out and back in still counts as a click.
      if (inside_at(x, y)) invoke();
      return;
    }
    case Pointer::motion: {
      if (!pressed_) return;
      const bool inside = inside_at(x, y);
      // Repaints only when the pointer crosses the edge, not on each motion event.
      if (inside == pressed_inside_) return;
      pressed_inside_ = inside;
      repaint(true);
      return;
    }
  }
}

void Button::focus_changed(bool in) {
  if (in && !keys_bound_) {
    // Key bindings run our own callback command with this button's id; no
    // caller text is ever part of the script.
    App::Impl& s = app().impl();
    const detail::Obj script =
        detail::Obj::text(std::string(detail::CALLBACK_COMMAND) + " " + std::to_string(id()) + " activate");
    for (std::string_view sequence : {"<Key-Return>", "<Key-KP_Enter>", "<Key-space>"}) {
      detail::Argv argv(s);
      argv("bind").add(path_obj())(sequence).add(script);
      s.eval_or_throw(argv);
    }
    // Set only after all three bindings succeeded; if one throws, the next focus tries again.
    keys_bound_ = true;
  }
  if (in == focused_) return;
  focused_ = in;
  repaint(false);
}

// Receives the script bound in focus_changed(). Other actions are ignored, and invoke() checks the
// enabled state itself.
void Button::command(std::string_view action, const std::vector<std::string_view>& /*args*/) {
  if (action == "activate") invoke();
}

}  // namespace tavirel::launcher::ui::tk
