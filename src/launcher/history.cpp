/*
 * Keeps a bounded list of run events in a JSON file and answers questions about it: today's
 * counts, a product's last start, the newest entries. Nothing is cached, so each query reads and
 * checks the whole file again. New records go at the end, which is why the lookups for recent
 * events walk backwards. The start of the local day is worked out in one place, for both the
 * counts and the wording of times.
 */
#include "launcher/history.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "launcher/history_internal.h"
#include "launcher/json_file.h"
#include "launcher/paths.h"
#include "platform/platform.h"

namespace tavirel::launcher::history {

namespace {

namespace fs = std::filesystem;
using Json = json_file::Json;

fs::path history_file() { return paths::root() / "run_history.json"; }

// An entry without a string product, a string event and an integer ts is dropped. A missing or
// non-string detail only clears has_detail, and the record is kept.
std::optional<RunRecord> to_record(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto product = value.find("product");
  auto event = value.find("event");
  auto ts = value.find("ts");
  if (product == value.end() || !product->is_string() || event == value.end() || !event->is_string() ||
      ts == value.end() || !ts->is_number_integer())
    return std::nullopt;
  RunRecord record{product->get<std::string>(), event->get<std::string>(), ts->get<std::int64_t>(), {}};
  if (auto detail = value.find("detail"); detail != value.end() && detail->is_string()) {
    record.detail = detail->get<std::string>();
  } else {
    record.has_detail = false;
  }
  return record;
}

// A file that is absent or whose top level is not an array counts as an empty history; one bad
// entry does not cost the others.
std::vector<RunRecord> load() {
  std::vector<RunRecord> records;
  const auto file = json_file::read(history_file());
  if (!file || !file->is_array()) return records;
  for (const Json& value : *file)
    if (auto record = to_record(value)) records.push_back(std::move(*record));
  return records;
}

int count_today(std::string_view event) {
  const std::int64_t midnight = _midnight();
  int count = 0;
  for (const RunRecord& record : load())
    if (record.event == event && record.ts >= midnight) ++count;
  return count;
}

// 3000-12-31 23:59:59 UTC.
constexpr std::int64_t LAST_CONVERTIBLE = 32535215999;

std::string two_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::int64_t _midnight() {
  std::tm today = platform::local_time(std::time(nullptr));
  today.tm_hour = 0;
  today.tm_min = 0;
  today.tm_sec = 0;
  // Lets mktime decide whether daylight saving applies at midnight. Keeping the flag of the
  // present moment would give a result an hour off on a day when the clocks change.
  today.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&today));
}

void add(std::string_view product, std::string_view event, std::string_view detail) {
  using namespace std::chrono;
  Json record = Json::object();
  record["product"] = product;
  record["event"] = event;
  record["ts"] = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  record["detail"] = detail;

  try {
    json_file::update(history_file(), -1, [&](std::optional<Json> current) {
      // Content that is not an array is replaced by a new list, so the next add makes the file
      // usable again.
      Json records = current && current->is_array() ? std::move(*current) : Json::array();
      records.push_back(std::move(record));
      // Drops from the front, where the oldest records are: with KEEP + 3 entries the first three
      // go.
      if (records.size() > KEEP)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(KEEP));
      return std::optional(std::move(records));
    });
  } catch (const fs::filesystem_error&) {
    // The history is optional state: a record that cannot be saved is dropped.
  }
}

int today_runs() { return count_today("start"); }

int today_errors() { return count_today("error"); }

// Returns the start that was appended last, which is not necessarily the one with the largest ts.
// The answer is empty once the product's starts have been trimmed away.
std::optional<std::int64_t> last_run(std::string_view product) {
  const std::vector<RunRecord> records = load();
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    if (it->event == "start" && it->product == product) return it->ts;
  return std::nullopt;
}

std::vector<RunRecord> recent(std::size_t limit) {
  std::vector<RunRecord> records = load();
  // Building from reverse iterators puts the newest first, so the cut to limit discards the
  // oldest.
  std::vector<RunRecord> newest(records.rbegin(), records.rend());
  if (newest.size() > limit) newest.resize(limit);
  return newest;
}

std::string fmt_when(std::optional<std::int64_t> when) {
  if (!when || *when == 0) return "실행한 적 없음";
  // Windows converts times from 1970 to the end of the year 3000 only (other
  // systems fail further out) and then leaves no date at all; the same rule
  // everywhere keeps "1월 0일" off the screen. Such a time is not from a real
  // run: a product's status file holding milliseconds, say.
  if (*when < 0 || *when > LAST_CONVERTIBLE) return "알 수 없음";
  const std::tm local = platform::local_time(static_cast<std::time_t>(*when));
  const std::string clock = two_digits(local.tm_hour) + ":" + two_digits(local.tm_min);
  const std::int64_t midnight = _midnight();
  // A time 9 hours 5 minutes after midnight gives "오늘 09:05", and one second before midnight gives
  // "어제 23:59". A time later than now also lands in the first case.
  if (*when >= midnight) return "오늘 " + clock;
  if (*when >= midnight - 86400) return "어제 " + clock;
  // tm_mon counts from 0, so 5 March has 2 there and reads "3월 5일"; the year is not shown.
  return std::to_string(local.tm_mon + 1) + "월 " + std::to_string(local.tm_mday) + "일";
}

}  // namespace tavirel::launcher::history
