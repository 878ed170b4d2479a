// The least a Tk program does to show that it can build a window.
#include <tcl.h>
#include <tk.h>

#include <cstdio>

int main(int, char** argv) {
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Tcl_Eval(interp, "destroy .") != TCL_OK) {
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  Tcl_DeleteInterp(interp);
  return 0;
}
