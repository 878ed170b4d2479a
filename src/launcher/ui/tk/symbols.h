// The symbols the layer shows evenly as icons (the `icon` option of labels and
// buttons): all at one size, weight and baseline, whatever font the text uses.
// Most come from one symbol font chosen at first use (App::symbol_family); the
// few that no common font holds are drawn as shapes. A symbol not listed here
// is still shown, in the symbol font, with the toolkit's font fallback.
// Constants and a pure function; any thread.
#pragma once

#include <array>
#include <string_view>

namespace tavirel::launcher::ui::tk {

inline constexpr std::array<std::string_view, 18> SYMBOLS{
    "⌂", "▦", "◷", "⚙", "⟳", "▶", "■", "✓", "✕", "●", "○", "←", "→", "↗", "↻", "⧉", "…", "!",
};

// Whether the layer draws `symbol` as shapes instead of a glyph: "⧉" (two
// overlapping squares), which no font of the usual systems holds; "▦", whose
// glyph is a filled grid twice as heavy as the outlined symbols it stands
// beside (four outlined squares instead); and "!", whose glyph is a single
// thin stroke with about a third of the ink of "▶" beside it (a bar and a dot
// three strokes wide instead).
constexpr bool drawn_symbol(std::string_view symbol) { return symbol == "⧉" || symbol == "▦" || symbol == "!"; }

// The size a glyph is drawn at, relative to the font: the symbol fonts draw
// "⌂" and "↗" about three quarters as tall as the box-sized symbols they share
// rows with ("◷", "▶", "▦"), so they are enlarged to the same height.
constexpr double symbol_scale(std::string_view symbol) { return symbol == "⌂" || symbol == "↗" ? 1.3 : 1.0; }

}  // namespace tavirel::launcher::ui::tk
