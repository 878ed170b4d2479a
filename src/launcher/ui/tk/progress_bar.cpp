/*
 * Draws a progress bar as a Surface for the track with one extra shape on top for the bar. The
 * constructor, configure() and set() pass values through clamp_value(), so value_ stays between 0
 * and 1. paint_extras() turns that value into a length in screen pixels and paints or hides the
 * bar. A new value needs a repaint only, while width and height also update the size.
 */
#include "launcher/ui/tk/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/option_take.h"
#include "launcher/ui/tk/shape.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct ProgressParts {
  ShapeItems bar;
};
}  // namespace detail

namespace {

constexpr Color DEFAULT_TRACK{"#e8edf5", "#1b2a41"};
constexpr Color DEFAULT_BAR{"#2457f5", "#2457f5"};

// NaN needs its own test because std::clamp would hand it back. It also differs from itself, so
// the equality checks in set() and configure() would see a change each time.
double clamp_value(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

ProgressBar::ProgressBar(App& app, Widget& parent, const ProgressBarOptions& o)
    : Surface(app, &parent),
      fill_(o.fill.value_or(DEFAULT_TRACK)),
      border_(o.border_color.value_or(TRANSPARENT)),
      bar_(o.progress_color.value_or(DEFAULT_BAR)),
      width_(o.width.value_or(200)),
      height_(o.height.value_or(8)),
      radius_(o.corner_radius.value_or(999)),
      value_(clamp_value(o.value.value_or(0.0))),
      extra_(std::make_unique<detail::ProgressParts>()) {}

// Defined here, where ProgressParts is complete, as the unique_ptr needs that to delete it; the
// header only declares the type.
ProgressBar::~ProgressBar() = default;

std::shared_ptr<ProgressBar> ProgressBar::create(Widget& parent, const ProgressBarOptions& options) {
  std::shared_ptr<ProgressBar> bar(new ProgressBar(parent.app(), parent, options));
  bar->attach();
  return bar;
}

void ProgressBar::configure(const ProgressBarOptions& o) {
  bool size = false;
  bool paint = false;
  size |= detail::take(o.width, width_);
  size |= detail::take(o.height, height_);
  paint |= detail::take(o.fill, fill_);
  paint |= detail::take(o.border_color, border_);
  paint |= detail::take(o.progress_color, bar_);
  paint |= detail::take(o.corner_radius, radius_);
  if (o.value) {
    const double value = clamp_value(*o.value);
    if (value != value_) {
      value_ = value;
      paint = true;
    }
  }
  if (!exists() || (!size && !paint)) return;
  if (size) update_size();
  repaint(true);
}

void ProgressBar::set(double value) {
  value = clamp_value(value);
  if (value == value_) return;
  value_ = value;
  repaint(false);
}

void ProgressBar::paint_extras(bool /*created*/) {
  App::Impl& s = app().impl();
  const int w = width_px();
  const int h = height_px();
  const Color outer = outer_color();
  const Color track = fill_.is_transparent() ? outer : fill_;
  s.keep(bar_);
  const Color bar = bar_;
  int length = static_cast<int>(std::lround(value_ * w));
  // With a track 200 wide and 8 high, 0.01 gives a length of 2, which is raised to 8 so the round
  // ends fit. Taking the smaller of w and h keeps the bar inside a track narrower than it is high.
  if (value_ > 0.0) length = std::max(length, std::min(w, h));
  // The radius is capped at half the height: the default 999 becomes 4 on a bar 8 pixels high.
  const int radius = std::min(s.px(radius_), h / 2);
  // Left of the bar lies what is outside the track; right of it, the track
  // (until the bar reaches the track's own rounded end).
  const Color right = length >= w - radius ? outer : track;
  const detail::ShapeLook look{{outer, right, outer, right}, bar, bar, 0, radius};
  detail::ShapeItems& shape = extra_->bar;
  // Zero length hides the shape instead of painting an empty rectangle; the last line shows it
  // again once there is a length.
  if (length <= 0) {
    shape.set_hidden(s, path_obj().get(), true);
    return;
  }
  shape.paint(s, path_obj().get(), detail::Rect{0, 0, length, h}, look, false, "bar");
  shape.set_hidden(s, path_obj().get(), false);
}

}  // namespace tavirel::launcher::ui::tk
