// The keyboard focus across redraws. Pages redraw by destroying their widgets
// and making new ones; the toolkit then hands the focus to the top-level
// window, and the next Tab starts again at the first stop of the window. Here
// the widget that had the focus leaves its identity behind (Widget::
// set_focus_key) and the focus goes to the widget of the same identity once
// one exists, or else to the nearest sensible one.
//
// A redraw may make its widgets later than the destroying callback (a page
// that makes its cards as they come into view, a scroll position put back a
// moment after), so the hand-over keeps trying for TRIES turns TRY_MS apart;
// while the widget of the identity is made but not on the screen yet, it
// waits up to LAID_OUT_TRIES turns for the toolkit to lay it out, which on a
// busy machine comes late (layout is idle work, and idle work waits for every
// pending window event: a slow repaint holds it back while timers run).
// A control that shares the ancestors' keys (the same product's other action)
// takes the focus at once and gives it up to the exact one if that comes; with
// neither, the first Tab stop of what is left of the redrawn part gets it at
// the end. A keyed part that is on the screen with no control at all is
// between states (a dashboard row while its product starts shows only a
// note): its control comes back when the work ends, however long that takes,
// so the hand-over keeps looking, every PART_TRY_MS up to PART_TRIES times. A stand-in that is destroyed in turn hands on the identity it stood
// in for. The user's own focus change, or a dialog, ends the hand-over.
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/focus_return.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/widget_access.h"
#include "launcher/ui/tk/window.h"

namespace tavirel::launcher::ui::tk::detail {

struct FocusReturn {
  std::vector<std::string> identity;
  std::vector<std::uint64_t> ancestors;  // nearest first
  std::uint64_t placed = 0;              // given the focus for the time being
  int tries = 0;
  int part_tries = 0;  // turns spent waiting on a part between states
  std::optional<TimerId> timer;
};

namespace {

constexpr int TRY_MS = 25;
constexpr int TRIES = 16;
constexpr int LAID_OUT_TRIES = 120;
constexpr int PART_TRY_MS = 100;
constexpr int PART_TRIES = 1200;

// The keys of the widget's ancestors from the top, then its own key (or "~"
// and its name).
std::vector<std::string> identity_of(const Widget& widget) {
  std::vector<std::string> segments;
  for (const Widget* up = widget.parent(); up != nullptr; up = up->parent())
    if (!up->focus_key().empty()) segments.push_back(up->focus_key());
  std::reverse(segments.begin(), segments.end());
  segments.push_back(widget.focus_key().empty() ? "~" + WidgetAccess::focus_name(widget) : widget.focus_key());
  return segments;
}

// How many of the ancestors' keys the two identities share from the top.
std::size_t shared_ancestry(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t limit = std::min(a.size(), b.size()) - 1;
  std::size_t shared = 0;
  while (shared < limit && a[shared] == b[shared]) ++shared;
  return shared;
}

bool inside(const Widget& widget, const Widget& scope) {
  for (const Widget* up = &widget; up != nullptr; up = up->parent())
    if (up == &scope) return true;
  return false;
}

// The toolkit gives a window that is not on the screen yet the focus without
// telling it (no focus-in: no ring, no keys): candidates wait until shown.
bool shown(const Widget& widget) {
  for (Tk_Window window = WidgetAccess::tkwin(widget); window != nullptr; window = Tk_Parent(window)) {
    if (!Tk_IsMapped(window)) return false;
    if (Tk_IsTopLevel(window)) return true;
  }
  return false;
}

std::string focus_path(App::Impl& s) {
  Argv argv(s);
  argv("focus");
  return s.eval(argv) == TCL_OK ? s.result() : std::string();
}

// Focuses the first Tab stop shown inside `widget`; false when it has none.
bool focus_first_inside(App::Impl& s, const Widget& widget) {
  if (!widget.exists()) return false;
  Argv argv(s);
  argv("tk_focusNext").text(widget.path());
  if (s.eval(argv) != TCL_OK) return false;
  const std::string next = s.result();
  const std::string& path = widget.path();
  const bool below = path == "." ? next != "." && !next.empty() : next.starts_with(path + ".");
  if (!below) return false;
  Argv give(s);
  give("focus").text(next);
  (void)s.eval(give);
  return true;
}

// The first Tab stop inside `scope` or, when it holds none, inside its
// nearest ancestor that does.
void focus_first_stop(App::Impl& s, Widget& scope) {
  for (Widget* widget = &scope; widget != nullptr; widget = widget->parent())
    if (focus_first_inside(s, *widget)) return;
}

void first_stop_attempt(App::Impl& s, std::weak_ptr<Widget> weak, int tries) {
  const auto widget = weak.lock();
  if (!widget || !widget->exists() || s.closing) return;
  if (focus_first_inside(s, *widget) || tries + 1 >= TRIES) return;
  s.owner->after(TRY_MS, [&s, weak, tries] { first_stop_attempt(s, weak, tries + 1); });
}

void schedule(App::Impl& s, int ms);

void attempt(App::Impl& s) {
  const std::shared_ptr<FocusReturn> pending = s.focus_return;
  if (!pending) return;
  auto drop = [&] { s.focus_return.reset(); };
  if (s.closing || !s.root || !s.root->exists()) return drop();
  Widget* placed = pending->placed != 0 ? s.find(pending->placed) : nullptr;
  // Focus the user (or anything else) moved since is left where it is.
  const std::string now = focus_path(s);
  if (!now.empty() && now != s.root->path() && (placed == nullptr || now != placed->path())) return drop();
  Widget* scope = nullptr;
  for (const std::uint64_t id : pending->ancestors) {
    Widget* widget = s.find(id);
    if (widget != nullptr && widget->exists()) {
      scope = widget;
      break;
    }
  }
  if (scope == nullptr) return drop();

  Widget* best = nullptr;
  std::size_t best_shared = 0;
  bool coming = false;      // the widget of the identity, not on the screen yet
  bool part_shown = false;  // the keyed part the widget was in
  const std::vector<std::string> part(pending->identity.begin(), pending->identity.end() - 1);
  for (const auto& [id, widget] : s.widgets) {
    if (!widget->exists() || !inside(*widget, *scope)) continue;
    if (!WidgetAccess::takes_focus(*widget)) {
      part_shown = part_shown || (!part.empty() && !widget->focus_key().empty() && shown(*widget) &&
                                  identity_of(*widget) == part);
      continue;
    }
    const std::vector<std::string> identity = identity_of(*widget);
    if (!shown(*widget)) {
      coming = coming || identity == pending->identity;
      continue;
    }
    if (identity == pending->identity) {
      drop();
      widget->focus();
      return;
    }
    const std::size_t shared = shared_ancestry(identity, pending->identity);
    if (shared > best_shared) {
      best = widget;
      best_shared = shared;
    }
  }
  if (placed == nullptr && best != nullptr) {
    pending->placed = WidgetAccess::id(*best);
    s.stand_in = pending->placed;
    s.stand_in_for = pending->identity;
    best->focus();
    placed = best;
  }
  // A control of the part on the screen would have become the stand-in: with
  // none placed, a part shown is one between states.
  if (placed == nullptr && part_shown && pending->tries + 1 >= TRIES) {
    if (++pending->part_tries >= PART_TRIES) return drop();
    return schedule(s, PART_TRY_MS);
  }
  if (++pending->tries >= (coming ? LAID_OUT_TRIES : TRIES)) {
    drop();
    if (placed == nullptr) focus_first_stop(s, *scope);
    return;
  }
  schedule(s, TRY_MS);
}

void schedule(App::Impl& s, int ms) {
  if (!s.focus_return) return;
  std::weak_ptr<FocusReturn> weak = s.focus_return;
  s.focus_return->timer = s.owner->after(ms, [&s, weak] {
    const auto pending = weak.lock();
    if (!pending || s.focus_return != pending) return;
    pending->timer.reset();
    attempt(s);
  });
}

}  // namespace

void focus_arrived(App::Impl& s, Widget& widget) {
  const std::uint64_t id = WidgetAccess::id(widget);
  s.focused = id;
  if (s.stand_in != id) {
    s.stand_in = 0;
    s.stand_in_for.clear();
  }
  if (s.focus_return && s.focus_return->placed != id) forget_focus_return(s);
}

void focus_left(App::Impl& s, Widget& widget) {
  if (s.focused == WidgetAccess::id(widget)) s.focused = 0;
}

void focused_widget_dying(App::Impl& s, Widget& widget) {
  s.focused = 0;
  forget_focus_return(s);
  if (s.closing) return;
  auto pending = std::make_shared<FocusReturn>();
  // A stand-in keeps looking for the control it stands in for: a Run button
  // that turns into a disabled "in progress" and then into Stop puts the
  // focus on the card's other button for a while, then on Stop.
  const bool standing_in = s.stand_in == WidgetAccess::id(widget) && !s.stand_in_for.empty();
  pending->identity = standing_in ? s.stand_in_for : identity_of(widget);
  s.stand_in = 0;
  s.stand_in_for.clear();
  for (const Widget* up = widget.parent(); up != nullptr; up = up->parent())
    pending->ancestors.push_back(WidgetAccess::id(*up));
  s.focus_return = pending;
  schedule(s, 0);
}

void forget_focus_return(App::Impl& s) {
  const std::shared_ptr<FocusReturn> pending = std::move(s.focus_return);
  s.focus_return.reset();
  if (pending && pending->timer) s.owner->cancel(*pending->timer);
}

}  // namespace tavirel::launcher::ui::tk::detail

namespace tavirel::launcher::ui::tk {

void Widget::focus_first_stop() {
  if (!exists()) return;
  App::Impl& s = app().impl();
  std::weak_ptr<Widget> weak = weak_from_this();
  s.owner->after(0, [&s, weak] { detail::first_stop_attempt(s, weak, 0); });
}

}  // namespace tavirel::launcher::ui::tk
