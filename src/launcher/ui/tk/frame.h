// A container: filled or transparent, with an optional border and rounded
// corners, sized by its children or fixed. A frame with corner radius 0 at
// creation is a plain toolkit frame (its border a flat ring); a rounded one is
// a canvas with anti-aliased corners. Children are placed over the fill; keep
// them inside the border and the corners with padding.
// Interface thread only.
#pragma once

#include <memory>
#include <optional>

#include "launcher/ui/tk/surface.h"

namespace tavirel::launcher::ui::tk {

// Every field left empty keeps its default (or, in configure(), its value).
struct FrameOptions {
  std::optional<Color> fill;          // transparent
  std::optional<Color> border_color;  // transparent (no border)
  std::optional<int> border_width;    // 0
  std::optional<int> corner_radius;   // 0 (fixed at creation whether it is 0)
  std::optional<int> width;           // 0: as its children need
  std::optional<int> height;          // 0
  std::optional<bool> fixed_size;     // false; true: width x height whatever the children ask
};

class Frame : public Surface {
 public:
  static std::shared_ptr<Frame> create(Widget& parent, const FrameOptions& options = {});

  void configure(const FrameOptions& options);
  Color border_color() const noexcept { return border_color_; }

 protected:
  Frame(App& app, Widget& parent, const FrameOptions& options);
  Look look() const override { return Look{fill_, border_color_, border_width_, radius_}; }
  std::pair<int, int> minimum_size() const override { return {width_, height_}; }
  bool flat() const override { return flat_; }

 private:
  Color fill_;
  Color border_color_;
  int border_width_ = 0;
  int radius_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool fixed_ = false;
  bool flat_ = true;
};

}  // namespace tavirel::launcher::ui::tk
