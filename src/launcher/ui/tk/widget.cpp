// The widget base: tree, geometry managers, bindings and event dispatch.
#include "launcher/ui/tk/widget.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/focus_return.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/widget_access.h"

namespace tavirel::launcher::ui::tk {

namespace {

// The default background of a window without any filled ancestor.
constexpr Color WINDOW_BACKGROUND{"#f2f5fa", "#08111f"};

// The enumerator's value is its slot in bindings_: click is 0, configure is 3.
std::size_t event_index(Event event) { return static_cast<std::size_t>(event); }

// Tk calls this from C code, which an exception must not unwind through, so whatever escapes the
// dispatch is reported here instead.
void widget_event(ClientData client_data, XEvent* event) noexcept {
  auto& widget = *static_cast<Widget*>(client_data);
  try {
    detail::WidgetAccess::x_event(widget, event);
  } catch (...) {
    widget.app().impl().report(std::current_exception());
  }
}

// Returns a fresh list without a reference; the caller's Argv::add() takes the first one. Tk reads
// the two elements as the space before and after, so {16, 4} puts the wider gap on the left or
// top.
Tcl_Obj* pad_list(App::Impl& app, Pad pad) {
  Tcl_Obj* items[2] = {Tcl_NewIntObj(app.px(pad.before)), Tcl_NewIntObj(app.px(pad.after))};
  return Tcl_NewListObj(2, items);
}

std::string_view side_name(Side side) {
  switch (side) {
    case Side::top: return "top";
    case Side::bottom: return "bottom";
    case Side::left: return "left";
    case Side::right: return "right";
  }
  return "top";
}

std::string_view fill_name(Fill fill) {
  switch (fill) {
    case Fill::none: return "none";
    case Fill::x: return "x";
    case Fill::y: return "y";
    case Fill::both: return "both";
  }
  return "none";
}

}  // namespace

// Only takes an id and composes the path. The toolkit window comes later, in attach(), which needs
// shared_from_this() and so cannot run inside a constructor.
Widget::Widget(App& app, Widget* parent, std::string_view inner)
    : app_(&app), parent_(parent), id_(app.impl().next_id++) {
  if (parent == nullptr) {
    path_ = ".";
  } else {
    // The root's "." is dropped before joining, or its children would start with two dots. Id 7
    // under the root becomes ".w7" and id 9 inside that ".w7.w9"; ids are not reused, so sibling
    // names cannot clash. `inner` goes on the end, so path_ then names a window further in.
    path_ = (parent->path_ == "." ? std::string() : parent->path_) + ".w" + std::to_string(id_) + std::string(inner);
  }
  path_obj_ = detail::Obj::text(path_);
}

Widget::~Widget() = default;

// Second half of construction, run once the widget is owned by a shared_ptr. build() has to create
// a window at exactly path_, which is then looked up; listen() does nothing before mark_alive(),
// so the order matters.
void Widget::attach() {
  App::Impl& s = app_->impl();
  build();
  Tk_Window window = Tk_NameToWindow(s.interp, path_.c_str(), s.main_window);
  if (window == nullptr) throw Error("widget window missing: " + path_);
  detail::WidgetAccess::mark_alive(*this, window);
  s.widgets.emplace(id_, this);
  // The starting value that children_follow() compares with to tell whether the children need
  // repainting.
  children_background_ = s.resolve(background());
  listen(StructureNotifyMask);
  // The parent's list shares ownership, so a widget lives on without any other holder until
  // handle_destroy() takes it out.
  if (parent_ != nullptr) parent_->children_.push_back(shared_from_this());
}

void detail::WidgetAccess::mark_alive(Widget& widget, Tk_Window_* tkwin) {
  widget.tkwin_ = tkwin;
  widget.alive_ = true;
}

void Widget::listen(long mask) {
  // The mask only grows; a request that adds no new bit ends here.
  if (!alive_ || (mask_ | mask) == mask_) return;
  mask_ |= mask;
  // Same procedure and data: the toolkit widens the existing handler's mask.
  Tk_CreateEventHandler(tkwin_, mask_, widget_event, this);
}

// Turns one toolkit event into the widget's own hook (resized, pointer, focus_changed) first and
// its listeners second. Hooks get screen pixels, listeners design pixels. Any of these calls may
// destroy the widget, so alive_ is looked at again where the code goes on to use it.
void detail::WidgetAccess::x_event(Widget& widget, void* raw) {
  auto* event = static_cast<XEvent*>(raw);
  if (!widget.alive_) return;
  App::Impl& s = widget.app_->impl();
  // Destroying the widget drops the parent's reference; this one keeps the object valid until the
  // dispatch returns.
  auto keep = widget.shared_from_this();
  switch (event->type) {
    case ConfigureNotify: {
      const int w = event->xconfigure.width;
      const int h = event->xconfigure.height;
      const bool resized = w != widget.width_px_ || h != widget.height_px_;
      // The top-level window reports moves too: a window dragged to a new place
      // must be found there next time.
      std::optional<std::pair<int, int>> place;
      s.guarded([&] { place = widget.screen_place(); });
      const bool moved =
          place && (!widget.place_known_ || place->first != widget.place_x_ || place->second != widget.place_y_);
      if (!resized && !moved) return;
      // Stored before anything is called, so an event raised from within resized() or a listener
      // is compared with the new size, not the old one.
      widget.width_px_ = w;
      widget.height_px_ = h;
      if (place) {
        widget.place_x_ = place->first;
        widget.place_y_ = place->second;
        widget.place_known_ = true;
      }
      if (resized) s.guarded([&] { widget.resized(); });
      if (!widget.alive_) return;
      widget.notify(Event::configure, EventInfo{place ? place->first : 0, place ? place->second : 0,
                                                s.owner->design(w), s.owner->design(h), &widget});
      return;
    }
    case DestroyNotify:
      widget.handle_destroy();
      return;
    case EnterNotify:
    case LeaveNotify: {
      // The pointer only crossed between this window and one of its own children, so it has not
      // really entered or left.
      if (event->xcrossing.detail == NotifyInferior) return;
      const bool enter = event->type == EnterNotify;
      widget.pointer_inside_ = enter;
      s.guarded([&] {
        widget.pointer(enter ? Widget::Pointer::enter : Widget::Pointer::leave, event->xcrossing.x,
                       event->xcrossing.y, 0);
      });
      // Needs no alive_ check: if pointer() destroyed the widget, handle_destroy() has already
      // emptied the handlers and nobody is called.
      widget.notify(enter ? Event::enter : Event::leave, EventInfo{0, 0, 0, 0, &widget});
      return;
    }
    case ButtonPress:
    case ButtonRelease: {
      const bool press = event->type == ButtonPress;
      const int button = static_cast<int>(event->xbutton.button);
      s.guarded([&] {
        widget.pointer(press ? Widget::Pointer::press : Widget::Pointer::release, event->xbutton.x,
                       event->xbutton.y, button);
      });
      // The hook above sees each button, but only the first one counts as a click; on X11 the
      // wheel arrives as buttons 4 and 5.
      if (press && button == 1 && widget.alive_) {
        widget.notify(Event::click,
                      EventInfo{s.owner->design(event->xbutton.x), s.owner->design(event->xbutton.y), 0, 0, &widget});
      }
      return;
    }
    case MotionNotify:
      s.guarded([&] { widget.pointer(Widget::Pointer::motion, event->xmotion.x, event->xmotion.y, 0); });
      return;
    case FocusIn:
    case FocusOut:
      // These details describe focus that follows the pointer or belongs to no window, not focus
      // given to this widget.
      if (event->xfocus.detail == NotifyPointer || event->xfocus.detail == NotifyPointerRoot ||
          event->xfocus.detail == NotifyDetailNone) {
        return;
      }
      if (event->type == FocusIn) {
        detail::focus_arrived(s, widget);
      } else {
        detail::focus_left(s, widget);
      }
      s.guarded([&] { widget.focus_changed(event->type == FocusIn); });
      return;
    default:
      return;
  }
}

// Calls the bound handler first, then the listeners in the order they were added, each in its own
// guarded call. Because of the copies, a listener removed by an earlier one in the same round is
// still called once.
void Widget::notify(Event event, const EventInfo& info) {
  // Copies: a handler may rebind, add or remove listeners, or destroy the widget.
  std::function<void(const EventInfo&)> handler = bindings_[event_index(event)];
  std::vector<std::function<void(const EventInfo&)>> listeners;
  for (const Listener& listener : listeners_) {
    if (listener.event == event) listeners.push_back(listener.handler);
  }
  App::Impl& s = app_->impl();
  if (handler) s.guarded([&] { handler(info); });
  for (const auto& listener : listeners) s.guarded([&] { listener(info); });
}

void Widget::pointer(Pointer, int, int, int) {}

void Widget::command(std::string_view, const std::vector<std::string_view>&) {}

// Undoes attach() when the toolkit reports the window gone, whoever destroyed it. The alive_ test
// makes a second call harmless.
void Widget::handle_destroy() {
  if (!alive_) return;
  // forget_child() below may drop the last other reference while this method is still running.
  auto keep = shared_from_this();
  App::Impl& s = app_->impl();
  // Before anything is let go: the hand-over reads this widget's identity
  // and its ancestors, which the toolkit destroys after their children.
  if (s.focused == id_) detail::focused_widget_dying(s, *this);
  // Cleared before died() and the rest, so methods called from there return early instead of
  // naming a window that no longer exists.
  alive_ = false;
  s.widgets.erase(id_);
  s.guarded([&] { died(); });
  // Bindings may hold pointers to this widget; dropping them breaks such cycles.
  bindings_ = {};
  listeners_.clear();
  // Tk destroys children before their parent, so they have normally removed themselves already.
  children_.clear();
  if (parent_ != nullptr) parent_->forget_child(this);
  if (parent_ == nullptr) s.root_died();
  // A plain pointer: a caller may hold this widget longer than the parent exists, and background()
  // would otherwise walk into freed memory.
  parent_ = nullptr;
  tkwin_ = nullptr;
}

// A child that is no longer listed is not an error. Erasing may release the child, so the caller
// has to hold its own reference.
void Widget::forget_child(const Widget* child) {
  auto found = std::find_if(children_.begin(), children_.end(),
                            [child](const std::shared_ptr<Widget>& each) { return each.get() == child; });
  if (found != children_.end()) children_.erase(found);
}

// Only asks the toolkit. The bookkeeping happens in handle_destroy(), through the DestroyNotify
// that Tk delivers while the command runs.
void Widget::destroy() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  // Commands that place, stack or destroy the widget use geometry_path(); those about its content,
  // cursor or focus use path_obj_.
  argv("destroy").add(geometry_path());
  s.eval_or_throw(argv);
}

// A copy, so a caller can destroy widgets while going through it.
std::vector<std::shared_ptr<Widget>> Widget::children() const { return children_; }

void Widget::destroy_children() {
  if (!alive_ || children_.empty()) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("destroy");
  // The paths are collected before the single command runs, because children_ shrinks while it
  // does; the Argv keeps each path value referenced even if its widget goes.
  for (const auto& child : children_) argv.add(child->geometry_path());
  s.eval_or_throw(argv);
}

void Widget::grid(const GridOptions& o) {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("grid")("configure").add(geometry_path())("-row").num(o.row)("-column").num(o.column);
  if (o.rowspan != 1) argv("-rowspan").num(o.rowspan);
  if (o.columnspan != 1) argv("-columnspan").num(o.columnspan);
  // Sent on each call, as is the padding, so a later grid() replaces the earlier values.
  argv("-sticky").text(o.sticky);
  argv("-padx").add(pad_list(s, o.padx))("-pady").add(pad_list(s, o.pady));
  if (o.ipadx != 0) argv("-ipadx").num(s.px(o.ipadx));
  if (o.ipady != 0) argv("-ipady").num(s.px(o.ipady));
  s.eval_or_throw(argv);
}

// "forget" also discards the options Tk kept for the window, so the next grid() starts from the
// defaults.
void Widget::grid_forget() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("grid")("forget").add(geometry_path());
  s.eval_or_throw(argv);
}

void Widget::pack(const PackOptions& o) {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("pack")("configure").add(geometry_path())("-side")(side_name(o.side))("-fill")(fill_name(o.fill));
  argv("-expand").num(o.expand ? 1 : 0);
  if (o.anchor) argv("-anchor")(detail::anchor_name(*o.anchor));
  argv("-padx").add(pad_list(s, o.padx))("-pady").add(pad_list(s, o.pady));
  if (o.ipadx != 0) argv("-ipadx").num(s.px(o.ipadx));
  if (o.ipady != 0) argv("-ipady").num(s.px(o.ipady));
  s.eval_or_throw(argv);
}

void Widget::pack_forget() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("pack")("forget").add(geometry_path());
  s.eval_or_throw(argv);
}

void Widget::place(const PlaceOptions& o) {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  // Tk adds the fixed and the relative offset: in a parent 400 screen pixels wide, relx 0.5 with x
  // = 10 puts the anchor at 200 plus the scaled 10.
  argv("place")("configure").add(geometry_path())("-x").num(s.px(o.x))("-y").num(s.px(o.y));
  argv("-relx").real(o.relx)("-rely").real(o.rely)("-anchor")(detail::anchor_name(o.anchor));
  // Sizes add up the same way: relwidth 1.0 with width -20 leaves 20 design pixels of the parent
  // uncovered.
  if (o.width) argv("-width").num(s.px(*o.width));
  if (o.height) argv("-height").num(s.px(*o.height));
  if (o.relwidth) argv("-relwidth").real(*o.relwidth);
  if (o.relheight) argv("-relheight").real(*o.relheight);
  s.eval_or_throw(argv);
}

void Widget::place_forget() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("place")("forget").add(geometry_path());
  s.eval_or_throw(argv);
}

namespace {

// Acts on the grid inside `path`, the one holding its children, not on the cell the widget itself
// occupies.
void configure_line(const detail::Obj& path, App::Impl& s, std::string_view what, int index,
                    const GridLineOptions& o) {
  detail::Argv argv(s);
  argv("grid")(what).add(path).num(index)("-weight").num(o.weight)("-uniform").text(o.uniform);
  argv("-minsize").num(s.px(o.minsize));
  s.eval_or_throw(argv);
}

}  // namespace

void Widget::grid_columnconfigure(int column, const GridLineOptions& options) {
  if (!alive_) return;
  configure_line(path_obj_, app_->impl(), "columnconfigure", column, options);
}

void Widget::grid_rowconfigure(int row, const GridLineOptions& options) {
  if (!alive_) return;
  configure_line(path_obj_, app_->impl(), "rowconfigure", row, options);
}

// Configures a run of rows with one command by passing their indexes as a list: first 2 and count
// 3 give {2 3 4}.
void Widget::grid_rows_configure(int first, int count, const GridLineOptions& o) {
  if (!alive_ || count <= 0) return;
  App::Impl& s = app_->impl();
  Tcl_Obj* rows = Tcl_NewListObj(0, nullptr);
  for (int row = first; row < first + count; ++row) Tcl_ListObjAppendElement(nullptr, rows, Tcl_NewIntObj(row));
  detail::Argv argv(s);
  argv("grid")("rowconfigure").add(path_obj_).add(rows)("-weight").num(o.weight)("-uniform").text(o.uniform);
  argv("-minsize").num(s.px(o.minsize));
  s.eval_or_throw(argv);
}

// Decides whether the children's sizes set this widget's size. Both managers are told, since the
// widget does not record which one its children use.
void Widget::set_propagate(bool propagate) {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  for (std::string_view manager : {"grid", "pack"}) {
    detail::Argv argv(s);
    argv(manager)("propagate").add(path_obj_).num(propagate ? 1 : 0);
    s.eval_or_throw(argv);
  }
}

void Widget::raise() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("raise").add(geometry_path());
  s.eval_or_throw(argv);
}

void Widget::lower() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("lower").add(geometry_path());
  s.eval_or_throw(argv);
}

// Raises the children row by row, so later cells lie above earlier ones. Tk's Tab traversal
// follows the stacking order, so this also makes Tab move through the grid in reading order.
void Widget::stack_in_grid_order() {
  if (!alive_ || children_.size() < 2) return;
  App::Impl& s = app_->impl();
  struct Place {
    int row = 0;
    int column = 0;
    const detail::Obj* path = nullptr;
  };
  std::vector<Place> placed;
  for (const auto& child : children_) {
    if (!child->exists()) continue;
    detail::Argv argv(s);
    argv("grid")("info").add(child->geometry_path());
    if (s.eval(argv) != TCL_OK) continue;
    // The list belongs to the interpreter's result, which the next command replaces; everything
    // needed is read out before then.
    Tcl_Obj* info = Tcl_GetObjResult(s.interp);
    int count = 0;
    Tcl_Obj** items = nullptr;
    // The answer is empty for a child that grid does not manage; such a child is not raised.
    if (Tcl_ListObjGetElements(nullptr, info, &count, &items) != TCL_OK || count == 0) continue;
    Place place{.path = &child->geometry_path()};
    // The answer alternates option names and values, hence steps of two.
    for (int i = 0; i + 1 < count; i += 2) {
      const std::string_view option = Tcl_GetString(items[i]);
      if (option == "-row") Tcl_GetIntFromObj(nullptr, items[i + 1], &place.row);
      if (option == "-column") Tcl_GetIntFromObj(nullptr, items[i + 1], &place.column);
    }
    placed.push_back(place);
  }
  // Cells (1,0), (0,1), (0,0) come out as (0,0), (0,1), (1,0), which leaves (1,0) on top. Children
  // sharing a cell keep their order in children_.
  std::stable_sort(placed.begin(), placed.end(), [](const Place& a, const Place& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  for (const Place& place : placed) {
    detail::Argv argv(s);
    argv("raise").add(*place.path);
    s.eval_or_throw(argv);
  }
}

int Widget::width() const noexcept {
  // The size Tk itself gives a window that has not been laid out yet.
  if (!alive_) return 1;
  return app_->design(Tk_Width(tkwin_));
}

int Widget::height() const noexcept {
  if (!alive_) return 1;
  return app_->design(Tk_Height(tkwin_));
}

// The height the widget asks for, which can differ from the one its manager gave it.
int Widget::requested_height() const noexcept {
  if (!alive_) return 1;
  return app_->design(Tk_ReqHeight(tkwin_));
}

// Adds up the offsets from this window to the ancestor: 30 inside a frame that lies at 100 makes
// 130. Converting the sum once avoids adding a rounding error at each level. The result is also 0
// when `ancestor` does not contain this widget, so 0 alone does not prove that it does.
int Widget::top_within(const Widget& ancestor) const noexcept {
  if (!alive_ || !ancestor.alive_) return 0;
  int top = 0;
  for (Tk_Window window = tkwin_; window != nullptr; window = Tk_Parent(window)) {
    if (window == ancestor.tkwin_) return app_->design(top);
    top += Tk_Y(window);
  }
  return 0;
}

// Keeps one handler per event, so a second call replaces the first; add_listener() is for several
// side by side.
void Widget::bind(Event event, std::function<void(const EventInfo&)> handler) {
  if (!alive_) return;
  bindings_[event_index(event)] = std::move(handler);
  listen_for(event);
}

// The event mask stays as wide as it was; notify() skips the empty slot.
void Widget::unbind(Event event) { bindings_[event_index(event)] = nullptr; }

ListenerId Widget::add_listener(Event event, std::function<void(const EventInfo&)> handler) {
  if (!alive_ || !handler) return 0;
  const ListenerId id = app_->impl().next_listener++;
  listeners_.push_back(Listener{id, event, std::move(handler)});
  listen_for(event);
  return id;
}

// An unknown id, 0 included, removes nothing.
void Widget::remove_listener(ListenerId id) {
  std::erase_if(listeners_, [id](const Listener& listener) { return listener.id == id; });
}

void Widget::listen_for(Event event) {
  switch (event) {
    case Event::click: listen(ButtonPressMask); break;
    case Event::enter:
    // Asked for together, since pointer_inside_ is right only when both crossings arrive.
    case Event::leave: listen(EnterWindowMask | LeaveWindowMask); break;
    case Event::configure: break;  // structure events are always on
  }
}

void Widget::set_cursor(std::string_view cursor) {
  if (!alive_ || cursor == cursor_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv.add(path_obj_)("configure")("-cursor").text(cursor);
  detail::configure_keeping_size(s, tkwin_, argv);
  // Recorded only after the command succeeded, so a failed change is tried again next time.
  cursor_ = std::string(cursor);
}

void detail::configure_keeping_size(App::Impl& app, Tk_Window_* window, const Argv& argv) {
  // Read before the command runs, because it may overwrite them.
  const int width = Tk_ReqWidth(window);
  const int height = Tk_ReqHeight(window);
  app.eval_or_throw(argv);
  if (Tk_ReqWidth(window) != width || Tk_ReqHeight(window) != height) Tk_GeometryRequest(window, width, height);
}

// Without "-force" Tk does not take the focus from another application; it remembers the widget
// for when its window gets the focus.
void Widget::focus() {
  if (!alive_) return;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("focus").add(path_obj_);
  s.eval_or_throw(argv);
}

bool Widget::has_focus() const {
  if (!alive_) return false;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("focus");
  // The result is empty while the application has no focus, which compares unequal to any path.
  if (s.eval(argv) != TCL_OK) return false;
  return s.result() == path_;
}

bool Widget::holds_focus() const {
  if (!alive_) return false;
  App::Impl& s = app_->impl();
  detail::Argv argv(s);
  argv("focus");
  if (s.eval(argv) != TCL_OK) return false;
  const std::string focused = s.result();
  // The added dot keeps ".w1" from matching ".w12" while ".w1.w5" still counts as inside. The root
  // is already ".", which starts each path.
  return focused == path_ || focused.starts_with(path_ == "." ? path_ : path_ + ".");
}

// Starts with the widget's own fill and climbs to the nearest ancestor that is not transparent.
Color Widget::background() const {
  for (const Widget* widget = this; widget != nullptr; widget = widget->parent_) {
    const Color color = widget->fill();
    if (!color.is_transparent()) return color;
  }
  return WINDOW_BACKGROUND;
}

// Passes a changed background down to the children. The new colour is recorded even without
// `propagate`, so a later call does not repaint them for a change skipped here.
void Widget::children_follow(bool propagate) {
  const Rgb now = app_->impl().resolve(background());
  if (now == children_background_) return;
  children_background_ = now;
  if (!propagate) return;
  // A copy: repainting never changes the tree, but a callback might.
  auto children = children_;
  for (auto& child : children) {
    if (child->exists()) detail::WidgetAccess::repaint(*child, true);
  }
}

}  // namespace tavirel::launcher::ui::tk
