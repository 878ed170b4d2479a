/*
 * Holds the running jobs by product behind one lock, because install workers write progress while
 * the interface thread starts, reads and removes jobs. A worker calls progress, then want_repaint;
 * the interface thread answers with painted, which allows the next repaint request.
 */
#include "launcher/controller/jobs.h"

#include <algorithm>

namespace tavirel::launcher::controller {

bool Jobs::start(std::string_view product) {
  std::lock_guard guard(lock_);
  // An existing entry is left untouched and gives false, so a second start cannot reset a running
  // job.
  return entries_.try_emplace(std::string(product)).second;
}

void Jobs::remove(std::string_view product) {
  std::lock_guard guard(lock_);
  if (auto found = entries_.find(product); found != entries_.end()) entries_.erase(found);
}

bool Jobs::has(std::string_view product) const {
  std::lock_guard guard(lock_);
  return entries_.find(product) != entries_.end();
}

bool Jobs::empty() const {
  std::lock_guard guard(lock_);
  return entries_.empty();
}

std::vector<std::string> Jobs::products() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> codes;
  codes.reserve(entries_.size());
  for (const auto& [code, entry] : entries_) codes.push_back(code);
  return codes;
}

// Returns a copy, so the caller can read it after the lock is released.
std::optional<JobRecord> Jobs::get(std::string_view product) const {
  std::lock_guard guard(lock_);
  auto found = entries_.find(product);
  if (found == entries_.end()) return std::nullopt;
  return found->second.record;
}

bool Jobs::progress(std::string_view product, std::string_view stage, std::int64_t done, std::int64_t total,
                    Clock::time_point now) {
  std::lock_guard guard(lock_);
  auto found = entries_.find(product);
  if (found == entries_.end()) return false;
  JobRecord& job = found->second.record;
  // Without a mark the baseline is this very call, so elapsed is zero and no speed comes from it.
  const auto [last_t, last_d] = job.mark.value_or(std::pair{now, done});
  const std::chrono::duration<double> elapsed = now - last_t;
  // The mark moves only once the window has passed, so closer calls add up: 3145728 more over 1.5
  // s, if that fills the window, gives 2.0.
  if (now - last_t >= SPEED_WINDOW) {
    // A new stage counts again from 0: the negative difference shows as 0.
    job.speed = std::max(0.0, static_cast<double>(done - last_d) / elapsed.count() / 1048576.0);
    job.mark = std::pair{now, done};
  } else if (!job.mark) {
    job.mark = std::pair{now, done};
  }
  job.stage = std::string(stage);
  job.done = done;
  job.total = total;
  return true;
}

// True once per pending repaint, so frequent progress queues one redraw until painted clears the
// flag.
bool Jobs::want_repaint(std::string_view product) {
  std::lock_guard guard(lock_);
  auto found = entries_.find(product);
  if (found == entries_.end() || found->second.repaint_pending) return false;
  found->second.repaint_pending = true;
  return true;
}

void Jobs::painted(std::string_view product) {
  std::lock_guard guard(lock_);
  if (auto found = entries_.find(product); found != entries_.end()) found->second.repaint_pending = false;
}

}  // namespace tavirel::launcher::controller
