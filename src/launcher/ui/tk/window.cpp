/*
 * Drives the toolkit's main window "." by building `wm` and `configure` commands in an Argv and
 * evaluating them in the application's interpreter. Callers speak design pixels: lengths go
 * through px() on the way in and design() on the way out, while the clamping in between works in
 * screen pixels. Setters throw when the toolkit refuses, whereas most queries answer with an empty
 * value. Once the window is gone, toolkit calls are skipped. A close request travels from the
 * window manager through the callback command to command(), which runs the handler or destroys the
 * window.
 */
#include "launcher/ui/tk/window.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/tcl_command.h"

namespace tavirel::launcher::ui::tk {

Window::Window(App& app) : Widget(app, nullptr) {}

std::shared_ptr<Window> Window::create_root(App& app) {
  std::shared_ptr<Window> window(new Window(app));
  // attach() reaches the virtual build(), so it has to wait until the object is fully constructed
  // and owned by a shared pointer.
  window->attach();
  return window;
}

// Tk creates "." together with the application, so this configures the existing window instead of
// making one.
void Window::build() {
  App::Impl& s = app().impl();
  s.keep(fill_);
  applied_ = s.resolve(fill_);
  applied_known_ = true;
  detail::Argv argv(s);
  argv(".")("configure")("-background").rgb(applied_);
  s.eval_or_throw(argv);
  // Replaces Tk's default reaction to the close button, which is to destroy the window. The script
  // carries this widget's id and the word "close", which command() tests for.
  detail::Argv protocol(s);
  protocol("wm")("protocol")(".")("WM_DELETE_WINDOW")
      .add(detail::Obj::text(std::string(detail::CALLBACK_COMMAND) + " " + std::to_string(id()) + " close"));
  s.eval_or_throw(protocol);
}

void Window::repaint(bool propagate) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  const Rgb now = s.resolve(fill_);
  // The toolkit call is skipped when the resolved colour is unchanged, but children_follow() still
  // runs because it makes its own comparison.
  if (!applied_known_ || now != applied_) {
    detail::Argv argv(s);
    argv(".")("configure")("-background").rgb(now);
    s.eval_or_throw(argv);
    applied_ = now;
    applied_known_ = true;
  }
  children_follow(propagate);
}

void Window::set_fill(Color fill) {
  // A root has no parent to show through, so a transparent fill is ignored and the old one stays.
  if (fill.is_transparent() || fill == fill_) return;
  fill_ = fill;
  app().impl().keep(fill_);
  repaint(true);
}

void Window::set_title(std::string_view title) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv("wm")("title")(".").text(title);
  s.eval_or_throw(argv);
}

namespace {

// Succeeds only if the whole text is one number: "12x", "+12", an empty text and a value too big
// for int all fail.
bool parse_int(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A geometry text taken apart: size and place are each optional; a place
// keeps its edges ('+' from the left or top, '-' from the right or bottom).
struct Geometry {
  bool has_size = false;
  int width = 0;
  int height = 0;
  bool has_place = false;
  char x_edge = '+';
  int x = 0;
  char y_edge = '+';
  int y = 0;
};

// One "{+|-}{number}" where the number may itself be negative ("+-12").
bool parse_offset(std::string_view& text, char& edge, int& value) {
  // On success the offset is cut from the front of `text`, so a second call reads the next one:
  // "+-12+30" gives '+' and -12 and leaves "+30".
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  edge = text[0];
  std::size_t end = 1;
  if (end < text.size() && text[end] == '-') ++end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // A sign without digits leaves nothing to parse and fails here.
  if (!parse_int(text.substr(1, end - 1), value)) return false;
  text.remove_prefix(end);
  return true;
}

// Splits at the first sign: "940x620+-8+40" becomes the size "940x620" and the place "+-8+40". A
// place needs both offsets and nothing after them.
std::optional<Geometry> parse_geometry(std::string_view text) {
  Geometry g;
  const std::size_t place_at = text.find_first_of("+-");
  const std::string_view size = text.substr(0, place_at);
  if (!size.empty()) {
    const std::size_t x_at = size.find('x');
    if (x_at == std::string_view::npos || !parse_int(size.substr(0, x_at), g.width) ||
        !parse_int(size.substr(x_at + 1), g.height) || g.width < 0 || g.height < 0) {
      return std::nullopt;
    }
    g.has_size = true;
  }
  if (place_at != std::string_view::npos) {
    std::string_view place = text.substr(place_at);
    if (!parse_offset(place, g.x_edge, g.x) || !parse_offset(place, g.y_edge, g.y) || !place.empty()) {
      return std::nullopt;
    }
    g.has_place = true;
  }
  // Reached by an empty text, which names neither part.
  if (!g.has_size && !g.has_place) return std::nullopt;
  return g;
}

std::string format_geometry(const Geometry& g) {
  std::string text;
  if (g.has_size) text = std::to_string(g.width) + "x" + std::to_string(g.height);
  if (g.has_place) {
    // The edge is written separately from the number's own sign, so '+' with -12 gives "+-12",
    // which parse_geometry() reads back unchanged.
    text += g.x_edge + std::to_string(g.x);
    text += g.y_edge + std::to_string(g.y);
  }
  return text;
}

// The same geometry with every length converted by `convert`.
template <typename Convert>
Geometry convert_geometry(Geometry g, Convert convert) {
  // Absent parts are converted too, harmlessly, since format_geometry() leaves them out.
  g.width = convert(g.width);
  g.height = convert(g.height);
  g.x = convert(g.x);
  g.y = convert(g.y);
  return g;
}

}  // namespace

void Window::set_geometry(std::string_view geometry) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  const std::optional<Geometry> parsed = parse_geometry(geometry);
  // Thrown before the toolkit is asked. An empty text counts as malformed, so Tk's use of it to
  // return to the natural size is not available here.
  if (!parsed) throw Error("malformed geometry: " + std::string(geometry));
  const std::string text = format_geometry(convert_geometry(*parsed, [&](int design) { return s.px(design); }));
  detail::Argv argv(s);
  argv("wm")("geometry")(".").text(text);
  s.eval_or_throw(argv);
}

std::string Window::geometry() const {
  if (!exists()) return "";
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv("wm")("geometry")(".");
  s.eval_or_throw(argv);
  const std::string raw = s.result();
  const std::optional<Geometry> parsed = parse_geometry(raw);
  // A reply that does not parse is passed on as it came, still in screen pixels.
  if (!parsed) return raw;
  return format_geometry(convert_geometry(*parsed, [&](int pixels) { return app().design(pixels); }));
}

std::optional<std::pair<int, int>> Window::screen_place() const {
  if (!exists()) return std::nullopt;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv("wm")("geometry")(".");
  // Unlike geometry(), a refusal here yields no place instead of an exception.
  if (s.eval(argv) != TCL_OK) return std::nullopt;
  const std::optional<Geometry> parsed = parse_geometry(s.result());
  if (!parsed || !parsed->has_place) return std::nullopt;
  // The toolkit reports the top-left corner: both edges are '+'.
  return std::pair{app().design(parsed->x), app().design(parsed->y)};
}

namespace {

// The largest window the toolkit lets the user make (`wm maxsize`): on Windows
// the work area less the frame and title bar, on X11 about the screen.
std::optional<std::pair<int, int>> largest_size(App::Impl& s) {
  detail::Argv argv(s);
  argv("wm")("maxsize")(".");
  if (s.eval(argv) != TCL_OK) return std::nullopt;
  int count = 0;
  Tcl_Obj** items = nullptr;
  int width = 0;
  int height = 0;
  // The items belong to the interpreter's result, so they are read before another command can
  // replace it. The count is checked before either item is touched.
  if (Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(s.interp), &count, &items) != TCL_OK || count != 2 ||
      Tcl_GetIntFromObj(nullptr, items[0], &width) != TCL_OK || Tcl_GetIntFromObj(nullptr, items[1], &height) != TCL_OK ||
      width <= 0 || height <= 0)
    return std::nullopt;
  return std::pair{width, height};
}

}  // namespace

void Window::set_min_size(int width, int height) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  int min_width = s.px(width);
  int min_height = s.px(height);
  // A design minimum at a high scaling on a small screen (940x620 at 175 % on
  // 1920x1080) would put the bottom of the window below the taskbar for good.
  if (const auto largest = largest_size(s)) {
    // Clamping follows scaling because `wm maxsize` answers in screen pixels: 620 at 175 % is
    // 1085, and a largest height of 1040 would bring it down to 1040. If the limit cannot be read,
    // the scaled minimum stands.
    min_width = std::min(min_width, largest->first);
    min_height = std::min(min_height, largest->second);
  }
  detail::Argv argv(s);
  argv("wm")("minsize")(".").num(min_width).num(min_height);
  s.eval_or_throw(argv);
}

void Window::set_maximized(bool maximized) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  // Tk on X11 has no "zoomed" state for `wm state` and offers the -zoomed attribute instead.
  // Elsewhere, passing false sets "normal", which also restores a minimized window.
  if (s.windowing == "x11") {
    argv("wm")("attributes")(".")("-zoomed").num(maximized ? 1 : 0);
  } else {
    argv("wm")("state")(".")(maximized ? "zoomed" : "normal");
  }
  s.eval_or_throw(argv);
}

bool Window::is_maximized() const {
  if (!exists()) return false;
  App::Impl& s = app().impl();
  if (s.windowing == "x11") {
    detail::Argv argv(s);
    argv("wm")("attributes")(".")("-zoomed");
    return s.eval(argv) == TCL_OK && s.result() == "1";
  }
  return state() == "zoomed";
}

std::string Window::state() const {
  if (!exists()) return "";
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv("wm")("state")(".");
  if (s.eval(argv) != TCL_OK) return "";
  return s.result();
}

// Replaces the earlier handler; an empty function brings back the default of destroying the
// window.
void Window::on_close(std::function<void()> handler) { on_close_ = std::move(handler); }

void Window::command(std::string_view action, const std::vector<std::string_view>& /*args*/) {
  if (action != "close") return;
  if (on_close_) {
    // The copy keeps the callable alive if the handler calls on_close() or destroys the window
    // while running. With a handler set, the window stays open unless the handler closes it.
    std::function<void()> handler = on_close_;
    handler();
    return;
  }
  destroy();
}

int Window::screen_width() const {
  if (!exists()) return 0;
  return app().design(WidthOfScreen(Tk_Screen(tkwin())));
}

int Window::screen_height() const {
  if (!exists()) return 0;
  return app().design(HeightOfScreen(Tk_Screen(tkwin())));
}

// The origin can be negative, for example on Windows with a monitor to the left of the primary
// one.
ScreenArea Window::virtual_screen() const {
  if (!exists()) return {};
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The toolkit's virtual root: the root window under X11 (or a virtual-root
  // window manager's), the system's virtual screen under Windows.
  Tk_GetVRootGeometry(tkwin(), &x, &y, &width, &height);
  const App& a = app();
  return ScreenArea{a.design(x), a.design(y), a.design(width), a.design(height)};
}

std::optional<std::uintptr_t> Window::native_frame() const {
  if (!exists()) return std::nullopt;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv("wm")("frame")(".");
  if (s.eval(argv) != TCL_OK) return std::nullopt;
  // "0x" and hex digits, as both windowing systems' toolkits write it.
  const std::string result = s.result();
  // A view into `result`, which therefore has to be a named string that outlives the parsing.
  std::string_view text = result;
  if (text.size() <= 2 || text.substr(0, 2) != "0x") return std::nullopt;
  // from_chars does not accept a "0x" prefix even in base 16.
  text.remove_prefix(2);
  std::uintptr_t handle = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle, 16);
  // Trailing characters, a value too wide for the pointer type and a zero handle all count as no
  // frame.
  if (error != std::errc() || end != text.data() + text.size() || handle == 0) return std::nullopt;
  return handle;
}

}  // namespace tavirel::launcher::ui::tk
