// A vertically scrolling container: a canvas showing an inner frame, and a
// slim drawn scrollbar beside it. Children are created with the scrollable
// frame as their parent and live in the inner frame, which always spans the
// view's width and is at least as tall as the view: content shorter than the
// view may stretch to fill it (pack with expand, or a grid row with weight),
// and taller content makes it grow past the view and scroll. Geometry calls
// place the whole container. The canvas scrolls
// natively by whole units (scroll_unit pixels), without animation.
//
// Wheel events of the whole application are offered to every scrollable frame,
// newest first, through wheel(); the first that consumes one ends the search.
// The keyboard focus arriving at a window inside the content scrolls the view
// the least that shows it (reveal()), so Tab never lands out of sight.
// Interface thread only; failures inside wheel() leave the event to others.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/ui/tk/widget.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
struct ScrollParts;
}

// Every field left empty keeps its default.
struct ScrollableFrameOptions {
  std::optional<Color> fill;                   // transparent: the parent's background
  std::optional<Color> scrollbar_color;        // thumb
  std::optional<Color> scrollbar_hover_color;  // thumb under the pointer
  std::optional<int> width;                    // requested view size; 200 x 200
  std::optional<int> height;
  std::optional<int> scroll_unit;              // pixels per scroll unit; 20
};

// A wheel turn: `delta` as Windows reports it (+120 per notch away from the
// user); the X11 wheel buttons 4 and 5 arrive as +120 and -120.
struct WheelEvent {
  int delta = 0;
  bool shift = false;
  Tk_Window_* target = nullptr;  // the window under the pointer
  // An event over `widget` (for tools and tests).
  static WheelEvent over(const Widget& widget, int delta, bool shift = false);
};

class ScrollableFrame : public Widget {
 public:
  static std::shared_ptr<ScrollableFrame> create(Widget& parent, const ScrollableFrameOptions& options = {});
  ~ScrollableFrame() override;

  Color fill() const override { return fill_; }
  void set_fill(Color fill);

  void set_scroll_unit(int pixels);
  int scroll_unit() const noexcept { return unit_; }
  // Scrolls by whole units (negative: up or left).
  void scroll(int units, bool horizontal = false);
  // Puts the given fraction of the content at the top of the view.
  void scroll_to(double fraction);
  double top_fraction() const;
  // Scrolls the least that brings the band of the content `height` design
  // pixels tall from `top` down into the view; a band taller than the view
  // shows its top. Content not laid out yet does not move.
  void reveal(int top, int height);
  // Content pixels (design) above the view, and the view's height.
  int view_top() const;
  int view_height() const;
  // `moved` runs whenever the view shows another part of the content: a
  // scroll of any kind, the view resized, the content grown or shrunk. One
  // listener; an empty function removes it.
  void on_view_change(std::function<void()> moved);
  // Whether the content (what the children ask for, not the stretched inner
  // frame) is taller than the view: only then does the view scroll.
  bool content_taller() const;
  bool content_wider() const;
  // Sets the scrolled region to the bounding box of everything on the canvas.
  void update_scroll_region();
  // Keeps the scrolled region at least as tall as the content is now for
  // `ms` milliseconds. Content rebuilt in place is laid out in several steps,
  // a container before what it holds; in between the region would shrink for
  // a moment and pull the view up to the top. Calling it again restarts the
  // time; a hold that ends lets the region follow the content again.
  void hold_height(int ms = HOLD_MS);
  static constexpr int HOLD_MS = 250;
  // True when the window under the event lies inside this frame's canvas.
  bool contains(const WheelEvent& event) const;

  // The wheel handler: returns true when it consumed the event. The default
  // scrolls 40 pixels per notch.
  virtual bool wheel(const WheelEvent& event);

 protected:
  ScrollableFrame(App& app, Widget& parent, const ScrollableFrameOptions& options);
  void build() override;
  void repaint(bool propagate) override;
  void resized() override;
  void died() override;
  void command(std::string_view action, const std::vector<std::string_view>& args) override;
  const detail::Obj& geometry_path() const noexcept override { return outer_; }

 private:
  friend struct detail::ScrollParts;
  void canvas_resized(int width, int height);
  // The sheet's minimum height: the view's, or the held height when larger.
  void apply_sheet_min_height(int view_height);
  void paint_thumb();
  // The thumb's top and bottom on the bar in screen pixels, as drawn: never
  // shorter than THUMB_MIN_LENGTH, so a view of a tiny share of the content
  // still has a thumb to take hold of; and the view's top fraction for a
  // thumb dragged to `y`.
  std::pair<int, int> thumb_span() const;
  double fraction_at_thumb_top(int y) const;
  void scrollbar_pointer(int type, int y, int button);

  Color fill_;
  Color thumb_;
  Color thumb_hover_;
  int view_width_ = 200;
  int view_height_ = 200;
  int unit_ = 20;
  int held_height_ = 0;  // screen pixels the sheet keeps at least while held
  std::optional<TimerId> hold_timer_;
  std::function<void()> view_moved_;
  detail::Obj outer_;
  detail::Obj canvas_;
  detail::Obj sheet_;
  detail::Obj scrollbar_;
  std::unique_ptr<detail::ScrollParts> parts_;
};

}  // namespace tavirel::launcher::ui::tk
