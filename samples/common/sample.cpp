/*
 * Gives a looping program its stop flag, log lines and daily report. The signal handler only sets
 * a flag, which the wait polls, so a loop ends between two pieces of work. Counters make a round
 * trip: read from the status file, raised by the caller, written back under today's date, which
 * decides whether the next read keeps them.
 */
#include "common/sample.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"

namespace tavirel::samples {

namespace {

// Nothing resets this, so one signal makes every later wait return at once.
volatile std::sig_atomic_t stop_flag = 0;

extern "C" void on_stop_signal(int) { stop_flag = 1; }

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

std::string local_date() {
  const std::tm parts = local_now();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

std::string local_time() {
  const std::tm parts = local_now();
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &parts);
  return text;
}

}  // namespace

fs::path program_folder() { return platform::self_executable().parent_path(); }

void install_stop_handler() {
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGINT, on_stop_signal);
}

bool stop_requested() { return stop_flag != 0; }

bool wait_or_stop(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  // Sleeps in 50 ms slices so a stop is noticed within about one slice; a 120 ms wait takes three,
  // roughly 150 ms.
  while (!stop_requested() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return stop_requested();
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string today() { return local_date(); }

void write_whole(const fs::path& file, std::string_view text) {
  fs::path temporary = file;
  temporary += ".tmp";
  {
    // The inner block closes and flushes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::error_code ignored;
  fs::rename(temporary, file, ignored);
}

void log_line(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::app) << local_time() << " " << text << "\n";
}

DailyCounts counts_of_today(const fs::path& status_file) {
  std::ifstream in(status_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a missing, empty or malformed file parses to a discarded value, which is
  // no object, so counting starts from zero.
  const Json status = Json::parse(text.str(), nullptr, false);
  if (!status.is_object() || !status.contains("today") || !status["today"].is_object()) return {};
  const Json& counts = status["today"];
  if (counts.value("date", "") != today()) return {};
  return {.done = counts.value("done", std::int64_t{0}),
          .ok = counts.value("ok", std::int64_t{0}),
          .fail = counts.value("fail", std::int64_t{0})};
}

void write_status(const fs::path& status_file, const DailyCounts& counts, std::int64_t last_run, const Json& extra) {
  Json status = {{"today", {{"date", today()}, {"done", counts.done}, {"ok", counts.ok}, {"fail", counts.fail}}},
                 {"last_run", last_run}};
  // Merged last, so a "last_run" key in `extra` would replace the one above.
  for (const auto& [key, value] : extra.items()) status[key] = value;
  write_whole(status_file, status.dump() + "\n");
}

}  // namespace tavirel::samples
