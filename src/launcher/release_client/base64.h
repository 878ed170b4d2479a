// Base64 (RFC 4648, the standard alphabet with padding) for the keys and
// signatures of releases, which travel as text in JSON and in build settings.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::launcher::base64 {

std::string encode(std::string_view bytes);
// The bytes of `text`, or nothing when it is not canonical base64 (a character
// outside the alphabet, missing or misplaced padding, bits left over) or would
// decode to more than `max_bytes`, which is checked before anything is decoded.
std::optional<std::string> decode(std::string_view text, std::size_t max_bytes);

}  // namespace tavirel::launcher::base64
