/*
 * Keeps the user's run switches in one JSON file and the set of running products in another. A
 * query reads its file anew and turns a failed read or a wrong type into false or an empty list.
 * The setters go through change, which edits the object json_file::update hands over, while the
 * running set takes another path and is replaced whole by the background writer.
 */
#include "launcher/run_settings.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "launcher/background_writer.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"

namespace tavirel::launcher::run_settings {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view KEEP_RUNNING = "keep_running";
constexpr std::string_view RESTORE_PREVIOUS = "restore_previous";
constexpr std::string_view RESTORE_ASKED = "restore_asked";

// Absent content or another top-level type, such as an array, becomes an empty object, so callers
// can look up members without a type check.
Json object_of(const std::optional<Json>& content) {
  return content && content->is_object() ? *content : Json::object();
}

Json read_settings() {
  try {
    return object_of(json_file::read(file()));
  } catch (...) {
    return Json::object();
  }
}

// Just a JSON true counts as on: 1 and "true" fail is_boolean, so get is never called on a type it
// would throw for.
bool flag(std::string_view name) {
  const Json settings = read_settings();
  const auto it = settings.find(name);
  return it != settings.end() && it->is_boolean() && it->get<bool>();
}

// The strings of the array member `name`, others left out, each once.
std::vector<std::string> names_in(const Json& object, std::string_view name) {
  std::vector<std::string> names;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_array()) return names;
  for (const Json& item : *it)
    if (item.is_string() && std::find(names.begin(), names.end(), item.get<std::string>()) == names.end())
      names.push_back(item.get<std::string>());
  return names;
}

// apply must touch its own member alone; the others are written back as update read them. If the
// top level was no object, the new file holds just what apply sets.
void change(const std::function<void(Json&)>& apply) {
  json_file::update(file(), -1, [&](std::optional<Json> current) -> std::optional<Json> {
    Json settings = object_of(current);
    apply(settings);
    return settings;
  });
}

}  // namespace

std::filesystem::path file() { return paths::root() / "run_settings.json"; }
std::filesystem::path running_file() { return paths::root() / "running.json"; }

bool keeps_running(std::string_view product) {
  const std::vector<std::string> kept = kept_running();
  return std::find(kept.begin(), kept.end(), product) != kept.end();
}

std::vector<std::string> kept_running() { return names_in(read_settings(), KEEP_RUNNING); }

void set_keeps_running(std::string_view product, bool on) {
  change([&](Json& settings) {
    // Erasing before appending keeps a name from appearing twice and moves it to the end: with [a,
    // b], switching a on gives [b, a].
    std::vector<std::string> kept = names_in(settings, KEEP_RUNNING);
    std::erase(kept, product);
    if (on) kept.emplace_back(product);
    settings[KEEP_RUNNING] = kept;
  });
}

bool restores_previous() { return flag(RESTORE_PREVIOUS); }
void set_restores_previous(bool on) {
  change([&](Json& settings) { settings[RESTORE_PREVIOUS] = on; });
}

bool restore_asked() { return flag(RESTORE_ASKED); }
void set_restore_asked() {
  change([](Json& settings) { settings[RESTORE_ASKED] = true; });
}

std::vector<std::string> last_running() {
  try {
    return names_in(object_of(json_file::read(running_file())), "products");
  } catch (...) {
    return {};
  }
}

void save_running(const std::vector<std::string>& products) noexcept {
  try {
    // The nested braces build an object with one member, {"products": [...]}, which is the shape
    // last_running looks up.
    background_writer::replace_later(running_file(), json_file::format(Json{{"products", products}}, -1));
  } catch (...) {
    // Losing the set costs one restore at the next start, nothing else.
  }
}

}  // namespace tavirel::launcher::run_settings
