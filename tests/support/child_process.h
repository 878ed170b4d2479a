// Child processes for tests, through the platform seam: run a program to its end,
// or keep it running and kill it. Standard output and error are captured to
// files when asked, together or apart.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tavirel::test {

struct ChildOptions {
  std::vector<std::string> argv;
  // Variables set (name, value) in the child on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;
  std::filesystem::path output_file;  // empty: output to the null device
  std::filesystem::path error_file;   // empty: standard error goes where output goes
};

// The status of a child ended by `Child::kill_hard`: 128 + SIGKILL on POSIX, the
// exit code the platform's forced end gives on Windows.
#ifdef _WIN32
inline constexpr int KILLED_HARD = 1;
#else
inline constexpr int KILLED_HARD = 128 + 9;
#endif

class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the end; exit status, or 128 + signal number (POSIX).
  int wait();
  // Ends the child at once; it then exits with KILLED_HARD.
  void kill_hard();
  std::int64_t pid() const { return process_.pid(); }

 private:
  platform::Process process_;
  std::optional<int> status_;
};

// Runs to the end and returns the exit status (128 + signal when killed).
int run_child(const ChildOptions& options);

// Processes whose parent is this process, zombies included, as "pid state name"
// (Windows: those still running, state R, the name without ".exe").
std::vector<std::string> children_of_this_process();
// True while `pid` names a process that has not ended (a zombie counts as ended).
bool process_alive(int pid);
// Ends the process `pid` by force, for one a test did not start itself (a product
// the program under test started and left running).
void kill_process(int pid);

// The process id a test program writes to `file`, once the file can be read and
// holds one (a file just renamed into place may not open at once under Wine);
// 0 when it does not within `limit`.
int wait_for_pid_file(const std::filesystem::path& file, std::chrono::milliseconds limit);

// The path of the running test program, for tests that re-run it as the child.
std::filesystem::path self_program();

}  // namespace tavirel::test
