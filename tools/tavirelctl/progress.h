// The progress line of one install: the stage of the core's progress callback,
// the percentage and the download speed. On a terminal the line redraws itself
// in place (at most ten times a second, and at every change of stage); otherwise
// a plain line is printed at every change of stage and every tenth of a
// download, so a log file stays short.
//
// Threads: the thread that runs the install (the core calls progress there).
// Failures: none.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/installer/download.h"

namespace tavirel::tavirelctl {

class ProgressLine {
 public:
  // `label` starts every line (the product code); `terminal` redraws in place.
  ProgressLine(std::string label, bool terminal);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  launcher::installer::ProgressCb callback();
  void update(std::string_view stage, std::int64_t done, std::int64_t total);
  // Ends the progress display; the redrawn line is replaced by `text` (printed
  // as a line of its own when not empty).
  void finish(std::string_view text = {});

 private:
  using Clock = std::chrono::steady_clock;
  void draw(const std::string& text, bool force);

  std::string label_;
  bool terminal_;
  std::string stage_;
  Clock::time_point stage_started_ = Clock::now();
  Clock::time_point previous_stage_started_ = Clock::now();
  Clock::time_point last_draw_{};
  std::optional<int> last_tenth_;
  std::size_t drawn_width_ = 0;
};

}  // namespace tavirel::tavirelctl
