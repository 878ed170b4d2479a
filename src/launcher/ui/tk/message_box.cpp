/*
 * Builds a dialog from top to bottom, runs it and returns the answer. An optional title comes
 * first, then a row with a badge and the message, then the buttons. kind_of() picks the badge's
 * mark and colour, while the request's kind also decides between one button and two. The button
 * commands write to local variables and end the dialog, so the answer is read only after run() has
 * returned.
 */
#include "launcher/ui/tk/message_box.h"

#include <algorithm>

#include "launcher/ui/tk/dialog.h"
#include "launcher/ui/tk/frame.h"
#include "launcher/ui/tk/label.h"

namespace tavirel::launcher::ui::tk {

namespace {

constexpr int PAD_X = 24;
constexpr int PAD_TOP = 22;
constexpr int PAD_BOTTOM = 18;
constexpr int BADGE = 28;
constexpr int BADGE_GAP = 14;
constexpr int BUTTONS_GAP = 20;
constexpr int BUTTON_GAP = 8;
constexpr int BUTTON_WIDTH = 84;
constexpr int BUTTON_HEIGHT = 34;
constexpr int TITLE_GAP = 12;

// mark views a string literal, which lasts for the whole program, so a Kind can be returned by
// value without owning text.
struct Kind {
  std::string_view mark;
  Color badge;
};

Kind kind_of(MessageKind kind, const MessageBoxLook& look) {
  switch (kind) {
    case MessageKind::error: return {"!", look.error};
    case MessageKind::warning: return {"!", look.warning};
    case MessageKind::info: return {"i", look.info};
    case MessageKind::yes_no: return {"?", look.question};
  }
  // Reached only by a value outside the listed kinds, which is then shown as information.
  return {"i", look.info};
}

}  // namespace

bool show_message_box(App& app, const MessageRequest& request, const MessageBoxLook& look) {
  Dialog dialog(app, {.fill = look.fill, .border = look.border});
  auto body = Frame::create(dialog.content());
  body->pack({.fill = Fill::both, .expand = true, .padx = PAD_X, .pady = {PAD_TOP, PAD_BOTTOM}});
  // An empty title creates no label, so its bottom gap disappears too.
  if (!request.title.empty()) {
    Label::create(*body, {.text = request.title, .text_color = look.text, .font = Font{look.font.size + 1, true},
                          .anchor = Anchor::w})
        ->pack({.fill = Fill::x, .pady = {0, TITLE_GAP}});
  }
  auto top = Frame::create(*body);
  top->pack({.fill = Fill::x});
  const Kind kind = kind_of(request.kind, look);
  // Equal width and max_width fix the badge at 28 wide whatever its mark. The radius of 28 exceeds
  // half the height, which rounds the ends fully and makes a 28 by 28 badge a circle.
  Label::create(*top, {.text = std::string(kind.mark),
                       .text_color = Color("white"),
                       .fill = kind.badge,
                       .font = Font{look.font.size + 2, true},
                       .corner_radius = BADGE,
                       .width = BADGE,
                       .max_width = BADGE,
                       .height = BADGE})
      ->pack({.side = Side::left, .anchor = Anchor::n});
  Label::create(*top, {.text = request.message,
                       .text_color = look.text,
                       .font = look.font,
                       .wraplength = look.wrap,
                       .justify = Justify::left,
                       .anchor = Anchor::w})
      ->pack({.side = Side::left, .fill = Fill::x, .expand = true, .padx = {BADGE_GAP, 0}});

  // Only the yes button's command sets this, so every other way of ending the dialog returns
  // false.
  bool yes = false;
  auto buttons = Frame::create(*body);
  buttons->pack({.fill = Fill::x, .pady = {BUTTONS_GAP, 0}});
  // Works on a copy of the base options, leaving the caller's look unchanged. The sizes are lower
  // bounds: an unset width becomes 84, while a base width of 100 stays 100.
  auto make = [&](const ButtonOptions& base, std::string_view text, std::function<void()> command) {
    ButtonOptions options = base;
    options.text = std::string(text);
    options.width = std::max(base.width.value_or(0), BUTTON_WIDTH);
    options.height = std::max(base.height.value_or(0), BUTTON_HEIGHT);
    options.command = std::move(command);
    return Button::create(*buttons, options);
  };
  std::vector<std::shared_ptr<Button>> answers;
  if (request.kind == MessageKind::yes_no) {
    // Packed from the right: "아니오" at the edge, "예" before it.
    auto no = make(look.other, MESSAGE_NO, [&] { dialog.end(); });
    no->pack({.side = Side::right});
    auto yes_button = make(look.answer, MESSAGE_YES, [&] {
      yes = true;
      dialog.end();
    });
    yes_button->pack({.side = Side::right, .padx = {0, BUTTON_GAP}});
    // The list runs in reading order, the reverse of the packing order, because its first button
    // is the one that gets the focus.
    answers = {yes_button, no};
  } else {
    auto ok = make(look.answer, MESSAGE_OK, [&] { dialog.end(); });
    ok->pack({.side = Side::right});
    answers = {ok};
  }
  // Never narrower than the box's least width.
  Frame::create(*body, {.width = look.min_width - 2 * PAD_X, .height = 1})->pack();
  dialog.run(answers);
  return yes;
}

}  // namespace tavirel::launcher::ui::tk
