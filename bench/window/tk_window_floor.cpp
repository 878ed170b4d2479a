// The least an embedded-Tk program does to put a window on the screen: the
// interpreter, a 1280x800 root window with one label, drawn, then the end.
// With `--first-screen-fonts` the window also opens the fonts the launcher's
// first screen draws with (Hangul faces of tens of thousands of glyphs, one per
// size and weight) and shows a line in each: the same floor with the cost the
// launcher's typography brings in on its own.
#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "launcher/ui/shell/first_screen_fonts.h"

namespace {

std::string first_screen_fonts_script() {
  std::string script;
  int n = 0;
  auto add = [&](std::string_view family, const auto& fonts) {
    for (const auto& font : fonts) {
      const std::string name = "f" + std::to_string(n++);
      script += "font create " + name + " -family {" + std::string(family) + "} -size -" +
                std::to_string(font.size) + " -weight " + (font.bold ? "bold" : "normal") + "\n";
      script += "pack [label .l" + name + " -font " + name + " -text {설치하기 ▶ " + name + "}]\n";
    }
  };
  add("Noto Sans CJK KR", tavirel::launcher::ui::FIRST_SCREEN_FONTS);
  add("DejaVu Sans", tavirel::launcher::ui::FIRST_SCREEN_SYMBOL_FONTS);
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_fonts = argc == 2 && std::string_view(argv[1]) == "--first-screen-fonts";
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  const std::string script = "wm geometry . 1280x800+0+0; pack [label .l -text Tavirel]\n" +
                             (with_fonts ? first_screen_fonts_script() : std::string()) + "update";
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Tcl_Eval(interp, script.c_str()) != TCL_OK) {
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  return 0;
}
