// The launcher's install and update jobs, one record per product while its job
// runs: stage, amounts and transfer speed, as shown on the product's card, the
// dashboard and the product page.
//
// Threads: install workers report progress from their own threads while the
// interface thread reads; every record changes under one lock, so a reader sees
// the fields of one report together. Repaints are coalesced: a report asks for a
// repaint only when none is pending for that job, and the interface thread says
// when it has painted (see want_repaint / painted).
// Failures: none; reports for a product without a job are ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavirel::launcher::controller {

using Clock = std::chrono::steady_clock;

// Speed is measured over windows of at least this long.
inline constexpr std::chrono::milliseconds SPEED_WINDOW{700};
inline constexpr std::string_view WAITING_STAGE = "대기 중";

struct JobRecord {
  std::string stage{WAITING_STAGE};
  std::int64_t done = 0;
  std::int64_t total = 0;
  double speed = 0.0;  // MB/s, 1 MB = 1,048,576 bytes
  std::optional<std::pair<Clock::time_point, std::int64_t>> mark;  // start of the speed window
};

class Jobs {
 public:
  // Records a new job "대기 중"; false when the product has one already.
  bool start(std::string_view product);
  void remove(std::string_view product);
  bool has(std::string_view product) const;
  bool empty() const;
  // Products with a job, sorted by code.
  std::vector<std::string> products() const;
  // A copy of the product's record (absent without a job).
  std::optional<JobRecord> get(std::string_view product) const;

  // The installer's progress report at `now`. Returns false when the product
  // has no job (the report is dropped).
  bool progress(std::string_view product, std::string_view stage, std::int64_t done, std::int64_t total,
                Clock::time_point now = Clock::now());

  // True when a repaint of the job should be handed to the interface thread:
  // none is pending yet. The pending mark stays until painted().
  bool want_repaint(std::string_view product);
  void painted(std::string_view product);

 private:
  struct Entry {
    JobRecord record;
    bool repaint_pending = false;
  };
  mutable std::mutex lock_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tavirel::launcher::controller
