// Drawing on canvases: anti-aliased corner images, rounded shapes made of
// items, text items and text measurement.
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/corner_image.h"
#include "launcher/ui/tk/shape.h"
#include "launcher/ui/tk/symbols.h"
#include "launcher/ui/tk/tcl_command.h"

namespace tavirel::launcher::ui::tk::detail {

namespace {

// Takes the channel found at `shift` bits (16 red, 8 green, 0 blue) from its sRGB encoding to
// linear light in 0..1; a channel of 128 becomes about 0.216.
double to_linear(Rgb value, int shift) {
  const double c = static_cast<double>((value >> shift) & 0xffU) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of to_linear(), rounded to the nearest byte; the clamp catches mixes that rounding
// pushed just outside 0..1.
int to_srgb(double linear) {
  const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(c * 255.0)), 0, 255);
}

constexpr int SAMPLES = 6;  // per axis and pixel

// How much of each pixel of a corner lies outside the arc, on the border ring
// and inside: the same for every colour, so computed once per shape.
struct Coverage {
  // Both hold radius * radius shares from 0 to 1, row by row. The share of the fill is not stored:
  // it is what the two leave of 1.
  std::vector<float> outer;
  std::vector<float> border;
};

// Counts sample points per pixel and remembers the result for the life of the process. A std::map
// does not move its entries, so the returned reference stays valid while others are added. The
// cache has no lock and must be used from one thread. Corners are numbered 0 top left, 1 top
// right, 2 bottom left, 3 bottom right.
const Coverage& coverage(int radius, int border_width, int corner) {
  static std::map<std::array<int, 3>, Coverage> cache;
  const std::array<int, 3> key{radius, border_width, corner};
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  Coverage c;
  const int r = radius;
  const double outer_radius = r;
  // A border at least as wide as the radius leaves an inner radius of 0, which no sample reaches,
  // so everything within the arc counts as border.
  const double inner_radius = std::max(0.0, static_cast<double>(r - border_width));
  c.outer.resize(static_cast<std::size_t>(r * r));
  c.border.resize(static_cast<std::size_t>(r * r));
  for (int row = 0; row < r; ++row) {
    for (int col = 0; col < r; ++col) {
      // Coverage in the top-left orientation; other corners are mirrors.
      const int x = (corner == 1 || corner == 3) ? r - 1 - col : col;
      // With radius 8, column 0 of a right-hand corner reads the coverage of column 7 in the
      // top-left orientation.
      const int y = (corner == 2 || corner == 3) ? r - 1 - row : row;
      int in_outer = 0;
      int in_inner = 0;
      for (int sy = 0; sy < SAMPLES; ++sy) {
        for (int sx = 0; sx < SAMPLES; ++sx) {
          // Samples sit in the middle of a 6 by 6 grid of cells, and the arc's centre is the
          // tile's inner corner at (radius, radius). For radius 1 without a border, 28 of the 36
          // samples lie within the arc, so the outer share is 8 / 36, about 0.22.
          const double px = x + (sx + 0.5) / SAMPLES;
          const double py = y + (sy + 0.5) / SAMPLES;
          const double distance = std::hypot(outer_radius - px, outer_radius - py);
          if (distance <= outer_radius) ++in_outer;
          if (distance <= inner_radius) ++in_inner;
        }
      }
      constexpr float total = SAMPLES * SAMPLES;
      const auto index = static_cast<std::size_t>(row * r + col);
      c.outer[index] = 1.0f - static_cast<float>(in_outer) / total;
      c.border[index] = border_width > 0 ? static_cast<float>(in_outer - in_inner) / total : 0.0f;
    }
  }
  return cache.emplace(key, std::move(c)).first->second;
}

}  // namespace

// Mixes in both the light and the dark value of each colour, since one image serves both modes and
// is redrawn in place when the mode changes. Multiplying before each xor makes the order count, so
// swapping fill and border normally gives another hash.
std::size_t CornerKeyHash::operator()(const CornerKey& key) const noexcept {
  std::size_t h = 0;
  for (const Color* color : {&key.outer, &key.fill, &key.border}) {
    h = h * 1000003U ^ color->light();
    h = h * 1000003U ^ color->dark();
  }
  h = h * 1000003U ^ static_cast<std::size_t>(key.border_width);
  h = h * 1000003U ^ static_cast<std::size_t>(key.radius);
  h = h * 1000003U ^ static_cast<std::size_t>(key.corner);
  return h;
}

// Returns radius * radius pixels as 0xRRGGBB, row by row, for one mode. Each pixel weighs the
// three colours by its coverage: shares of 0.25 outside and 0.5 border leave 0.25 for the fill.
std::vector<Rgb> render_corner(const CornerKey& key, Mode mode) {
  const Coverage& c = coverage(key.radius, key.border_width, key.corner);
  const Rgb colors[3] = {key.outer.value(mode), key.border.value(mode), key.fill.value(mode)};
  // Mixed in linear light, so edges keep their weight on light and dark alike.
  double linear[3][3];
  for (int i = 0; i < 3; ++i) {
    linear[i][0] = to_linear(colors[i], 16);
    linear[i][1] = to_linear(colors[i], 8);
    linear[i][2] = to_linear(colors[i], 0);
  }
  std::vector<Rgb> pixels(c.outer.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const double outer = c.outer[i];
    const double border = c.border[i];
    // The shares are rounded floats, so their sum can pass 1 by a hair; the fill's weight must not
    // turn negative.
    const double fill = std::max(0.0, 1.0 - outer - border);
    Rgb value = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const double mixed = linear[0][channel] * outer + linear[1][channel] * border + linear[2][channel] * fill;
      // Red goes in first and is shifted twice, ending in bits 16 to 23.
      value = (value << 8) | static_cast<Rgb>(to_srgb(mixed));
    }
    pixels[i] = value;
  }
  return pixels;
}

}  // namespace tavirel::launcher::ui::tk::detail

namespace tavirel::launcher::ui::tk {

namespace {

// Writes the tile for the current mode into a photo image that must already exist. It serves both
// a new image and the redrawing of an old one after a mode change.
void put_corner(App::Impl& app, const std::string& name, const detail::CornerKey& key) {
  const std::vector<Rgb> pixels = detail::render_corner(key, app.mode);
  std::vector<unsigned char> bytes(pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 4 + 0] = static_cast<unsigned char>((pixels[i] >> 16) & 0xffU);
    bytes[i * 4 + 1] = static_cast<unsigned char>((pixels[i] >> 8) & 0xffU);
    bytes[i * 4 + 2] = static_cast<unsigned char>(pixels[i] & 0xffU);
    // The tile is fully opaque: the area outside the arc is painted in the key's outer colour
    // rather than left transparent. That is why a shape has to know what lies behind each of its
    // corners.
    bytes[i * 4 + 3] = 0xff;
  }
  Tk_PhotoHandle photo = Tk_FindPhoto(app.interp, name.c_str());
  if (photo == nullptr) throw Error("corner image missing: " + name);
  Tk_PhotoImageBlock block{};
  block.pixelPtr = bytes.data();
  block.width = key.radius;
  block.height = key.radius;
  // Bytes from one row to the next, four per pixel.
  block.pitch = key.radius * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  ++app.calls;
  // The SET rule replaces the old pixels instead of blending with them, as redrawing a used image
  // needs.
  if (Tk_PhotoPutBlock(app.interp, photo, &block, 0, 0, key.radius, key.radius, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw Error(app.result());
  }
}

}  // namespace

// Returns the name of the image for this key, making it on first use. Shapes with equal keys share
// one image, and `corners` keeps a reference to the returned name.
Tcl_Obj* App::Impl::corner(const detail::CornerKey& key) {
  auto found = corners.find(key);
  if (found != corners.end()) return found->second.get();
  // The number is the current size of the map, so names stay unique only as long as entries are
  // not erased.
  const std::string name = "tavirel_corner" + std::to_string(corners.size());
  detail::Argv argv(*this);
  argv("image")("create")("photo").text(name)("-width").num(key.radius)("-height").num(key.radius);
  eval_or_throw(argv);
  put_corner(*this, name, key);
  // Kept on a hidden canvas for the life of the window: an image no canvas
  // shows loses its pixels on the X server, and the last one to go takes the
  // shared colour table with it, 256 colour allocations (each a round trip) to
  // build again when the next page appears.
  detail::Argv keep(*this);
  keep.text(KEEPING_CANVAS)("create")("image")("0")("0")("-anchor")("nw")("-image").text(name);
  eval_or_throw(keep);
  // Entered last: if a step above throws, the key is not remembered as finished.
  auto [inserted, ok] = corners.emplace(key, detail::Obj::text(name));
  return inserted->second.get();
}

// Redraws under the same names, so the canvas items showing these images follow without being
// touched. The new mode must be set before the call, because put_corner() reads it. Tiles whose
// colours are the same in both modes are skipped.
void App::Impl::rerender_corners() {
  for (const auto& [key, name] : corners) {
    if (key.outer.is_pair() || key.fill.is_pair() || key.border.is_pair()) put_corner(*this, Tcl_GetString(name.get()), key);
  }
}

}  // namespace tavirel::launcher::ui::tk

namespace tavirel::launcher::ui::tk::detail {

// A canvas answers "create" with the new item's number, which has to be read before another
// command replaces the result. Numbers start at 1, which lets the classes below use 0 for "not
// made yet".
int create_item(App::Impl& app, Argv& argv) {
  app.eval_or_throw(argv);
  return app.result_int();
}

namespace {

// Rectangles take four values (two opposite corners), images and texts take two.
void set_coords(App::Impl& app, Tcl_Obj* canvas, int item, std::initializer_list<int> values) {
  Argv argv(app);
  argv.add(canvas)("coords").num(item);
  for (int value : values) argv.num(value);
  app.eval_or_throw(argv);
}

void set_item_color(App::Impl& app, Tcl_Obj* canvas, int item, Rgb color) {
  Argv argv(app);
  argv.add(canvas)("itemconfigure").num(item)("-fill").rgb(color);
  app.eval_or_throw(argv);
}

// Without an outline, a Tk rectangle leaves out its right and bottom edge, so x to x + w covers
// exactly w pixels. A tag gives the item two names: tag "a" with part "fill" becomes "a afill",
// one for the whole shape and one for this part.
int make_rect(App::Impl& app, Tcl_Obj* canvas, const Rect& r, Rgb color, std::string_view tag,
              std::string_view part) {
  Argv argv(app);
  argv.add(canvas)("create")("rectangle").num(r.x).num(r.y).num(r.x + r.w).num(r.y + r.h);
  argv("-fill").rgb(color)("-outline")("")("-width").num(0);
  if (!tag.empty()) argv("-tags").add(app.word(std::string(tag) + " " + std::string(tag) + std::string(part)));
  return create_item(app, argv);
}

}  // namespace

// Builds a rounded shape from up to two rectangles, with four square images laid over their
// corners. Items are made once and kept; later calls compare with the remembered state and send
// only what differs. The result is true when an item was created, which tells the caller that
// whatever belongs above the shape may need raising.
bool ShapeItems::paint(App::Impl& app, Tcl_Obj* canvas, const Rect& rect, const ShapeLook& look, bool backdrop,
                       std::string_view tag) {
  // The radius is limited to half of the shorter side so that the corner tiles cannot overlap: a
  // 20 by 10 shape asking for 8 gets 5. The border has the same limit, which keeps the inner
  // rectangle from having a negative size.
  const int radius = std::max(0, std::min({look.radius, rect.w / 2, rect.h / 2}));
  const int bw = std::min(look.border_width, std::min(rect.w, rect.h) / 2);
  const Rgb fill = app.resolve(look.fill);
  const Rgb border = app.resolve(look.border);
  // Without a border, and with the surroundings resolving to the fill's own colour in this mode,
  // rounding could not be seen, so no corner images are made for it.
  const bool visible_corners =
      radius > 0 && (bw > 0 || std::any_of(look.outer.begin(), look.outer.end(),
                                           [&](const Color& outer) { return app.resolve(outer) != fill; }));
  bool created = false;

  // Straight parts. As a backdrop the canvas background shows the border (or
  // the fill), so only the inside of a bordered shape needs a rectangle.
  const bool want_outer = !backdrop && bw > 0;
  const bool want_inner = backdrop ? bw > 0 : true;
  const Rect outer_rect = rect;
  const Rect inner_rect{rect.x + bw, rect.y + bw, rect.w - 2 * bw, rect.h - 2 * bw};
  auto rect_item = [&](int& item, RectState& state, bool wanted, const Rect& r, Rgb color, std::string_view part) {
    if (item == 0) {
      if (!wanted) return;
      item = make_rect(app, canvas, r, color, tag, part);
      state = RectState{r, color};
      created = true;
      return;
    }
    // An item no longer wanted is collapsed to zero width and height instead of deleted, keeping
    // its number and its place in the stack for later use.
    const Rect target = wanted ? r : Rect{r.x, r.y, 0, 0};
    if (!(state.rect == target)) {
      set_coords(app, canvas, item, {target.x, target.y, target.x + target.w, target.y + target.h});
      state.rect = target;
    }
    if (state.color != color) {
      set_item_color(app, canvas, item, color);
      state.color = color;
    }
  };
  rect_item(outer_, outer_state_, want_outer, outer_rect, border, "border");
  rect_item(inner_, inner_state_, want_inner, inner_rect, fill, "fill");
  if (created && corners_[0] != 0) {
    // A rectangle made after the corners must not cover them.
    for (int item : corners_) {
      Argv argv(app);
      argv.add(canvas)("raise").num(item);
      app.eval_or_throw(argv);
    }
  }

  // Corners.
  if (corners_[0] == 0 && !visible_corners) return created;
  for (int corner = 0; corner < 4; ++corner) {
    const auto index = static_cast<std::size_t>(corner);
    // A rectangle at x = 10, 100 wide with radius 8, has its right-hand tiles at x = 102.
    const int x = (corner == 1 || corner == 3) ? rect.x + rect.w - radius : rect.x;
    const int y = (corner == 2 || corner == 3) ? rect.y + rect.h - radius : rect.y;
    // An image of size 0 cannot hold a corner, so with radius 0 the item stays but shows no image.
    const bool blank = radius <= 0;
    // Without a border its colour has no effect; using the fill instead lets shapes that differ
    // only in that unseen colour share an image.
    const CornerKey key{look.outer[index], look.fill, bw > 0 ? look.border : look.fill, bw, radius, corner};
    if (corners_[index] == 0) {
      Argv argv(app);
      argv.add(canvas)("create")("image").num(x).num(y)("-anchor")("nw")("-image");
      if (blank) {
        argv("");
      } else {
        argv.add(app.corner(key));
      }
      if (!tag.empty()) {
        argv("-tags").add(app.word(std::string(tag) + " " + std::string(tag) + "c" + std::to_string(corner)));
      }
      corners_[index] = create_item(app, argv);
      corner_at_[index] = {x, y};
      corner_key_[index] = key;
      corner_blank_[index] = blank;
      created = true;
      continue;
    }
    if (corner_at_[index] != std::pair{x, y}) {
      set_coords(app, canvas, corners_[index], {x, y});
      corner_at_[index] = {x, y};
    }
    // While the item stays blank, a changed key is ignored. Coming back from blank sets the image
    // even if the key is the same as before.
    if (corner_blank_[index] != blank || (!blank && !(corner_key_[index] == key))) {
      Argv argv(app);
      argv.add(canvas)("itemconfigure").num(corners_[index])("-image");
      if (blank) {
        argv("");
      } else {
        argv.add(app.corner(key));
      }
      app.eval_or_throw(argv);
      corner_key_[index] = key;
      corner_blank_[index] = blank;
    }
  }
  return created;
}

// With no items yet only the wish is recorded. Otherwise the state is sent just when it changes,
// and parts that were never made (number 0) are passed over.
void ShapeItems::set_hidden(App::Impl& app, Tcl_Obj* canvas, bool hidden) {
  if (hidden == hidden_ || !has_items()) {
    hidden_ = hidden;
    return;
  }
  hidden_ = hidden;
  for (int item : {outer_, inner_, corners_[0], corners_[1], corners_[2], corners_[3]}) {
    if (item == 0) continue;
    Argv argv(app);
    argv.add(canvas)("itemconfigure").num(item)("-state")(hidden ? "hidden" : "normal");
    app.eval_or_throw(argv);
  }
}

// Creates the text once and afterwards sends only the differences. It returns true for a creation
// alone, so a caller that draws in layers knows when the stacking order has changed.
bool TextItem::paint(App::Impl& app, Tcl_Obj* canvas, const Look& look, std::string_view tag) {
  if (id_ == 0) {
    Argv argv(app);
    argv.add(canvas)("create")("text").num(look.x).num(look.y)("-text").text(look.text);
    argv("-fill").rgb(look.color)("-font").font(look.font)("-anchor")(anchor_name(look.anchor));
    argv("-justify")(justify_name(look.justify));
    // Leaving the width out means no wrapping, the toolkit's default of 0. A later change back to
    // 0 is sent explicitly in the update below.
    if (look.wrap > 0) argv("-width").num(look.wrap);
    if (!tag.empty()) argv("-tags")(tag);
    id_ = create_item(app, argv);
    text_ = std::string(look.text);
    color_ = look.color;
    font_ = look.font;
    wrap_ = look.wrap;
    justify_ = look.justify;
    anchor_ = look.anchor;
    x_ = look.x;
    y_ = look.y;
    return true;
  }
  // The position is not an option of the item: it goes through "coords" and is handled apart from
  // the rest.
  if (look.x != x_ || look.y != y_) {
    set_coords(app, canvas, id_, {look.x, look.y});
    x_ = look.x;
    y_ = look.y;
  }
  const bool text_changed = look.text != text_;
  // An itemconfigure without options would only list the item's settings, so it must not be
  // reached when nothing changed.
  if (!text_changed && look.color == color_ && look.font == font_ && look.wrap == wrap_ &&
      look.justify == justify_ && look.anchor == anchor_) {
    return false;
  }
  Argv argv(app);
  argv.add(canvas)("itemconfigure").num(id_);
  if (text_changed) argv("-text").text(look.text);
  if (look.color != color_) argv("-fill").rgb(look.color);
  if (look.font != font_) argv("-font").font(look.font);
  if (look.wrap != wrap_) argv("-width").num(look.wrap);
  if (look.justify != justify_) argv("-justify")(justify_name(look.justify));
  if (look.anchor != anchor_) argv("-anchor")(anchor_name(look.anchor));
  app.eval_or_throw(argv);
  if (text_changed) text_ = std::string(look.text);
  color_ = look.color;
  font_ = look.font;
  wrap_ = look.wrap;
  justify_ = look.justify;
  anchor_ = look.anchor;
  return false;
}

void TextItem::raise(App::Impl& app, Tcl_Obj* canvas) const {
  if (id_ == 0) return;
  Argv argv(app);
  argv.add(canvas)("raise").num(id_);
  app.eval_or_throw(argv);
}

// Side of an icon's cell in screen pixels, 1.3 times the font size: size 13 at scaling 1 gives
// 16.9, rounded to 17.
int icon_cell(App::Impl& app, Font font) {
  return static_cast<int>(std::lround(font.size * 1.3 * app.scaling));
}

// Returns the text on one line, shortened to fit `width` screen pixels. Text that fits comes back
// with only its line breaks turned into spaces. When nothing fits beside the ellipsis, the
// ellipsis is returned alone, even if it is wider than the limit.
std::string elide_text(App::Impl& app, Font font, std::string_view text, int width) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  Tk_Font tk_font = app.tk_font(font);
  auto measure = [&](std::size_t bytes) { return Tk_TextWidth(tk_font, line.data(), static_cast<int>(bytes)); };
  if (measure(line.size()) <= width) return line;
  static constexpr std::string_view ELLIPSIS = "…";
  const int ellipsis = Tk_TextWidth(tk_font, ELLIPSIS.data(), static_cast<int>(ELLIPSIS.size()));
  // Where characters begin: a cut there never splits a UTF-8 sequence.
  std::vector<std::size_t> starts;
  // Continuation bytes have the form 10xxxxxx and are skipped: "é" is two bytes long but adds one
  // start.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0U) != 0x80U) starts.push_back(i);
  }
  // The longest beginning that fits with the ellipsis after it.
  std::size_t low = 0;  // index into starts: starts[low] bytes always fit (0 bytes)
  // The upper bound is never tried, as the whole text is known not to fit. With five characters of
  // which three fit, the search tries 2, 3 and 4 and ends with low = 3, the byte offset just after
  // the third character.
  std::size_t high = starts.size();
  while (high - low > 1) {
    const std::size_t middle = (low + high) / 2;
    if (measure(starts[middle]) + ellipsis <= width) {
      low = middle;
    } else {
      high = middle;
    }
  }
  std::string kept = line.substr(0, starts.empty() ? 0 : starts[low]);
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  // Spaces at the cut are gone by now, so the ellipsis follows directly on a word.
  return kept + std::string(ELLIPSIS);
}

// The counterpart of elide_text() for wrapped text. It measures whole layouts, because one
// character more can move a word to the next line, and it keeps line breaks. A count of zero or
// less means no limit.
std::string cut_to_lines(App::Impl& app, Font font, std::string_view text, int wrap, int lines, Justify justify) {
  Tk_FontMetrics metrics{};
  Tk_GetFontMetrics(app.tk_font(font), &metrics);
  // The limit is a height: two lines with a line spacing of 16 allow 32 pixels.
  const int most = lines * metrics.linespace;
  auto fits = [&](std::string_view candidate) { return measure_text(app, font, candidate, wrap, justify).height <= most; };
  if (lines <= 0 || fits(text)) return std::string(text);
  static constexpr std::string_view ELLIPSIS = "…";
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) starts.push_back(i);
  // Trailing line breaks are dropped as well as spaces; otherwise the ellipsis could land on a
  // line of its own. The trimmed form is also what the search measures, so the text tested is the
  // text returned.
  auto with_ellipsis = [&](std::size_t bytes) {
    std::string kept(text.substr(0, bytes));
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\n')) kept.pop_back();
    return kept + std::string(ELLIPSIS);
  };
  std::size_t low = 0;  // starts[low] bytes and the ellipsis always fit (one line)
  std::size_t high = starts.size();
  while (high - low > 1) {
    const std::size_t middle = (low + high) / 2;
    if (fits(with_ellipsis(starts[middle]))) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return with_ellipsis(starts.empty() ? 0 : starts[low]);
}

// Draws a symbol either as rectangles or as one character of the symbol font. A change of colour
// alone updates the items in place; a new symbol, font or position deletes them and draws again.
// True means new items, which lie above what was drawn earlier.
bool IconItems::paint(App::Impl& app, Tcl_Obj* canvas, const Look& look, std::string_view tag) {
  const bool same_shape = !items_.empty() && look.symbol == symbol_ && look.font == font_ && look.x == x_ &&
                          look.baseline == baseline_;
  if (same_shape) {
    if (look.color == color_ && look.backdrop == backdrop_) return false;
    // fills_ runs parallel to items_ only for symbols made of rectangles. A font symbol adds no
    // entry, so fills_ must not be read for it.
    const bool drawn = drawn_symbol(symbol_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Argv argv(app);
      argv.add(canvas)("itemconfigure").num(items_[i]);
      if (drawn) {
        argv("-outline").rgb(look.color);
        // A rectangle without a fill keeps its empty one, leaving what is behind it visible.
        if (fills_[i] != Fill::none) argv("-fill").rgb(fills_[i] == Fill::color ? look.color : look.backdrop);
      } else {
        argv("-fill").rgb(look.color);
      }
      app.eval_or_throw(argv);
    }
    color_ = look.color;
    backdrop_ = look.backdrop;
    return false;
  }
  clear(app, canvas);
  symbol_ = std::string(look.symbol);
  font_ = look.font;
  x_ = look.x;
  baseline_ = look.baseline;
  color_ = look.color;
  backdrop_ = look.backdrop;
  if (drawn_symbol(look.symbol)) {
    // Sized like the symbol font's box-shaped glyphs (about 0.7 em tall), with
    // the stroke of its outlined ones.
    const double size = app.px(look.font.size);
    // Bold gets the thicker stroke: at 24 pixels, 24 / 9 rounds to 3 and 24 / 12 gives 2. Small
    // sizes still get one pixel.
    const int line = std::max(1, static_cast<int>(std::lround(size / (look.font.bold ? 9.0 : 12.0))));
    std::vector<std::pair<Rect, Fill>> rectangles;
    if (look.symbol == "▦") {
      // Four squares in two rows, as tall as the font's circle ("◷"), with a
      // gap of about a stroke and a half.
      const int gap = std::max(line + 1, static_cast<int>(std::lround(size * 0.12)));
      // At size 20 the stroke is 2 and the gap 3, so each side is (16 - 3) / 2 = 6. The block
      // spans 2 * 6 + 3 = 15 pixels, is centred on x and ends at the baseline.
      const int side = (static_cast<int>(std::lround(size * 0.78)) - gap) / 2;
      const int left = look.x - (2 * side + gap) / 2;
      const int top = look.baseline - 2 * side - gap;
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
          rectangles.push_back({{left + column * (side + gap), top + row * (side + gap), side, side}, Fill::none});
    } else if (look.symbol == "!") {
      // A bar over a square dot, as tall as the squares and about a quarter
      // em wide: the font's "!" is one thin stroke, far lighter than the
      // symbols beside it.
      const int width = std::max(2, static_cast<int>(std::lround(size * 0.23)));
      const int gap = std::max(1, static_cast<int>(std::lround(size * 0.08)));
      const int height = static_cast<int>(std::lround(size * 0.78));
      const int left = look.x - width / 2;
      // At size 20 the width is 5, the gap 2 and the height 16. The bar is given 16 - 5 - 2 - 1 =
      // 8 and covers 9 rows with its outline; with the gap and the dot's 5 rows that makes 16.
      const int top = look.baseline - height;
      // A rectangle's outline adds a pixel right and below: one short of the area.
      rectangles = {{{left, top, width - 1, height - width - gap - 1}, Fill::color},
                    {{left, look.baseline - width, width - 1, width - 1}, Fill::color}};
    } else {
      // Two overlapping squares, the front one covering the back one's corner.
      const int side = static_cast<int>(std::lround(size * 0.5));
      const int shift = static_cast<int>(std::lround(size * 0.2));
      const int left = look.x - (side + shift) / 2;
      const int top = look.baseline - side - shift;
      // The order matters: the second square is created later and so lies on top, and its backdrop
      // fill hides the part of the first one behind it. At size 20 the side is 10 and the shift 4,
      // 14 pixels overall.
      rectangles = {{{left + shift, top, side, side}, Fill::none}, {{left, top + shift, side, side}, Fill::backdrop}};
    }
    for (const auto& [r, fill] : rectangles) {
      Argv argv(app);
      argv.add(canvas)("create")("rectangle").num(r.x).num(r.y).num(r.x + r.w).num(r.y + r.h);
      argv("-outline").rgb(look.color)("-width").num(fill == Fill::color ? 1 : line)("-fill");
      if (fill == Fill::none) {
        argv("");
      } else {
        argv.rgb(fill == Fill::color ? look.color : look.backdrop);
      }
      argv("-tags")(tag);
      items_.push_back(create_item(app, argv));
      fills_.push_back(fill);
    }
    return true;
  }
  Font glyph_font = look.font;
  // Some symbols are scaled to another size than the text. The metrics below must come from this
  // scaled font, or the baseline would be off.
  glyph_font.size = static_cast<int>(std::lround(look.font.size * symbol_scale(look.symbol)));
  Tk_FontMetrics metrics{};
  Tk_GetFontMetrics(app.tk_symbol_font(glyph_font), &metrics);
  Argv argv(app);
  // The item is anchored at its top, so the ascent is subtracted to put the glyph's baseline where
  // asked: baseline 40 with ascent 15 places the top at 25.
  argv.add(canvas)("create")("text").num(look.x).num(look.baseline - metrics.ascent)("-text").text(look.symbol);
  argv("-fill").rgb(look.color)("-font").add(app.symbol_font(glyph_font))("-anchor")("n")("-tags")(tag);
  items_.push_back(create_item(app, argv));
  return true;
}

// The empty item list is what makes the next paint() draw from scratch; the remembered symbol and
// colours may stay as they are.
void IconItems::clear(App::Impl& app, Tcl_Obj* canvas) {
  for (int item : items_) {
    Argv argv(app);
    argv.add(canvas)("delete").num(item);
    app.eval_or_throw(argv);
  }
  items_.clear();
  fills_.clear();
}

// Each raise puts its item on the very top, so going through them in creation order keeps the
// order among them, and the front square stays in front.
void IconItems::raise(App::Impl& app, Tcl_Obj* canvas) const {
  for (int item : items_) {
    Argv argv(app);
    argv.add(canvas)("raise").num(item);
    app.eval_or_throw(argv);
  }
}

// The point inside a w by h area at which an item with this anchor is placed. Padding counts only
// toward the side the anchor names: in 100 by 30 with padx 8, w gives (8, 15), e gives (92, 15)
// and center ignores both paddings.
std::pair<int, int> anchor_point(Anchor anchor, int w, int h, int padx, int pady) {
  int x = w / 2;
  int y = h / 2;
  switch (anchor) {
    case Anchor::nw: case Anchor::w: case Anchor::sw: x = padx; break;
    case Anchor::ne: case Anchor::e: case Anchor::se: x = w - padx; break;
    default: break;
  }
  switch (anchor) {
    case Anchor::nw: case Anchor::n: case Anchor::ne: y = pady; break;
    case Anchor::sw: case Anchor::s: case Anchor::se: y = h - pady; break;
    default: break;
  }
  return {x, y};
}

// Asks the toolkit's font functions directly, without running a script or creating an item. The
// results are screen pixels; a wrap of zero or less means the text is broken only at its own line
// breaks.
TextSize measure_text(App::Impl& app, Font font, std::string_view text, int wrap, Justify justify) {
  Tk_Font tk_font = app.tk_font(font);
  Tk_FontMetrics metrics{};
  Tk_GetFontMetrics(tk_font, &metrics);
  // Empty text still has the height of one line, so what is sized from it does not collapse.
  if (text.empty()) return TextSize{0, metrics.linespace};
  const Tk_Justify tk_justify =
      justify == Justify::center ? TK_JUSTIFY_CENTER : (justify == Justify::right ? TK_JUSTIFY_RIGHT : TK_JUSTIFY_LEFT);
  int width = 0;
  int height = 0;
  // The toolkit counts characters, not bytes.
  const std::string copy(text);
  const int chars = Tcl_NumUtfChars(copy.c_str(), static_cast<int>(copy.size()));
  Tk_TextLayout layout =
      Tk_ComputeTextLayout(tk_font, copy.c_str(), chars, wrap > 0 ? wrap : -1, tk_justify, 0, &width, &height);
  // Only the size is needed; the layout was allocated by the call above and has to be given back
  // here.
  Tk_FreeTextLayout(layout);
  return TextSize{width, height};
}

}  // namespace tavirel::launcher::ui::tk::detail
