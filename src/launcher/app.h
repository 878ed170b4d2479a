// The application's identity and the ordering of version texts.
// Pure functions; any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavirel::launcher {

inline constexpr std::string_view APP_NAME = "Tavirel";
// The argument of the start the desktop makes at sign-in: the window opens
// without taking the focus from what the user is doing.
inline constexpr std::string_view AT_SIGN_IN_ARGUMENT = "--at-sign-in";
inline constexpr std::string_view APP_VERSION = "1.5.18";

// A parsed version: never empty. Sequences compare element by element from the
// left, and a prefix is smaller (std::vector's own ordering).
using Version = std::vector<std::uint64_t>;

// "-" counts as "."; each dot-separated chunk contributes the number spelled by
// its leading digits (0 when it has none). A number too large for 64 bits counts
// as the largest value.
Version parse_version(std::string_view text);
// A version from any JSON value: a string as it stands, anything else by its
// JSON text (so 2 and "2" agree, and null parses as (0)).
template <typename Json>
  requires std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>
Version parse_version(const Json& value);

// True when `candidate` orders strictly after `current`.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace tavirel::launcher
