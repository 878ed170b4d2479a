/*
 * Canvas drawing and input handling for a row of equal segments, one per string, laid over the
 * track that the base class paints. The state is small: the list of values, the selected text, the
 * hovered index and a focus flag; whatever changes one of them asks for a repaint, and
 * paint_extras() derives the whole picture from them. Presses and the arrow keys both end in
 * choose(), which stores the value, repaints and then runs the command, while set() and
 * configure() change the value without running it. Painting and hit testing divide the same inner
 * width, so a change to one of these calculations needs the same change in the other.
 */
#include "launcher/ui/tk/segmented_button.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/option_take.h"
#include "launcher/ui/tk/shape.h"
#include "launcher/ui/tk/tcl_command.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
// Canvas items matched by index to values_: shape i and text i belong to value i. The focus ring
// exists once and moves to the selected segment.
struct SegmentParts {
  std::vector<ShapeItems> shapes;
  std::vector<TextItem> texts;
  ShapeItems ring;
};
}  // namespace detail

namespace {

constexpr Color DEFAULT_TRACK{"#e8edf5", "#1b2a41"};
constexpr Color DEFAULT_SELECTED{"#2457f5", "#2457f5"};
constexpr Color DEFAULT_SELECTED_HOVER{"#1742c7", "#1742c7"};
constexpr Color DEFAULT_TEXT{"#172033", "#eaf1ff"};
// Design pixels between the track's edge and the segments; px() scales it wherever it is used.
constexpr int INSET = 3;

}  // namespace

SegmentedButton::SegmentedButton(App& app, Widget& parent, const SegmentedButtonOptions& o)
    : Surface(app, &parent),
      values_(o.values.value_or(std::vector<std::string>{})),
      value_(o.value.value_or("")),
      fill_(o.fill.value_or(DEFAULT_TRACK)),
      border_(o.border_color.value_or(TRANSPARENT)),
      selected_fill_(o.selected_fill.value_or(DEFAULT_SELECTED)),
      selected_hover_fill_(o.selected_hover_fill.value_or(DEFAULT_SELECTED_HOVER)),
      unselected_hover_fill_(o.unselected_hover_fill),
      text_color_(o.text_color.value_or(DEFAULT_TEXT)),
      selected_text_color_(o.selected_text_color.value_or(Color("white"))),
      font_(o.font.value_or(Font{})),
      radius_(o.corner_radius.value_or(8)),
      width_(o.width.value_or(0)),
      height_(o.height.value_or(30)),
      padx_(o.padx.value_or(14)),
      command_(o.command.value_or(nullptr)),
      extra_(std::make_unique<detail::SegmentParts>()) {}

SegmentedButton::~SegmentedButton() = default;

std::shared_ptr<SegmentedButton> SegmentedButton::create(Widget& parent, const SegmentedButtonOptions& options) {
  std::shared_ptr<SegmentedButton> button(new SegmentedButton(parent.app(), parent, options));
  button->attach();
  // Hover colours are allocated up front: the first hover costs no round trip.
  App::Impl& s = button->app().impl();
  s.keep(button->selected_hover_fill_);
  if (button->unselected_hover_fill_) s.keep(*button->unselected_hover_fill_);
  button->listen(EnterWindowMask | LeaveWindowMask | ButtonPressMask | PointerMotionMask | FocusChangeMask);
  return button;
}

// Sorts changes into those that need a new size and those that only need paint. A new command sets
// neither flag, so it is stored without any drawing.
void SegmentedButton::configure(const SegmentedButtonOptions& o) {
  bool size = false;
  bool paint = false;
  if (o.values && *o.values != values_) {
    values_ = *o.values;
    size = true;
  }
  size |= detail::take(o.font, font_);
  size |= detail::take(o.width, width_);
  size |= detail::take(o.height, height_);
  size |= detail::take(o.padx, padx_);
  paint |= detail::take(o.value, value_);
  paint |= detail::take(o.fill, fill_);
  paint |= detail::take(o.border_color, border_);
  paint |= detail::take(o.selected_fill, selected_fill_);
  paint |= detail::take(o.selected_hover_fill, selected_hover_fill_);
  paint |= detail::take(o.text_color, text_color_);
  paint |= detail::take(o.selected_text_color, selected_text_color_);
  paint |= detail::take(o.corner_radius, radius_);
  // An empty option means "keep", so a hover fill can be replaced here but not taken back to none.
  if (o.unselected_hover_fill && o.unselected_hover_fill != unselected_hover_fill_) {
    unselected_hover_fill_ = o.unselected_hover_fill;
    paint = true;
  }
  if (o.command) command_ = *o.command;
  // The fields are already stored at this point, even when there is no window to draw in.
  if (!exists() || (!size && !paint)) return;
  if (size) update_size();
  repaint(true);
}

// The empty string passes the membership test so that it can clear the selection. Any other text
// that is not in the list returns early and leaves the current selection in place.
void SegmentedButton::set(std::string_view value) {
  if (value == value_) return;
  if (!value.empty() && std::find(values_.begin(), values_.end(), value) == values_.end()) return;
  value_ = std::string(value);
  repaint(false);
}

// Every segment gets the width of the widest text. At scale 1, three values with a widest text of
// 40 and padx 14 need 3 * (40 + 28) + 6 = 210 pixels. An empty list is measured as one segment
// without text.
std::pair<int, int> SegmentedButton::content_size() const {
  App::Impl& s = app().impl();
  int widest = 0;
  int tallest = 0;
  for (const std::string& value : values_) {
    const detail::TextSize size = detail::measure_text(s, font_, value, 0, Justify::center);
    widest = std::max(widest, size.width);
    tallest = std::max(tallest, size.height);
  }
  const int count = std::max<int>(1, static_cast<int>(values_.size()));
  return {count * (widest + 2 * s.px(padx_)) + 2 * s.px(INSET), tallest + 2 * s.px(INSET) + s.px(4)};
}

// Maps a window x to a segment index, or to -1 without values, which choose() refuses. With a
// width of 206, an inset of 3 and four values, x = 103 gives 100 * 4 / 200 = 2. Clamping hands the
// inset at either end to the outer segments: x = 205 computes 4 and becomes 3.
int SegmentedButton::segment_at(int x) const {
  const int count = static_cast<int>(values_.size());
  if (count == 0) return -1;
  const int inset = app().impl().px(INSET);
  const int inner = std::max(1, width_px() - 2 * inset);
  return std::clamp((x - inset) * count / inner, 0, count - 1);
}

void SegmentedButton::paint_extras(bool created) {
  App::Impl& s = app().impl();
  detail::SegmentParts& p = *extra_;
  const int count = static_cast<int>(values_.size());
  const int inset = s.px(INSET);
  const int w = width_px();
  const int h = height_px();
  const Color track = fill_.is_transparent() ? outer_color() : fill_;
  // Taking the inset off keeps a segment's arc parallel to the track's: 8 becomes 5 at scale 1.
  const int radius = std::max(0, s.px(radius_) - inset);
  Tcl_Obj* canvas = path_obj().get();
  bool made_shape = created;
  p.shapes.resize(static_cast<std::size_t>(count));
  p.texts.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // Both edges come from the same formula, so neighbours share an edge and rounding leaves no
    // gap: 200 pixels in three parts have edges at 0, 66, 133 and 200.
    const int x0 = inset + (w - 2 * inset) * i / count;
    const int x1 = inset + (w - 2 * inset) * (i + 1) / count;
    const bool selected = values_[index] == value_;
    Color fill = TRANSPARENT;
    if (selected) {
      fill = hover_ == i ? selected_hover_fill_ : selected_fill_;
    } else if (hover_ == i && unselected_hover_fill_) {
      fill = *unselected_hover_fill_;
    }
    s.keep(fill);
    // A segment without a fill is painted in the track's colour instead of being left out, so
    // hovering it later only recolours existing items.
    const Color shown = fill.is_transparent() ? track : fill;
    const auto look = detail::ShapeLook::uniform(track, shown, shown, 0, radius);
    made_shape |= p.shapes[index].paint(s, canvas, detail::Rect{x0, inset, x1 - x0, h - 2 * inset}, look, false);
  }
  if (focused_) {
    // The ring marks the selected segment (or the whole track when none is).
    int selected = -1;
    for (int i = 0; i < count; ++i) {
      if (values_[static_cast<std::size_t>(i)] == value_) selected = i;
    }
    const int x0 = selected < 0 ? 0 : inset + (w - 2 * inset) * selected / count;
    const int x1 = selected < 0 ? w : inset + (w - 2 * inset) * (selected + 1) / count;
    const Color under = selected < 0 ? track : (hover_ == selected ? selected_hover_fill_ : selected_fill_);
    const Color ring = selected < 0 ? text_color_ : selected_text_color_;
    const int ring_inset = s.px(2);
    const auto look = detail::ShapeLook::uniform(under, under, ring, std::max(1, s.px(1)), std::max(0, radius - ring_inset));
    // The ring's inside is filled with the colour beneath it and would cover the text. When its
    // items are first made, made_shape gets the existing texts raised above them below.
    made_shape |= p.ring.paint(
        s, canvas, detail::Rect{x0 + ring_inset, inset + ring_inset, x1 - x0 - 2 * ring_inset, h - 2 * inset - 2 * ring_inset},
        look, false);
  }
  p.ring.set_hidden(s, canvas, !focused_);
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const int x0 = inset + (w - 2 * inset) * i / count;
    const int x1 = inset + (w - 2 * inset) * (i + 1) / count;
    const bool selected = values_[index] == value_;
    const Color color = selected ? selected_text_color_ : text_color_;
    s.keep(color);
    detail::TextItem::Look look;
    look.text = values_[index];
    look.color = s.resolve(color);
    look.font = font_;
    look.justify = Justify::center;
    look.anchor = Anchor::center;
    look.x = (x0 + x1) / 2;
    look.y = h / 2;
    const bool made = p.texts[index].paint(s, canvas, look);
    // A text created in this pass is already on top; only one older than a new shape has to be
    // raised.
    if (made_shape && !made) p.texts[index].raise(s, canvas);
  }
}

// Motion repaints only when the pointer crosses into another segment. Selection happens on the
// press, so the release has nothing to do.
void SegmentedButton::pointer(Pointer kind, int x, int /*y*/, int button) {
  switch (kind) {
    case Pointer::enter:
    case Pointer::motion: {
      const int at = segment_at(x);
      if (at != hover_) {
        hover_ = at;
        repaint(false);
      }
      return;
    }
    case Pointer::leave:
      if (hover_ != -1) {
        hover_ = -1;
        repaint(false);
      }
      return;
    case Pointer::press:
      if (button == 1) choose(segment_at(x));
      return;
    case Pointer::release:
      return;
  }
}

// Choosing the value that is already selected skips the repaint but still runs the command.
void SegmentedButton::choose(int index) {
  if (index < 0 || index >= static_cast<int>(values_.size())) return;
  // A copy, because the command may call configure() and replace values_ while the text is still
  // in use.
  const std::string chosen = values_[static_cast<std::size_t>(index)];
  if (chosen != value_) {
    value_ = chosen;
    repaint(false);
  }
  if (command_) {
    // The function is copied too, so a command that installs another one does not destroy itself
    // while running. No member is touched after the call.
    std::function<void(const std::string&)> action = command_;
    action(chosen);
  }
}

// The arrow keys are bound once, at the first focus. Their scripts carry this widget's id and the
// action words that command() compares.
void SegmentedButton::focus_changed(bool in) {
  if (in && !keys_bound_) {
    App::Impl& s = app().impl();
    const std::string prefix = std::string(detail::CALLBACK_COMMAND) + " " + std::to_string(id()) + " ";
    for (auto [sequence, action] : {std::pair{"<Key-Left>", "previous"}, std::pair{"<Key-Right>", "next"}}) {
      detail::Argv argv(s);
      argv("bind").add(path_obj())(sequence).add(detail::Obj::text(prefix + action));
      s.eval_or_throw(argv);
    }
    keys_bound_ = true;
  }
  if (in == focused_) return;
  focused_ = in;
  repaint(false);
}

// Moves by one without wrapping. With nothing selected, current is -1 and either key picks the
// first value. At an end the index stays put, and choose() runs the command again with the same
// value. An empty list yields an index that choose() refuses.
void SegmentedButton::command(std::string_view action, const std::vector<std::string_view>& /*args*/) {
  const auto found = std::find(values_.begin(), values_.end(), value_);
  const int current = found == values_.end() ? -1 : static_cast<int>(found - values_.begin());
  if (action == "previous") choose(std::max(0, current - 1));
  if (action == "next") choose(std::min(static_cast<int>(values_.size()) - 1, current + 1));
}

}  // namespace tavirel::launcher::ui::tk
