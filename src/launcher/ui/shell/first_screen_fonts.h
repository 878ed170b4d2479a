// The fonts the first screen draws with: the sidebar and the home page. The
// window opens them while it waits to build its content (LauncherApp), since
// opening a Hangul font is the costliest step of the first paint: a face of
// tens of thousands of glyphs, for every size and weight.
#pragma once

#include <array>

#include "launcher/ui/kit/palette.h"
#include "launcher/ui/tk/types.h"

namespace tavirel::launcher::ui {

inline constexpr std::array FIRST_SCREEN_FONTS = {
    tk::Font{9, false},        tk::Font{9, true},         tk::Font{10, false},       tk::Font{FS_MICRO, false},
    tk::Font{FS_MICRO, true},  tk::Font{FS_CAPTION, false}, tk::Font{FS_CAPTION, true}, tk::Font{FS_BODY, false},
    tk::Font{FS_BODY, true},   tk::Font{FS_SECTION, true}, tk::Font{15, true},        tk::Font{FS_ITEM, true},
    tk::Font{FS_TITLE, true},  tk::Font{21, true},        tk::Font{22, true},
};

// Icons in the sidebar's menu and on the home page's buttons, and "⌂" of the
// menu, drawn 1.3 times the size of its text (tk::symbol_scale).
inline constexpr std::array FIRST_SCREEN_SYMBOL_FONTS = {
    tk::Font{FS_CAPTION, false},
    tk::Font{FS_CAPTION, true},
    tk::Font{FS_BODY, false},
    tk::Font{FS_BODY, true},
    tk::Font{17, true},
};

}  // namespace tavirel::launcher::ui
