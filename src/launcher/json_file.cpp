/*
 * Two paths run through this code. A read loads the whole text, checks its nesting and parses it,
 * and every failure comes back as an empty optional. A change takes both locks in a FileGuard,
 * reads, lets the caller compute the new value, formats it and renames it into place, and its
 * failures are thrown. write_text takes no lock itself, so a caller whose text depends on the old
 * content must hold the guard from before its read.
 */
#include "launcher/json_file.h"

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "launcher/json_depth.h"
#include "platform/platform.h"

namespace tavirel::launcher::json_file {

namespace {

// Different spellings of one path, such as "data/../a.json" and "a.json", give one key and so one
// mutex. Symbolic links are not resolved.
std::string lock_key(const fs::path& file) {
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  return platform::path_to_utf8((ec ? file : absolute).lexically_normal());
}

// Entries are never erased, so the returned reference stays valid after table_guard is released.
std::mutex& in_process_lock(const fs::path& file) {
  static std::mutex table_guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(table_guard);
  auto& slot = locks[lock_key(file)];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// The value of JSON text read from a file, refused unparsed when it nests
// deeper than MAX_JSON_DEPTH.
std::optional<Json> parse_text(const std::string& text) {
  if (!json_depth_within(text)) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

fs::path lock_path(const fs::path& file) { return fs::path(file).concat(".lock"); }

// The mutex is taken before the body runs, so a throw below releases it again.
FileGuard::FileGuard(const fs::path& file) : in_process_(in_process_lock(file)) {
  const fs::path lock_file = lock_path(file);
  if (!lock_file.parent_path().empty()) fs::create_directories(lock_file.parent_path());
  std::error_code ec;
  across_processes_ = platform::lock_file(lock_file, ec);
  if (!across_processes_) throw fs::filesystem_error("cannot lock file", lock_file, ec);
}

FileGuard lock(const fs::path& file) { return FileGuard(file); }

bool update(const fs::path& file, int indent, const Change& change) {
  FileGuard guard(file);
  // Runs with the guard held: a change that locks or updates the same file would wait on itself,
  // as the mutex is not recursive.
  std::optional<Json> changed = change(read(file));
  if (!changed) return false;
  write_text(file, format(*changed, indent));
  return true;
}

std::optional<Json> read(const fs::path& file) {
  std::string text;
  if (platform::read_whole_file(file, text)) return std::nullopt;
  return parse_text(text);
}

std::optional<Json> read_bounded(const fs::path& file, std::size_t max_bytes) {
  std::string text;
  if (platform::read_small_regular_file(file, max_bytes, text)) return std::nullopt;
  return parse_text(text);
}

std::string format(const Json& value, int indent) {
  // The replace handler turns invalid UTF-8 into U+FFFD where dump would otherwise throw.
  std::string text = value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
  const std::string_view line_end = platform::text_line_end();
  if (line_end == "\n") return text;
  // JSON escapes line breaks inside strings, so every raw "\n" is a layout break.
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') converted += line_end;
    else converted += c;
  }
  return converted;
}

void write_text(const fs::path& file, std::string_view text) {
  const fs::path folder = file.parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  // The process id and this counter keep temporary names of concurrent writers apart: the third
  // call in process 42 for a.json writes ".a.json.42.2.tmp".
  static std::atomic<unsigned> counter{0};
  std::ostringstream name;
  name << '.' << platform::path_to_utf8(file.filename()) << '.' << platform::current_process_id() << '.'
       << counter++ << ".tmp";
  const fs::path temporary = folder / platform::path_from_utf8(name.str());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only here; the stream is therefore
    // tested afterwards.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw fs::filesystem_error("cannot write file", temporary, std::make_error_code(std::errc::io_error));
    }
  }
  if (const std::error_code ec = platform::replace_file(temporary, file)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw fs::filesystem_error("cannot replace file", temporary, file, ec);
  }
}

}  // namespace tavirel::launcher::json_file
