// The dashboard's line for one product's own status report: today's counts and
// the time of its last work, as the products write them in their status file
// (status_report.h reads the numbers).
// Pure; any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::ui {

using Json = nlohmann::ordered_json;

struct ReportLine {
  std::string text;      // "오늘 12건 · 성공 10 · 실패 2 · 마지막 14:30", or "보고 있음"
  bool failing = false;  // a failure count above 0: the line is orange
};

// Parts joined by " · ": when "today" is a non-empty object, "오늘 {done}건",
// "성공 {ok}" and, only for a failure count above 0, "실패 {fail}"; when
// "last_run" is a time other than 0, "마지막 {HH:MM}". A counter that is
// missing counts 0; one that is there but no whole number shows "?" (a failure
// count like that adds no part). No part at all: "보고 있음".
ReportLine report_line(const Json& report);

}  // namespace tavirel::launcher::ui
