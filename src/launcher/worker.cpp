#include "launcher/worker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavirel::launcher::worker {

namespace {

struct Count {
  std::mutex lock;
  std::condition_variable idle;
  int running = 0;
};

// Never destroyed: a detached worker may still finish while the process exits.
Count& count() {
  static auto* instance = new Count;
  return *instance;
}

void finished() noexcept {
  Count& c = count();
  std::lock_guard guard(c.lock);
  if (--c.running == 0) c.idle.notify_all();
}

}  // namespace

void start(std::function<void()> body) {
  Count& c = count();
  {
    std::lock_guard guard(c.lock);
    ++c.running;
  }
  try {
    std::thread([body = std::move(body)]() noexcept {
      try {
        body();
      } catch (...) {
        // The body reports what it wants reported; an exception leaving a thread
        // would end the process.
      }
      finished();
    }).detach();
  } catch (...) {
    finished();
    throw;
  }
}

bool wait_idle(std::chrono::milliseconds timeout) {
  Count& c = count();
  std::unique_lock guard(c.lock);
  return c.idle.wait_for(guard, timeout, [&] { return c.running == 0; });
}

int running() {
  Count& c = count();
  std::lock_guard guard(c.lock);
  return c.running;
}

}  // namespace tavirel::launcher::worker
