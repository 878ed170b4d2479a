// Drawn widgets: the canvas, its rounded background and its text.
#include "launcher/ui/tk/surface.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/internal.h"

namespace tavirel::launcher::ui::tk {

namespace {

// The look with transparency resolved: theme colours, screen pixels.
struct Resolved {
  Color outer;
  Color fill;
  Color border;
  int border_width = 0;
  int radius = 0;
};

}  // namespace

Surface::Surface(App& app, Widget* parent) : Widget(app, parent), parts_(std::make_unique<detail::SurfaceParts>()) {}

Surface::~Surface() = default;

Rgb Surface::outer_rgb() const { return app().impl().resolve(outer_color()); }

Color Surface::outer_color() const { return parent() != nullptr ? parent()->background() : background(); }

std::pair<int, int> Surface::requested() const {
  App::Impl& s = app().impl();
  const auto [min_w, min_h] = minimum_size();
  int w = s.px(min_w);
  int h = s.px(min_h);
  if (const std::optional<TextLook> text = text_look()) {
    const detail::TextSize size = detail::measure_text(s, text->font, text->text, s.px(text->wrap), text->justify);
    w = std::max(w, size.width + 2 * s.px(text->padx));
    h = std::max(h, size.height + 2 * s.px(text->pady));
  }
  const auto [content_w, content_h] = content_size();
  return {std::max(w, content_w), std::max(h, content_h)};
}

namespace {

struct LookColors {
  Color fill;
  Color border;
  int border_width = 0;
  int radius = 0;
};

Resolved resolve_look(App::Impl& s, const LookColors& look, Color outer) {
  Resolved r;
  r.outer = outer;
  r.fill = look.fill.is_transparent() ? outer : look.fill;
  const bool bordered = !look.border.is_transparent() && look.border_width > 0;
  r.border = bordered ? look.border : r.fill;
  r.border_width = bordered ? std::max(1, s.px(look.border_width)) : 0;
  r.radius = s.px(look.radius);
  return r;
}

}  // namespace

void Surface::build() {
  App::Impl& s = app().impl();
  detail::SurfaceParts& p = *parts_;
  const Look l = look();
  s.keep(l.fill);
  s.keep(l.border);
  const Resolved r = resolve_look(s, LookColors{l.fill, l.border, l.border_width, l.radius}, outer_color());
  const auto [w, h] = requested();
  detail::Argv argv(s);
  if (flat()) {
    const Rgb fill = s.resolve(r.fill);
    const Rgb border = s.resolve(r.border);
    argv("frame").add(path_obj())("-width").num(w)("-height").num(h)("-background").rgb(fill);
    argv("-borderwidth").num(0)("-highlightthickness").num(r.border_width);
    if (r.border_width > 0) argv("-highlightbackground").rgb(border)("-highlightcolor").rgb(border);
    p.background = fill;
    p.ring_width = r.border_width;
    p.ring = border;
  } else {
    const detail::ShapeLook shape =
        detail::ShapeLook::uniform(r.outer, r.fill, r.border, r.border_width, r.radius);
    p.background = s.resolve(detail::ShapeItems::backdrop_background(shape));
    p.takes_focus = takes_focus();
    argv("canvas").add(path_obj())("-width").num(w)("-height").num(h)("-background").rgb(p.background);
    argv("-highlightthickness").num(0)("-borderwidth").num(0)("-takefocus").num(p.takes_focus ? 1 : 0);
  }
  if (!initial_cursor().empty()) argv("-cursor")(initial_cursor());
  s.eval_or_throw(argv);
  p.background_applied = true;
  p.requested_width = w;
  p.requested_height = h;
}

void Surface::update_size() {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::SurfaceParts& p = *parts_;
  const auto [w, h] = requested();
  if (w == p.requested_width && h == p.requested_height) return;
  detail::Argv argv(s);
  argv.add(path_obj())("configure")("-width").num(w)("-height").num(h);
  s.eval_or_throw(argv);
  p.requested_width = w;
  p.requested_height = h;
}

void Surface::raise_text() { parts_->text.raise(app().impl(), path_obj().get()); }

void Surface::resized() { repaint(false); }

void Surface::repaint(bool propagate) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::SurfaceParts& p = *parts_;
  const Look l = look();
  s.keep(l.fill);
  s.keep(l.border);
  const Resolved r = resolve_look(s, LookColors{l.fill, l.border, l.border_width, l.radius}, outer_color());
  Tcl_Obj* canvas = path_obj().get();

  if (flat()) {
    const Rgb fill = s.resolve(r.fill);
    const Rgb border = s.resolve(r.border);
    if (p.background != fill || p.ring_width != r.border_width || (r.border_width > 0 && p.ring != border)) {
      detail::Argv argv(s);
      argv.add(canvas)("configure");
      if (p.background != fill) argv("-background").rgb(fill);
      if (p.ring_width != r.border_width) argv("-highlightthickness").num(r.border_width);
      if (r.border_width > 0 && p.ring != border) {
        argv("-highlightbackground").rgb(border)("-highlightcolor").rgb(border);
      }
      detail::configure_keeping_size(s, tkwin(), argv);
      p.background = fill;
      p.ring_width = r.border_width;
      p.ring = border;
    }
    children_follow(propagate);
    return;
  }

  const detail::ShapeLook shape = detail::ShapeLook::uniform(r.outer, r.fill, r.border, r.border_width, r.radius);
  const Rgb background = s.resolve(detail::ShapeItems::backdrop_background(shape));
  const bool focus = takes_focus();
  if (background != p.background || focus != p.takes_focus) {
    detail::Argv argv(s);
    argv.add(canvas)("configure");
    if (background != p.background) argv("-background").rgb(background);
    if (focus != p.takes_focus) argv("-takefocus").num(focus ? 1 : 0);
    detail::configure_keeping_size(s, tkwin(), argv);
    p.background = background;
    p.takes_focus = focus;
  }
  const int w = width_px();
  const int h = height_px();
  bool created = false;
  if (w > 1 && h > 1) {
    created = p.backdrop.paint(s, canvas, detail::Rect{0, 0, w, h}, shape, true, "bg");
    if (const std::optional<TextLook> text = text_look()) {
      s.keep(text->color);
      const auto [x, y] = detail::anchor_point(text->anchor, w, h, s.px(text->padx), s.px(text->pady));
      detail::TextItem::Look item;
      item.text = text->text;
      item.color = s.resolve(text->color.is_transparent() ? r.fill : text->color);
      item.font = text->font;
      item.wrap = s.px(text->wrap);
      item.justify = text->justify;
      item.anchor = text->anchor;
      item.x = x;
      item.y = y;
      const bool made = p.text.paint(s, canvas, item, "text");
      if (created && !made) p.text.raise(s, canvas);
    }
    paint_extras(created);
  }
  children_follow(propagate);
}

}  // namespace tavirel::launcher::ui::tk
