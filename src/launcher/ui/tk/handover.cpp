// The hand-over queue: a mutex-guarded list of actions, and one Tcl event at a
// time queued to the interface thread to wake its loop and run them.
#include "launcher/ui/tk/handover.h"

#include <tcl.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "launcher/ui/tk/app_state.h"

namespace tavirel::launcher::ui::tk::detail {

class HandoverQueue {
 public:
  explicit HandoverQueue(App::Impl& app) : app_(&app), owner_(Tcl_GetCurrentThread()) {}

  bool post(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    if (closed_.load(std::memory_order_relaxed)) return false;
    actions_.push_back(std::move(action));
    if (!wake_pending_) {
      wake_pending_ = true;
      // One wake-up per batch: the loop takes every queued action at once.
      auto* event = static_cast<WakeEvent*>(static_cast<void*>(Tcl_Alloc(sizeof(WakeEvent))));
      event->header.proc = &HandoverQueue::on_wake;
      event->header.nextPtr = nullptr;
      event->queue = this;
      Tcl_ThreadQueueEvent(owner_, &event->header, TCL_QUEUE_TAIL);
      Tcl_ThreadAlert(owner_);
    }
    return true;
  }

  // Interface thread. Later posts fail; queued actions are dropped.
  void close() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      if (closed_.exchange(true)) return;
      dropped.swap(actions_);
    }
    Tcl_DeleteEvents(&HandoverQueue::is_wake_event, this);
  }

 private:
  struct WakeEvent {
    Tcl_Event header;
    HandoverQueue* queue;
  };

  // The toolkit's event procedure: nothing escapes it.
  static int on_wake(Tcl_Event* event, int /*flags*/) noexcept {
    HandoverQueue& queue = *reinterpret_cast<WakeEvent*>(event)->queue;
    try {
      queue.drain();
    } catch (...) {
      queue.app_->report(std::current_exception());
    }
    return 1;
  }

  static int is_wake_event(Tcl_Event* event, ClientData client_data) noexcept {
    return event->proc == &HandoverQueue::on_wake && reinterpret_cast<WakeEvent*>(event)->queue == client_data;
  }

  void drain() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      wake_pending_ = false;
      batch.swap(actions_);
    }
    for (auto& action : batch) {
      // An action may close the window; what follows it is then dropped.
      if (closed_.load(std::memory_order_acquire)) return;
      app_->guarded(action);
    }
  }

  App::Impl* app_;
  Tcl_ThreadId owner_;
  std::mutex mutex_;
  std::deque<std::function<void()>> actions_;
  bool wake_pending_ = false;
  std::atomic<bool> closed_{false};
};

std::shared_ptr<HandoverQueue> make_handover_queue(App::Impl& app) {
  return std::make_shared<HandoverQueue>(app);
}

void close_handover_queue(HandoverQueue& queue) { queue.close(); }

bool handover_post(HandoverQueue& queue, std::function<void()> action) { return queue.post(std::move(action)); }

}  // namespace tavirel::launcher::ui::tk::detail

namespace tavirel::launcher::ui::tk {

bool Handover::post(std::function<void()> action) const {
  if (!queue_) return false;
  return detail::handover_post(*queue_, std::move(action));
}

}  // namespace tavirel::launcher::ui::tk
