// The widget layer's application: the Tcl interpreter with Tk on the interface
// (main) thread, its event loop, timers and idle calls, the hand-over from
// worker threads, the global light/dark appearance mode, display scaling and
// fonts, message boxes and the clipboard.
//
// Exactly one App exists at a time; it is created, used and destroyed on the
// interface thread only (Handover::post is the one exception). Construction
// throws tk::Error when the toolkit cannot start (no display, missing script
// library); a failed construction leaves nothing behind (exists() is false,
// the interpreter is gone) and a new App may be made. Failures inside callbacks (timers, events, hand-over actions,
// button commands) never escape into the toolkit: they go to the callback error
// handler, and the event loop goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/handover.h"
#include "launcher/ui/tk/types.h"

namespace tavirel::launcher::ui::tk {

class App;
class Window;

// A toolkit failure, with the toolkit's own message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AppOptions {
  // Display scaling applied to every size and font. Default: the system's
  // (Windows display scale); 1.0 under X11, whose reported density is unreliable.
  std::optional<double> scaling;
  // Window class name (X11 resource class).
  std::string class_name = "Tavirel";
  // The window first appears minimised (X11: its initial state is iconic;
  // Windows: shown minimised), so that a start nobody asked for at that
  // moment (the desktop's, at sign-in) takes the focus from nothing the user
  // is doing.
  bool start_minimized = false;
  // The program icon of the window, its task bar button and every dialog, as
  // PNG pictures of several sizes (the system picks the one it draws at); the
  // bytes need live only during the constructor. Empty: the toolkit's own.
  std::vector<std::span<const unsigned char>> icon;
  // Runs once the root window has its frame from the system (on Windows the
  // wrapper window that carries the title bar) and before the window first
  // shows: for what must be right on its first appearance. A throw fails the
  // construction.
  std::function<void(App&)> before_show;
};

enum class MessageKind : std::uint8_t { error, warning, info, yes_no };

struct MessageBoxLook;

struct MessageRequest {
  MessageKind kind = MessageKind::info;
  std::string title;
  std::string message;
};

class App {
 public:
  explicit App(const AppOptions& options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The live App; asserts that there is one.
  static App& current();
  static bool exists() noexcept;

  // The top-level window ("."), alive until it is closed or the App ends.
  Window& root();
  bool root_exists() const noexcept;

  // Runs the event loop until the root window is destroyed.
  void run();
  // Handles every pending event and idle call without waiting.
  void process_events();
  // Runs pending idle work (geometry, redisplay) only.
  void update_idletasks();

  // Runs `action` after `ms` milliseconds / when the loop is next idle. The
  // id stays valid for cancel() (cancelling a finished or unknown id does nothing).
  TimerId after(int ms, std::function<void()> action);
  TimerId after_idle(std::function<void()> action);
  void cancel(TimerId id);

  Handover handover() const;

  Mode appearance_mode() const noexcept;
  // Repaints every live widget with the mode's value of each of its colours.
  void set_appearance_mode(Mode mode);
  // Runs after every change of the mode, once every widget has repainted (an
  // empty function removes it): for what the system draws outside the widgets
  // in the mode's colours, such as the window's title bar.
  void on_appearance_change(std::function<void()> handler);

  double scaling() const noexcept;
  // A design size in screen pixels, and back.
  int px(int design) const noexcept;
  int design(int pixels) const noexcept;
  // The font family of every text: one that shows Hangul and the symbols the
  // pages use on this windowing system.
  const std::string& font_family() const noexcept;
  // The font family of symbols shown as icons (symbols.h): the first of the
  // system's usual symbol fonts that holds every symbol of SYMBOLS not drawn as
  // shapes (else the one holding most), checked through the toolkit's own font
  // matching at first use. "DejaVu Sans" on Linux, "Segoe UI Symbol" on Windows.
  const std::string& symbol_family();
  // "x11", "win32" or "aqua".
  const std::string& windowing_system() const noexcept;
  // Width in design pixels of a one-line text in the font.
  int text_width(Font font, std::string_view text);
  // Opens these text and symbol fonts now, so the widgets that use them later
  // do not wait for it. Opening a font is costly
  // where the family holds tens of thousands of glyphs, as Hangul ones do.
  void open_fonts(std::span<const Font> text_fonts, std::span<const Font> symbol_fonts);
  // The fonts opened so far, text ones and symbol ones, each once.
  std::vector<Font> opened_fonts() const;
  std::vector<Font> opened_symbol_fonts() const;

  // Modal message boxes over the root window (message_box.h). A yes/no box
  // returns true for "예"; closing it counts as "아니오". With a hook installed
  // (tests), the hook answers instead and nothing is shown.
  void show_error(std::string_view title, std::string_view message);
  void show_warning(std::string_view title, std::string_view message);
  void show_info(std::string_view title, std::string_view message);
  bool ask_yes_no(std::string_view title, std::string_view message);
  void set_message_hook(std::function<bool(const MessageRequest&)> hook);
  // The look of every message box from now on.
  void set_message_box_look(const MessageBoxLook& look);

  // The system clipboard, as text. Throws Error when the toolkit refuses.
  void clipboard_set(std::string_view text);
  std::optional<std::string> clipboard_get();

  // Receives every failure that escapes a callback; the default prints it to
  // the standard error stream. The handler itself must not throw (a throw is
  // swallowed).
  void set_callback_error_handler(std::function<void(std::exception_ptr)> handler);

  // Number of toolkit commands this layer has issued so far; a caller compares
  // two readings to see whether an operation touched the toolkit.
  std::uint64_t toolkit_calls() const noexcept;

  // The buttons now on the screen and enabled, in the order they were made,
  // with their texts and places in screen pixels, and the number of message
  // boxes up: what a person could press. Read without a toolkit command.
  struct ShownButton {
    std::string text;
    ScreenArea area;
  };
  std::vector<ShownButton> shown_buttons() const;
  int open_boxes() const noexcept;

  struct Impl;
  Impl& impl() noexcept { return *impl_; }

 private:
  void start(const AppOptions& options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavirel::launcher::ui::tk
