// A product's own status file (written by the product, so anything at all),
// read as the dashboard and tavirelctl read it: through the installed product's
// record to the file beside its entry, then today's counters and the last run,
// shown with the history's time words. Invariants: nothing throws; a status is
// always an object; a shown counter or time is a count (never negative); the
// time words name a real day.
#define FUZZ_TARGET "status"

#include "launcher/history.h"
#include "launcher/installer/processes.h"
#include "launcher/paths.h"
#include "launcher/status_report.h"
#include "launcher/store.h"
#include "support/scratch.h"
#include "support/time_words.h"

namespace {

namespace fs = std::filesystem;
namespace status_report = tavirel::launcher::status_report;

// An installed product "demo" 1.0 whose entry is demo.sh; made once.
fs::path status_file() {
  static const fs::path file = [] {
    tavirel::fuzz::data_root();
    namespace paths = tavirel::launcher::paths;
    const fs::path folder = paths::version_dir("demo", "1.0");
    tavirel::fuzz::write_bytes(folder / "demo.sh", nullptr, 0);
    tavirel::launcher::store::set_installed("demo", {.version = "1.0", .entry = "demo.sh"});
    return folder / "tavirel_status.json";
  }();
  return file;
}

void check_count(const std::optional<std::int64_t>& count, const char* what) {
  FUZZ_CHECK(!count || *count >= 0, std::string("a negative ") + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = status_file();
  tavirel::fuzz::write_bytes(file, data, size);
  const std::optional<status_report::Json> status = tavirel::launcher::installer::read_status("demo");
  if (!status) return 0;
  FUZZ_CHECK(status->is_object(), "a status that is no object");
  const status_report::TodayCounts today = status_report::today_counts(*status);
  check_count(today.done, "done count");
  check_count(today.ok, "ok count");
  check_count(today.fail, "fail count");
  const std::optional<std::int64_t> last = status_report::last_run(*status);
  check_count(last, "last run");
  if (last) {
    const std::string when = tavirel::launcher::history::fmt_when(*last);
    FUZZ_CHECK(tavirel::fuzz::is_time_words(when), "last run shown as: " + when);
  }
  return 0;
}
