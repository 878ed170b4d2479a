// ui_settings.json as another window, another program or a damaged disk left it,
// then the window's geometry rule over what it holds (and over the input itself
// as a stored geometry text), and a change by one writer. Invariants: loading
// gives an object and never throws; the geometry to open at is "WxH" or
// "WxH+X+Y" with the size at least the minimum and a place that keeps the window
// reachable; a writer's change keeps the members of others.
#define FUZZ_TARGET "ui_settings"

#include <string>
#include <regex>

#include "launcher/ui_settings.h"
#include "support/scratch.h"

namespace {

namespace ui_settings = tavirel::launcher::ui_settings;
using Json = ui_settings::Json;

// The geometry's numbers come from ints, so they always fit.
long long number(const std::ssub_match& match) { return std::stoll(match.str()); }

void check_geometry(const Json& stored) {
  static const std::regex SHAPE("([0-9]+)x([0-9]+)(\\+(-?[0-9]+)\\+(-?[0-9]+))?");
  // One monitor, and two side by side with the second left of the first.
  for (const ui_settings::Screen screen :
       {ui_settings::Screen{0, 0, 1920, 1080}, ui_settings::Screen{-1920, 0, 3840, 1080}}) {
    const std::string geometry = ui_settings::restore_geometry(stored, screen);
    std::smatch parts;
    FUZZ_CHECK(std::regex_match(geometry, parts, SHAPE), "malformed geometry: " + geometry);
    FUZZ_CHECK(number(parts[1]) >= ui_settings::MIN_WIDTH && number(parts[2]) >= ui_settings::MIN_HEIGHT,
               "below the minimum size: " + geometry);
    if (!parts[3].matched) continue;
    const long long x = number(parts[4]);
    const long long y = number(parts[5]);
    FUZZ_CHECK(x >= screen.x - 20 && y >= screen.y - 20 && x <= screen.x + screen.width - 200 &&
                   y <= screen.y + screen.height - 120,
               "a place off the screen: " + geometry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavirel::fuzz::data_root();
  tavirel::fuzz::write_bytes(ui_settings::file(), data, size);
  const Json settings = ui_settings::load();
  FUZZ_CHECK(settings.is_object(), "loaded settings that are no object");
  check_geometry(settings.contains("geometry") ? settings["geometry"] : Json());
  check_geometry(Json(std::string(tavirel::fuzz::as_text(data, size))));

  ui_settings::update([](Json& current) { current["appearance"] = "dark"; });
  const Json changed = ui_settings::load();
  FUZZ_CHECK(changed.is_object() && changed.value("appearance", "") == "dark", "the change was lost");
  for (const auto& [key, value] : settings.items())
    if (key != "appearance")
      FUZZ_CHECK(changed.contains(key) && changed[key] == value, "a member of another writer was lost: " + key);
  return 0;
}
