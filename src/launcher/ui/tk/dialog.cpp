#include "launcher/ui/tk/dialog.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/app_state.h"
#include "launcher/ui/tk/button.h"
#include "launcher/ui/tk/focus_return.h"
#include "launcher/ui/tk/tcl_command.h"
#include "launcher/ui/tk/window.h"

namespace tavirel::launcher::ui::tk {

namespace {

// The box's frame: the box's key bindings call back here.
class DialogBox : public Frame {
 public:
  static std::shared_ptr<DialogBox> create(App& app, Dialog& dialog, const DialogOptions& o) {
    std::shared_ptr<DialogBox> box(new DialogBox(app, dialog, o));
    box->attach();
    return box;
  }
  void forget_dialog() { dialog_ = nullptr; }
  // The start of a script that calls this box back with an action.
  std::string callback() const { return std::string(detail::CALLBACK_COMMAND) + " " + std::to_string(id()); }

 protected:
  DialogBox(App& app, Dialog& dialog, const DialogOptions& o)
      : Frame(app, app.root(),
              {.fill = o.fill, .border_color = o.border, .border_width = 1, .corner_radius = o.corner_radius}),
        dialog_(&dialog) {}
  void command(std::string_view action, const std::vector<std::string_view>& /*args*/) override {
    if (dialog_ != nullptr) dialog_->key(action);
  }

 private:
  Dialog* dialog_;
};

// The toolkit path of the window with the keyboard focus, or of the grab; "" for none.
std::string ask_path(App::Impl& s, std::string_view what) {
  detail::Argv argv(s);
  argv(what);
  if (what == "grab") argv("current");
  return s.eval(argv) == TCL_OK ? s.result() : std::string();
}

void eval_quietly(App::Impl& s, const detail::Argv& argv) { (void)s.eval(argv); }

// Gives every window of the box the box's own binding tag in place of the
// main window's: the box's keys apply, and the window's own key bindings
// ("." and its shortcuts) do not reach through the box.
void retag(App::Impl& s, const std::string& path, const std::string& tag) {
  detail::Argv klass(s);
  klass("winfo")("class").text(path);
  const std::string name = s.eval(klass) == TCL_OK ? s.result() : std::string("Frame");
  Tcl_Obj* tags[4] = {Tcl_NewStringObj(path.c_str(), -1), Tcl_NewStringObj(name.c_str(), -1),
                      Tcl_NewStringObj(tag.c_str(), -1), Tcl_NewStringObj("all", -1)};
  detail::Argv set(s);
  set("bindtags").text(path).add(Tcl_NewListObj(4, tags));
  eval_quietly(s, set);
  detail::Argv children(s);
  children("winfo")("children").text(path);
  if (s.eval(children) != TCL_OK) return;
  detail::Obj list = detail::Obj::text(s.result());
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(s.interp, list.get(), &count, &items) != TCL_OK) return;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.emplace_back(Tcl_GetString(items[i]));
  for (const std::string& child : paths) retag(s, child, tag);
}

}  // namespace

Dialog::Dialog(App& app, const DialogOptions& options) : app_(app) {
  if (!app.root_exists()) throw Error("no window to show a box over");
  auto box = DialogBox::create(app, *this, options);
  box_ = box;
  callback_ = box->callback();
  tag_ = "TavirelBox" + box->path();
}

Dialog::~Dialog() {
  if (auto* box = dynamic_cast<DialogBox*>(box_.get())) box->forget_dialog();
  if (box_->exists()) box_->destroy();
}

void Dialog::on_cancel(std::function<void()> handler) { on_cancel_ = std::move(handler); }

void Dialog::key(std::string_view action) {
  if (action == "cancel") {
    if (on_cancel_) {
      std::function<void()> handler = on_cancel_;
      handler();
    } else {
      end();
    }
    return;
  }
  if (buttons_.empty()) return;
  App::Impl& s = app_.impl();
  if (action == "default") {
    // A focused button has answered already through its own binding.
    const std::string focused = ask_path(s, "focus");
    for (const auto& button : buttons_)
      if (button->exists() && button->path() == focused) return;
    if (buttons_.front()->exists()) buttons_.front()->invoke();
    return;
  }
  const bool next = action == "next";
  if (!next && action != "previous") return;
  const std::string focused = ask_path(s, "focus");
  std::size_t at = 0;
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->path() == focused) at = i;
  const std::size_t count = buttons_.size();
  const std::size_t to = next ? (at + 1) % count : (at + count - 1) % count;
  buttons_[to]->focus();
}

void Dialog::run(const std::vector<std::shared_ptr<Button>>& buttons) {
  if (!box_->exists() || running_) return;
  App::Impl& s = app_.impl();
  running_ = true;
  ++s.open_boxes;
  buttons_ = buttons;
  // What to give back afterwards: another box's grab (a box asked for while
  // one is up), and the keyboard focus.
  const std::string grab_before = ask_path(s, "grab");
  const std::string focus_before = ask_path(s, "focus");

  for (const auto& [sequence, action] : {std::pair<std::string_view, std::string_view>{"<Key-Escape>", "cancel"},
                                         {"<Key-Return>", "default"},
                                         {"<Key-KP_Enter>", "default"},
                                         {"<Key-Tab>", "next"},
                                         {"<Shift-Key-Tab>", "previous"},
                                         {"<Key-ISO_Left_Tab>", "previous"}}) {
    detail::Argv bind(s);
    bind("bind").text(tag_)(sequence).add(detail::Obj::text(callback_ + " " + std::string(action) + "; break"));
    s.eval_or_throw(bind);
  }
  retag(s, box_->path(), tag_);
  box_->place({.relx = 0.5, .rely = 0.42, .anchor = Anchor::center});
  box_->raise();

  // Only Tcl_DoOneEvent until the box is answered: an `update idletasks`
  // could wait for ever on a window whose idle work keeps coming back.
  bool grabbed = false;
  while (box_->exists() && !ended_ && s.root && s.root->exists()) {
    Tk_Window window = Tk_NameToWindow(s.interp, box_->path().c_str(), s.main_window);
    if (!grabbed && window != nullptr && Tk_IsMapped(window)) {
      detail::Argv grab(s);
      grab("grab")("set").text(box_->path());
      grabbed = s.eval(grab) == TCL_OK;
      if (!buttons_.empty() && buttons_.front()->exists()) buttons_.front()->focus();
    }
    Tcl_DoOneEvent(TCL_ALL_EVENTS);
  }
  running_ = false;
  --s.open_boxes;
  if (box_->exists()) {
    detail::Argv release(s);
    release("grab")("release").text(box_->path());
    eval_quietly(s, release);
    box_->destroy();
  }
  // The focus goes back below, not to what the box's removal left.
  detail::forget_focus_return(s);
  for (std::string_view sequence : {"<Key-Escape>", "<Key-Return>", "<Key-KP_Enter>", "<Key-Tab>", "<Shift-Key-Tab>",
                                    "<Key-ISO_Left_Tab>"}) {
    detail::Argv unbind(s);
    unbind("bind").text(tag_)(sequence).text("");
    eval_quietly(s, unbind);
  }
  if (!grab_before.empty()) {
    detail::Argv grab(s);
    grab("grab")("set").text(grab_before);
    eval_quietly(s, grab);
  }
  if (!focus_before.empty()) {
    detail::Argv give(s);
    give("focus").text(focus_before);
    eval_quietly(s, give);
  }
}

}  // namespace tavirel::launcher::ui::tk
