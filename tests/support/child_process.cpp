/*
 * Starts a child with an adjusted copy of this process's environment and keeps its exit status
 * once it is known. That stored status steers the rest: a repeated wait returns it, and kill_hard
 * and the destructor then leave the process alone.
 */
#include "support/child_process.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"

namespace tavirel::test {

Child::Child(const ChildOptions& options) {
  std::vector<std::string> environment;
  for (const std::string& entry : platform::environment_entries()) {
    const std::string name = entry.substr(0, entry.find('='));
    bool removed = false;
    for (const auto& unset : options.unset_env) removed |= unset == name;
    if (!removed) environment.push_back(entry);
  }
  // Set after the removals, so a name in both unset_env and env ends up set.
  for (const auto& [key, value] : options.env) platform::set_environment_entry(environment, key, value);
  process_ = platform::spawn_process({.argv = options.argv,
                                      .environment = environment,
                                      .output_file = options.output_file,
                                      .error_file = options.error_file.empty() ? options.output_file
                                                                               : options.error_file});
}

Child::~Child() {
  // A child nobody waited for is ended here, so it does not outlive the test's object.
  if (!status_ && process_) {
    kill_hard();
    wait();
  }
}

int Child::wait() {
  if (!status_) status_ = static_cast<int>(process_.wait());
  return *status_;
}

void Child::kill_hard() {
  if (!status_) (void)process_.kill();
}

int run_child(const ChildOptions& options) { return Child(options).wait(); }

int wait_for_pid_file(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Opened afresh each round to see a file that appears or is replaced later. Reading comes
    // before the deadline check, so even a zero limit gets one try.
    std::ifstream in(file);
    int pid = 0;
    if (in >> pid && pid > 0) return pid;
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::filesystem::path self_program() { return platform::self_executable(); }

}  // namespace tavirel::test
