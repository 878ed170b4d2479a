// The application's message boxes: each request goes to the test hook when
// one is installed, else to the layer's own box (message_box.h) in the look
// set last.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/message_box.h"

namespace tavirel::launcher::ui::tk {

namespace {

bool show_message(App::Impl& s, MessageKind kind, std::string_view title, std::string_view message) {
  MessageRequest request{kind, std::string(title), std::string(message)};
  if (s.message_hook) return s.message_hook(request);
  return show_message_box(*s.owner, request, s.message_look);
}

}  // namespace

void App::show_error(std::string_view title, std::string_view message) {
  show_message(*impl_, MessageKind::error, title, message);
}

void App::show_warning(std::string_view title, std::string_view message) {
  show_message(*impl_, MessageKind::warning, title, message);
}

void App::show_info(std::string_view title, std::string_view message) {
  show_message(*impl_, MessageKind::info, title, message);
}

bool App::ask_yes_no(std::string_view title, std::string_view message) {
  return show_message(*impl_, MessageKind::yes_no, title, message);
}

void App::set_message_hook(std::function<bool(const MessageRequest&)> hook) {
  impl_->message_hook = std::move(hook);
}

void App::set_message_box_look(const MessageBoxLook& look) { impl_->message_look = look; }

}  // namespace tavirel::launcher::ui::tk
