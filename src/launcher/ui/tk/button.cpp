#include "launcher/ui/tk/button.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/internal.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct ButtonParts {
  ShapeItems ring;
};
}  // namespace detail

namespace {

constexpr Color DEFAULT_FILL{"#2457f5", "#2457f5"};
constexpr Color DEFAULT_TEXT{"white"};
constexpr Color DEFAULT_DISABLED_TEXT{"#98a2b3", "#5d7290"};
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
      extra_(std::make_unique<detail::ButtonParts>()) {}

Button::~Button() = default;

std::shared_ptr<Button> Button::create(Widget& parent, const ButtonOptions& options) {
  std::shared_ptr<Button> button(new Button(parent.app(), parent, options));
  button->attach();
  button->keep_state_colors();
  // Hover, clicks and focus; key bindings come with the first focus.
  button->listen(EnterWindowMask | LeaveWindowMask | ButtonPressMask | ButtonReleaseMask | FocusChangeMask);
  return button;
}

void Button::configure(const ButtonOptions& o) {
  bool size = false;
  bool paint = false;
  size |= detail::take(o.text, text_);
  size |= detail::take(o.font, font_);
  size |= detail::take(o.width, width_);
  size |= detail::take(o.height, height_);
  size |= detail::take(o.padx, padx_);
  paint |= detail::take(o.anchor, anchor_);
  paint |= detail::take(o.text_color, text_color_);
  paint |= detail::take(o.text_color_disabled, text_color_disabled_);
  paint |= detail::take(o.fill, fill_);
  paint |= detail::take(o.border_color, border_color_);
  paint |= detail::take(o.border_width, border_width_);
  paint |= detail::take(o.corner_radius, radius_);
  if (o.hover_fill && hover_fill_ != o.hover_fill) {
    hover_fill_ = o.hover_fill;
    paint = true;
  }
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
  s.keep(text_color_disabled_);
}

void Button::set_text(std::string_view text) {
  if (text == text_) return;
  text_ = std::string(text);
  if (!exists()) return;
  update_size();
  repaint(true);
}

void Button::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  pressed_ = false;
  if (!exists()) return;
  set_cursor(enabled ? "hand2" : "");
  repaint(true);
}

void Button::invoke() {
  if (!enabled_ || !exists() || !command_) return;
  // A copy: the command may reconfigure or destroy this button.
  std::function<void()> action = command_;
  action();
}

Surface::Look Button::look() const {
  Color fill = fill_;
  if (enabled_ && hovered_ && hover_fill_) fill = *hover_fill_;
  return Look{fill, border_color_, border_width_, radius_};
}

std::optional<Surface::TextLook> Button::text_look() const {
  return TextLook{text_, enabled_ ? text_color_ : text_color_disabled_, font_, 0, Justify::center, anchor_, padx_, 6};
}

void Button::paint_extras(bool created) {
  App::Impl& s = app().impl();
  detail::ShapeItems& ring = extra_->ring;
  const bool show = focused_ && enabled_;
  if (!show && !ring.has_items()) return;
  const int inset = s.px(FOCUS_INSET);
  const detail::Rect rect{inset, inset, width_px() - 2 * inset, height_px() - 2 * inset};
  if (rect.w <= 2 || rect.h <= 2) return;
  const Look l = look();
  const Color fill = l.fill.is_transparent() ? outer_color() : l.fill;
  const Color ring_color = text_look()->color;
  const int radius = std::max(0, s.px(radius_) - inset);
  const auto shape = detail::ShapeLook::uniform(fill, fill, ring_color, std::max(1, s.px(1)), radius);
  const bool made = ring.paint(s, path_obj().get(), rect, shape, false, "ring");
  ring.set_hidden(s, path_obj().get(), !show);
  if (made || created) raise_text();
}

void Button::pointer(Pointer kind, int x, int y, int button) {
  switch (kind) {
    case Pointer::enter:
    case Pointer::leave: {
      const bool inside = kind == Pointer::enter;
      if (inside == hovered_) return;
      hovered_ = inside;
      if (enabled_ && hover_fill_) repaint(true);
      return;
    }
    case Pointer::press:
      if (button == 1 && enabled_) pressed_ = true;
      return;
    case Pointer::release: {
      if (button != 1 || !pressed_) return;
      pressed_ = false;
      const bool inside = x >= 0 && y >= 0 && x < width_px() && y < height_px();
      if (inside) invoke();
      return;
    }
    case Pointer::motion:
      return;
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
    keys_bound_ = true;
  }
  if (in == focused_) return;
  focused_ = in;
  repaint(false);
}

void Button::command(std::string_view action, const std::vector<std::string_view>& /*args*/) {
  if (action == "activate") invoke();
}

}  // namespace tavirel::launcher::ui::tk
