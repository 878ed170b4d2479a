// Whole-file JSON state shared between threads: every change of one file is a
// read-modify-write under that file's own lock, and a new content is written to a
// temporary file in the same folder and renamed over the old one, so a reader (or
// a process killed mid-write) never leaves or sees half a file.
// Any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::json_file {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The lock that orders every change of `file` within this process.
std::unique_lock<std::mutex> lock(const fs::path& file);

// The parsed content, or an empty optional when the file is missing, unreadable,
// not valid UTF-8 or not valid JSON.
std::optional<Json> read(const fs::path& file);

// JSON text as written to disk: non-ASCII kept as UTF-8, line breaks in the
// platform's form. `indent` < 0 writes one line.
std::string format(const Json& value, int indent);

// Creates the parent folders and replaces `file` with `text`. Throws
// std::filesystem::filesystem_error; the old file stays whole on failure.
void write_text(const fs::path& file, std::string_view text);

}  // namespace tavirel::launcher::json_file
