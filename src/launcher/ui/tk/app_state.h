// Inside the widget layer: the application's state (App::Impl) that every
// widget reaches through App::impl(): the interpreter and the main window, the
// live widgets, the shared Tcl values (words, colours, fonts, corner images),
// timers, the hand-over, message boxes and the keyboard focus; and the
// toolkit's generic event handlers App installs.
// Not for use outside launcher/ui/tk/ (the layer's tests and benchmarks reach
// the interpreter through it). Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/corner_image.h"
#include "launcher/ui/tk/message_box.h"
#include "launcher/ui/tk/tcl_ref.h"
#include "launcher/ui/tk/types.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tk_Window_;
struct Tk_Font_;

namespace tavirel::launcher::ui::tk {

class Widget;

namespace detail {

struct FocusReturn;  // focus_return.cpp
class HandoverQueue;
class Argv;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace detail

struct App::Impl {
  App* owner = nullptr;
  Tcl_Interp* interp = nullptr;
  Tk_Window_* main_window = nullptr;
  std::shared_ptr<Window> root;
  Mode mode = Mode::light;
  std::function<void()> mode_changed;
  double scaling = 1.0;
  std::string family;
  std::string windowing;
  std::uint64_t calls = 0;
  std::uint64_t next_id = 1;
  ListenerId next_listener = 1;
  bool closing = false;
  bool wheel_installed = false;

  // Live widgets by id; ids grow with creation, so parents come before children.
  std::map<std::uint64_t, Widget*> widgets;
  // Scrollable frames that take wheel events, oldest first.
  std::vector<std::uint64_t> wheel_targets;

  std::unordered_map<std::string, detail::Obj, detail::StringHash, std::equal_to<>> words;
  std::unordered_map<Rgb, detail::Obj> colors;
  std::vector<void*> kept_colors;   // XColor*: every colour in use stays allocated
  std::vector<void*> kept_borders;  // Tk_3DBorder
  struct FontEntry {
    detail::Obj name;
    Tk_Font_* font = nullptr;
  };
  std::map<Font, FontEntry> fonts;
  std::map<Font, FontEntry> symbol_fonts;  // the same sizes in the symbol family
  std::optional<std::string> symbol_family;  // chosen at first use
  // A canvas never shown that keeps every corner image displayed (corner()).
  static constexpr std::string_view KEEPING_CANVAS = ".tavirel_keeping";
  std::unordered_map<detail::CornerKey, detail::Obj, detail::CornerKeyHash> corners;
  // Puts the current mode's pixels into every corner image whose colours differ by mode.
  void rerender_corners();

  struct Timer;
  std::unordered_map<TimerId, std::unique_ptr<Timer>> timers;
  TimerId next_timer = 1;

  std::shared_ptr<detail::HandoverQueue> handover;
  std::function<bool(const MessageRequest&)> message_hook;
  MessageBoxLook message_look;
  int open_boxes = 0;  // dialogs running
  std::uint64_t focused = 0;  // the layer widget with the keyboard focus, 0 for none
  std::shared_ptr<detail::FocusReturn> focus_return;  // a focus hand-over under way
  // The widget a hand-over focused in place of the one it looked for, and
  // that one's identity, until the focus moves on.
  std::uint64_t stand_in = 0;
  std::vector<std::string> stand_in_for;
  std::function<void(std::exception_ptr)> error_handler;

  // Issues one toolkit command; counts it. Returns the Tcl status.
  int eval(const detail::Argv& argv);
  // The same, throwing tk::Error with the toolkit's message on failure.
  void eval_or_throw(const detail::Argv& argv);
  std::string result() const;
  int result_int() const;
  double result_double() const;

  // Shared values: words, colours (kept allocated), fonts (created on first use).
  Tcl_Obj* word(std::string_view text);
  Tcl_Obj* color(Rgb value);
  void keep(const Color& color);
  Tcl_Obj* font(Font font);
  Tk_Font_* tk_font(Font font);
  Tcl_Obj* symbol_font(Font font);
  Tk_Font_* tk_symbol_font(Font font);
  const std::string& symbols_family();
  Tcl_Obj* corner(const detail::CornerKey& key);

  int px(int design) const noexcept;
  Rgb resolve(const Color& color) const noexcept { return color.value(mode); }

  // Runs a callback; a failure goes to the error handler. Takes the callable as
  // it is, so guarding allocates nothing.
  template <typename Action>
  void guarded(Action&& action) noexcept {
    try {
      action();
    } catch (...) {
      report(std::current_exception());
    }
  }
  void report(std::exception_ptr failure) noexcept;

  // Undoes whatever start-up has done so far (all of it, for a full App);
  // the interpreter is gone afterwards.
  void shut_down() noexcept;

  Widget* find(std::uint64_t id) const;
  void root_died();
};

namespace detail {

// The layer's generic event handlers (wheel events; focus arriving inside
// a scrolling view, which scrolls it into view; wheel_routing.cpp), installed
// by App.
void install_wheel_handler(App::Impl& app);
void remove_wheel_handler(App::Impl& app);

}  // namespace detail
}  // namespace tavirel::launcher::ui::tk
