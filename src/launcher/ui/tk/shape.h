// Inside the widget layer: the canvas drawing that labels, buttons, frames
// and the other drawn widgets share (shape.cpp): rounded shapes made of items
// with anti-aliased corner images, text items, icons, and the measuring,
// eliding and cutting of texts.
// Not for use outside launcher/ui/tk/. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/corner_image.h"
#include "launcher/ui/tk/types.h"

struct Tcl_Obj;

namespace tavirel::launcher::ui::tk::detail {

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

// Where a text of the given anchor sits inside a box (x, y, w, h) with padding.
std::pair<int, int> anchor_point(Anchor anchor, int w, int h, int padx, int pady);

// Size of a text laid out in the font, screen pixels.
struct TextSize {
  int width = 0;
  int height = 0;
};
TextSize measure_text(App::Impl& app, Font font, std::string_view text, int wrap, Justify justify);

}  // namespace tavirel::launcher::ui::tk::detail
