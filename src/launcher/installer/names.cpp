/*
 * Turns names and relative paths received from elsewhere into values fit for a path, or throws
 * InstallerError. Single names are judged on their text alone; the JSON overloads reduce the value
 * to text first and then take the same route, so both forms refuse alike. Relative paths are
 * resolved against the file system and compared with the resolved base.
 */
#include "launcher/installer/names.h"

#include <regex>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace fs = std::filesystem;

namespace {

// One leading character plus up to 63 more gives the limit of 64. The pattern alone would let
// "nul" and "1.0." through; is_windows_unsafe refuses those.
const std::regex SEGMENT_RE("^[A-Za-z0-9][A-Za-z0-9._+-]{0,63}$");

constexpr std::size_t MAX_FILE_NAME_CHARS = 255;

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Counts the bytes that start a character, so "가.zip" is 5 characters though it takes 7 bytes.
std::size_t count_chars(std::string_view utf8) {
  std::size_t count = 0;
  for (char byte : utf8) count += is_utf8_continuation(byte) ? 0 : 1;
  return count;
}

// True when the second character is ":", which Windows reads as a drive ("C:x").
bool has_drive_prefix(std::string_view utf8) {
  if (utf8.empty()) return false;
  std::size_t second = 1;
  while (second < utf8.size() && is_utf8_continuation(utf8[second])) ++second;
  return second < utf8.size() && utf8[second] == ':';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name Windows takes for a device whatever the folder and the extension
// ("con", "NUL.txt", "com1 .zip"), or one it would change: trailing dots and
// spaces are dropped there, so "a." names the file "a" and "..." none at all.
bool is_windows_unsafe(std::string_view name) {
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return true;
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string base;
  for (char c : stem) base += lower(c);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  // "com1" matches; "com0" and the five-character "com10" do not.
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

template <typename Json>
std::string json_text(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.template get_ref<const std::string&>();
  // With the replace handler, text that is not valid UTF-8 does not make dump throw. A number such
  // as 12 becomes "12".
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The path's components without empty ones (a trailing separator yields one).
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Compares whole components, so "/a/bc" is not inside "/a/b", as a plain text prefix would have
// it. Both paths must already be resolved, because ".." counts here as an ordinary component.
bool strictly_inside(const fs::path& child, const fs::path& parent) {
  const auto child_parts = components(child);
  const auto parent_parts = components(parent);
  if (child_parts.size() <= parent_parts.size()) return false;
  for (std::size_t i = 0; i < parent_parts.size(); ++i)
    if (child_parts[i] != parent_parts[i]) return false;
  return true;
}

}  // namespace

std::string safe_segment(std::string_view value, std::string_view label) {
  std::string text(value);
  if (std::regex_match(text, SEGMENT_RE) && !is_windows_unsafe(text)) return text;
  throw InstallerError("서버가 잘못된 " + std::string(label) + " 값을 보냈습니다.");
}

template <typename Json>
  requires std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>
std::string safe_segment(const Json& value, std::string_view label) {
  return safe_segment(std::string_view(json_text(value)), label);
}

std::string safe_file_name(std::string_view value) {
  // The length 3 given for the character set keeps the NUL in it; a view made from the bare
  // literal would end before it.
  const bool refused = value.empty() || count_chars(value) > MAX_FILE_NAME_CHARS ||
                       value.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
                       has_drive_prefix(value) || is_windows_unsafe(value);
  if (refused) throw InstallerError("서버가 잘못된 파일 이름을 보냈습니다.");
  return std::string(value);
}

template <typename Json>
  requires std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>
std::string safe_file_name(const Json& value) {
  return safe_file_name(std::string_view(json_text(value)));
}

// The template bodies stand in this source, so other sources link against these instantiations.
template std::string safe_segment<nlohmann::json>(const nlohmann::json&, std::string_view);
template std::string safe_segment<nlohmann::ordered_json>(const nlohmann::ordered_json&, std::string_view);
template std::string safe_file_name<nlohmann::json>(const nlohmann::json&);
template std::string safe_file_name<nlohmann::ordered_json>(const nlohmann::ordered_json&);

fs::path safe_child(const fs::path& base, std::string_view relative, std::string_view label) {
  const InstallerError refused("서버가 잘못된 " + std::string(label) + " 경로를 보냈습니다.");
  if (relative.empty()) throw refused;
  const fs::path relative_path = platform::path_from_utf8(relative);
  // has_root_path also catches "\x" and "C:x" on Windows, which are not absolute
  // there but do not stay below the base either.
  if (relative_path.is_absolute() || relative_path.has_root_path()) throw refused;

  std::error_code error;
  const fs::path absolute_base = fs::absolute(base, error);
  if (error) throw refused;
  // Both sides are resolved alike, so a base reached through a link still matches the start of its
  // children. The target need not exist yet: its missing part is only normalised. With base "/p",
  // "a/../.." gives "/", which has too few components.
  const fs::path root = fs::weakly_canonical(absolute_base, error);
  if (error) throw refused;
  fs::path target = fs::weakly_canonical(root / relative_path, error);
  if (error) throw refused;
  // "lib/" ends in an empty file name; this step makes the returned path end in "lib".
  if (target.has_relative_path() && target.filename().empty()) target = target.parent_path();
  if (!strictly_inside(target, root)) throw refused;
  return target;
}

}  // namespace tavirel::launcher::installer
