/*
 * Keeps the window's settings as one JSON object on disk and works out the size and place the
 * window opens with. load reads without the lock, while save and update hold it around their
 * write. restore_geometry checks a stored text against the screen, and fit_to_screen then limits
 * the size of its result.
 */
#include "launcher/ui_settings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "launcher/json_file.h"
#include "launcher/paths.h"

namespace tavirel::launcher::ui_settings {

namespace {

// The whole text must be one decimal int: "-20" passes, while "+5", " 5", "5a" and an overflowing
// number give nothing.
std::optional<int> integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Empty parts are kept, so "a++b" gives three and an empty text gives one. The parts are views
// into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

Json read_object() {
  std::optional<Json> content = json_file::read(file());
  if (!content || !content->is_object()) return Json::object();
  return std::move(*content);
}

void write_object(const Json& settings) {
  try {
    // dump throws on a string that is not valid UTF-8; that is swallowed like a failed write.
    json_file::write_text(file(), settings.dump(-1, ' ', true));
  } catch (...) {
    // Window settings are a convenience: a failed save loses the change only.
  }
}

}  // namespace

std::filesystem::path file() { return paths::root() / "ui_settings.json"; }

Json load() {
  try {
    return read_object();
  } catch (...) {
    return Json::object();
  }
}

void save(const Json& settings) {
  try {
    auto guard = json_file::lock(file());
    write_object(settings.is_object() ? settings : Json::object());
  } catch (...) {
  }
}

// The lock spans the read, the change and the write, so no other holder can write in between and
// be overwritten. If `change` throws, nothing is written.
void update(const std::function<void(Json&)>& change) {
  try {
    auto guard = json_file::lock(file());
    Json settings = read_object();
    change(settings);
    write_object(settings);
  } catch (...) {
  }
}

std::string restore_geometry(const Json& geometry, const Screen& screen) {
  const std::string fallback = std::to_string(DEFAULT_WIDTH) + "x" + std::to_string(DEFAULT_HEIGHT);
  if (!geometry.is_string()) return fallback;
  const std::string text = geometry.get<std::string>();
  const auto parts = split(text, '+');
  if (parts.size() != 3 && parts.size() != 1) return fallback;
  const auto size = split(parts[0], 'x');
  if (size.size() != 2) return fallback;
  const auto width = integer(size[0]);
  const auto height = integer(size[1]);
  if (!width || !height) return fallback;
  const std::string sized = std::to_string(std::max(*width, MIN_WIDTH)) + "x" + std::to_string(std::max(*height, MIN_HEIGHT));
  if (parts.size() == 1) return sized;  // a bare size: the window manager places it
  // "+-20" is how a negative place is written; "+" alone is no number.
  const auto x = integer(parts[1]);
  const auto y = integer(parts[2]);
  if (!x || !y) return fallback;
  // The top left corner may lie up to 20 units outside, but 200 units of width and 120 of height
  // must remain. On a 1920x1080 screen at 0, 0 that allows x from -20 to 1720 and y from -20 to
  // 960.
  if (*x < screen.x - 20 || *y < screen.y - 20 || *x > screen.x + screen.width - 200 ||
      *y > screen.y + screen.height - 120)
    return sized;
  return sized + "+" + std::to_string(*x) + "+" + std::to_string(*y);
}

std::string fit_to_screen(const std::string& geometry, const Screen& screen) {
  const auto plus = geometry.find('+');
  const auto size = split(std::string_view(geometry).substr(0, plus), 'x');
  if (size.size() != 2) return geometry;
  const auto width = integer(size[0]);
  const auto height = integer(size[1]);
  if (!width || !height) return geometry;
  // The minimum is applied last, so it wins over a smaller screen. On 1280x720, "1280x800+10+10"
  // becomes "1280x640+10+10", since 720 - 80 = 640.
  const int fitted_width = std::max(std::min(*width, screen.width), MIN_WIDTH);
  const int fitted_height = std::max(std::min(*height, screen.height - SCREEN_MARGIN_HEIGHT), MIN_HEIGHT);
  return std::to_string(fitted_width) + "x" + std::to_string(fitted_height) +
         (plus == std::string::npos ? "" : geometry.substr(plus));
}

}  // namespace tavirel::launcher::ui_settings
