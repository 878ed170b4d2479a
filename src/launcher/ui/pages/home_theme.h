// The home page's own colours beside the palette (the dark hero band and its
// button, the purple counter's soft fill, the borders of the update and error
// bars, the banners' sub-line), named here so the contrast test reads the
// values the page paints; and the page's content edge.
// Constants; any thread.
#pragma once

#include "launcher/ui/kit/palette.h"

namespace tavirel::launcher::ui {

inline constexpr Color HERO_FILL{"#14213d", "#101a2e"};
inline constexpr Color HERO_LINE{"#b9c8e6"};
inline constexpr Color HERO_BUTTON_HOVER{"#edf2ff"};
inline constexpr Color PURPLE_SOFT{"#f0eafe", "#2d1f50"};
inline constexpr Color UPDATE_BAR_BORDER{"#f6dfb4", "#5a4212"};
inline constexpr Color ERROR_BAR_BORDER{"#f5c2c2", "#7f1d1d"};
inline constexpr Color BANNER_LINE{"#f2f5ff"};

// Every section starts and ends this far from the body's sides, so the
// header, the hero, the bars, the cards and the bottom pair share one edge.
// Rows of cards keep CELL_GAP around each card: their row sits that much
// further out.
inline constexpr int EDGE = 26;
inline constexpr int CELL_GAP = 5;
inline constexpr int CELL_ROW_EDGE = EDGE - CELL_GAP;

}  // namespace tavirel::launcher::ui
