// The scrolling page base every view derives from (home, dashboard, runs,
// product detail host, settings), and the page's wheel step.
//
// RepaintSafeScrollableFrame scrolls its canvas natively by whole units of 2
// pixels, never animated, so the widgets embedded in a page are redrawn in place
// and leave no paint trails. Its wheel handler is offered every wheel event of
// the application: it leaves alone events over widgets outside the page, and
// consumes the others, moving the page only when its content is larger than
// the view. A failure inside the handler leaves the event to others.
// Interface thread only.
#pragma once

#include <memory>

#include "launcher/ui/kit/palette.h"
#include "launcher/ui/tk/widgets.h"

namespace tavirel::launcher::ui {

class RepaintSafeScrollableFrame : public tk::ScrollableFrame {
 public:
  static std::shared_ptr<RepaintSafeScrollableFrame> create(tk::Widget& parent,
                                                            const tk::ScrollableFrameOptions& options = {});

  // Does nothing: scrolling is never animated. Pages call it before they
  // rebuild their content.
  void cancel_smooth_scroll() {}

  bool wheel(const tk::WheelEvent& event) override;

 protected:
  RepaintSafeScrollableFrame(tk::App& app, tk::Widget& parent, const tk::ScrollableFrameOptions& options);
};

// Sets the view's scroll unit to the page wheel step; does nothing for a view
// without a scrolling canvas.
void smooth_wheel(tk::Widget& view);

}  // namespace tavirel::launcher::ui
