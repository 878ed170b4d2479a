// Brisko Loom, sample: social-network work that needs the browser-automation
// runtime. The launcher places the shared "playwright" runtime into the
// product folder as "ms-playwright"; without it the program ends at once with
// status 2, as the real product would. It runs until stopped, following and
// commenting every few seconds, and keeps a daily report.
#include <string>

#include "common/sample.h"

namespace {

using namespace tavirel::samples;

constexpr std::chrono::seconds WORK_EVERY{6};

bool browser_installed(const fs::path& runtime) {
  std::error_code error;
  for (fs::directory_iterator it(runtime, error), end; !error && it != end; it.increment(error))
    if (fs::exists(it->path() / "INSTALLATION_COMPLETE")) return true;
  return false;
}

}  // namespace

int main() {
  install_stop_handler();
  const fs::path folder = program_folder();
  const fs::path log_file = folder / "loom.log";
  if (!browser_installed(folder / "ms-playwright")) {
    log_line(log_file, "브라우저 자동화 구성요소(ms-playwright)가 없습니다");
    return 2;
  }
  const fs::path status_file = folder / STATUS_FILE;
  DailyCounts counts = counts_of_today(status_file);
  write_status(status_file, counts, unix_now());
  for (int turn = 0; !wait_or_stop(WORK_EVERY); ++turn) {
    ++counts.done;
    ++counts.ok;
    log_line(log_file, turn % 2 == 0 ? "팔로우 5명" : "댓글 3개");
    write_status(status_file, counts, unix_now());
  }
  return 0;
}
