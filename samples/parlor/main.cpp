// Brisko Parlor, sample: community work for several accounts at once. Each
// running copy takes the first free account of accounts.json (a lock file per
// account), so the launcher starts it once per account; a copy with no account
// left ends with status 4. All copies add their work to one daily report,
// taking turns on its lock file.
#include <fstream>
#include <string>
#include <vector>

#include "common/sample.h"
#include "platform/platform.h"

namespace {

using namespace tavirel::samples;
namespace platform = tavirel::platform;

constexpr std::chrono::seconds WORK_EVERY{5};

std::vector<std::string> accounts(const fs::path& folder) {
  std::vector<std::string> names;
  std::ifstream in(folder / "accounts.json");
  const Json list = Json::parse(in, nullptr, false);
  if (list.is_array())
    for (const Json& name : list)
      if (name.is_string()) names.push_back(name.get<std::string>());
  return names;
}

}  // namespace

int main() {
  install_stop_handler();
  const fs::path folder = program_folder();
  const fs::path log_file = folder / "parlor.log";
  std::error_code error;
  fs::create_directories(folder / "locks", error);

  std::string account;
  platform::FileLock held;
  for (const std::string& name : accounts(folder)) {
    held = platform::try_lock_file(folder / "locks" / (name + ".lock"), error);
    if (held) {
      account = name;
      break;
    }
  }
  if (account.empty()) {
    log_line(log_file, "사용할 수 있는 계정이 없습니다 (모든 계정이 작업 중)");
    return 4;
  }
  log_line(log_file, account + ": 작업 시작");

  const fs::path status_file = folder / STATUS_FILE;
  for (int turn = 0; !wait_or_stop(WORK_EVERY); ++turn) {
    const platform::FileLock report = platform::lock_file(folder / "locks" / "report.lock", error);
    DailyCounts counts = counts_of_today(status_file);
    ++counts.done;
    ++counts.ok;
    write_status(status_file, counts, unix_now(), {{"last_account", account}});
    log_line(log_file, account + (turn % 3 == 0 ? ": 카페 글 1건 발행" : ": 댓글 2개, 좋아요 4개"));
  }
  log_line(log_file, account + ": 중지");
  return 0;
}
