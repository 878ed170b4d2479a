/*
 * Keeps a container's look and size in plain fields handed to Surface through virtual getters, so
 * configure() updates the fields first and only then asks for a resize or repaint.
 */
#include "launcher/ui/tk/frame.h"

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/option_take.h"

namespace tavirel::launcher::ui::tk {

Frame::Frame(App& app, Widget& parent, const FrameOptions& o)
    : Surface(app, &parent),
      fill_(o.fill.value_or(TRANSPARENT)),
      border_color_(o.border_color.value_or(TRANSPARENT)),
      border_width_(o.border_width.value_or(0)),
      radius_(o.corner_radius.value_or(0)),
      width_(o.width.value_or(0)),
      height_(o.height.value_or(0)),
      fixed_(o.fixed_size.value_or(false)),
      flat_(radius_ <= 0) {}

std::shared_ptr<Frame> Frame::create(Widget& parent, const FrameOptions& options) {
  std::shared_ptr<Frame> frame(new Frame(parent.app(), parent, options));
  frame->attach();
  if (frame->fixed_) frame->set_propagate(false);
  return frame;
}

void Frame::configure(const FrameOptions& o) {
  bool size = false;
  bool paint = false;
  // The non-short-circuiting |= matters: every given option is stored even once the flag is
  // already true.
  size |= detail::take(o.width, width_);
  size |= detail::take(o.height, height_);
  paint |= detail::take(o.fill, fill_);
  paint |= detail::take(o.border_color, border_color_);
  paint |= detail::take(o.border_width, border_width_);
  // A frame created with radius 0 stays flat, so a later 8 is ignored; one created with 8 may go
  // to 0 and still isn't flat.
  if (!flat_) paint |= detail::take(o.corner_radius, radius_);
  if (o.fixed_size && *o.fixed_size != fixed_) {
    fixed_ = *o.fixed_size;
    set_propagate(!fixed_);
  }
  // A change of fixed_size alone sets neither flag and ends here.
  if (!exists() || (!size && !paint)) return;
  if (size) update_size();
  repaint(true);
}

}  // namespace tavirel::launcher::ui::tk
