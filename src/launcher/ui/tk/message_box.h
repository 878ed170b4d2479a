// The layer's own message box, used on every platform: the toolkit's
// tk_messageBox speaks English on X11 (Tk ships no Korean catalogue), ignores
// the dark theme, and as a new toplevel it is shown only once the event loop
// has no idle work left (dialog.h), which a window that keeps adding some never
// reaches. This one is a Dialog over the main window: the title, a round badge
// for the kind, the message, and the buttons "확인" (error, warning,
// information) or "예" and "아니오" (a question), in the look the interface
// gives it.
//
// Keyboard: the first button ("예" or "확인") has the focus, so Return or
// space answers with it; Tab and Shift+Tab move between the buttons; Escape
// and closing the box answer "아니오" (or just close it).
//
// Interface thread only; throws tk::Error when there is no main window to show it in.
#pragma once

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/button.h"

namespace tavirel::launcher::ui::tk {

inline constexpr std::string_view MESSAGE_OK = "확인";
inline constexpr std::string_view MESSAGE_YES = "예";
inline constexpr std::string_view MESSAGE_NO = "아니오";

struct MessageBoxLook {
  Color fill{"#ffffff", "#13223d"};
  Color border{"#cfd7e6", "#2f5590"};
  Color text{"#172033", "#eaf1ff"};
  Font font{13, false};
  // The badge's fill for each kind; its mark is white.
  Color error{"#dc2626", "#c93b38"};
  Color warning{"#9a5700", "#a06c17"};
  Color info{"#2457f5"};
  Color question{"#2457f5"};
  ButtonOptions answer;  // "예" and "확인"
  ButtonOptions other;   // "아니오"
  int wrap = 360;        // the message's widest line
  int min_width = 340;   // the box's narrowest
};

// Shows `request` and returns whether "예" was chosen (false for the other kinds).
bool show_message_box(App& app, const MessageRequest& request, const MessageBoxLook& look);

}  // namespace tavirel::launcher::ui::tk
