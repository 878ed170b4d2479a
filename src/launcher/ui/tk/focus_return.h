// Inside the widget layer: the keyboard focus across redraws (focus_return.cpp
// says how the hand-over works). Widgets report the focus arriving, leaving
// and the focused widget dying; a dialog, which gives the focus back itself,
// forgets any pending hand-over.
// Not for use outside launcher/ui/tk/. Interface thread only.
#pragma once

#include "launcher/ui/tk/app.h"

namespace tavirel::launcher::ui::tk {

class Widget;

namespace detail {

struct FocusReturn;  // a hand-over under way (App::Impl::focus_return)

// A layer widget got or lost the keyboard focus; the focused widget is being
// destroyed; forget any pending hand-over.
void focus_arrived(App::Impl& app, Widget& widget);
void focus_left(App::Impl& app, Widget& widget);
void focused_widget_dying(App::Impl& app, Widget& widget);
void forget_focus_return(App::Impl& app);

}  // namespace detail
}  // namespace tavirel::launcher::ui::tk
