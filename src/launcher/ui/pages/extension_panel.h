// The three-step guide for loading an extension product into Chrome, shown on
// the product's page under its buttons: before the download only step 1 can be
// taken; afterwards step 1 shows as done, steps 2 and 3 open Chrome's
// extensions page and the extension folder, and the folder's path is shown
// with a button that copies it.
//
// What the panel shows is decided once, when it is built, from the product's
// installation entry; the page is rebuilt when the download ends. The folder
// is looked up again on every button press, so one removed since is noticed
// then: opening or copying it tells the user in an error box.
//
// Interface thread only. The actions are static and take the window and the
// product: a message box runs the event loop, and a status refresh during it
// may rebuild the page and this panel with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/kit/kit.h"

namespace tavirel::launcher::ui {

class MainFrame;

enum class StepState : std::uint8_t { done, active, locked };

class ExtensionPanel {
 public:
  ExtensionPanel(tk::Widget& parent, MainFrame& main, std::string product);
  ExtensionPanel(const ExtensionPanel&) = delete;
  ExtensionPanel& operator=(const ExtensionPanel&) = delete;

  // The transparent frame holding the panel; the caller places it.
  tk::Frame& frame() { return *frame_; }

  // Opens Chrome on its extensions page, or tells the user how to get there
  // by hand when there is no Chrome or it does not start.
  static void open_chrome_static(MainFrame& main);

  // ---- What the panel shows, for tests ----
  struct Step {
    StepState state = StepState::locked;
    std::shared_ptr<tk::Label> mark;
    std::shared_ptr<tk::Label> title;
    std::shared_ptr<tk::Label> description;
    std::shared_ptr<tk::Button> button;  // null without one
  };
  const std::vector<Step>& steps() const { return steps_; }
  tk::Label* path_label() const { return path_.get(); }
  tk::Button* copy_button() const { return copy_.get(); }
  tk::Label* hint() const { return hint_.get(); }

 private:
  static void _open_chrome(MainFrame& main) { open_chrome_static(main); }
  // Opens the extension folder in the file manager; an error box when it is
  // gone or cannot be opened.
  static void _open_folder(MainFrame& main, const std::string& product);
  // Puts the extension folder's full path on the clipboard and says so; an
  // error box when it is gone or the clipboard refuses.
  static void _copy_path(MainFrame& main, const std::string& product);

  struct StepSpec {
    int number = 1;
    std::string title;
    std::string description;
    StepState state = StepState::locked;
    std::string button_text;
    std::function<void()> command;
    bool last = false;
  };
  void _step(tk::Widget& parent, const StepSpec& spec);
  void build_path_row(tk::Widget& parent);

  MainFrame& main_;
  std::string product_;
  std::shared_ptr<tk::Frame> frame_;
  std::vector<Step> steps_;
  std::shared_ptr<tk::Label> path_;
  std::shared_ptr<tk::Button> copy_;
  std::shared_ptr<tk::Label> hint_;
};

}  // namespace tavirel::launcher::ui
