// Reading back what the toolkit really shows, and feeding it input events as
// the X server would: for the interface's tests, the widget gallery and the
// interface benchmark (the test-support target tavirel_ui_probe; the launcher
// never links it). It reaches into the widget layer's internals
// (launcher/ui/tk/internal.h) to issue its queries.
// Interface thread only. Colours come back as "#rrggbb" (lower case); reads of
// something that is not there return "" (or a zero rectangle).
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/tk/widget.h"

namespace tavirel::launcher::ui::tk::probe {

// The painted fill of a widget: a bordered drawn widget's inner rectangle, a
// drawn widget's canvas background, a frame's background.
std::string fill(const Widget& widget);
// The painted border colour; "" when the widget shows no border.
std::string border(const Widget& widget);
// The widget's own text item, as the toolkit holds it, and its colour.
std::string text(const Widget& widget);
std::string text_color(const Widget& widget);
// The colour at (x, y) of corner `corner` (0 top left, 1 top right, 2 bottom
// left, 3 bottom right) of the widget's rounded background, read from the image
// the canvas shows; "" when that corner is square.
std::string corner_pixel(const Widget& widget, int corner, int x, int y);
// Side of the corner images in screen pixels (0 when square).
int corner_size(const Widget& widget);
// The toolkit name of the image of corner 0 ("" when square), and whether a
// canvas still shows an image of that name.
std::string corner_image(const Widget& widget);
bool image_shown(const std::string& image);
// Whether the named item group ("ring", "bar") is drawn and not hidden.
bool shows(const Widget& widget, std::string_view tag);
std::string cursor(const Widget& widget);
bool takes_focus(const Widget& widget);
// Whether the widget and all its ancestors are mapped (winfo viewable).
bool viewable(const Widget& widget);
// The toolkit path of the window with the keyboard focus ("" when none).
std::string focus_path();

// Where the widget's window lies on the screen, in screen pixels.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
ScreenRect screen_rect(const Widget& widget);
// The bounding box of the widget's items of one tag ("text", "icon"), in screen
// pixels inside the widget; a text item's box is its line box.
ScreenRect item_box(const Widget& widget, std::string_view tag);
// Where the widget's text ends at the right, in its own pixels (the canvas's
// box of a text reaches a pixel beyond it at either side).
int text_right_edge(const Widget& widget);
// The font an item of the widget shows (a font name of the toolkit), and the
// family the toolkit really draws `character` with in that font (after its
// font fallback).
std::string item_font(const Widget& widget, std::string_view tag);
std::string family_drawing(const Widget& widget, std::string_view tag, std::string_view character);
// A metric ("-ascent", "-descent", "-linespace") of the font of an item, screen pixels.
int font_metric(const Widget& widget, std::string_view tag, std::string_view metric);
// The fill colour of the item of a tag ("" when it has none or is hidden).
std::string item_fill(const Widget& widget, std::string_view tag);

// Input as if from the user.
void enter(const Widget& widget);
void leave(const Widget& widget);
void click(const Widget& widget);
// The first mouse button pressed / released at the widget's centre.
void press(const Widget& widget);
void release(const Widget& widget);
// A press at the centre and a release outside the widget.
void click_and_slide_off(const Widget& widget);
// The window manager's close request for the top-level window.
void request_close();
// The native window of the top-level's content (`winfo id .`), as the toolkit names it.
std::string window_id();
// The native window that holds it, with the title bar (`wm frame .`), likewise.
std::string window_frame();
// The top-level window's size limits in screen pixels (`wm minsize` and `wm maxsize`).
std::pair<int, int> min_size();
std::pair<int, int> max_size();
void key(const Widget& widget, std::string_view keysym);
// Gives the widget the keyboard focus, as if its window had been activated.
void focus(const Widget& widget);
// The same for a window by its toolkit path (a box's frame).
void focus_window(const std::string& path);
// A wheel event (Windows-style delta) at the widget's centre; X11 wheel buttons.
void wheel(const Widget& widget, int delta, bool shift = false);
void wheel_button(const Widget& widget, int button);
// Presses the left button on the scrollbar of the scrolling view `view` at
// height `from` (screen pixels on the bar), moves to `to` and lets go.
void drag_scrollbar(const Widget& view, int from, int to);

// The layer's boxes now shown over the main window (tk::Dialog), as toolkit
// paths, oldest first; the texts a box's drawn widgets show, in the order they
// were made; its fill; its removal.
std::vector<std::string> shown_dialogs();
std::vector<std::string> texts_in(const std::string& dialog);
std::string dialog_fill(const std::string& dialog);
void destroy(const std::string& dialog);
// A key pressed in the window that has the keyboard focus.
void key_to_focus(std::string_view keysym);
// The text of the widget with the keyboard focus ("" when it shows none).
std::string focus_text();

// Runs the event loop until `done` or the timeout; returns `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Runs only the timers that come due within `time`: no window event and no
// idle work, so nothing is laid out meanwhile, as while a slow repaint of many
// child windows (Windows, Wine above all) keeps the toolkit's layout waiting.
void pump_timers(std::chrono::milliseconds time);
// Handles pending events and idle work (geometry, redisplay).
void settle();

}  // namespace tavirel::launcher::ui::tk::probe
