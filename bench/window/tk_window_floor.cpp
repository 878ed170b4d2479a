// The least an embedded-Tk program does to put a window on the screen: the
// interpreter, a 1280x800 root window with one label, drawn, then the end.
#include <tcl.h>
#include <tk.h>

#include <cstdio>

int main(int, char** argv) {
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK ||
      Tcl_Eval(interp, "wm geometry . 1280x800+0+0; pack [label .l -text Tavirel]; update") != TCL_OK) {
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  return 0;
}
