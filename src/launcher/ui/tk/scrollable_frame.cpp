// The scrolling container. The application's wheel routing, which offers it
// wheel events and focus changes, is in wheel_routing.cpp.
#include "launcher/ui/tk/scrollable_frame.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cmath>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/shape.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/widget_access.h"

namespace tavirel::launcher::ui::tk {

namespace {

constexpr Color DEFAULT_THUMB{"#c7d0de", "#2f4566"};
constexpr Color DEFAULT_THUMB_HOVER{"#98a2b3", "#46628c"};
constexpr int BAR_WIDTH = 12;
constexpr int THUMB_WIDTH = 6;
constexpr int THUMB_MIN_LENGTH = 28;
// Distance for a wheel delta of 120, in the same unscaled pixels as unit_, so wheel() can divide
// one by the other.
constexpr int PIXELS_PER_NOTCH = 40;

}  // namespace

namespace detail {

// Window handles, drag state and the values last sent to Tk, kept so that unchanged ones are not
// sent again. The sizes start at -1, which no real size equals, so the first update goes through.
// first and last start at 0 and 1, meaning everything is visible, so no thumb shows until the
// canvas reports otherwise.
struct ScrollParts {
  Tk_Window canvas = nullptr;
  Tk_Window bar = nullptr;
  Tk_Window sheet = nullptr;
  int inner_item = 0;
  int item_width = -1;
  int sheet_min_height = -1;
  int region_width = -1;
  int region_height = -1;
  double first = 0.0;
  double last = 1.0;
  Rgb background = 0;
  ShapeItems thumb;
  bool thumb_hover = false;
  bool dragging = false;
  // Distance from the thumb's top to the point where it was pressed, held for the whole drag.
  int drag_offset = 0;

  // Tk calls this from C with the raw frame pointer, so died() has to remove the handler before
  // the frame goes. The work runs inside guarded() because an exception leaving a noexcept
  // function would end the program.
  static void canvas_event(ClientData client_data, XEvent* event) noexcept {
    auto& frame = *static_cast<ScrollableFrame*>(client_data);
    if (event->type != ConfigureNotify || !frame.exists()) return;
    frame.app().impl().guarded(
        [&] { frame.canvas_resized(event->xconfigure.width, event->xconfigure.height); });
  }

  static void bar_event(ClientData client_data, XEvent* event) noexcept {
    auto& frame = *static_cast<ScrollableFrame*>(client_data);
    if (!frame.exists()) return;
    App::Impl& s = frame.app().impl();
    switch (event->type) {
      case ConfigureNotify:
        s.guarded([&] { frame.paint_thumb(); });
        return;
      case ButtonPress:
      case ButtonRelease:
        s.guarded([&] {
          frame.scrollbar_pointer(event->type, event->xbutton.y, static_cast<int>(event->xbutton.button));
        });
        return;
      case MotionNotify:
        s.guarded([&] { frame.scrollbar_pointer(event->type, event->xmotion.y, 0); });
        return;
      case EnterNotify:
      case LeaveNotify:
        s.guarded([&] { frame.scrollbar_pointer(event->type, event->xcrossing.y, 0); });
        return;
      default:
        return;
    }
  }
};

}  // namespace detail

// Aims the event at the widget's own window, from which contains() climbs towards the root.
WheelEvent WheelEvent::over(const Widget& widget, int delta, bool shift) {
  return WheelEvent{delta, shift, detail::WidgetAccess::tkwin(widget)};
}

// The widget's own path names the innermost of the nested windows, so path_obj() and tkwin() refer
// to the frame that holds the content. The outer frame, canvas, sheet and scrollbar are reached
// through separate names derived from it.
ScrollableFrame::ScrollableFrame(App& app, Widget& parent, const ScrollableFrameOptions& o)
    : Widget(app, &parent, ".c.f.i"),
      fill_(o.fill.value_or(TRANSPARENT)),
      thumb_(o.scrollbar_color.value_or(DEFAULT_THUMB)),
      thumb_hover_(o.scrollbar_hover_color.value_or(DEFAULT_THUMB_HOVER)),
      view_width_(o.width.value_or(200)),
      view_height_(o.height.value_or(200)),
      unit_(std::max(1, o.scroll_unit.value_or(20))),
      parts_(std::make_unique<detail::ScrollParts>()) {
  const std::string& inner = path();
  // Drops the six characters of ".c.f.i": ".page.c.f.i" gives ".page". The number must change
  // together with the suffix passed to Widget.
  const std::string outer = inner.substr(0, inner.size() - 6);
  outer_ = detail::Obj::text(outer);
  canvas_ = detail::Obj::text(outer + ".c");
  sheet_ = detail::Obj::text(outer + ".c.f");
  scrollbar_ = detail::Obj::text(outer + ".s");
}

ScrollableFrame::~ScrollableFrame() = default;

std::shared_ptr<ScrollableFrame> ScrollableFrame::create(Widget& parent, const ScrollableFrameOptions& options) {
  std::shared_ptr<ScrollableFrame> frame(new ScrollableFrame(parent.app(), parent, options));
  frame->attach();
  return frame;
}

// Creates parents before children, as Tk requires: outer frame, canvas and scrollbar, then the
// sheet inside the canvas and the inner frame inside the sheet. Handles and event handlers come
// last, once the windows exist.
void ScrollableFrame::build() {
  App::Impl& s = app().impl();
  detail::ScrollParts& p = *parts_;
  s.keep(fill_);
  s.keep(thumb_);
  s.keep(thumb_hover_);
  p.background = s.resolve(background());
  {
    detail::Argv argv(s);
    argv("frame").add(outer_)("-background").rgb(p.background)("-borderwidth").num(0)("-highlightthickness").num(0);
    s.eval_or_throw(argv);
  }
  {
    detail::Argv argv(s);
    argv("canvas").add(canvas_)("-background").rgb(p.background)("-borderwidth").num(0)("-highlightthickness").num(0);
    argv("-width").num(s.px(view_width_))("-height").num(s.px(view_height_))("-takefocus").num(0);
    // Makes one canvas scroll unit equal unit_ after scaling, which scroll() and wheel() count in.
    argv("-yscrollincrement").num(s.px(unit_))("-xscrollincrement").num(s.px(unit_));
    // The canvas appends the visible range's two fractions to this command whenever its view
    // changes, and they arrive in command() as the arguments of "yscroll".
    argv("-yscrollcommand")
        .add(detail::Obj::text(std::string(detail::CALLBACK_COMMAND) + " " + std::to_string(id()) + " yscroll"));
    s.eval_or_throw(argv);
  }
  {
    detail::Argv argv(s);
    argv("canvas").add(scrollbar_)("-background").rgb(p.background)("-borderwidth").num(0)("-highlightthickness").num(0);
    argv("-width").num(s.px(BAR_WIDTH))("-height").num(1)("-takefocus").num(0);
    s.eval_or_throw(argv);
  }
  // The canvas shows a sheet that holds the inner frame. The sheet is at least
  // as tall as the view (a grid row's minimum size), so content shorter than
  // the view can stretch to fill it; taller content makes it grow past the view.
  for (const detail::Obj* frame : std::initializer_list<const detail::Obj*>{&sheet_, &path_obj()}) {
    detail::Argv argv(s);
    argv("frame").add(*frame)("-background").rgb(p.background)("-borderwidth").num(0)("-highlightthickness").num(0);
    s.eval_or_throw(argv);
  }
  {
    detail::Argv argv(s);
    argv("grid").add(path_obj())("-row").num(0)("-column").num(0)("-sticky")("nsew");
    s.eval_or_throw(argv);
  }
  // Weight 1 gives the sheet's spare room to the inner frame's cell, which the sticky option then
  // makes it fill.
  for (std::string_view line : {"columnconfigure", "rowconfigure"}) {
    detail::Argv argv(s);
    argv("grid")(line).add(sheet_).num(0)("-weight").num(1);
    s.eval_or_throw(argv);
  }
  {
    detail::Argv argv(s);
    // Placing the sheet's top left corner at 0,0 makes canvas coordinates equal to positions in
    // the content; view_top() and reveal() depend on that.
    argv.add(canvas_)("create")("window").num(0).num(0)("-window").add(sheet_)("-anchor")("nw");
    p.inner_item = detail::create_item(s, argv);
  }
  {
    detail::Argv argv(s);
    argv("grid").add(canvas_)("-row").num(0)("-column").num(0)("-sticky")("nsew");
    s.eval_or_throw(argv);
  }
  {
    detail::Argv argv(s);
    argv("grid").add(scrollbar_)("-row").num(0)("-column").num(1)("-sticky")("ns");
    s.eval_or_throw(argv);
  }
  // Only row 0 and column 0 grow, so the canvas takes the spare width and the scrollbar in column
  // 1 keeps its own.
  for (std::string_view line : {"columnconfigure", "rowconfigure"}) {
    detail::Argv argv(s);
    argv("grid")(line).add(outer_).num(0)("-weight").num(1);
    s.eval_or_throw(argv);
  }
  p.canvas = Tk_NameToWindow(s.interp, Tcl_GetString(canvas_.get()), s.main_window);
  p.bar = Tk_NameToWindow(s.interp, Tcl_GetString(scrollbar_.get()), s.main_window);
  p.sheet = Tk_NameToWindow(s.interp, Tcl_GetString(sheet_.get()), s.main_window);
  Tk_CreateEventHandler(p.canvas, StructureNotifyMask, &detail::ScrollParts::canvas_event, this);
  // Button1MotionMask reports motion only while the first button is held, which is all a drag
  // needs. died() must pass the same mask, function and pointer, or Tk will not find the handler
  // to delete.
  Tk_CreateEventHandler(p.bar,
                        StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            EnterWindowMask | LeaveWindowMask,
                        &detail::ScrollParts::bar_event, this);
  s.wheel_targets.push_back(id());
}

// Undoes what build() registered. Clearing view_moved_ releases whatever the callback captured,
// and the null handles make later calls that test them return early.
void ScrollableFrame::died() {
  view_moved_ = {};
  App::Impl& s = app().impl();
  detail::ScrollParts& p = *parts_;
  // The canvas and the scrollbar die after the inner frame; their handlers must
  // not outlive this object.
  if (p.canvas != nullptr) {
    Tk_DeleteEventHandler(p.canvas, StructureNotifyMask, &detail::ScrollParts::canvas_event, this);
  }
  if (p.bar != nullptr) {
    Tk_DeleteEventHandler(p.bar,
                          StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                              EnterWindowMask | LeaveWindowMask,
                          &detail::ScrollParts::bar_event, this);
  }
  p.canvas = nullptr;
  p.bar = nullptr;
  p.sheet = nullptr;
  std::erase(s.wheel_targets, id());
}

// Recolours the five windows only when the resolved background differs from the last one applied.
// The thumb is painted in either case, since its own colours can resolve differently while the
// background stays the same.
void ScrollableFrame::repaint(bool propagate) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::ScrollParts& p = *parts_;
  s.keep(fill_);
  const Rgb now = s.resolve(background());
  if (now != p.background) {
    const std::pair<const detail::Obj*, Tk_Window> windows[] = {
        {&outer_, Tk_Parent(p.canvas)}, {&canvas_, p.canvas}, {&scrollbar_, p.bar}, {&sheet_, p.sheet},
        {&path_obj(), tkwin()}};
    for (const auto& [path, window] : windows) {
      detail::Argv argv(s);
      argv.add(*path)("configure")("-background").rgb(now);
      detail::configure_keeping_size(s, window, argv);
    }
    p.background = now;
  }
  paint_thumb();
  children_follow(propagate);
}

void ScrollableFrame::set_fill(Color fill) {
  if (fill == fill_) return;
  fill_ = fill;
  repaint(true);
}

void ScrollableFrame::resized() { update_scroll_region(); }

// Gives the sheet the canvas's width, so content is laid out to the view, then raises the sheet's
// least height to match the new view.
void ScrollableFrame::canvas_resized(int width, int height) {
  App::Impl& s = app().impl();
  detail::ScrollParts& p = *parts_;
  if (width != p.item_width) {
    detail::Argv argv(s);
    argv.add(canvas_)("itemconfigure").num(p.inner_item)("-width").num(width);
    s.eval_or_throw(argv);
    p.item_width = width;
  }
  apply_sheet_min_height(height);
}

void ScrollableFrame::apply_sheet_min_height(int view_height) {
  App::Impl& s = app().impl();
  detail::ScrollParts& p = *parts_;
  // A running hold wins over a shorter view: a view of 400 with 900 held gives 900, and 400 again
  // after the hold ends.
  const int height = std::max(view_height, held_height_);
  if (height == p.sheet_min_height) return;
  detail::Argv argv(s);
  argv("grid")("rowconfigure").add(sheet_).num(0)("-minsize").num(height);
  s.eval_or_throw(argv);
  p.sheet_min_height = height;
}

// Keeps the sheet from shrinking below its present height for ms, so the scroll region, and with
// it the view's position, survives content being replaced. A second call restarts the time and
// keeps the larger of the two heights.
void ScrollableFrame::hold_height(int ms) {
  if (!exists() || parts_->sheet == nullptr || parts_->canvas == nullptr) return;
  if (hold_timer_) app().cancel(*hold_timer_);
  held_height_ = std::max(held_height_, Tk_Height(parts_->sheet));
  apply_sheet_min_height(Tk_Height(parts_->canvas));
  // A weak pointer lets the frame be destroyed while the timer is pending; the callback then finds
  // nothing and returns.
  std::weak_ptr<Widget> weak = weak_from_this();
  hold_timer_ = app().after(ms, [weak] {
    auto self = std::static_pointer_cast<ScrollableFrame>(weak.lock());
    if (!self || !self->exists()) return;
    // Forgets the timer that has just fired, so the next hold_height() does not cancel a finished
    // one.
    self->hold_timer_.reset();
    self->held_height_ = 0;
    if (self->parts_->canvas != nullptr) self->apply_sheet_min_height(Tk_Height(self->parts_->canvas));
  });
}

// Makes the scroll region match the sheet's actual size, at least 1 by 1. The last size is
// remembered, so repeated calls without a change do not reconfigure the canvas.
void ScrollableFrame::update_scroll_region() {
  if (!exists() || parts_->sheet == nullptr) return;
  App::Impl& s = app().impl();
  detail::ScrollParts& p = *parts_;
  const int w = std::max(1, Tk_Width(p.sheet));
  const int h = std::max(1, Tk_Height(p.sheet));
  if (w == p.region_width && h == p.region_height) return;
  // The list takes references to the four numbers, so they need no separate release.
  Tcl_Obj* box[4] = {Tcl_NewIntObj(0), Tcl_NewIntObj(0), Tcl_NewIntObj(w), Tcl_NewIntObj(h)};
  detail::Argv argv(s);
  argv.add(canvas_)("configure")("-scrollregion").add(Tcl_NewListObj(4, box));
  detail::configure_keeping_size(s, parts_->canvas, argv);
  p.region_width = w;
  p.region_height = h;
}

void ScrollableFrame::set_scroll_unit(int pixels) {
  pixels = std::max(1, pixels);
  // Before the widget exists the unit is only stored, and build() applies it. The floor of 1 keeps
  // the division in wheel() from dividing by zero.
  if (pixels == unit_ || !exists()) {
    unit_ = pixels;
    return;
  }
  unit_ = pixels;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv.add(canvas_)("configure")("-yscrollincrement").num(s.px(unit_))("-xscrollincrement").num(s.px(unit_));
  detail::configure_keeping_size(s, parts_->canvas, argv);
}

void ScrollableFrame::scroll(int units, bool horizontal) {
  if (!exists() || units == 0) return;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv.add(canvas_)(horizontal ? "xview" : "yview")("scroll").num(units)("units");
  s.eval_or_throw(argv);
}

void ScrollableFrame::scroll_to(double fraction) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv.add(canvas_)("yview")("moveto").real(fraction);
  s.eval_or_throw(argv);
}

// Scrolls no further than needed to show a band of the content, given in unscaled pixels. With the
// view at 100 and 300 high, a band from 350 to 450 moves the view to 150; a band already in view
// moves nothing.
void ScrollableFrame::reveal(int top, int height) {
  if (!exists() || parts_->sheet == nullptr) return;
  // Brings the region up to date first, because the fraction below is a share of its height and an
  // old height would lead to the wrong place.
  update_scroll_region();
  const int region = parts_->region_height;
  if (region <= 1) return;
  const int view_top_px = app().px(view_top());
  const int view_px = Tk_Height(parts_->canvas);
  const int band_top = app().px(top);
  const int band_bottom = band_top + app().px(std::max(0, height));
  int wanted = view_top_px;
  // A band that starts above the view, or is too tall to fit, is aligned by its top, so its
  // beginning is what shows.
  if (band_top < view_top_px || band_bottom - band_top > view_px) {
    wanted = band_top;
  } else if (band_bottom > view_top_px + view_px) {
    wanted = band_bottom - view_px;
  }
  if (wanted == view_top_px) return;
  scroll_to(static_cast<double>(wanted) / region);
}

double ScrollableFrame::top_fraction() const {
  if (!exists()) return 0.0;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv.add(canvas_)("yview");
  s.eval_or_throw(argv);
  Tcl_Obj* first = nullptr;
  double value = 0.0;
  // The canvas answers with two fractions, of which the first is the top. A null interpreter
  // suppresses error messages, and an unreadable answer leaves 0.0.
  if (Tcl_ListObjIndex(nullptr, Tcl_GetObjResult(s.interp), 0, &first) == TCL_OK && first != nullptr) {
    Tcl_GetDoubleFromObj(nullptr, first, &value);
  }
  return value;
}

int ScrollableFrame::view_top() const {
  if (!exists()) return 0;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  // Asks which canvas coordinate lies at the window's top edge, which is the number of pixels
  // scrolled; design() then removes the scaling.
  argv.add(canvas_)("canvasy").num(0);
  s.eval_or_throw(argv);
  return app().design(static_cast<int>(std::lround(s.result_double())));
}

int ScrollableFrame::view_height() const {
  if (!exists() || parts_->canvas == nullptr) return 0;
  return app().design(Tk_Height(parts_->canvas));
}

void ScrollableFrame::on_view_change(std::function<void()> moved) { view_moved_ = std::move(moved); }

bool ScrollableFrame::content_taller() const {
  if (!exists() || parts_->canvas == nullptr) return false;
  // The content's own height: the sheet and the inner frame are stretched to
  // the view, so their sizes say nothing about it.
  return Tk_ReqHeight(tkwin()) > Tk_Height(parts_->canvas);
}

bool ScrollableFrame::content_wider() const {
  if (!exists() || parts_->canvas == nullptr) return false;
  // region_width is -1 until the sheet has been measured, so the answer is false until then.
  return parts_->region_width > Tk_Width(parts_->canvas);
}

// Climbs from the target through its parents until it meets the canvas. The scrollbar is the
// canvas's sibling, so an event over it does not count, and neither does a null target.
bool ScrollableFrame::contains(const WheelEvent& event) const {
  if (!exists() || parts_->canvas == nullptr) return false;
  for (Tk_Window window = event.target; window != nullptr; window = Tk_Parent(window)) {
    if (window == parts_->canvas) return true;
  }
  return false;
}

// Returns whether the event belongs to this frame, not whether it moved: content that fits the
// view still yields true.
bool ScrollableFrame::wheel(const WheelEvent& event) {
  if (!contains(event)) return false;
  if (event.delta == 0 || !content_taller()) return true;
  // Multiplies before dividing to keep precision. A delta of 120 with a unit of 20 gives -120 * 40
  // / 120 / 20 = -2, two units up. A delta of 30 gives 0 after truncation, so the next line turns
  // it into one unit in the wheel's direction.
  int units = -event.delta * PIXELS_PER_NOTCH / 120 / unit_;
  if (units == 0) units = event.delta > 0 ? -1 : 1;
  scroll(units);
  return true;
}

void ScrollableFrame::command(std::string_view action, const std::vector<std::string_view>& args) {
  if (action != "yscroll" || args.size() != 2) return;
  detail::ScrollParts& p = *parts_;
  // The view is not necessarily null-terminated, so it is copied to a string for strtod. Both
  // fractions are stored before the thumb is painted and the callback runs, so each sees the new
  // range.
  p.first = std::strtod(std::string(args[0]).c_str(), nullptr);
  p.last = std::strtod(std::string(args[1]).c_str(), nullptr);
  paint_thumb();
  if (view_moved_) view_moved_();
}

void ScrollableFrame::paint_thumb() {
  detail::ScrollParts& p = *parts_;
  if (!exists() || p.bar == nullptr) return;
  App::Impl& s = app().impl();
  const int bar_w = Tk_Width(p.bar);
  const int bar_h = Tk_Height(p.bar);
  // No thumb is needed when the whole content is visible, and a bar of 4 pixels or less has no
  // useful room for one.
  const bool needed = (p.first > 0.0 || p.last < 1.0) && bar_h > 4;
  if (!needed) {
    p.thumb.set_hidden(s, scrollbar_.get(), true);
    return;
  }
  const int thumb_w = std::min(bar_w, s.px(THUMB_WIDTH));
  const auto [top, bottom] = thumb_span();
  // Dragging keeps the highlight even when the pointer slips off the narrow bar and LeaveNotify
  // clears thumb_hover.
  const Color color = p.thumb_hover || p.dragging ? thumb_hover_ : thumb_;
  const auto look = detail::ShapeLook::uniform(background(), color, color, 0, thumb_w / 2);
  p.thumb.paint(s, scrollbar_.get(), detail::Rect{(bar_w - thumb_w) / 2, top, thumb_w, bottom - top}, look, false);
  p.thumb.set_hidden(s, scrollbar_.get(), false);
}

// Turns the visible range into the thumb's top and bottom on the bar. With a bar of 400 and a
// range from 0.5 to 0.55, the true thumb would be 200 to 220; at a least length of 28 it becomes
// 196 to 224.
std::pair<int, int> ScrollableFrame::thumb_span() const {
  const detail::ScrollParts& p = *parts_;
  const int bar_h = std::max(1, Tk_Height(p.bar));
  // Capping the least length at the bar's height keeps bar_h - min_len from going negative, which
  // would give std::clamp an invalid range.
  const int min_len = std::min(bar_h, app().impl().px(THUMB_MIN_LENGTH));
  const int top = static_cast<int>(std::lround(p.first * bar_h));
  const int bottom = static_cast<int>(std::lround(p.last * bar_h));
  if (bottom - top >= min_len) return {top, bottom};
  // A thumb drawn longer than the view's share of the content: its top travels
  // the bar less its length, as the view's top travels the content less the view.
  const double rest = 1.0 - (p.last - p.first);
  // rest is the part of the content outside the view; at zero there is nowhere to travel, and the
  // test avoids dividing by it.
  const int lengthened = rest > 0 ? static_cast<int>(std::lround(p.first / rest * (bar_h - min_len))) : 0;
  const int clamped = std::clamp(lengthened, 0, bar_h - min_len);
  return {clamped, clamped + min_len};
}

// The inverse of thumb_span(), used while dragging. For the lengthened thumb above, a top of 196
// gives 196 / 372 * 0.95, about 0.5, which is the range's start again.
double ScrollableFrame::fraction_at_thumb_top(int y) const {
  const detail::ScrollParts& p = *parts_;
  const int bar_h = std::max(1, Tk_Height(p.bar));
  const auto [top, bottom] = thumb_span();
  const double span = p.last - p.first;
  // A thumb at its true length maps directly by the bar's height. The result may leave 0 to 1 when
  // the pointer is dragged past an end.
  if (static_cast<int>(std::lround(span * bar_h)) >= bottom - top) return static_cast<double>(y) / bar_h;
  const int travel = bar_h - (bottom - top);
  return travel > 0 ? std::clamp(static_cast<double>(y) / travel, 0.0, 1.0) * (1.0 - span) : 0.0;
}

// Handles the pointer over the scrollbar; the button number matters only for presses and releases,
// and the other events pass 0.
void ScrollableFrame::scrollbar_pointer(int type, int y, int button) {
  detail::ScrollParts& p = *parts_;
  const auto [top, bottom] = thumb_span();
  switch (type) {
    case EnterNotify:
    case LeaveNotify:
      p.thumb_hover = type == EnterNotify;
      paint_thumb();
      return;
    case ButtonPress:
      if (button != 1) return;
      if (y >= top && y < bottom) {
        p.dragging = true;
        // Remembering where the thumb was gripped keeps it from jumping its top to the pointer on
        // the first motion.
        p.drag_offset = y - top;
        paint_thumb();
        return;
      }
      {
        App::Impl& s = app().impl();
        detail::Argv argv(s);
        // A press beside the thumb moves one page towards the pointer. No paint follows here, as
        // the canvas reports the new range and command() repaints.
        argv.add(canvas_)("yview")("scroll").num(y < top ? -1 : 1)("pages");
        s.eval_or_throw(argv);
      }
      return;
    case ButtonRelease:
      // Without a drag there is nothing to end: a press beside the thumb never set dragging.
      if (button == 1 && p.dragging) {
        p.dragging = false;
        paint_thumb();
      }
      return;
    case MotionNotify:
      // Takes the grip distance off the pointer's position to get the thumb's wanted top before
      // converting it to a fraction.
      if (p.dragging) scroll_to(fraction_at_thumb_top(y - p.drag_offset));
      return;
    default:
      return;
  }
}

}  // namespace tavirel::launcher::ui::tk
