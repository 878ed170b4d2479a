// launch, history, report.
#include <chrono>
#include <exception>

#include "commands.h"
#include "launcher/app.h"
#include "launcher/history.h"
#include "launcher/installer/errors.h"
#include "launcher/installer/launch.h"
#include "launcher/installer/processes.h"
#include "launcher/run_settings.h"
#include "launcher/status_report.h"
#include "platform/platform.h"
#include "state.h"

namespace tavirel::tavirelctl {

namespace history = launcher::history;
namespace installer = launcher::installer;
namespace status_report = launcher::status_report;

namespace {

// Longer than any start window with its restarts (4 × 12 s + 1 + 2 + 4 s) and
// than the wait for a local web page (120 s).
constexpr auto LAUNCH_WAIT = std::chrono::minutes(5);

// An event without a translation is shown as recorded, so a new kind of event still appears in the
// history.
std::string event_word(const std::string& event) {
  if (event == "start") return "실행";
  if (event == "error") return "오류";
  if (event == "done") return "완료";
  if (event == "rollback") return "되돌림";
  return event;
}

// A counter as the report prints it: "-" when the product wrote no count.
std::string count_text(const std::optional<std::int64_t>& count) { return count ? std::to_string(*count) : "-"; }

// Null keeps "no count written" apart from a real 0, as the "-" does in the text output.
Json count_json(const std::optional<std::int64_t>& count) { return count ? Json(*count) : Json(nullptr); }

}  // namespace

// Starts the product, waits until its early fate is known and reports one of four results:
// page_opened, running, failed or exited. Only "failed" gives EXIT_FAILED. A product that isn't
// installed, or a launch that throws, is left to main.
int run_launch(const Invocation& invocation, const Output& out) {
  const std::string& product = invocation.args.front();
  if (!is_installed_product(product)) throw installer::InstallerError("설치되어 있지 않습니다.");
  // Launching never waits for the server: the product's meta (its local web
  // page, for one) comes from the last manifest received, when there is one.
  const launcher::api::ManifestCache cache = launcher::api::load_manifest_cache();
  // Without a saved manifest an empty one is used, so the launch goes ahead with whatever
  // description Releases gives for a product that has no release.
  const Releases releases = releases_by_product(cache.manifest.value_or(launcher::api::Manifest{}));
  installer::launch(releases.description(product));
  // Nothing registered: the product's local web page already answered and was
  // opened instead of starting a second server.
  const bool started = installer::newest_process(product) != nullptr;
  // The early-death watchers end once the product has outlived its start window,
  // ended with status 0, or died early for the last time.
  installer::wait_for_background_work(LAUNCH_WAIT);

  Json document = {{"command", "launch"}, {"product", product}};
  // Each of these is set in one branch only, the pid for a running product and the exit code for a
  // failed one. Elsewhere they stay empty and become null in the document.
  std::optional<std::int64_t> pid;
  std::optional<std::int64_t> exit_code;
  std::string result;
  // The order of the tests decides the result. A product still running after the wait counts as
  // running before any exit record is looked at, and "exited" is what remains: it started, no
  // longer runs and has no record of a failure.
  if (!started) {
    result = "page_opened";
    out.line(product + ": 이미 실행 중인 화면을 열었습니다.");
  } else if (installer::is_running(product)) {
    result = "running";
    // Asked again after the wait, because a restart may have replaced the first process. If there
    // is none by now, the line is printed without a pid.
    if (const auto newest = installer::newest_process(product)) pid = newest->pid();
    out.line(product + ": 실행 중입니다" + (pid ? " (pid " + std::to_string(*pid) + ")." : "."));
  } else if (const auto record = installer::exit_record(product)) {
    result = "failed";
    exit_code = record->code;
    out.error(product + ": " + display_name_of(product) + " 이(가) 비정상 종료됐습니다 (코드 " +
              std::to_string(record->code) + ").");
  } else {
    result = "exited";
    out.line(product + ": 시작 후 정상 종료했습니다.");
  }
  document["result"] = result;
  document["pid"] = pid ? Json(*pid) : Json(nullptr);
  document["exit_code"] = exit_code ? Json(*exit_code) : Json(nullptr);
  out.document(document);
  return result == "failed" ? EXIT_FAILED : EXIT_OK;
}

int run_history(const Invocation& invocation, const Output& out) {
  // The number of rows comes from the command line, and the records are printed in the order
  // recent() returns them.
  const std::vector<history::RunRecord> records = history::recent(invocation.history_rows);
  Json rows = Json::array();
  std::vector<std::vector<std::string>> lines;
  for (const history::RunRecord& record : records) {
    const std::string when = history::fmt_when(record.ts);
    // The document keeps the event word as recorded and the raw time beside the formatted one.
    // Only the text rows below use the Korean word from event_word.
    rows.push_back({{"product", record.product},
                    {"event", record.event},
                    {"ts", record.ts},
                    {"when", when},
                    {"detail", record.detail}});
    lines.push_back({when, record.product, event_word(record.event), record.detail});
  }
  out.document({{"command", "history"}, {"rows", std::move(rows)}});
  if (records.empty()) out.line("실행 기록이 없습니다.");
  // With no records, aligned() returns no lines and this loop prints nothing after the message
  // above.
  for (const std::string& line : aligned(lines)) out.line(line);
  return EXIT_OK;
}

int run_report(const Invocation&, const Output& out) {
  Json products = Json::array();
  std::vector<std::vector<std::string>> lines;
  // The list comes from the store on this PC, so the report asks the release server for nothing.
  for (const auto& [product, entry] : launcher::store::installed_apps()) {
    const std::string name = display_name_of(product);
    Json item = {{"product", product}, {"display_name", name}};
    std::optional<Json> status;
    try {
      // Caught for each product, so one unreadable status costs only its own row. The failure is
      // shown in that row and under "error", while the command still returns EXIT_OK.
      status = installer::read_status(product);
    } catch (const std::exception& error) {
      item["error"] = message_of(error);
      lines.push_back({product, name, "상태를 읽지 못했습니다: " + message_of(error)});
      products.push_back(std::move(item));
      continue;
    }
    // The whole status goes into the document, with null when the product has none. "error" is a
    // separate key, so a script can tell an unreadable status from a missing one.
    item["status"] = status ? *status : Json(nullptr);
    if (!status) {
      lines.push_back({product, name, "상태 파일 없음"});
      products.push_back(std::move(item));
      continue;
    }
    // From here on a status exists, but each counter in it may still be absent. A product that
    // wrote only done = 12 gets "12", "-" and "-" in the text and 12, null, null in the document.
    const status_report::TodayCounts today = status_report::today_counts(*status);
    item["today"] = {{"done", count_json(today.done)}, {"ok", count_json(today.ok)}, {"fail", count_json(today.fail)}};
    std::string counters = "오늘 처리 " + count_text(today.done) + " · 성공 " + count_text(today.ok) + " · 실패 " +
                           count_text(today.fail);
    // The time of the last run is optional too. Without it the text leaves that part out, and the
    // document carries "last_run" as null with no "last_run_when".
    if (const std::optional<std::int64_t> last_run = status_report::last_run(*status)) {
      item["last_run"] = *last_run;
      item["last_run_when"] = history::fmt_when(*last_run);
      counters += " · 마지막 작업 " + history::fmt_when(*last_run);
    } else {
      item["last_run"] = nullptr;
    }
    lines.push_back({product, name, counters});
    products.push_back(std::move(item));
  }
  out.document({{"command", "report"}, {"products", std::move(products)}});
  if (lines.empty()) out.line("설치된 제품이 없습니다.");
  // A row has three cells in all three cases above, so error texts and counters start in the same
  // column.
  for (const std::string& line : aligned(lines)) out.line(line);
  return EXIT_OK;
}

}  // namespace tavirel::tavirelctl

namespace tavirel::tavirelctl {

int run_keep(const Invocation&, const Output& out) {
  const bool sign_in = platform::starts_at_sign_in(launcher::APP_NAME);
  const bool restore = launcher::run_settings::restores_previous();
  const std::vector<std::string> kept = launcher::run_settings::kept_running();
  const std::vector<std::string> last = launcher::run_settings::last_running();
  // The document lists product codes, while the text below shows display names. "restore_asked"
  // appears only here.
  out.document({{"command", "keep"},
                {"start_at_sign_in", sign_in},
                {"restore_previous", restore},
                {"restore_asked", launcher::run_settings::restore_asked()},
                {"keep_running", kept},
                {"last_running", last}});
  auto on_off = [](bool on) { return std::string(on ? "켬" : "끔"); };
  auto names = [](const std::vector<std::string>& products) {
    std::string text;
    // The comma goes in front of each name but the first, so two names give "A, B". An empty list
    // reads as "없음" and not as a blank cell.
    for (const std::string& product : products) text += (text.empty() ? "" : ", ") + display_name_of(product);
    return text.empty() ? std::string("없음") : text;
  };
  for (const std::string& line : aligned({{"로그인할 때 Tavirel 자동 시작", on_off(sign_in)},
                                          {"지난번 실행 중이던 프로그램 다시 실행", on_off(restore)},
                                          {"계속 실행 유지", names(kept)},
                                          {"지난번 실행 목록", names(last)}}))
    out.line(line);
  return EXIT_OK;
}

}  // namespace tavirel::tavirelctl
