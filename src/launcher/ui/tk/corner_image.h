// Inside the widget layer: the corner images of rounded shapes (shape.cpp),
// by the colours they blend. The application keeps one image per key
// (App::Impl::corner) and re-renders them all when the mode changes.
// Not for use outside launcher/ui/tk/. Interface thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "launcher/ui/tk/color.h"

namespace tavirel::launcher::ui::tk::detail {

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

// The pixels of one corner image in a mode, 0xRRGGBB row by row.
std::vector<Rgb> render_corner(const CornerKey& key, Mode mode);

}  // namespace tavirel::launcher::ui::tk::detail
