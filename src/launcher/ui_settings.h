// The window's own settings file, ui_settings.json in the data root: where the
// window was and whether it was maximised, and the light or dark appearance.
// One JSON object, written compact with non-ASCII escaped; every writer changes
// only its own members, under a lock that holds across processes, so members
// written by others (another window, another program) survive.
// Also the rule that turns a stored geometry into the one the window opens at.
//
// Threads: any thread. Failures: none escape. A missing, unreadable or invalid
// file — or one whose top level is not an object — reads as empty (and is
// replaced whole by the next save); a failed write is lost silently.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::ui_settings {

using Json = nlohmann::ordered_json;

inline constexpr int DEFAULT_WIDTH = 1280;
inline constexpr int DEFAULT_HEIGHT = 800;
inline constexpr int MIN_WIDTH = 940;
inline constexpr int MIN_HEIGHT = 620;

std::filesystem::path file();

// load_ui_settings: always an object.
Json load();
// save_ui_settings: creates the data root when missing and writes the object.
void save(const Json& settings);
// Reads the current object, lets `change` set its own members, writes it back.
void update(const std::function<void(Json&)>& change);

// The area the window may open on: the whole virtual desktop across monitors
// (on one monitor: 0, 0 and the screen's size), in the window's units.
struct Screen {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The geometry to open at for the stored `geometry` member:
// "{w}x{h}+{x}+{y}" (sizes raised to the minimum) when the place keeps the
// window reachable on `screen`; the size alone "{w}x{h}" when it would not, or
// when only a size was stored; "1280x800" for anything malformed.
std::string restore_geometry(const Json& geometry, const Screen& screen);

// Room the window leaves below its size for the system's title bar and taskbar.
inline constexpr int SCREEN_MARGIN_HEIGHT = 80;
// `geometry` (as restore_geometry gives it) with a size no larger than `screen`
// less that room, and never below the minimum: the default size on a small or
// highly scaled display (1280x720 units at 150 % on a 1080-pixel screen) would
// otherwise put the window's bottom, with its buttons, below the screen's edge.
// The place, when there is one, is kept.
std::string fit_to_screen(const std::string& geometry, const Screen& screen);

}  // namespace tavirel::launcher::ui_settings
