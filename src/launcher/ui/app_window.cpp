/*
 * Brings up a Tcl interpreter with Tk, gives the main window its title, size and a version label,
 * then hands the thread to the event loop. The folder tree is set up before the toolkit, and a
 * toolkit that does not start ends the run with status 1.
 */
#include "launcher/ui/app_window.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/app.h"
#include "launcher/paths.h"

namespace tavirel::launcher::ui {

namespace {

struct InterpDeleter {
  void operator()(Tcl_Interp* interp) const { Tcl_DeleteInterp(interp); }
};

// Runs one toolkit command given as separate words, so no word is ever parsed as
// a script.
int call(Tcl_Interp* interp, std::initializer_list<std::string_view> words) {
  std::vector<Tcl_Obj*> objects;
  for (std::string_view word : words) {
    Tcl_Obj* object = Tcl_NewStringObj(word.data(), static_cast<int>(word.size()));
    // A new Tcl object starts with a reference count of zero. Holding one reference per word keeps
    // it valid through the evaluation; the decrement afterwards frees the words nothing else has
    // kept.
    Tcl_IncrRefCount(object);
    objects.push_back(object);
  }
  const int status = Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), 0);
  for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
  return status;
}

}  // namespace

int run() {
  paths::ensure_tree();
  std::unique_ptr<Tcl_Interp, InterpDeleter> interp(Tcl_CreateInterp());
  // Tk_Init builds on what Tcl_Init sets up, and || stops at the first failure, so the message
  // printed is that of the step that failed.
  if (Tcl_Init(interp.get()) != TCL_OK || Tk_Init(interp.get()) != TCL_OK) {
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp.get()));
    return 1;
  }
  const std::string title(APP_NAME);
  const std::string version_text = std::string(APP_NAME) + " " + std::string(APP_VERSION);
  call(interp.get(), {"wm", "title", ".", title});
  call(interp.get(), {"wm", "geometry", ".", "1180x760"});
  call(interp.get(), {"label", ".version", "-text", version_text});
  call(interp.get(), {"pack", ".version", "-expand", "1"});
  // Returns once the application has no main window left.
  Tk_MainLoop();
  return 0;
}

}  // namespace tavirel::launcher::ui
