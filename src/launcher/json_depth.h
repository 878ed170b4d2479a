// How deep JSON from outside may nest before it is refused unread. The JSON
// library copies, compares and prints a value by recursion, one stack frame
// or more per level, so a reply, a saved file or a product's status file
// nested tens of thousands deep (60 KB of brackets) would end the process on
// its first copy; Windows gives threads a 1 MB stack, Linux 8 MB. Nothing the
// server, the products or this program write comes near MAX_JSON_DEPTH.
//
// Pure; any thread; never throws.
#pragma once

#include <string_view>

namespace tavirel::launcher {

inline constexpr int MAX_JSON_DEPTH = 128;

// Whether no array or object of the JSON text `text` opens more than `limit`
// levels deep (the outermost value is level 1). One pass over the bytes that
// skips string contents; it does not check the rest of the grammar, which
// the parser that follows does.
bool json_depth_within(std::string_view text, int limit = MAX_JSON_DEPTH);

}  // namespace tavirel::launcher
