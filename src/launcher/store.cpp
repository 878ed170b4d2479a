/*
 * Maps the installed-products JSON file to typed entries and back. Queries parse the whole record
 * and convert entries with to_entry, which puts defaults in place of wrong types. Writers make
 * their edit inside json_file::update's callback, on the content handed in there and not on an
 * earlier read. to_json and to_entry must agree on member names, because a field that one of them
 * lacks does not survive a write and a later read.
 */
#include "launcher/store.h"

#include <chrono>

#include "launcher/json_file.h"
#include "launcher/paths.h"

namespace tavirel::launcher::store {

namespace {

using Json = json_file::Json;

// A record whose top level is not an object (hand-edited, damaged) reads as empty.
Json as_record(std::optional<Json> value) {
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

Json read_record() { return as_record(json_file::read(paths::installed_file())); }

constexpr int INDENT = 2;

// The fallback covers a missing member and a non-string one; an empty string that is present is
// returned as it stands.
std::string text_field(const Json& entry, const char* name, std::string fallback = {}) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

// Items that are not strings are skipped, so ["a", 3] yields a alone, and a member that is no
// array yields an empty list.
std::vector<std::string> requires_field(const Json& value) {
  std::vector<std::string> names;
  if (auto it = value.find("requires"); it != value.end() && it->is_array())
    for (const Json& item : *it)
      if (item.is_string()) names.push_back(item.get<std::string>());
  return names;
}

RuntimeLinks links_field(const Json& value) {
  RuntimeLinks links;
  if (auto it = value.find("runtime_links"); it != value.end() && it->is_object())
    for (const auto& [name, place] : it->items())
      if (place.is_string()) links.emplace_back(name, place.get<std::string>());
  return links;
}

// A kept version written before whole entries were kept lacks the descriptive
// members; it then reads them from the current entry, as it always did.
PreviousInstall to_previous(const Json& value, const InstallEntry& current) {
  // Text members fall back when missing or mistyped, but requires and runtime_links fall back only
  // when absent: a stored "requires": [] says the kept version needed nothing and must not inherit
  // the current list. version, entry and sha256 take no fallback, since the current entry's values
  // would describe a different release.
  PreviousInstall previous{.version = text_field(value, "version"),
                           .entry = text_field(value, "entry"),
                           .display_name = text_field(value, "display_name", current.display_name),
                           .kind = text_field(value, "kind", current.kind),
                           .requires_ = value.contains("requires") ? requires_field(value) : current.requires_,
                           .runtime_links = value.contains("runtime_links") ? links_field(value) : current.runtime_links,
                           .sha256 = text_field(value, "sha256")};
  return previous;
}

InstallEntry to_entry(const Json& value) {
  InstallEntry entry;
  entry.version = text_field(value, "version");
  entry.entry = text_field(value, "entry");
  entry.display_name = text_field(value, "display_name");
  entry.kind = text_field(value, "kind", "app");
  entry.requires_ = requires_field(value);
  entry.runtime_links = links_field(value);
  entry.sha256 = text_field(value, "sha256");
  // A time written as 5.0 is a float to the JSON library, fails this test and leaves installed_at
  // at 0.
  if (auto it = value.find("installed_at"); it != value.end() && it->is_number_integer())
    entry.installed_at = it->get<std::int64_t>();
  // Must stay below the lines that fill display_name, kind, requires_ and runtime_links, because
  // to_previous copies its fallbacks from this half-built entry. A kept version with no version
  // text is treated as none.
  if (auto it = value.find("previous"); it != value.end() && it->is_object() && !text_field(*it, "version").empty())
    entry.previous = to_previous(*it, entry);
  if (auto it = value.find("held"); it != value.end() && it->is_object() && !text_field(*it, "version").empty())
    entry.held = HeldRelease{text_field(*it, "version"), text_field(*it, "sha256")};
  return entry;
}

// A name that occurs twice in the list is stored once, with the later place, because the second
// assignment overwrites the first.
Json links_json(const RuntimeLinks& runtime_links) {
  Json links = Json::object();
  for (const auto& [name, place] : runtime_links) links[name] = place;
  return links;
}

Json to_json(const InstallFields& fields, std::int64_t installed_at) {
  Json entry = Json::object();
  entry["version"] = fields.version;
  entry["entry"] = fields.entry;
  entry["display_name"] = fields.display_name;
  entry["kind"] = fields.kind;
  entry["requires"] = fields.requires_;
  entry["runtime_links"] = links_json(fields.runtime_links);
  entry["sha256"] = fields.sha256;
  entry["installed_at"] = installed_at;
  if (const auto& previous = fields.previous)
    entry["previous"] = {{"version", previous->version},
                         {"entry", previous->entry},
                         {"display_name", previous->display_name},
                         {"kind", previous->kind},
                         {"requires", previous->requires_},
                         {"runtime_links", links_json(previous->runtime_links)},
                         {"sha256", previous->sha256}};
  if (const auto& held = fields.held) entry["held"] = {{"version", held->version}, {"sha256", held->sha256}};
  return entry;
}

// Wall-clock time: if the system clock is set back, a later installation can carry an earlier
// time.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<InstallEntry> get(std::string_view key) {
  const Json record = read_record();
  auto it = record.find(std::string(key));
  if (it == record.end() || !it->is_object()) return std::nullopt;
  return to_entry(*it);
}

// As the entry is rebuilt from fields alone, a caller that leaves previous or held empty drops the
// stored one; to keep it, the caller must pass it in again.
void set_installed(std::string_view key, const InstallFields& fields) {
  json_file::update(paths::installed_file(), INDENT, [&](std::optional<Json> current) {
    // If the stored top level is no object, the record starts empty here and ends up holding this
    // one entry.
    Json record = as_record(std::move(current));
    record[std::string(key)] = to_json(fields, now_seconds());
    return std::optional(std::move(record));
  });
}

std::vector<std::pair<std::string, InstallEntry>> installed_apps() {
  std::vector<std::pair<std::string, InstallEntry>> apps;
  const Json record = read_record();
  for (const auto& [key, value] : record.items()) {
    // Runtimes share the record with products and are told apart by the key prefix alone.
    if (std::string_view(key).starts_with(RUNTIME_KEY_PREFIX) || !value.is_object()) continue;
    apps.emplace_back(key, to_entry(value));
  }
  return apps;
}

void remove(std::string_view key) {
  // Nothing to remove takes no lock (and makes no lock file in a data folder
  // that may not exist yet).
  if (!read_record().contains(std::string(key))) return;
  json_file::update(paths::installed_file(), INDENT, [&](std::optional<Json> current) -> std::optional<Json> {
    Json record = as_record(std::move(current));
    // Checked again because another process may have removed the entry between the read above and
    // this callback; the empty result means there is nothing to write.
    if (record.erase(std::string(key)) == 0) return std::nullopt;
    return record;
  });
}

}  // namespace tavirel::launcher::store
