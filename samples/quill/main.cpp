// Brisko Quill, sample: a posting bot that runs until it is stopped. Every few
// seconds it "publishes" a blog post for the next keyword of its list, logs it
// to quill.log and rewrites its daily report with today's counts. One keyword of
// the list is refused by the blog every time, so the day's report always shows
// a failure or two: the launcher lists it among its problems.
#include <array>
#include <string>

#include "common/sample.h"

namespace {

using namespace tavirel::samples;

constexpr std::chrono::seconds POST_EVERY{4};

constexpr std::array<std::string_view, 6> KEYWORDS = {
    "제주 가을 여행 코스", "캠핑 의자 추천", "홈카페 원두 고르는 법",
    "무료 서체 모음",       "자취 요리 레시피", "중고 카메라 구매 요령",
};
// Refused by the blog's filter, for the report's failure count.
constexpr std::size_t REFUSED_KEYWORD = 3;

}  // namespace

int main() {
  install_stop_handler();
  const fs::path folder = program_folder();
  const fs::path status_file = folder / STATUS_FILE;
  const fs::path log_file = folder / "quill.log";
  DailyCounts counts = counts_of_today(status_file);
  log_line(log_file, "시작: 오늘 " + std::to_string(counts.done) + "건 처리됨");
  write_status(status_file, counts, unix_now(), {{"state", "대기 중"}});

  for (std::size_t turn = static_cast<std::size_t>(counts.done); !wait_or_stop(POST_EVERY); ++turn) {
    const std::size_t index = turn % KEYWORDS.size();
    const std::string keyword(KEYWORDS[index]);
    ++counts.done;
    if (index == REFUSED_KEYWORD) {
      ++counts.fail;
      log_line(log_file, "실패: '" + keyword + "' 글이 금칙어 검사에 걸렸습니다");
    } else {
      ++counts.ok;
      log_line(log_file, "발행: '" + keyword + "' 글을 올렸습니다");
    }
    write_status(status_file, counts, unix_now(), {{"state", "발행 중"}, {"last_keyword", keyword}});
  }
  write_status(status_file, counts, unix_now(), {{"state", "중지됨"}});
  log_line(log_file, "중지");
  return 0;
}
