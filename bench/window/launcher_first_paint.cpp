// The launcher's start as far as its first screen, for the first-paint figures:
// the program's own start (toolkit scripts, settings, data folder, window, the
// stored appearance), ending the process once the first screen's drawing has
// run, so that the time of the whole process is the time to the first paint.
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "launcher/config.h"
#include "launcher/paths.h"
#include "launcher/ui/kit/makers.h"
#include "launcher/ui/shell/launcher_app.h"
#include "runtime_tk.h"

namespace ui = tavirel::launcher::ui;
namespace tk = tavirel::launcher::ui::tk;

namespace {

// The window builds its content from a timer of its own; once the content is
// there, the drawing it queued runs before an idle task queued after it.
void exit_after_first_screen(tk::App& app, ui::LauncherApp& window) {
  if (window.frame() != nullptr) {
    app.after_idle([] { std::_Exit(0); });
    return;
  }
  app.after(1, [&app, &window] { exit_after_first_screen(app, window); });
}

}  // namespace

int main(int, char** argv) {
  Tcl_FindExecutable(argv[0]);
  tavirel::prepare_tk_runtime();
  try {
    tavirel::launcher::config::init();
    tavirel::launcher::paths::ensure_tree();
    tk::App app(ui::app_options({}));
    app.set_message_box_look(ui::message_box_look());
    ui::LauncherApp window(app);
    exit_after_first_screen(app, window);
    app.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "launcher_first_paint: %s\n", e.what());
  }
  return 1;  // the window closed before its first screen
}
