// Reading JSON text that comes from the release server: every reply of the
// transport (success bodies and the `detail` of error replies), the manifest
// cache that keeps one, and the development release server's check of the
// manifest it serves.
//
// The server's text is valid JSON when it follows the JSON grammar, but the
// JSON library refuses two things the grammar allows: a number beyond the range
// of a double (1e400) and a \u escape of half a surrogate pair ("\ud83d" alone).
// One such character in release notes must not make the whole reply unreadable,
// so this reading takes the first as null (absent) and the second as U+FFFD.
// Everything else is as strict as the library: bytes that are not UTF-8, or text
// that is not JSON, give no value; so does text nested deeper than
// MAX_JSON_DEPTH (json_depth.h), which is not parsed at all.
//
// Pure; any thread. Never throws but std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::server_json {

using Json = nlohmann::ordered_json;

// The value of `text` (a UTF-8 byte-order mark at its start is skipped), or
// empty when it is not JSON in UTF-8 or nests too deep.
std::optional<Json> parse(std::string_view text);

}  // namespace tavirel::launcher::server_json
