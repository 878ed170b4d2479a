#include "launcher/ui/pages/job_text.h"

#include <algorithm>
#include <cmath>

#include "launcher/ui/kit/format.h"

namespace tavirel::launcher::ui {

std::string job_text(const std::optional<controller::JobRecord>& job) {
  const controller::JobRecord record = job.value_or(controller::JobRecord{.stage = ""});
  if (record.total <= 0) return (record.stage.empty() ? std::string("작업 중") : record.stage) + "...";
  // A server that states a smaller size than the archive has must not make
  // the card count past 100 %.
  const std::int64_t percent = std::clamp<std::int64_t>(record.done * 100 / record.total, 0, 100);
  std::string tail;
  if (record.speed >= 1) tail = " · " + std::to_string(std::llround(record.speed)) + "MB/s";
  return record.stage + " " + std::to_string(percent) + "% (" + fmt_size(record.done) + "/" + fmt_size(record.total) +
         tail + ")";
}

}  // namespace tavirel::launcher::ui
