// Starts that leave the program's supervision (the shell's open action, detached
// programs) and the recorder that replaces them in tests.
#include "platform/platform.h"

#include <mutex>
#include <utility>

#include "platform/internal.h"

namespace tavirel::platform {

namespace {

std::mutex recorder_guard;
// Shared so a request still being recorded keeps its recorder alive while
// another thread replaces it.
std::shared_ptr<const LaunchRecorder> active_recorder;

std::shared_ptr<const LaunchRecorder> current_recorder() {
  std::lock_guard lock(recorder_guard);
  return active_recorder;
}

}  // namespace

LaunchRecorder set_launch_recorder(LaunchRecorder recorder) {
  auto next = recorder ? std::make_shared<const LaunchRecorder>(std::move(recorder)) : nullptr;
  std::lock_guard lock(recorder_guard);
  auto previous = std::exchange(active_recorder, std::move(next));
  return previous ? *previous : LaunchRecorder();
}

std::error_code shell_open(std::string_view target) {
  if (auto recorder = current_recorder()) {
    (*recorder)(LaunchRequest{.kind = LaunchRequest::Kind::shell_open, .program = std::string(target)});
    return {};
  }
  return detail::system_shell_open(target);
}

std::error_code start_detached(const fs::path& program, const std::vector<std::string>& arguments) {
  if (auto recorder = current_recorder()) {
    (*recorder)(LaunchRequest{
        .kind = LaunchRequest::Kind::start_detached, .program = path_to_utf8(program), .arguments = arguments});
    return {};
  }
  std::vector<std::string> argv{path_to_utf8(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::error_code error;
  // The handle goes at once: the child is no longer ours to watch (on POSIX the
  // reaper collects it when it ends).
  spawn_process({.argv = std::move(argv), .detached = true}, error);
  return error;
}

}  // namespace tavirel::platform
