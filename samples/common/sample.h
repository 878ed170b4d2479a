// What the sample products share: where the program lies, a clean end when the
// launcher stops them (SIGTERM) or Ctrl+C, and their own daily report
// ("tavirel_status.json" beside the program), which the launcher reads for its
// dashboard. Files are written whole (temporary file and rename), so the
// launcher never reads half a report.
//
// Single-threaded programs; the stop flag is set from the signal handler only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavirel::samples {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The folder of the running program.
fs::path program_folder();

// SIGTERM and SIGINT end the program's loop instead of the program.
void install_stop_handler();
bool stop_requested();
// Sleeps for `duration`, or less when a stop arrives; true when stopped.
bool wait_or_stop(std::chrono::milliseconds duration);

std::int64_t unix_now();
// The local date, "2025-01-31".
std::string today();

// Replaces `file` with `text` through a temporary file in the same folder.
void write_whole(const fs::path& file, std::string_view text);
// Appends one line "HH:MM:SS text" to `file`.
void log_line(const fs::path& file, std::string_view text);

// Today's counters, carried over from an earlier run of the same day.
struct DailyCounts {
  std::int64_t done = 0;
  std::int64_t ok = 0;
  std::int64_t fail = 0;
};
DailyCounts counts_of_today(const fs::path& status_file);
// Writes the report: today's date and counters, the last work time and `extra`.
void write_status(const fs::path& status_file, const DailyCounts& counts, std::int64_t last_run,
                  const Json& extra = Json::object());

inline constexpr std::string_view STATUS_FILE = "tavirel_status.json";

}  // namespace tavirel::samples
