// A window for the controller without X: posted actions queue up until the test
// runs them on its own thread, timers are recorded, message boxes are answered
// from a script and every redraw is counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "launcher/controller/controller.h"

namespace tavirel::test {

class FakeHost : public launcher::controller::Host {
 public:
  struct Message {
    std::string kind;  // "error", "warning", "info", "question"
    std::string text;
  };

  launcher::controller::Poster poster() override {
    return [queue = queue_](std::function<void()> action) { return queue->push(std::move(action)); };
  }
  void schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
    timers.push_back({delay, std::move(action)});
  }
  void show_error(const std::string& text) override { messages.push_back({"error", text}); }
  void show_warning(const std::string& text) override { messages.push_back({"warning", text}); }
  void show_info(const std::string& text) override { messages.push_back({"info", text}); }
  bool ask_yes_no(const std::string& text) override {
    messages.push_back({"question", text});
    // What happens in the window while a real box waits for its answer.
    if (while_asking) std::exchange(while_asking, nullptr)();
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void report_failure(std::exception_ptr) override { ++failures; }
  void rebuild_sidebar() override { ++sidebar_rebuilds; }
  void show_page(const std::string& target) override { pages.push_back(target); }
  bool refresh_home_states() override {
    ++home_refreshes;
    return home_refresh_answer;
  }
  void job_progress(const std::string& product) override { progress.push_back(product); }
  void reports_changed(const std::vector<std::string>& products) override { report_changes.push_back(products); }

  // Runs posted actions on this thread until `done` holds or `limit` passes.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> action;
      if (!queue_->pop(action, deadline)) return done();
      action();
    }
    return true;
  }
  // The window closes: later posts are refused and queued ones dropped.
  void close() { queue_->close(); }
  int count(const std::string& kind) const {
    int n = 0;
    for (const Message& message : messages) n += message.kind == kind;
    return n;
  }

  std::vector<Message> messages;
  std::deque<bool> answers;
  std::function<void()> while_asking;  // runs once, inside the next question
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::vector<std::string> pages;
  std::vector<std::string> progress;
  std::vector<std::vector<std::string>> report_changes;
  int sidebar_rebuilds = 0;
  int home_refreshes = 0;
  int failures = 0;
  bool home_refresh_answer = false;

 private:
  struct Queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> actions;
    bool open = true;
    bool push(std::function<void()> action) {
      std::lock_guard guard(lock);
      if (!open) return false;
      actions.push_back(std::move(action));
      ready.notify_all();
      return true;
    }
    bool pop(std::function<void()>& action, std::chrono::steady_clock::time_point deadline) {
      std::unique_lock guard(lock);
      if (!ready.wait_until(guard, deadline, [&] { return !actions.empty(); })) return false;
      action = std::move(actions.front());
      actions.pop_front();
      return true;
    }
    void close() {
      std::deque<std::function<void()>> dropped;
      std::lock_guard guard(lock);
      open = false;
      dropped.swap(actions);
    }
  };
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace tavirel::test
