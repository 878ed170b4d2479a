// Child processes on POSIX: posix_spawn (which reports a failed exec as its own
// result), one process group per child, and a reaper for children whose handle
// went before they ended.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/internal.h"
#include "platform/platform.h"

extern char** environ;

namespace tavirel::platform {

namespace {

std::error_code errno_error(int code) { return {code, std::generic_category()}; }

ExitStatus status_of(int raw) {
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WEXITSTATUS(raw);
}

// Waits for `pid` until it ends. Runs on a thread of its own for each child whose
// handle was dropped while it still ran.
void reap_when_ended(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

// Owns the argument strings in the form posix_spawn takes.
struct CStrings {
  explicit CStrings(const std::vector<std::string>& items) {
    for (const auto& item : items) pointers.push_back(const_cast<char*>(item.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

struct FileActions {
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t actions;
};

struct SpawnAttributes {
  SpawnAttributes() { ::posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t attributes;
};

}  // namespace

struct Process::State {
  pid_t pid = -1;
  std::mutex guard;
  std::optional<ExitStatus> status;  // set once the child has been reaped

  // Reaps the child when it has ended. Call with `guard` held.
  void reap_if_ended() {
    if (status) return;
    int raw = 0;
    pid_t done = 0;
    do done = ::waitpid(pid, &raw, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == pid) status = status_of(raw);
    // Reaped by someone else (SIGCHLD ignored, or a stray wait for any child):
    // it has ended, and the system kept no status for us.
    else if (done < 0 && errno == ECHILD) status = 0;
  }

  std::error_code signal(int number) {
    std::lock_guard lock(guard);
    reap_if_ended();
    // An unreaped child keeps its pid, so the signal cannot reach a stranger.
    if (status) return {};
    if (::kill(pid, number) != 0 && errno != ESRCH) return errno_error(errno);
    return {};
  }
};

namespace {

void release(std::unique_ptr<Process::State> state) {
  if (!state) return;
  std::lock_guard lock(state->guard);
  state->reap_if_ended();
  if (state->status) return;
  try {
    std::thread(reap_when_ended, state->pid).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie after its end, until we exit.
  }
}

}  // namespace

Process::Process() = default;
Process::Process(Process&& other) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release(std::move(state_));
    state_ = std::move(other.state_);
  }
  return *this;
}
Process::~Process() { release(std::move(state_)); }

std::int64_t Process::pid() const {
  assert(state_ && "pid of an empty process handle");
  return state_->pid;
}

std::optional<ExitStatus> Process::poll() {
  assert(state_ && "poll of an empty process handle");
  std::lock_guard lock(state_->guard);
  state_->reap_if_ended();
  return state_->status;
}

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  // No waitpid with a time-out: look often, sleeping in between without the lock,
  // so another thread's poll is never held up.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (auto status = poll()) return status;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

ExitStatus Process::wait() {
  assert(state_ && "wait on an empty process handle");
  for (;;) {
    if (auto status = wait(std::chrono::hours(1))) return *status;
  }
}

std::error_code Process::terminate() {
  assert(state_ && "terminate of an empty process handle");
  return state_->signal(SIGTERM);
}

std::error_code Process::kill() {
  assert(state_ && "kill of an empty process handle");
  return state_->signal(SIGKILL);
}

std::error_code Process::kill_tree() {
  assert(state_ && "kill_tree of an empty process handle");
  std::lock_guard lock(state_->guard);
  // The group outlives its first member: a batch interpreter that has ended may
  // have left its server running in it. While any member lives its id stays taken.
  if (::killpg(state_->pid, SIGKILL) != 0 && errno != ESRCH) return errno_error(errno);
  return {};
}

bool is_batch_file(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".sh";
}

std::vector<std::string> effective_command(const std::vector<std::string>& argv) {
  if (argv.empty() || !is_batch_file(argv.front())) return argv;
  std::vector<std::string> command{"/bin/sh"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char** item = environ; item && *item; ++item) entries.emplace_back(*item);
  return entries;
}

bool detail::same_environment_name(std::string_view a, std::string_view b) { return a == b; }

Process spawn_process(const SpawnOptions& options, std::error_code& error) {
  error.clear();
  if (options.argv.empty() || options.argv.front().empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  std::vector<std::string> argv = effective_command(options.argv);
  // A relative path names a file from our working folder, not the child's.
  if (argv[0].find('/') != std::string::npos && argv[0][0] != '/') {
    std::error_code ec;
    argv[0] = (fs::current_path(ec) / argv[0]).string();
  }
  const CStrings arguments(argv);
  const std::optional<CStrings> environment =
      options.environment ? std::optional<CStrings>(std::in_place, *options.environment) : std::nullopt;

  FileActions files;
  if (options.null_std_handles) {
    ::posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&files.actions, 1, 2);
  }
  // Descriptors that a library opened without O_CLOEXEC stay ours too.
  ::posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
  if (!options.working_dir.empty()) ::posix_spawn_file_actions_addchdir_np(&files.actions, options.working_dir.c_str());

  SpawnAttributes spawn;
  // A session of its own makes the child the leader of a new group as well; the
  // two requests cannot be combined (a session leader may not change group).
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  flags |= options.detached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  ::posix_spawnattr_setflags(&spawn.attributes, flags);
  ::posix_spawnattr_setpgroup(&spawn.attributes, 0);
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&spawn.attributes, &signals);
  // Whatever this program ignores or handles, the child starts with the defaults.
  ::sigfillset(&signals);
  ::sigdelset(&signals, SIGKILL);
  ::sigdelset(&signals, SIGSTOP);
  ::posix_spawnattr_setsigdefault(&spawn.attributes, &signals);

  pid_t pid = -1;
  // glibc runs the child's preparation and exec before returning, and returns
  // their failure (a missing program, a missing working folder) here.
  const int result = ::posix_spawnp(&pid, arguments.pointers[0], &files.actions, &spawn.attributes,
                                    arguments.pointers.data(),
                                    environment ? environment->pointers.data() : environ);
  if (result != 0) {
    error = errno_error(result);
    return {};
  }
  Process process;
  process.state_ = std::make_unique<Process::State>();
  process.state_->pid = pid;
  return process;
}

}  // namespace tavirel::platform
