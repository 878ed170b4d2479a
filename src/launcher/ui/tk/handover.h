// The hand-over: the one way for worker threads to get work done on the
// interface thread. Actions posted here run on the event loop, one after
// another in the order they were posted (per posting thread, and overall in the
// order the posts took effect).
// `post` may be called from any thread, also after the window is gone: it then
// returns false and drops the action without running it (the action object is
// destroyed on the posting thread). A failure inside an action is reported
// through App::set_callback_error_handler and the next action runs.
#pragma once

#include <functional>
#include <memory>

namespace tavirel::launcher::ui::tk {

namespace detail {
class HandoverQueue;
}

class Handover {
 public:
  // A hand-over that accepts nothing (every post returns false).
  Handover() = default;

  // Queues the action for the interface thread and wakes its event loop.
  bool post(std::function<void()> action) const;

 private:
  friend class App;
  explicit Handover(std::shared_ptr<detail::HandoverQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::HandoverQueue> queue_;
};

}  // namespace tavirel::launcher::ui::tk
