// The launcher's look in names: the colour palette with its light and dark
// values, banner fills, the font-size scale and the shape constants. Views name
// colours and sizes only through these, so switching the appearance mode
// repaints everything consistently.
//
// Every text colour stays readable on the fills it is used on, in both modes:
// at least 4.5:1 for regular text under 18 px, 3:1 for bold or larger text and
// for tracks and symbols that carry meaning. Where a value fell short it was
// moved just far enough toward black or white to reach that ratio, and where
// one colour serves both as a fill under white text and as a text colour on
// dark cards, the two uses have separate names (ACCENT / ACCENT_TEXT,
// ORANGE / ORANGE_FILL). tests/ui/palette_contrast_test.cpp
// checks every pair the kit and the home page use.
// Constants; any thread.
#pragma once

#include <array>

#include "launcher/ui/tk/color.h"

namespace tavirel::launcher::ui {

using tk::Color;

inline constexpr Color WHITE{"white"};
inline constexpr Color BG{"#f2f5fa", "#08111f"};
inline constexpr Color PANEL{"#ffffff", "#0d1a30"};
inline constexpr Color CARD{"#ffffff", "#13223d"};
inline constexpr Color CARD_HI{"#f5f8ff", "#182b4d"};
inline constexpr Color BORDER{"#e1e7f0", "#22406e"};
inline constexpr Color BORDER_HI{"#cfd7e6", "#2f5590"};
inline constexpr Color TEXT{"#172033", "#eaf1ff"};
inline constexpr Color MUTED{"#667085", "#8ba3c7"};
inline constexpr Color ACCENT{"#2457f5"};
inline constexpr Color ACCENT_DK{"#1742c7"};
inline constexpr Color ACCENT_SOFT{"#e8efff", "#16326b"};
// ACCENT as a text colour on cards, soft badges and tabs ("busy" state lines,
// the active filter tab): the same blue in light mode; in dark mode ACCENT
// itself reads only 2.2:1 on ACCENT_SOFT and 2.8:1 on CARD.
inline constexpr Color ACCENT_TEXT{"#2457f5", "#4974f7"};
inline constexpr Color GREEN{"#087a50", "#2ecc71"};
inline constexpr Color GREEN_SOFT{"#e6f6ee", "#10381f"};
inline constexpr Color ORANGE{"#9a5700", "#f5a623"};
inline constexpr Color ORANGE_SOFT{"#fef4e2", "#3a2708"};
// Fill of orange buttons under white text (launcher and product updates): the
// dark value of ORANGE is a text colour for dark cards and holds white at 2:1.
inline constexpr Color ORANGE_FILL{"#9a5700", "#a06c17"};
inline constexpr Color RED{"#dc2626", "#f16461"};
inline constexpr Color RED_SOFT{"#fef5f5", "#3a1420"};
inline constexpr Color GRAY{"#98a2b3", "#5d7290"};
inline constexpr Color GRAY_SOFT{"#f0f2f6", "#1b2a41"};
inline constexpr Color PURPLE{"#7c3aed", "#a78bfa"};
inline constexpr Color NAV_HOVER{"#edf2ff", "#152742"};
// Tracks of progress bars and of the segmented selector: a pale fill, seen by
// its OUTLINE.
inline constexpr Color TRACK{"#e8edf5", "#1b2a41"};
// The 1 px boundary of what must be seen against the page, a card or a hovered
// card (ghost buttons, tracks, pills, a disabled button on a hovered card):
// 3:1 on BG, CARD and CARD_HI in both modes, where BORDER reads 1.1:1.
inline constexpr Color OUTLINE{"#848d9e", "#62799c"};

// Fills of home-page banners that bring no colour of their own, by index modulo 4.
// Each holds the banner's white title and its 11 px sub-line ("#f2f5ff").
inline constexpr std::array<Color, 4> BANNER_COLORS{Color{"#b1256b"}, Color{"#aa5d05"}, Color{"#0f766e"},
                                                    Color{"#1d4ed8"}};

// Font sizes, in pixels before display scaling.
inline constexpr int FS_DISPLAY = 24;
inline constexpr int FS_TITLE = 18;
inline constexpr int FS_ITEM = 16;
inline constexpr int FS_SECTION = 14;
inline constexpr int FS_BODY = 13;
inline constexpr int FS_CAPTION = 12;
inline constexpr int FS_MICRO = 11;

// Corner radius of large cards (tiles, big home-page cards).
inline constexpr int RADIUS = 16;
// The widest the home page lets its content grow, in pixels.
inline constexpr int CONTENT_MAX = 1440;

}  // namespace tavirel::launcher::ui
