/*
 * Turns the progress calls of an install into lines on standard output. Each update notes a change
 * of stage, builds the text and either redraws it in place or prints it when the stage or the
 * tenth has moved on. finish() must come last, since it wipes what was drawn.
 */
#include "progress.h"

#include <cstdio>
#include <iostream>

#include "output.h"

namespace tavirel::tavirelctl {

namespace {

constexpr std::string_view DOWNLOAD_STAGE = "다운로드 중";
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::string label, bool terminal) : label_(std::move(label)), terminal_(terminal) {}

launcher::installer::ProgressCb ProgressLine::callback() {
  // The callback holds a bare pointer to this object, so the ProgressLine must outlive the install
  // that uses it.
  return [this](std::string_view stage, std::int64_t done, std::int64_t total) { update(stage, done, total); };
}

void ProgressLine::update(std::string_view stage, std::int64_t done, std::int64_t total) {
  const Clock::time_point now = Clock::now();
  const bool new_stage = stage != stage_;
  if (new_stage) {
    stage_ = stage;
    previous_stage_started_ = stage_started_;
    stage_started_ = now;
    last_tenth_.reset();
  }
  std::string text = label_ + ": " + stage_;
  bool decile = false;
  if (stage == DOWNLOAD_STAGE && total > 0) {
    const int percent = static_cast<int>(done * 100 / total);
    text += " " + std::to_string(percent) + "%";
    // The first piece arrives before the stage is announced; the request for it
    // began with the stage before.
    const double seconds = std::chrono::duration<double>(now - previous_stage_started_).count();
    // Skips the speed when almost no time has passed, which would give an absurd figure.
    // 30,000,000 bytes after 4 seconds shows as 7.5 MB/s.
    if (seconds > 0.001) text += " · " + one_decimal(static_cast<double>(done) / seconds / 1e6) + " MB/s";
    const int tenth = percent / 10;
    // The first percentage of a stage always counts. After that 19% to 20% moves the tenth from 1
    // to 2 and prints, while 20% to 29% stays silent.
    decile = !last_tenth_ || tenth > *last_tenth_;
    if (decile) last_tenth_ = tenth;
  }
  if (terminal_) {
    draw(text, new_stage);
  } else if (new_stage || decile) {
    std::cout << escape_controls(text) << '\n' << std::flush;
  }
}

void ProgressLine::draw(const std::string& text, bool force) {
  const Clock::time_point now = Clock::now();
  if (!force && now - last_draw_ < REDRAW_INTERVAL) return;
  last_draw_ = now;
  const std::size_t width = display_width(text);
  std::cout << '\r' << escape_controls(text);
  // Blanks cover the tail of a longer previous text, which the carriage return alone would leave
  // standing.
  if (width < drawn_width_) std::cout << std::string(drawn_width_ - width, ' ');
  std::cout << std::flush;
  drawn_width_ = width;
}

void ProgressLine::finish(std::string_view text) {
  if (terminal_ && drawn_width_ > 0) {
    std::cout << '\r' << std::string(drawn_width_, ' ') << '\r';
    drawn_width_ = 0;
  }
  if (!text.empty()) std::cout << escape_controls(text) << '\n';
  std::cout << std::flush;
}

}  // namespace tavirel::tavirelctl
