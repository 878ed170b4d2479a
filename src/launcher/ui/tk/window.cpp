#include "launcher/ui/tk/window.h"

#include <tcl.h>
#include <tk.h>

#include <charconv>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/internal.h"

namespace tavirel::launcher::ui::tk {

Window::Window(App& app) : Widget(app, nullptr) {}

std::shared_ptr<Window> Window::create_root(App& app) {
  std::shared_ptr<Window> window(new Window(app));
  window->attach();
  return window;
}

void Window::build() {
  App::Impl& s = app().impl();
  s.keep(fill_);
  applied_ = s.resolve(fill_);
  applied_known_ = true;
  detail::Argv argv(s);
  argv(".")("configure")("-background").rgb(applied_);
  s.eval_or_throw(argv);
  detail::Argv protocol(s);
  protocol("wm")("protocol")(".")("WM_DELETE_WINDOW")
      .add(detail::Obj::text(std::string(detail::CALLBACK_COMMAND) + " " + std::to_string(id()) + " close"));
  s.eval_or_throw(protocol);
}

void Window::repaint(bool propagate) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  const Rgb now = s.resolve(fill_);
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

bool parse_int(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

void Window::set_geometry(std::string_view geometry) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  const std::size_t x_at = geometry.find('x');
  const std::size_t place_at = geometry.find_first_of("+-", x_at == std::string_view::npos ? 0 : x_at);
  int width = 0;
  int height = 0;
  if (x_at == std::string_view::npos ||
      !parse_int(geometry.substr(0, x_at), width) ||
      !parse_int(geometry.substr(x_at + 1, place_at == std::string_view::npos ? std::string_view::npos
                                                                               : place_at - x_at - 1),
                 height)) {
    throw Error("malformed geometry: " + std::string(geometry));
  }
  std::string text = std::to_string(s.px(width)) + "x" + std::to_string(s.px(height));
  if (place_at != std::string_view::npos) text += geometry.substr(place_at);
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
  const std::size_t x_at = raw.find('x');
  const std::size_t place_at = raw.find_first_of("+-", x_at);
  int width = 0;
  int height = 0;
  if (x_at == std::string::npos || place_at == std::string::npos ||
      !parse_int(std::string_view(raw).substr(0, x_at), width) ||
      !parse_int(std::string_view(raw).substr(x_at + 1, place_at - x_at - 1), height)) {
    return raw;
  }
  return std::to_string(app().design(width)) + "x" + std::to_string(app().design(height)) + raw.substr(place_at);
}

void Window::set_min_size(int width, int height) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
  argv("wm")("minsize")(".").num(s.px(width)).num(s.px(height));
  s.eval_or_throw(argv);
}

void Window::set_maximized(bool maximized) {
  if (!exists()) return;
  App::Impl& s = app().impl();
  detail::Argv argv(s);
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

void Window::on_close(std::function<void()> handler) { on_close_ = std::move(handler); }

void Window::command(std::string_view action, const std::vector<std::string_view>& /*args*/) {
  if (action != "close") return;
  if (on_close_) {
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

}  // namespace tavirel::launcher::ui::tk
