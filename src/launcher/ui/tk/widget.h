// The base of every widget of the layer: its place in the widget tree, the
// geometry managers (grid with weights and uniform groups, pack, place),
// bindings, cursor, focus, and the colour it shows to its children.
//
// Widgets are created through the `create` functions of their classes and
// handed out as shared pointers; the parent keeps each child until it is
// destroyed. A caller may keep a pointer longer: once the toolkit window is gone
// (destroy(), a destroyed ancestor, the window closed) exists() is false and
// every operation does nothing. Interface thread only. Toolkit refusals of a
// geometry request (for example mixing grid and pack in one parent) throw
// tk::Error; callbacks never let a failure escape (see App).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/tcl_ref.h"
#include "launcher/ui/tk/types.h"

struct Tk_Window_;

namespace tavirel::launcher::ui::tk {

class App;

namespace detail {
struct WidgetAccess;
}

class Widget : public std::enable_shared_from_this<Widget> {
 public:
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  // The toolkit path name (".w12.w30"): the parent of the widget's children.
  const std::string& path() const noexcept { return path_; }
  bool exists() const noexcept { return alive_; }
  void destroy();

  Widget* parent() const noexcept { return parent_; }
  // Live children, oldest first.
  std::vector<std::shared_ptr<Widget>> children() const;
  void destroy_children();

  void grid(const GridOptions& options = {});
  void grid_forget();
  void pack(const PackOptions& options = {});
  void pack_forget();
  void place(const PlaceOptions& options);
  void place_forget();
  void grid_columnconfigure(int column, const GridLineOptions& options);
  void grid_rowconfigure(int row, const GridLineOptions& options);
  // Rows first .. first + count - 1 alike, in one toolkit call: a grid that
  // reserves the height of thousands of rows does not pay a call for each.
  void grid_rows_configure(int first, int count, const GridLineOptions& options);
  // false: the widget keeps its own width and height whatever its children ask for.
  void set_propagate(bool propagate);
  void raise();
  void lower();
  // Restacks the grid-managed children by row, then column. The keyboard's
  // Tab order visits siblings in stacking order, which is creation order
  // unless changed: a container that fills its grid out of reading order
  // calls this once its children are placed. Children managed otherwise stay
  // below them, in their order.
  void stack_in_grid_order();

  // Current size in design pixels (1 before the widget is laid out).
  int width() const noexcept;
  int height() const noexcept;
  // The height the widget asks of its geometry manager, design pixels. A
  // container laid out in several passes is shorter than that until its
  // parent's pass has come.
  int requested_height() const noexcept;
  // Distance from the top of `ancestor` to this widget's top in design pixels,
  // as last laid out (0 before that, or when `ancestor` does not hold it).
  int top_within(const Widget& ancestor) const noexcept;

  // Replaces the binding of `event` (one per event and widget); unbind() drops it.
  void bind(Event event, std::function<void(const EventInfo&)> handler);
  void unbind(Event event);
  // Adds a listener beside the binding and every other listener of `event`:
  // all of them run, the binding first, then listeners in the order they were
  // added. The id removes it again (an unknown or removed id does nothing).
  // Listeners are dropped when the widget is destroyed.
  ListenerId add_listener(Event event, std::function<void(const EventInfo&)> handler);
  void remove_listener(ListenerId id);
  // A toolkit cursor name ("hand2", "arrow"); "" inherits the parent's.
  void set_cursor(std::string_view cursor);
  void focus();
  bool has_focus() const;
  // The widget's identity across redraws ("product:quill", "run"). A focused
  // control destroyed by a redraw hands the focus to the control of the same
  // identity once one exists again: its own key (or, for a button without
  // one, its text) under the keys of its ancestors. When none comes, the
  // control sharing most of the ancestors' keys, else the first Tab stop of
  // what is left of the redrawn part, gets it (see focus_return.cpp).
  void set_focus_key(std::string key) { focus_key_ = std::move(key); }
  // Whether the keyboard focus is on this widget or inside it.
  bool holds_focus() const;
  // Gives the focus to the first Tab stop inside the widget once one is on
  // the screen (a page just shown is laid out a moment later).
  void focus_first_stop();
  const std::string& focus_key() const noexcept { return focus_key_; }

  // The colour the widget is filled with; transparent when it shows its parent.
  virtual Color fill() const { return TRANSPARENT; }
  // What the widget's children see behind them: fill() with transparency
  // resolved through the ancestors.
  Color background() const;

  App& app() const noexcept { return *app_; }

 protected:
  enum class Pointer : std::uint8_t { enter, leave, press, release, motion };

  // Root widget when `parent` is null. `inner` extends the path of a compound
  // widget whose children live in an inner window (".c.i": path ".w5.c.i").
  Widget(App& app, Widget* parent, std::string_view inner = "");

  // Makes the toolkit window(s), registers the widget and adopts it into its
  // parent. Subclass `create` functions call this once, right after construction.
  void attach();

  // Creates the toolkit window named path(); called by attach().
  virtual void build() = 0;
  // Repaints with the current appearance mode and the parent's current
  // background; with `propagate`, children follow when the background changed.
  virtual void repaint(bool propagate) = 0;
  // Hooks for subclasses; sizes and positions in screen pixels.
  virtual void resized() {}
  virtual void pointer(Pointer kind, int x, int y, int button);
  virtual void focus_changed(bool in) { (void)in; }
  // Whether the widget is a Tab stop now.
  virtual bool takes_focus() const { return false; }
  // What names the widget when it has no focus key (a button's text).
  virtual std::string focus_name() const { return {}; }
  // A command of this widget called back by the toolkit (key activation,
  // scrolling, window-manager protocol).
  virtual void command(std::string_view action, const std::vector<std::string_view>& args);
  virtual void died() {}
  // The top-level window's place on the screen in design pixels; other widgets
  // have none (their configure events report sizes only).
  virtual std::optional<std::pair<int, int>> screen_place() const { return std::nullopt; }
  // The window placed by grid/pack/place (a compound widget's outer frame).
  virtual const detail::Obj& geometry_path() const noexcept { return path_obj_; }

  // Adds event kinds this widget listens to (X event masks).
  void listen(long mask);
  // Starts listening for the X events that `event` needs.
  void listen_for(Event event);
  // To be called at the end of every repaint: when the background that children
  // see has changed and `propagate` is set, the children repaint too.
  void children_follow(bool propagate);

  int width_px() const noexcept { return width_px_; }
  int height_px() const noexcept { return height_px_; }
  Tk_Window_* tkwin() const noexcept { return tkwin_; }
  const detail::Obj& path_obj() const noexcept { return path_obj_; }
  std::uint64_t id() const noexcept { return id_; }
  bool pointer_inside() const noexcept { return pointer_inside_; }
  void notify(Event event, const EventInfo& info);

 private:
  friend struct detail::WidgetAccess;

  void handle_destroy();
  void forget_child(const Widget* child);

  App* app_;
  Widget* parent_;
  std::uint64_t id_;
  std::string path_;
  detail::Obj path_obj_;
  Tk_Window_* tkwin_ = nullptr;
  bool alive_ = false;
  bool pointer_inside_ = false;
  long mask_ = 0;
  int width_px_ = 1;
  int height_px_ = 1;
  std::string cursor_;
  std::string focus_key_;
  Rgb children_background_ = 0;  // the background children were last painted against
  std::vector<std::shared_ptr<Widget>> children_;
  std::array<std::function<void(const EventInfo&)>, 4> bindings_;
  struct Listener {
    ListenerId id = 0;
    Event event = Event::click;
    std::function<void(const EventInfo&)> handler;
  };
  std::vector<Listener> listeners_;
  // The top-level window's last reported place (design pixels).
  int place_x_ = 0;
  int place_y_ = 0;
  bool place_known_ = false;
};

}  // namespace tavirel::launcher::ui::tk
