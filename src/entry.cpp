// The program entry: prepares the toolkit's script libraries and brings the installed
// copy's entry in the list of programs up to this version, then either runs the
// release check of the toolkit (--smoke-test) or opens the desktop interface
// (minimised and without the focus when the desktop starts it at sign-in).
#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>

#include "launcher/app.h"
#include "launcher/config.h"
#include "launcher/diagnostics.h"
#include "launcher/ui/shell/launcher_app.h"
#include "platform/platform.h"
#include "runtime_tk.h"

namespace {

struct InterpDeleter {
  void operator()(Tcl_Interp* interp) const { Tcl_DeleteInterp(interp); }
};

// Proves that the toolkit shipped with this program can really build a window:
// the root window is created, hidden, built by the pending idle tasks and destroyed.
int _smoke_test() {
  std::unique_ptr<Tcl_Interp, InterpDeleter> interp(Tcl_CreateInterp());
  if (Tcl_Init(interp.get()) != TCL_OK || Tk_Init(interp.get()) != TCL_OK ||
      Tcl_Eval(interp.get(), "wm withdraw .; update idletasks; destroy .") != TCL_OK) {
    std::fprintf(stderr, "Tk smoke test failed: %s\n", Tcl_GetStringResult(interp.get()));
    return 1;
  }
  const auto result_path = tavirel::platform::get_env_nonempty("TAVIREL_SMOKE_RESULT");
  if (!result_path) return 0;
  std::ofstream out(tavirel::platform::path_from_utf8(*result_path), std::ios::binary | std::ios::trunc);
  out << "TK_OK\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "Tk smoke test: cannot write %s\n", result_path->c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Tcl_FindExecutable(argv[0]);
  tavirel::prepare_tk_runtime();
  // After a self-update the files are the new version's, and the list of installed
  // programs should say so; the smoke test of an installed copy does the same.
  // A few registry reads: no cost worth a thread.
  tavirel::platform::note_installed_version(tavirel::platform::self_executable().parent_path(),
                                            tavirel::launcher::APP_VERSION);

  tavirel::launcher::ui::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--smoke-test") return _smoke_test();
    if (std::string_view(argv[i]) == tavirel::launcher::AT_SIGN_IN_ARGUMENT) options.at_sign_in = true;
  }

  tavirel::launcher::diagnostics::install_excepthook();
  try {
    tavirel::launcher::config::init();
    return tavirel::launcher::ui::run(options);
  } catch (...) {
    return tavirel::launcher::diagnostics::report_startup_failure(std::current_exception());
  }
}
