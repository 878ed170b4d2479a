// Whole-file JSON state shared between threads and between processes (the
// launcher, a second launcher and tavirelctl share one data folder): every change
// of one file is a read-modify-write under that file's lock, and a new content is
// written to a temporary file in the same folder and renamed over the old one, so
// a reader (or a process killed mid-write) never leaves or sees half a file.
// Readers take no lock.
// Any thread. Failures: see each function; nothing here ends the process.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace tavirel::launcher::json_file {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Holds both locks of one file, from before its read to after its write: this
// process's mutex for the file (threads queue here, in order) and then the lock
// on "<file>.lock" beside it, which other processes take too. Released in the
// opposite order when destroyed. Move-only.
class FileGuard {
 public:
  // Waits for both locks. Creates the file's folder and the lock file when
  // missing. Throws std::filesystem::filesystem_error when the lock file cannot
  // be made or locked (nothing is then held).
  explicit FileGuard(const fs::path& file);

 private:
  std::unique_lock<std::mutex> in_process_;
  platform::FileLock across_processes_;
};

// The lock file that orders changes of `file` between processes.
fs::path lock_path(const fs::path& file);

// Equivalent to FileGuard(file).
FileGuard lock(const fs::path& file);

// What a change makes of a file: it receives the current content (empty when the
// file is missing, unreadable or not valid JSON) and returns the new content, or
// an empty optional to leave the file as it is.
using Change = std::function<std::optional<Json>(std::optional<Json> current)>;

// One read-modify-write of `file` under its FileGuard; the new content is written
// with format(value, indent). Returns whether the file was written. Throws
// std::filesystem::filesystem_error when the lock cannot be taken or the write
// fails (the old file stays whole); what `change` throws passes through, with
// nothing written.
bool update(const fs::path& file, int indent, const Change& change);

// The parsed content, or an empty optional when the file is missing, unreadable,
// not valid UTF-8, not valid JSON or nested deeper than MAX_JSON_DEPTH
// (json_depth.h).
std::optional<Json> read(const fs::path& file);

// The same for a file another program writes and this one only reads: empty as
// well when it is no regular file (a FIFO, a device or a link to one), holds
// more than `max_bytes`. Never waits for a writer and never reads past the
// limit.
std::optional<Json> read_bounded(const fs::path& file, std::size_t max_bytes);

// JSON text as written to disk: non-ASCII kept as UTF-8, line breaks in the
// platform's form. `indent` < 0 writes one line.
std::string format(const Json& value, int indent);

// Creates the parent folders and replaces `file` with `text`. Throws
// std::filesystem::filesystem_error; the old file stays whole on failure.
void write_text(const fs::path& file, std::string_view text);

}  // namespace tavirel::launcher::json_file
