// The widget layer's application object: interpreter, loop, timers, mode,
// colours and the clipboard. Its fonts are in app_fonts.cpp, its message boxes
// in app_dialogs.cpp.
#include "launcher/ui/tk/app.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "launcher/ui/tk/app_internal.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/button.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/widget_access.h"
#include "launcher/ui/tk/window.h"

namespace tavirel::launcher::ui::tk {

namespace detail {
std::shared_ptr<HandoverQueue> make_handover_queue(App::Impl& app);
void close_handover_queue(HandoverQueue& queue);
}  // namespace detail

namespace {

App* g_current = nullptr;

Tk_Window as_tk(Tk_Window_* window) { return window; }

std::string interp_result(Tcl_Interp* interp) { return Tcl_GetStringResult(interp); }

// "::tavirel_tk id action args..." — the toolkit calling back into a widget.
// Like every entry point from the toolkit it lets nothing escape: the guard
// comes first, before anything that could allocate.
int callback_command(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) noexcept {
  auto& app = *static_cast<App::Impl*>(client_data);
  try {
    if (objc < 3) {
      Tcl_WrongNumArgs(interp, 1, objv, "id action ?arg ...?");
      return TCL_ERROR;
    }
    Tcl_WideInt id = 0;
    if (Tcl_GetWideIntFromObj(interp, objv[1], &id) != TCL_OK) return TCL_ERROR;
    Widget* widget = app.find(static_cast<std::uint64_t>(id));
    if (widget == nullptr) return TCL_OK;  // the widget went away before its callback ran
    std::vector<std::string_view> args;
    for (int i = 3; i < objc; ++i) {
      int length = 0;
      const char* text = Tcl_GetStringFromObj(objv[i], &length);
      args.emplace_back(text, static_cast<std::size_t>(length));
    }
    int length = 0;
    const char* action_text = Tcl_GetStringFromObj(objv[2], &length);
    const std::string_view action(action_text, static_cast<std::size_t>(length));
    auto keep = widget->shared_from_this();
    app.guarded([&] { detail::WidgetAccess::command(*widget, action, args); });
    return TCL_OK;
  } catch (...) {
    app.report(std::current_exception());
    return TCL_ERROR;
  }
}

struct TimerEntryAccess;

}  // namespace

struct App::Impl::Timer {
  App::Impl* app = nullptr;
  TimerId id = 0;
  Tcl_TimerToken token = nullptr;
  bool idle = false;
  std::function<void()> action;
};

namespace {

void run_timer(ClientData client_data) noexcept {
  auto* timer = static_cast<App::Impl::Timer*>(client_data);
  App::Impl& app = *timer->app;
  try {
    std::function<void()> action = std::move(timer->action);
    app.timers.erase(timer->id);  // frees `timer`
    app.guarded(action);
  } catch (...) {
    app.report(std::current_exception());
  }
}

// A canvas never shown, on which every corner image stays displayed for the life
// of the window (App::Impl::corner).
void create_keeping_canvas(App::Impl& s) {
  detail::Argv argv(s);
  argv("canvas").text(App::Impl::KEEPING_CANVAS);
  s.eval_or_throw(argv);
}

// The program icon for "." and every later top-level (the message boxes): the
// toolkit copies the pictures' pixels at once, so the images go again.
void set_program_icon(App::Impl& s, const std::vector<std::span<const unsigned char>>& pngs) {
  if (pngs.empty()) return;
  std::vector<std::string> images;
  for (const auto& png : pngs) {
    detail::Argv create(s);
    create("image")("create")("photo")("-format")("png")("-data");
    create.add(Tcl_NewByteArrayObj(png.data(), static_cast<int>(png.size())));
    s.eval_or_throw(create);
    images.push_back(s.result());
  }
  detail::Argv icon(s);
  icon("wm")("iconphoto")(".")("-default");
  for (const auto& image : images) icon(image);
  detail::Argv remove(s);
  remove("image")("delete");
  for (const auto& image : images) remove(image);
  s.eval_or_throw(icon);
  s.eval_or_throw(remove);
}

}  // namespace

namespace {

// Tests make start-up fail at a named step (app_internal.h).
std::function<void(std::string_view)>& startup_check() {
  static std::function<void(std::string_view)> check;
  return check;
}

void reach(std::string_view step) {
  if (startup_check()) startup_check()(step);
}

}  // namespace

void detail::set_startup_check(std::function<void(std::string_view step)> check) {
  startup_check() = std::move(check);
}

App::App(const AppOptions& options) : impl_(std::make_unique<Impl>()) {
  assert(g_current == nullptr && "one App at a time");
  impl_->owner = this;
  try {
    start(options);
  } catch (...) {
    // Nothing may point at a half-made application: undo every step taken.
    impl_->shut_down();
    throw;
  }
  g_current = this;
}

void App::start(const AppOptions& options) {
  Impl& s = *impl_;
  Tcl_FindExecutable(nullptr);
  s.interp = Tcl_CreateInterp();
  std::string name = options.class_name;
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  Tcl_Obj* argv = Tcl_NewListObj(0, nullptr);
  Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj("-name", -1));
  Tcl_ListObjAppendElement(nullptr, argv, Tcl_NewStringObj(name.c_str(), -1));
  Tcl_SetVar2Ex(s.interp, "argv", nullptr, argv, TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(s.interp, "argc", nullptr, Tcl_NewIntObj(2), TCL_GLOBAL_ONLY);
  if (Tcl_Init(s.interp) != TCL_OK || Tk_Init(s.interp) != TCL_OK) {
    throw Error("the windowing toolkit did not start: " + interp_result(s.interp));
  }
  s.main_window = Tk_MainWindow(s.interp);
  reach("toolkit");

  Tcl_CreateObjCommand(s.interp, std::string(detail::CALLBACK_COMMAND).c_str(), callback_command, &s, nullptr);
  {
    detail::Argv argv_ws(s);
    argv_ws("tk")("windowingsystem");
    s.eval_or_throw(argv_ws);
    s.windowing = s.result();
  }
  if (options.scaling) {
    s.scaling = *options.scaling;
  } else if (s.windowing == "win32") {
    detail::Argv argv_scaling(s);
    argv_scaling("tk")("scaling");
    s.eval_or_throw(argv_scaling);
    // Points per pixel at the system's scale, in quarter steps (100 %, 125 %, 150 % ...).
    s.scaling = std::max(1.0, std::round(s.result_double() * 72.0 / 96.0 * 4.0) / 4.0);
  }
  if (s.windowing == "x11") {
    // The launcher takes no typed text, so X input methods have nothing to do;
    // left on, the toolkit makes an input context for every window it creates,
    // a good part of each window's cost.
    detail::Argv no_input_methods(s);
    no_input_methods("tk")("useinputmethods")("0");
    s.eval_or_throw(no_input_methods);
  }
  if (s.windowing == "win32") {
    s.family = "Malgun Gothic";
  } else if (s.windowing == "aqua") {
    s.family = "Apple SD Gothic Neo";
  } else {
    s.family = "Noto Sans CJK KR";
  }
  reach("settings");
  s.handover = detail::make_handover_queue(s);
  s.error_handler = [](std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tavirel: interface callback failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tavirel: interface callback failed\n");
    }
  };
  detail::install_wheel_handler(s);
  s.wheel_installed = true;
  reach("handlers");
  s.root = Window::create_root(*this);
  reach("root");
  create_keeping_canvas(s);
  set_program_icon(s, options.icon);
  // The toolkit's own start-up work (theme set-up) runs at idle; let it finish
  // while the root window surely exists, without showing the window early. It
  // appears at the next idle moment, after the caller has set it up.
  detail::Argv withdraw(s);
  withdraw("wm")("withdraw")(".");
  s.eval_or_throw(withdraw);
  update_idletasks();
  reach("idle");
  // The idle work mapped the window withdrawn, which gave it its system frame
  // (on Windows the toolkit makes the wrapper window only then) while nothing
  // shows yet.
  if (options.before_show) options.before_show(*this);
  // Iconified before its first map, a window is mapped minimised: it never
  // shows, nor takes the focus, on the way.
  detail::Argv show(s);
  show("wm")(options.start_minimized ? "iconify" : "deiconify")(".");
  s.eval_or_throw(show);
  reach("shown");
}

App::~App() {
  impl_->shut_down();
  g_current = nullptr;
}

void App::Impl::shut_down() noexcept {
  closing = true;
  if (handover) detail::close_handover_queue(*handover);
  for (auto& [id, timer] : timers) {
    if (timer->idle) {
      Tcl_CancelIdleCall(run_timer, timer.get());
    } else {
      Tcl_DeleteTimerHandler(timer->token);
    }
  }
  timers.clear();
  // A closed window (the user's close request destroys ".") took the toolkit's
  // fonts, borders and colours with it: freeing them again would corrupt memory.
  const bool window_alive = root && root->exists();
  for (auto* table : {&fonts, &symbol_fonts}) {
    for (auto& [font_key, entry] : *table) {
      if (entry.font != nullptr && window_alive) Tk_FreeFont(entry.font);
      entry.font = nullptr;
    }
  }
  if (window_alive) {
    for (void* border : kept_borders) Tk_Free3DBorder(static_cast<Tk_3DBorder>(border));
    for (void* kept : kept_colors) Tk_FreeColor(static_cast<XColor*>(kept));
  }
  kept_borders.clear();
  kept_colors.clear();
  if (root && root->exists()) {
    try {
      detail::Argv argv(*this);
      argv("destroy")(".");
      eval(argv);
    } catch (...) {
      // Deleting the interpreter below destroys the window all the same.
    }
  }
  if (wheel_installed) detail::remove_wheel_handler(*this);
  wheel_installed = false;
  root.reset();
  // Values that may carry toolkit state go before the interpreter.
  corners.clear();
  colors.clear();
  fonts.clear();
  symbol_fonts.clear();
  words.clear();
  if (interp != nullptr) Tcl_DeleteInterp(interp);
  interp = nullptr;
  main_window = nullptr;
}

App& App::current() {
  assert(g_current != nullptr && "no App");
  return *g_current;
}

bool App::exists() noexcept { return g_current != nullptr; }

Window& App::root() { return *impl_->root; }

bool App::root_exists() const noexcept { return impl_->root && impl_->root->exists(); }

void App::run() {
  while (root_exists()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void App::process_events() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

void App::update_idletasks() {
  while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

TimerId App::after(int ms, std::function<void()> action) {
  Impl& s = *impl_;
  auto timer = std::make_unique<Impl::Timer>();
  timer->app = &s;
  timer->id = s.next_timer++;
  timer->action = std::move(action);
  timer->token = Tcl_CreateTimerHandler(std::max(0, ms), run_timer, timer.get());
  const TimerId id = timer->id;
  s.timers.emplace(id, std::move(timer));
  return id;
}

TimerId App::after_idle(std::function<void()> action) {
  Impl& s = *impl_;
  auto timer = std::make_unique<Impl::Timer>();
  timer->app = &s;
  timer->id = s.next_timer++;
  timer->idle = true;
  timer->action = std::move(action);
  Tcl_DoWhenIdle(run_timer, timer.get());
  const TimerId id = timer->id;
  s.timers.emplace(id, std::move(timer));
  return id;
}

void App::cancel(TimerId id) {
  Impl& s = *impl_;
  auto found = s.timers.find(id);
  if (found == s.timers.end()) return;
  if (found->second->idle) {
    Tcl_CancelIdleCall(run_timer, found->second.get());
  } else {
    Tcl_DeleteTimerHandler(found->second->token);
  }
  s.timers.erase(found);
}

Handover App::handover() const { return Handover(impl_->handover); }

Mode App::appearance_mode() const noexcept { return impl_->mode; }

void App::set_appearance_mode(Mode mode) {
  Impl& s = *impl_;
  if (mode == s.mode) return;
  s.mode = mode;
  s.rerender_corners();
  // Creation order puts every parent before its children; each widget resolves
  // its colours from the mode and its ancestors' options, so one pass suffices.
  std::vector<std::shared_ptr<Widget>> live;
  live.reserve(s.widgets.size());
  for (auto& [id, widget] : s.widgets) live.push_back(widget->shared_from_this());
  for (auto& widget : live) {
    if (widget->exists()) detail::WidgetAccess::repaint(*widget, false);
  }
  if (s.mode_changed) {
    // A copy: the handler may replace itself.
    const std::function<void()> handler = s.mode_changed;
    handler();
  }
}

void App::on_appearance_change(std::function<void()> handler) { impl_->mode_changed = std::move(handler); }

double App::scaling() const noexcept { return impl_->scaling; }

int App::px(int design) const noexcept { return impl_->px(design); }

int App::design(int pixels) const noexcept {
  return static_cast<int>(std::lround(pixels / impl_->scaling));
}

const std::string& App::windowing_system() const noexcept { return impl_->windowing; }

void App::clipboard_set(std::string_view text) {
  Impl& s = *impl_;
  detail::Argv clear(s);
  clear("clipboard")("clear");
  s.eval_or_throw(clear);
  detail::Argv append(s);
  append("clipboard")("append")("--").text(text);
  s.eval_or_throw(append);
}

std::optional<std::string> App::clipboard_get() {
  Impl& s = *impl_;
  detail::Argv argv(s);
  argv("clipboard")("get");
  if (s.eval(argv) != TCL_OK) return std::nullopt;
  return s.result();
}

void App::set_callback_error_handler(std::function<void(std::exception_ptr)> handler) {
  impl_->error_handler = std::move(handler);
}

std::uint64_t App::toolkit_calls() const noexcept { return impl_->calls; }

namespace {

// Mapped with every ancestor up to its toplevel: on the screen.
bool viewable(Tk_Window window) {
  for (; window != nullptr; window = Tk_Parent(window)) {
    if (!Tk_IsMapped(window)) return false;
    if (Tk_IsTopLevel(window)) return true;
  }
  return false;
}

}  // namespace

std::vector<App::ShownButton> App::shown_buttons() const {
  std::vector<ShownButton> shown;
  for (const auto& [id, widget] : impl_->widgets) {
    const auto* button = dynamic_cast<const Button*>(widget);
    if (button == nullptr || !button->exists() || !button->enabled()) continue;
    Tk_Window window = Tk_NameToWindow(impl_->interp, button->path().c_str(), impl_->main_window);
    if (window == nullptr || !viewable(window)) continue;
    int x = 0;
    int y = 0;
    Tk_GetRootCoords(window, &x, &y);
    shown.push_back({button->text(), {x, y, Tk_Width(window), Tk_Height(window)}});
  }
  return shown;
}

int App::open_boxes() const noexcept { return impl_->open_boxes; }

// ---- App::Impl ----

int App::Impl::eval(const detail::Argv& argv) {
  ++calls;
  return Tcl_EvalObjv(interp, argv.size(), argv.data(), TCL_EVAL_GLOBAL);
}

void App::Impl::eval_or_throw(const detail::Argv& argv) {
  if (eval(argv) != TCL_OK) throw Error(interp_result(interp));
}

std::string App::Impl::result() const { return interp_result(interp); }

int App::Impl::result_int() const {
  int value = 0;
  Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &value);
  return value;
}

double App::Impl::result_double() const {
  double value = 0;
  Tcl_GetDoubleFromObj(nullptr, Tcl_GetObjResult(interp), &value);
  return value;
}

Tcl_Obj* App::Impl::word(std::string_view text) {
  auto found = words.find(text);
  if (found != words.end()) return found->second.get();
  auto [inserted, ok] = words.emplace(std::string(text), detail::Obj::text(text));
  return inserted->second.get();
}

Tcl_Obj* App::Impl::color(Rgb value) {
  auto found = colors.find(value);
  if (found != colors.end()) return found->second.get();
  const std::string hex = to_hex(value);
  // Held for the life of the window: re-colouring to a colour nothing else uses
  // would otherwise free and re-allocate it with a round trip to the X server.
  if (XColor* xcolor = Tk_GetColor(interp, as_tk(main_window), Tk_GetUid(hex.c_str()))) {
    kept_colors.push_back(xcolor);
  }
  if (Tk_3DBorder border = Tk_Get3DBorder(interp, as_tk(main_window), Tk_GetUid(hex.c_str()))) {
    kept_borders.push_back(border);
  }
  auto [inserted, ok] = colors.emplace(value, detail::Obj::text(hex));
  return inserted->second.get();
}

void App::Impl::keep(const Color& value) {
  if (value.is_transparent()) return;
  color(value.light());
  color(value.dark());
}

int App::Impl::px(int design) const noexcept {
  return static_cast<int>(std::lround(design * scaling));
}

void App::Impl::report(std::exception_ptr failure) noexcept {
  try {
    if (error_handler) error_handler(failure);
  } catch (...) {
  }
}

Widget* App::Impl::find(std::uint64_t id) const {
  auto found = widgets.find(id);
  return found == widgets.end() ? nullptr : found->second;
}

void App::Impl::root_died() {
  if (handover) detail::close_handover_queue(*handover);
}

}  // namespace tavirel::launcher::ui::tk
