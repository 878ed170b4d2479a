/*
 * Turns version texts into lists of numbers and compares those, so that 1.10 orders after 1.9.
 * JSON values are reduced to text first and take the same path.
 */
#include "launcher/app.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace tavirel::launcher {

Version parse_version(std::string_view text) {
  Version parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(".-", start);
    const std::string_view chunk = text.substr(start, end == std::string_view::npos ? end : end - start);
    std::uint64_t number = 0;
    for (char c : chunk) {
      if (c < '0' || c > '9') break;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      constexpr auto limit = std::numeric_limits<std::uint64_t>::max();
      // Comparing before multiplying keeps the sum from wrapping; once at the limit, further
      // digits leave it there.
      number = number > (limit - digit) / 10 ? limit : number * 10 + digit;
    }
    // Empty chunks count too: "1..2" gives (1, 0, 2) and an empty text (0).
    parts.push_back(number);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

template <typename Json>
  requires std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>
Version parse_version(const Json& value) {
  if (value.is_string()) return parse_version(std::string_view(value.template get_ref<const std::string&>()));
  return parse_version(std::string_view(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// The template's body is in this file, so other files link to these two instantiations.
template Version parse_version<nlohmann::json>(const nlohmann::json&);
template Version parse_version<nlohmann::ordered_json>(const nlohmann::ordered_json&);

bool is_newer_version(std::string_view candidate, std::string_view current) {
  // A longer list wins over its own prefix: "1.5.0" is newer than "1.5".
  return parse_version(current) < parse_version(candidate);
}

}  // namespace tavirel::launcher
