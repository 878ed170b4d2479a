// The program icon the window, its task bar button and its message boxes show,
// in place of the toolkit's own: PNG pictures of 16 to 128 pixels, made at build
// time from resources/icon/tavirel.png (the Windows programs carry the same
// picture as their file icon). Pure data; any thread.
#pragma once

#include <span>
#include <vector>

namespace tavirel::launcher::ui {

// Smallest first; each a whole PNG file that lives as long as the program.
std::vector<std::span<const unsigned char>> window_icon_pngs();

}  // namespace tavirel::launcher::ui
