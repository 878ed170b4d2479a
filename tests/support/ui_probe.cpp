/*
 * Lets tests inspect and drive the running Tk interface by sending Tcl commands to the current
 * App's interpreter, so an App must exist first. Questions go through ask(), which turns a refusal
 * into an empty string; the probes pass that on as empty, zero or false. Simulated input is sent
 * with Tk's "event generate", mostly through generate(). Drawn parts are found by canvas tags such
 * as "bgfill", "text" and "bgc0". Because layout and redrawing run from the event loop, tests use
 * settle() or the pump functions before reading what depends on them.
 */
#include "support/ui_probe.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/tcl_command.h"

namespace tavirel::launcher::ui::tk::probe {

namespace {

App::Impl& impl() { return App::current().impl(); }

// Runs the words; the result text, or "" when the toolkit refuses.
std::string ask(std::initializer_list<std::string_view> words) {
  App::Impl& s = impl();
  detail::Argv argv(s);
  for (std::string_view word : words) argv.text(word);
  // The error message is dropped here, so callers cannot tell a refused command from one with an
  // empty result.
  if (s.eval(argv) != TCL_OK) return "";
  return s.result();
}

// Brings differently written colours to the one form to_hex gives, so they can be compared as
// strings. A colour with separate light and dark values is reported by its light one, and text
// that the toolkit cannot convert either comes back unchanged.
std::string normalise_color(const std::string& color) {
  if (color.empty()) return "";
  const std::optional<Color> parsed = Color::parse(color);
  if (parsed && !parsed->is_transparent()) return to_hex(parsed->light());
  // A colour name or a 16-bit form: let the toolkit convert it.
  const std::string rgb = ask({"winfo", "rgb", ".", color});
  unsigned r = 0;
  unsigned g = 0;
  unsigned b = 0;
  if (std::sscanf(rgb.c_str(), "%u %u %u", &r, &g, &b) != 3) return color;
  // The toolkit answers with 16 bits a channel and the shift keeps the upper 8: "65535 32896 0"
  // becomes 255, 128, 0, which is the colour ff8000.
  return to_hex(((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8));
}

bool is_canvas(const Widget& widget) { return ask({"winfo", "class", widget.path()}) == "Canvas"; }

bool has_item(const Widget& widget, std::string_view tag) {
  return !ask({widget.path(), "find", "withtag", tag}).empty();
}

// True when the backdrop has a visible inner rectangle (a border around it).
bool bordered(const Widget& widget) {
  if (!has_item(widget, "bgfill")) return false;
  const std::string coords = ask({widget.path(), "coords", "bgfill"});
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  if (std::sscanf(coords.c_str(), "%lf %lf %lf %lf", &x1, &y1, &x2, &y2) != 4) return false;
  // Coordinates "1.0 1.0 99.0 29.0" count as a border, while a rectangle collapsed to a point or a
  // line does not.
  return x2 > x1 && y2 > y1;
}

// Returns the error message on failure and an empty string on success, the reverse of what an
// empty answer from ask() suggests.
std::string generate(const Widget& widget, std::initializer_list<std::string_view> rest) {
  App::Impl& s = impl();
  detail::Argv argv(s);
  argv("event")("generate").text(widget.path());
  for (std::string_view word : rest) argv.text(word);
  if (s.eval(argv) != TCL_OK) return s.result();
  return "";
}

std::string center_x(const Widget& widget) {
  // The width is converted to pixels before halving, since event coordinates are pixels; an odd
  // size rounds down, so 25 gives 12.
  return std::to_string(App::current().px(widget.width()) / 2);
}

std::string center_y(const Widget& widget) {
  return std::to_string(App::current().px(widget.height()) / 2);
}

}  // namespace

// On a canvas with an inner rectangle the fill is that rectangle's colour and the canvas
// background shows around it as the border. Without the rectangle the background itself is the
// fill. border() relies on the same split.
std::string fill(const Widget& widget) {
  if (!widget.exists()) return "";
  if (!is_canvas(widget)) return normalise_color(ask({widget.path(), "cget", "-background"}));
  if (bordered(widget)) return normalise_color(ask({widget.path(), "itemcget", "bgfill", "-fill"}));
  return normalise_color(ask({widget.path(), "cget", "-background"}));
}

std::string border(const Widget& widget) {
  if (!widget.exists()) return "";
  if (!is_canvas(widget)) {
    // A plain widget's border is its highlight ring, which is not drawn at thickness 0 even though
    // it still has a colour.
    if (ask({widget.path(), "cget", "-highlightthickness"}) == "0") return "";
    return normalise_color(ask({widget.path(), "cget", "-highlightbackground"}));
  }
  if (!bordered(widget)) return "";
  return normalise_color(ask({widget.path(), "cget", "-background"}));
}

std::string text(const Widget& widget) {
  if (!widget.exists() || !is_canvas(widget)) return "";
  // When several items carry the tag, Tk answers for the lowest in the stacking order.
  return ask({widget.path(), "itemcget", "text", "-text"});
}

std::string text_color(const Widget& widget) {
  if (!widget.exists() || !is_canvas(widget)) return "";
  return normalise_color(ask({widget.path(), "itemcget", "text", "-fill"}));
}

// The corner number completes the tag, so corner 2 reads the image of item "bgc2". Coordinates are
// relative to that image, and a point outside it makes the toolkit refuse, which gives an empty
// string.
std::string corner_pixel(const Widget& widget, int corner, int x, int y) {
  if (!widget.exists() || !is_canvas(widget)) return "";
  const std::string image = ask({widget.path(), "itemcget", "bgc" + std::to_string(corner), "-image"});
  if (image.empty()) return "";
  const std::string rgb = ask({image, "get", std::to_string(x), std::to_string(y)});
  unsigned r = 0;
  unsigned g = 0;
  unsigned b = 0;
  if (std::sscanf(rgb.c_str(), "%u %u %u", &r, &g, &b) != 3) return "";
  // Photo images answer with 8 bits a channel, so no shift down is needed as in normalise_color.
  return to_hex((r << 16) | (g << 8) | b);
}

std::string corner_image(const Widget& widget) {
  if (!widget.exists() || !is_canvas(widget)) return "";
  return ask({widget.path(), "itemcget", "bgc0", "-image"});
}

// Measures corner 0 only; 0 means that there is no corner image.
int corner_size(const Widget& widget) {
  const std::string image = corner_image(widget);
  if (image.empty()) return 0;
  return std::atoi(ask({"image", "width", image}).c_str());
}

// Tk reports whether a widget uses the image, not whether it can be seen on screen. An unknown
// name gives false.
bool image_shown(const std::string& image) { return ask({"image", "inuse", image}) == "1"; }

bool shows(const Widget& widget, std::string_view tag) {
  if (!widget.exists() || !has_item(widget, tag)) return false;
  // An item without a state of its own answers with an empty string and counts as shown. Only the
  // item is judged: the widget may still be unmapped or covered.
  return ask({widget.path(), "itemcget", tag, "-state"}) != "hidden";
}

std::string cursor(const Widget& widget) {
  if (!widget.exists()) return "";
  return ask({widget.path(), "cget", "-cursor"});
}

bool takes_focus(const Widget& widget) {
  if (!widget.exists()) return false;
  // An empty option leaves the choice to the toolkit's own traversal rules and is reported as
  // false here.
  return ask({widget.path(), "cget", "-takefocus"}) == "1";
}

std::string focus_path() { return ask({"focus"}); }

// Tk answers 1 only when the widget and its ancestors up to the window are mapped, so a mapped
// child of a hidden frame gives false.
bool viewable(const Widget& widget) { return widget.exists() && ask({"winfo", "viewable", widget.path()}) == "1"; }

// Position is in screen coordinates and reflects the last layout, so settle() belongs before this
// after a change.
ScreenRect screen_rect(const Widget& widget) {
  if (!widget.exists()) return {};
  auto number = [&](std::string_view what) { return std::atoi(ask({"winfo", what, widget.path()}).c_str()); };
  return ScreenRect{number("rootx"), number("rooty"), number("width"), number("height")};
}

// Unlike screen_rect, the result is in the canvas's own coordinates. Tk gives two corners, so "10
// 5 60 25" becomes x 10, y 5, width 50, height 20.
ScreenRect item_box(const Widget& widget, std::string_view tag) {
  if (!widget.exists() || !is_canvas(widget)) return {};
  const std::string box = ask({widget.path(), "bbox", tag});
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  if (std::sscanf(box.c_str(), "%d %d %d %d", &x1, &y1, &x2, &y2) != 4) return {};
  return ScreenRect{x1, y1, x2 - x1, y2 - y1};
}

int text_right_edge(const Widget& widget) {
  const ScreenRect box = item_box(widget, "text");
  // The last column inside the box: x 10 and width 50 cover columns 10 to 59, so the answer is 59.
  return box.x + box.width - 1;
}

std::string item_font(const Widget& widget, std::string_view tag) {
  if (!widget.exists() || !is_canvas(widget) || !has_item(widget, tag)) return "";
  return ask({widget.path(), "itemcget", tag, "-font"});
}

// Given a character, Tk names the family it really draws it with, which may be a fallback rather
// than the font asked for. The "--" keeps a character such as "-" from being read as an option.
std::string family_drawing(const Widget& widget, std::string_view tag, std::string_view character) {
  const std::string font = item_font(widget, tag);
  if (font.empty()) return "";
  return ask({"font", "actual", font, "-family", "--", character});
}

// The metric is passed on as Tk's own option, for example "-ascent" or "-linespace".
int font_metric(const Widget& widget, std::string_view tag, std::string_view metric) {
  const std::string font = item_font(widget, tag);
  if (font.empty()) return 0;
  return std::atoi(ask({"font", "metrics", font, metric}).c_str());
}

std::string item_fill(const Widget& widget, std::string_view tag) {
  if (!widget.exists() || !is_canvas(widget) || !has_item(widget, tag)) return "";
  if (ask({widget.path(), "itemcget", tag, "-state"}) == "hidden") return "";
  return normalise_color(ask({widget.path(), "itemcget", tag, "-fill"}));
}

// Separate from release() so that a test can look at the pressed state in between.
void press(const Widget& widget) {
  generate(widget, {"<ButtonPress-1>", "-x", center_x(widget), "-y", center_y(widget)});
}

void release(const Widget& widget) {
  generate(widget, {"<ButtonRelease-1>", "-x", center_x(widget), "-y", center_y(widget)});
}

void enter(const Widget& widget) {
  // The detail says that the pointer came from an ancestor and not from a child widget; bindings
  // can tell the two apart.
  generate(widget, {"<Enter>", "-x", "2", "-y", "2", "-detail", "NotifyAncestor"});
}

void leave(const Widget& widget) {
  generate(widget, {"<Leave>", "-x", "-5", "-y", "-5", "-detail", "NotifyAncestor"});
}

void click(const Widget& widget) {
  // Both are read before the press, so a press handler that resizes the widget does not move the
  // point of the release.
  const std::string x = center_x(widget);
  const std::string y = center_y(widget);
  generate(widget, {"<ButtonPress-1>", "-x", x, "-y", y});
  generate(widget, {"<ButtonRelease-1>", "-x", x, "-y", y});
}

void click_and_slide_off(const Widget& widget) {
  generate(widget, {"<ButtonPress-1>", "-x", center_x(widget), "-y", center_y(widget)});
  // The release still goes to the pressed widget, as it does while a real pointer button is held,
  // but its point lies outside.
  generate(widget, {"<ButtonRelease-1>", "-x", "-20", "-y", "-20"});
}

// Does what the window manager's close button would: fetches the handler registered for it and
// evaluates that as a script at global level. With no handler registered, nothing happens and the
// window stays.
void request_close() {
  const std::string script = ask({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  if (script.empty()) return;
  App::Impl& s = impl();
  detail::Argv argv(s);
  // The handler is the layer's own callback command, never caller text.
  argv("uplevel")("#0").text(script);
  s.eval(argv);
}

namespace {

std::pair<int, int> size_pair(std::string_view which) {
  int width = 0;
  int height = 0;
  // Tk answers with two numbers, such as "320 240"; a refused command leaves both at 0.
  std::istringstream(ask({"wm", which, "."})) >> width >> height;
  return {width, height};
}

}  // namespace

std::string window_id() { return ask({"winfo", "id", "."}); }

std::string window_frame() { return ask({"wm", "frame", "."}); }

std::pair<int, int> min_size() { return size_pair("minsize"); }
std::pair<int, int> max_size() { return size_pair("maxsize"); }

void key(const Widget& widget, std::string_view keysym) { generate(widget, {"<KeyPress>", "-keysym", keysym}); }

// Forcing takes the focus even when the window manager has given it to another application, so key
// tests do not depend on which window is active.
void focus(const Widget& widget) { ask({"focus", "-force", widget.path()}); }

void focus_window(const std::string& path) { ask({"focus", "-force", path}); }

void wheel(const Widget& widget, int delta, bool shift) {
  // State 1 is the Shift modifier bit.
  generate(widget, {"<MouseWheel>", "-delta", std::to_string(delta), "-x", center_x(widget), "-y",
                    center_y(widget), "-state", shift ? "1" : "0"});
}

void drag_scrollbar(const Widget& view, int from, int to) {
  // The bar sits beside the canvas in the view's outer frame: ".c.f.i" is the
  // inner frame's part of the path.
  const std::string& inner = view.path();
  // Drops the six characters of ".c.f.i" and names the sibling: ".v.c.f.i" becomes ".v.s". The
  // view's path must end in this way.
  const std::string bar = inner.substr(0, inner.size() - 6) + ".s";
  const std::string x = std::to_string(std::atoi(ask({"winfo", "width", bar}).c_str()) / 2);
  ask({"event", "generate", bar, "<ButtonPress-1>", "-x", x, "-y", std::to_string(from)});
  // Generated events do not remember a held button, so the state carries it: 256 is the bit for
  // the first button, without which a drag binding would not match.
  ask({"event", "generate", bar, "<Motion>", "-x", x, "-y", std::to_string(to), "-state", "256"});
  ask({"event", "generate", bar, "<ButtonRelease-1>", "-x", x, "-y", std::to_string(to), "-state", "256"});
}

// For systems that report wheel turns as button presses; under X11, button 4 is up and 5 is down.
void wheel_button(const Widget& widget, int button) {
  generate(widget, {"<ButtonPress-" + std::to_string(button) + ">", "-x", center_x(widget), "-y", center_y(widget)});
}

namespace {

// Tcl splits the list itself, so quoting is respected: "a {b c}" gives "a" and "b c". The elements
// belong to the list object, so they are copied out while it is still alive.
std::vector<std::string> words_of(const std::string& list) {
  App::Impl& s = impl();
  detail::Obj object = detail::Obj::text(list);
  int count = 0;
  Tcl_Obj** items = nullptr;
  std::vector<std::string> words;
  if (Tcl_ListObjGetElements(s.interp, object.get(), &count, &items) != TCL_OK) return words;
  for (int i = 0; i < count; ++i) words.emplace_back(Tcl_GetString(items[i]));
  return words;
}

// Walks the widget tree depth first, a parent's text before its children's. Empty texts are left
// out, and a widget without children ends the recursion.
void collect_texts(const std::string& path, std::vector<std::string>& texts) {
  if (ask({"winfo", "class", path}) == "Canvas" && !ask({path, "find", "withtag", "text"}).empty()) {
    const std::string text = ask({path, "itemcget", "text", "-text"});
    if (!text.empty()) texts.push_back(text);
  }
  for (const std::string& child : words_of(ask({"winfo", "children", path}))) collect_texts(child, texts);
}

}  // namespace

// Dialogs are recognised as mapped direct children of the main window that the "place" geometry
// manager positions. The returned paths are what texts_in, dialog_fill and destroy take.
std::vector<std::string> shown_dialogs() {
  std::vector<std::string> shown;
  for (const std::string& child : words_of(ask({"winfo", "children", "."}))) {
    if (ask({"winfo", "manager", child}) == "place" && ask({"winfo", "ismapped", child}) == "1") shown.push_back(child);
  }
  return shown;
}

std::vector<std::string> texts_in(const std::string& dialog) {
  std::vector<std::string> texts;
  collect_texts(dialog, texts);
  return texts;
}

std::string dialog_fill(const std::string& dialog) {
  // A square box is a plain frame; a rounded one draws its fill on a canvas.
  if (ask({"winfo", "class", dialog}) != "Canvas") return normalise_color(ask({dialog, "cget", "-background"}));
  return normalise_color(ask({dialog, "itemcget", "bgfill", "-fill"}));
}

// Sends the key to whichever widget has the focus, as a keyboard would; without one the key is
// dropped.
void key_to_focus(std::string_view keysym) {
  const std::string target = ask({"focus"});
  if (target.empty()) return;
  ask({"event", "generate", target, "<KeyPress>", "-keysym", keysym});
}

void destroy(const std::string& dialog) { ask({"destroy", dialog}); }

std::string focus_text() {
  const std::string target = ask({"focus"});
  // A focused widget that is not a canvas refuses the search, which also ends here with an empty
  // string.
  if (target.empty() || ask({target, "find", "withtag", "text"}).empty()) return "";
  return ask({target, "itemcget", "text", "-text"});
}

// The condition is tested before any event is handled and once more after the deadline, so a
// result that arrives with the last event still counts. Events are taken without blocking, and the
// short sleep keeps an empty queue from spinning; a single slow handler can still overrun the
// timeout.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// Runs for the whole time given and handles timer events only, leaving window events and idle work
// queued.
void pump_timers(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Tcl_DoOneEvent(TCL_TIMER_EVENTS | TCL_DONT_WAIT) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The second round of events takes up what the idle work, such as layout, has queued in turn.
void settle() {
  App& app = App::current();
  app.process_events();
  app.update_idletasks();
  app.process_events();
}

}  // namespace tavirel::launcher::ui::tk::probe
