// Drawn widgets: the canvas, its rounded background and its text.
#include "launcher/ui/tk/surface.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <string>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/shape.h"
#include "launcher/ui/tk/tcl_command.h"

namespace tavirel::launcher::ui::tk {

namespace detail {

// The toolkit state of a Surface: what was last applied, so that repaints
// issue commands only for what changed.
struct SurfaceParts {
  ShapeItems backdrop;
  TextItem text;
  IconItems icon;
  // The last elision, reused while text, font and room stay the same.
  std::string elide_source;
  Font elide_font;
  // The room computed in repaint is never below 0, so -1 cannot match it and the first elision is
  // always worked out, even for an empty text.
  int elide_width = -1;
  std::string elided;
  // The last cut to a line limit, the same way.
  std::string cut_source;
  Font cut_font;
  int cut_wrap = -1;
  // text_shown returns early for a limit of 0 or less, so this start value never matches and the
  // first cut is always computed.
  int cut_lines = 0;
  std::string cut;
  bool background_applied = false;
  Rgb background = 0;
  int ring_width = 0;  // flat frames: highlight ring
  Rgb ring = 0;
  // The size last sent to Tk. update_size compares against it and stays silent when nothing
  // changed.
  int requested_width = -1;
  int requested_height = -1;
  bool takes_focus = false;
};

}  // namespace detail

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

// Defined here because destroying parts_ needs SurfaceParts as a complete type, which it is only
// in this file.
Surface::~Surface() = default;

Rgb Surface::outer_rgb() const { return app().impl().resolve(outer_color()); }

// A surface without a parent has nothing behind it to blend with, so its own background stands in.
Color Surface::outer_color() const { return parent() != nullptr ? parent()->background() : background(); }

// Size of icon, gap and text together, without padding, in screen pixels. `shown` is what gets
// measured, while text.text decides whether gap and text width count: a cell of 20, a gap of 6 and
// a text of 50 give 76, an icon alone gives 20.
detail::TextSize Surface::text_content(App::Impl& s, const TextLook& text, std::string_view shown, int wrap) {
  detail::TextSize size;
  if (text.elide) {
    // An elided text asks for its full one-line width. Line breaks become spaces just as
    // elide_text counts them, so the measured line matches the one drawn.
    std::string line(shown);
    std::replace(line.begin(), line.end(), '\n', ' ');
    size = detail::measure_text(s, text.font, line, 0, text.justify);
  } else {
    size = detail::measure_text(s, text.font, shown, wrap, text.justify);
  }
  if (text.icon.empty()) return size;
  Tk_FontMetrics metrics{};
  Tk_GetFontMetrics(s.tk_symbol_font(text.font), &metrics);
  const int gap = text.text.empty() ? 0 : s.px(text.icon_gap);
  return detail::TextSize{detail::icon_cell(s, text.font) + gap + (text.text.empty() ? 0 : size.width),
                          std::max(size.height, metrics.linespace)};
}

// The wrap that applies at the current width, 0 meaning none. With a width of 200, padx 10, a cell
// of 20 and a gap of 5, the room is 155: a wrap of 120 stays 120, a wrap of 0 becomes 155. Until
// Tk has laid the widget out its width is 1, which says nothing about the room, so the look's own
// wrap is used.
int Surface::text_wrap(const TextLook& text) const {
  App::Impl& s = app().impl();
  const int wrap = s.px(text.wrap);
  if (!text.fit_width || text.elide || width_px() <= 1) return wrap;
  const bool has_icon = !text.icon.empty();
  const int cell = has_icon ? detail::icon_cell(s, text.font) : 0;
  const int gap = has_icon && !text.text.empty() ? s.px(text.icon_gap) : 0;
  // Kept at 1 or more, because 0 would switch wrapping off just when the room has run out.
  const int room = std::max(1, width_px() - 2 * s.px(text.padx) - cell - gap);
  return wrap > 0 ? std::min(wrap, room) : room;
}

// The returned view points into the look's text or into the cached cut, so it holds only until the
// next call that cuts anew. Elided texts pass through whole, since repaint shortens them to the
// width instead.
std::string_view Surface::text_shown(const TextLook& text, int wrap) const {
  if (text.max_lines <= 0 || text.elide) return text.text;
  detail::SurfaceParts& p = *parts_;
  if (p.cut_wrap != wrap || p.cut_lines != text.max_lines || p.cut_font != text.font || p.cut_source != text.text) {
    p.cut = detail::cut_to_lines(app().impl(), text.font, text.text, wrap, text.max_lines, text.justify);
    p.cut_source = std::string(text.text);
    p.cut_font = text.font;
    p.cut_wrap = wrap;
    p.cut_lines = text.max_lines;
  }
  return p.cut;
}

// The largest of the minimum size, the padded text and content_size, which is taken as screen
// pixels already. The maximum width is applied last and so beats even the minimum: a text of 300
// with padx 10 asks for 320, and a maximum of 250 makes it 250. The height has no such cap.
std::pair<int, int> Surface::requested() const {
  App::Impl& s = app().impl();
  const auto [min_w, min_h] = minimum_size();
  int w = s.px(min_w);
  int h = s.px(min_h);
  if (const std::optional<TextLook> text = text_look()) {
    // The width asked for is the text's at its widest wrap, so that the width
    // given, and with it the wrap, does not follow the height; the height is
    // the text's as drawn.
    const int widest = s.px(text->wrap);
    detail::TextSize size = text_content(s, *text, text->text, widest);
    // A second measurement is needed only when the wrap in force differs from the widest one or a
    // line limit may shorten the text; otherwise the first height already fits.
    if (const int wrap = text_wrap(*text); wrap != widest || text->max_lines > 0)
      size.height = text_content(s, *text, text_shown(*text, wrap), wrap).height;
    w = std::max(w, size.width + 2 * s.px(text->padx));
    h = std::max(h, size.height + 2 * s.px(text->pady));
  }
  const auto [content_w, content_h] = content_size();
  w = std::max(w, content_w);
  h = std::max(h, content_h);
  if (const int most = maximum_width(); most > 0) w = std::min(w, s.px(most));
  return {w, h};
}

namespace {

struct LookColors {
  Color fill;
  Color border;
  int border_width = 0;
  int radius = 0;
};

// A transparent fill takes the outer colour. A border counts only when it has both a colour and a
// width; without one it takes the fill's colour and width 0.
Resolved resolve_look(App::Impl& s, const LookColors& look, Color outer) {
  Resolved r;
  r.outer = outer;
  r.fill = look.fill.is_transparent() ? outer : look.fill;
  const bool bordered = !look.border.is_transparent() && look.border_width > 0;
  r.border = bordered ? look.border : r.fill;
  // A border that was asked for keeps at least one pixel, even where scaling would bring it to 0.
  r.border_width = bordered ? std::max(1, s.px(look.border_width)) : 0;
  r.radius = s.px(look.radius);
  return r;
}

}  // namespace

// Creates the Tk widget at its requested size and records what was applied, so that the first
// repaint has something to compare with. Canvas items are left to repaint, which knows the real
// size. The choice between frame and canvas is made once here, so flat() must keep its answer for
// the widget's lifetime.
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
    // A canvas's own highlight ring and border would take up the edge that the backdrop items are
    // drawn on.
    argv("-highlightthickness").num(0)("-borderwidth").num(0)("-takefocus").num(p.takes_focus ? 1 : 0);
  }
  if (!initial_cursor().empty()) argv("-cursor")(initial_cursor());
  s.eval_or_throw(argv);
  p.background_applied = true;
  p.requested_width = w;
  p.requested_height = h;
}

// The equality test also ends the cycle in which a new size leads to resized() and back here: the
// text's part of the width does not depend on the width given, so the request settles.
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

// New canvas items are placed above existing ones, so backdrop items made late would cover the
// text and icon.
void Surface::raise_text() {
  parts_->text.raise(app().impl(), path_obj().get());
  parts_->icon.raise(app().impl(), path_obj().get());
}

void Surface::resized() {
  // A text that wraps at the width given takes the height of its new wrap.
  if (const std::optional<TextLook> text = text_look(); text && text->fit_width) update_size();
  repaint(false);
}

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
  // A width or height of 1 means Tk has not laid the widget out yet; drawing waits for a repaint
  // at a real size.
  if (w > 1 && h > 1) {
    created = p.backdrop.paint(s, canvas, detail::Rect{0, 0, w, h}, shape, true, "bg");
    if (const std::optional<TextLook> text = text_look()) {
      s.keep(text->color);
      const Rgb fill = s.resolve(r.fill);
      const Rgb color = s.resolve(text->color.is_transparent() ? r.fill : text->color);
      const int padx = s.px(text->padx);
      const int pady = s.px(text->pady);
      const bool has_icon = !text->icon.empty();
      const int cell = has_icon ? detail::icon_cell(s, text->font) : 0;
      const int gap = has_icon && !text->text.empty() ? s.px(text->icon_gap) : 0;
      int wrap = text_wrap(*text);
      std::string_view shown = text_shown(*text, wrap);
      if (text->elide) {
        // Unlike in text_wrap, 0 is a valid result here: it is a width to cut to, not a wrap.
        const int room = std::max(0, w - 2 * padx - cell - gap);
        if (p.elide_width != room || p.elide_font != text->font || p.elide_source != text->text) {
          p.elided = detail::elide_text(s, text->font, text->text, room);
          p.elide_source = std::string(text->text);
          p.elide_font = text->font;
          p.elide_width = room;
        }
        shown = p.elided;
        // The elided text already fits on one line, and a wrap could break it again.
        wrap = 0;
      }
      detail::TextItem::Look item;
      item.text = shown;
      item.color = color;
      item.font = text->font;
      item.wrap = wrap;
      item.justify = text->justify;
      if (!has_icon) {
        const auto [x, y] = detail::anchor_point(text->anchor, w, h, padx, pady);
        item.anchor = text->anchor;
        item.x = x;
        item.y = y;
      } else {
        // Icon and text as one group, placed by the anchor; the icon sits on
        // the first line's baseline.
        const detail::TextSize size = detail::measure_text(s, text->font, shown, wrap, text->justify);
        // With w 200, a cell of 20, a gap of 5 and a text of 75, the group is 100 wide. Centred,
        // it starts at 50, the icon's centre falls at 60 and the text begins at 75.
        const int group = cell + gap + (shown.empty() ? 0 : size.width);
        int left = (w - group) / 2;
        int top = (h - size.height) / 2;
        switch (text->anchor) {
          case Anchor::nw: case Anchor::w: case Anchor::sw: left = padx; break;
          case Anchor::ne: case Anchor::e: case Anchor::se: left = w - padx - group; break;
          default: break;
        }
        switch (text->anchor) {
          case Anchor::nw: case Anchor::n: case Anchor::ne: top = pady; break;
          case Anchor::sw: case Anchor::s: case Anchor::se: top = h - pady - size.height; break;
          default: break;
        }
        // The anchor is already worked into left and top, so the text item is placed by its top
        // left corner.
        item.anchor = Anchor::nw;
        item.x = left + cell + gap;
        item.y = top;
        Tk_FontMetrics metrics{};
        // The text font's ascent, not the symbol font's, gives the shared baseline: a top of 12
        // and an ascent of 13 put it at 25.
        Tk_GetFontMetrics(s.tk_font(text->font), &metrics);
        const detail::IconItems::Look icon{text->icon, color, fill, text->font, left + cell / 2,
                                           top + metrics.ascent};
        if (p.icon.paint(s, canvas, icon, "icon")) created = true;
      }
      // The look has dropped its icon, so the items left from an earlier paint must go.
      if (!has_icon && !p.icon.empty()) p.icon.clear(s, canvas);
      const bool made = p.text.paint(s, canvas, item, "text");
      // A text item made just now already lies on top; only an older one can be covered by new
      // backdrop or icon items.
      if (created && !made) raise_text();
    }
    // Passes on whether backdrop or icon items are new, since these lie above whatever extras were
    // drawn earlier.
    paint_extras(created);
  }
  children_follow(propagate);
}

}  // namespace tavirel::launcher::ui::tk
