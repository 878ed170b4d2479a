// A text on an optional rounded, filled background: one canvas window whose
// text is a canvas item, so even a page of labels stays cheap to build.
// Interface thread only; operations on a destroyed label do nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/ui/tk/surface.h"

namespace tavirel::launcher::ui::tk {

// Every field left empty keeps its default (or, in configure(), its value).
struct LabelOptions {
  std::optional<std::string> text;   // ""
  std::optional<Color> text_color;   // the layer's text colour
  std::optional<Color> fill;         // transparent
  std::optional<Color> border_color; // transparent (no border)
  std::optional<int> border_width;   // 0
  std::optional<Font> font;          // 13 px regular
  std::optional<int> corner_radius;  // 0; larger than half the height gives round ends
  std::optional<int> width;          // at least this wide; 0: as wide as the text
  std::optional<int> max_width;      // 0; else at most this wide (wins over width and the text):
                                     // width == max_width gives a fixed width, the text cut at the edge
  std::optional<int> height;         // at least this high; 0: as high as the text
  std::optional<int> padx;           // 0: space between the sides and the text
  std::optional<int> pady;           // 0
  std::optional<int> wraplength;     // 0: lines break only where the text does
  std::optional<bool> fit_width;     // false; true: lines wrap at the width the label is given
                                     // (never wider than wraplength, when set); the label asks for
                                     // the height that takes
  std::optional<int> max_lines;      // 0; else at most this many wrapped lines, the last ended with
                                     // "…" when the text goes on (text() keeps the whole text)
  std::optional<Justify> justify;    // left: alignment of wrapped lines
  std::optional<Anchor> anchor;      // center: where the text sits in the label
  std::optional<bool> elide;         // false; true: one line, cut to the label's room and ended
                                     // with "…" (text() keeps the whole text)
  std::optional<std::string> icon;   // "": a symbol before the text (symbols.h), in the symbol font
                                     // at the text's size and colour, on the text's baseline
  std::optional<int> icon_gap;       // half the font size: space between the icon and the text
};

class Label : public Surface {
 public:
  static std::shared_ptr<Label> create(Widget& parent, const LabelOptions& options = {});

  void configure(const LabelOptions& options);
  void set_text(std::string_view text);
  const std::string& text() const noexcept { return text_; }
  const std::string& icon() const noexcept { return icon_; }
  Color text_color() const noexcept { return text_color_; }
  Font font() const noexcept { return font_; }

 protected:
  Label(App& app, Widget& parent, const LabelOptions& options);
  Look look() const override;
  std::optional<TextLook> text_look() const override;
  std::pair<int, int> minimum_size() const override { return {width_, height_}; }
  int maximum_width() const override { return max_width_; }

 private:
  std::string text_;
  std::string icon_;
  int icon_gap_ = -1;
  int max_width_ = 0;
  bool elide_ = false;
  Color text_color_;
  Color fill_;
  Color border_color_;
  int border_width_ = 0;
  Font font_;
  int radius_ = 0;
  int width_ = 0;
  int height_ = 0;
  int padx_ = 0;
  int pady_ = 0;
  int wrap_ = 0;
  bool fit_width_ = false;
  int max_lines_ = 0;
  Justify justify_ = Justify::left;
  Anchor anchor_ = Anchor::center;
};

}  // namespace tavirel::launcher::ui::tk
