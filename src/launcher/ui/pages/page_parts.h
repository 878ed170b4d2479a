// Pieces the dashboard, runs, product and settings pages share: labels and
// buttons whose text starts with a symbol, the page's own colours beside the
// palette, whether a redraw is a visit or a refresh, and opening a path with
// the shell's default action with a Korean message when that fails.
// Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;
class View;

// The step number of a locked step of the extension guide, on GRAY_SOFT: GRAY
// itself reads 2.3:1 there (light) and 2.9:1 (dark); these are the nearest
// values that reach 3:1.
inline constexpr Color LOCKED_MARK{"#848c9b", "#5f7491"};
// ACCENT as the colour of regular-weight text on cards (the dashboard's busy
// and starting rows): ACCENT_TEXT is meant for bold text and reads 3.9:1 on a
// dark card; this is the nearest value that reaches 4.5:1 there.
inline constexpr Color ACCENT_LINE{"#2457f5", "#5b82f8"};
// Hover of an orange update button.
inline constexpr Color UPDATE_HOVER{"#b45309"};

// What a page says while the server is asked for the product list.
inline constexpr std::string_view SERVER_READING = "서버에서 정보를 가져오는 중...";

// A label showing `labelled` ("● 실행 중 · 3분"), its leading symbol drawn as
// the label's icon so that every symbol has one size and baseline.
tk::LabelOptions symbol_label(std::string_view labelled, Color color, tk::Font font);
// The same for a button: text, icon and gap set on `options`.
tk::ButtonOptions symbol_button(std::string_view labelled, tk::ButtonOptions options);
// What a label or button shows, its icon included ("● 실행 중 · 3분").
std::string shown_text(const tk::Label& label);
std::string shown_text(const tk::Button& button);

// Whether a redraw of `view` brings the user to it (another page was on
// screen) rather than redrawing it where it stands (a status refresh, a job's
// end, a theme change). The window makes a view current only after it has
// drawn it, so this is asked at the start of a redraw.
bool navigated_to(const MainFrame& main, const View& view);

// Starts a redraw of `page`, before its content is destroyed: a visit starts
// at the top; a redraw in place keeps the view where it is while the new
// content is laid out (see tk::ScrollableFrame::hold_height).
void begin_redraw(RepaintSafeScrollableFrame& page, bool visit);

// `height` px of empty space at the bottom (or top) of a card. The space keeps
// off the card's border and corners, which a row across the whole card would
// paint over.
void card_space(tk::Widget& card, int height, bool top = false);

// A line of a card: `label` in a column `label_width` wide, then a segmented
// switch of `values` showing `value`; choosing another segment calls
// `chosen` with it (setting it from the program does not).
std::shared_ptr<tk::SegmentedButton> segment_line(tk::Widget& card, std::string_view label, int label_width,
                                                  std::vector<std::string> values, std::string value,
                                                  std::function<void(const std::string&)> chosen);

// The same for an on/off switch: "켬" and "끔".
inline constexpr std::string_view SWITCH_ON = "켬";
inline constexpr std::string_view SWITCH_OFF = "끔";
std::shared_ptr<tk::SegmentedButton> switch_line(tk::Widget& card, std::string_view label, int label_width, bool on,
                                                 std::function<void(bool)> changed);

// Opens `target` with the shell's default action; when the system refuses,
// shows `failure` in an error box (with the target on a line of its own).
// Returns whether it was opened.
bool shell_open_or_tell(MainFrame& main, const std::string& target, const std::string& failure);

}  // namespace tavirel::launcher::ui
