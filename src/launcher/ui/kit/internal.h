// Parts of the visual kit that its tests reach directly.
// Pure functions; any thread.
#pragma once

namespace tavirel::launcher::ui {

// Scroll units for a wheel delta. The Windows rule (also used for the X11
// wheel, whose notches arrive as deltas of 120): the negated delta divided by
// 6, truncated toward zero, and at least one unit against the delta's sign, so
// a notch moves 20 units and a fine touchpad delta one. Otherwise (macOS) the
// negated delta.
int wheel_units(int delta, bool windows_rule);

}  // namespace tavirel::launcher::ui
