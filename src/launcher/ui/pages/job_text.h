// The text of a running job as cards, the dashboard and the product page show
// it: "다운로드 중 50% (50MB/100MB · 12MB/s)", "설치 중...", "작업 중...". The
// percentage stays within 0 to 100 whatever the amounts say.
// Any thread (the job record is copied under its lock).
#pragma once

#include <optional>
#include <string>

#include "launcher/controller/jobs.h"

namespace tavirel::launcher::ui {

std::string job_text(const std::optional<controller::JobRecord>& job);

}  // namespace tavirel::launcher::ui
