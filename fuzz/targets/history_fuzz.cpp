// run_history.json as a crash, a hand edit or another program may have left it,
// read by every query the window and tavirelctl make and then added to.
// Invariants: nothing throws; the newest-first list holds at most what was
// asked; today's counts are not negative; the time words of any stored time
// name a real day; an addition reads back as the newest record and the file
// keeps at most KEEP records.
#define FUZZ_TARGET "history"

#include <algorithm>

#include "launcher/history.h"
#include "launcher/paths.h"
#include "support/scratch.h"
#include "support/time_words.h"

namespace history = tavirel::launcher::history;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavirel::fuzz::write_bytes(tavirel::fuzz::data_root() / "run_history.json", data, size);

  FUZZ_CHECK(history::today_runs() >= 0 && history::today_errors() >= 0, "a negative count");
  const std::vector<history::RunRecord> all = history::recent(history::KEEP * 2);
  FUZZ_CHECK(history::recent(3).size() == std::min<std::size_t>(all.size(), 3), "recent(3) is not the newest three");
  for (const history::RunRecord& record : history::recent(8)) {
    const std::string when = history::fmt_when(record.ts);
    FUZZ_CHECK(tavirel::fuzz::is_time_words(when), "a time shown as: " + when);
    if (record.event == "start")
      FUZZ_CHECK(history::last_run(record.product).has_value(), "a start without a last run");
  }

  history::add("fuzz", "done", "끝");
  const std::vector<history::RunRecord> newest = history::recent(history::KEEP * 2);
  FUZZ_CHECK(!newest.empty() && newest.front().product == "fuzz" && newest.front().event == "done" &&
                 newest.front().detail == "끝",
             "the added record is not the newest");
  FUZZ_CHECK(newest.size() <= history::KEEP, "more than KEEP records");
  return 0;
}
