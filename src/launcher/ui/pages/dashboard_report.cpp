/*
 * Builds a product's dashboard line by collecting the parts its report supports and joining them,
 * with a fixed text when there are none.
 */
#include "launcher/ui/pages/dashboard_report.h"

#include <optional>
#include <vector>

#include "launcher/status_report.h"
#include "launcher/ui/kit/format.h"

namespace tavirel::launcher::ui {

namespace {

std::string count_text(const std::optional<std::int64_t>& count) { return count ? std::to_string(*count) : "?"; }

}  // namespace

ReportLine report_line(const Json& report) {
  ReportLine line;
  std::vector<std::string> parts;
  const auto today = report.find("today");
  // find also gives end() for a report that is no object, so the end test must precede any access
  // through today.
  if (today != report.end() && today->is_object() && !today->empty()) {
    const status_report::TodayCounts counts = status_report::today_counts(report);
    parts.push_back("오늘 " + count_text(counts.done) + "건");
    parts.push_back("성공 " + count_text(counts.ok));
    if (counts.fail && *counts.fail > 0) {
      parts.push_back("실패 " + std::to_string(*counts.fail));
      line.failing = true;
    }
  }
  if (const auto last = status_report::last_run(report); last && *last != 0)
    parts.push_back("마지막 " + fmt_clock(static_cast<double>(*last)));
  // The separator goes before every part but the first, which is recognised by the text still
  // being empty.
  for (const std::string& part : parts) line.text += (line.text.empty() ? "" : " · ") + part;
  if (line.text.empty()) line.text = "보고 있음";
  return line;
}

}  // namespace tavirel::launcher::ui
