// Child processes on POSIX: posix_spawn (which reports a failed exec as its own
// result), one process group per child, a reaper for children whose handle went
// before they ended, and the end of a child's whole tree of descendants. Also
// processes we did not start: found through /proc by their program file, and
// held by a pidfd once attached to.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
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

// ---- Trees of descendants -------------------------------------------------------
//
// A descendant may leave its parent's process group (setsid, setpgid), so the
// group alone does not hold the tree: it is found by parent links in /proc. The
// tree is frozen first (SIGSTOP, which no process can refuse or handle) and walked
// again until no new member turns up, so nothing forks past us; then every member
// is killed. A descendant whose parent ended before the walk has been adopted by
// another process and is no longer anyone's to find, unless it stayed in the group.

// One line of /proc/<pid>/stat: the parent and the start time (in clock ticks
// since boot), which tells a process from a later one given the same id.
struct ProcessFacts {
  pid_t parent = 0;
  unsigned long long started = 0;
};

std::optional<ProcessFacts> read_facts(pid_t pid) {
  std::string line;
  try {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!std::getline(in, line)) return std::nullopt;
  } catch (const std::ios_base::failure&) {
    // The process ended between the open and the read (ESRCH), which the
    // stream library throws from: it is no longer there to find.
    return std::nullopt;
  }
  // The command name is in parentheses and may hold anything, ")" included.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  ProcessFacts facts;
  fields >> state >> facts.parent;
  // Fields 5 to 21 of the line lie between the parent and the start time.
  std::string skipped;
  for (int field = 5; field <= 21; ++field) fields >> skipped;
  fields >> facts.started;
  if (!fields || state == "Z") return std::nullopt;  // a zombie has ended already
  return facts;
}

// Every live process with its facts, as /proc lists them now.
std::map<pid_t, ProcessFacts> all_processes() {
  std::map<pid_t, ProcessFacts> processes;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return processes;
  while (const dirent* item = ::readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (auto facts = read_facts(static_cast<pid_t>(pid))) processes.emplace(static_cast<pid_t>(pid), *facts);
  }
  return processes;
}

// A descriptor that names the process `pid` is now, and no later one given its
// id; -1 where the system has no pidfds (errno ENOSYS) or no such process runs
// (ESRCH).
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Close-on-exec, as pidfd_open always makes it.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Sends `number` to the process a pidfd names; 0, or -1 with errno (ESRCH once
// it has ended).
int signal_pidfd(int fd, int number) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, number, nullptr, 0));
#else
  (void)fd;
  (void)number;
  errno = ENOSYS;
  return -1;
#endif
}

// Whether the process a pidfd names has ended: the descriptor turns readable then.
bool pidfd_ended(int fd) {
  pollfd item{.fd = fd, .events = POLLIN, .revents = 0};
  int ready = 0;
  do ready = ::poll(&item, 1, 0);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// A process of the tree, held by a pidfd where the system has them, so that a
// signal can never reach a stranger that was given the id after its end.
class TreeMember {
 public:
  TreeMember(pid_t pid, unsigned long long started) : pid_(pid) {
    fd_ = open_pidfd(pid);
    // The descriptor names whatever process has the id now: the one we listed
    // only when it started at the same moment.
    const auto facts = read_facts(pid);
    same_ = facts && facts->started == started;
  }
  ~TreeMember() {
    if (fd_ >= 0) ::close(fd_);
  }
  TreeMember(const TreeMember&) = delete;
  TreeMember& operator=(const TreeMember&) = delete;

  void signal(int number) const {
    if (!same_) return;
    if (fd_ >= 0 && (signal_pidfd(fd_, number) == 0 || errno != ENOSYS)) return;
    ::kill(pid_, number);
  }

 private:
  pid_t pid_;
  int fd_ = -1;
  bool same_ = false;
};

// Freezes and then kills every descendant of `root` (not `root` itself). Members
// are frozen as they are found; the walk is repeated until it finds no one new.
void kill_descendants(pid_t root) {
  std::map<pid_t, std::unique_ptr<TreeMember>> members;
  // Each walk freezes what it finds, so a tree stops growing within a few walks;
  // the bound only keeps a pathological one from holding us for ever.
  constexpr int MAX_WALKS = 50;
  for (int walk = 0; walk < MAX_WALKS; ++walk) {
    const std::map<pid_t, ProcessFacts> processes = all_processes();
    std::multimap<pid_t, pid_t> children;
    for (const auto& [pid, facts] : processes) children.emplace(facts.parent, pid);
    // From the root and from every member already held: a member whose parent
    // ended meanwhile is still held, and its children are still found.
    std::vector<pid_t> pending{root};
    for (const auto& [pid, member] : members) pending.push_back(pid);
    std::set<pid_t> seen;
    bool found_new = false;
    while (!pending.empty()) {
      const pid_t parent = pending.back();
      pending.pop_back();
      if (!seen.insert(parent).second) continue;
      for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
        const pid_t child = it->second;
        if (!members.contains(child)) {
          auto member = std::make_unique<TreeMember>(child, processes.at(child).started);
          member->signal(SIGSTOP);
          members.emplace(child, std::move(member));
          found_new = true;
        }
        pending.push_back(child);
      }
    }
    if (!found_new) break;
  }
  for (const auto& [pid, member] : members) member->signal(SIGKILL);
}

}  // namespace

struct Process::State {
  pid_t pid = -1;
  std::mutex guard;
  std::optional<ExitStatus> status;  // set once the child has been reaped
  // A child of ours, reaped by waitpid: every spawned one, and an attached one
  // that turned out to be ours.
  bool child = true;
  // Attached to (attach_process), not spawned: then signals go through `pidfd`
  // where there is one, and otherwise only while the process with our id still
  // started at `started`.
  bool attached = false;
  int pidfd = -1;
  unsigned long long started = 0;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (pidfd >= 0) ::close(pidfd);
  }

  // Reaps the child, or for a process that is not ours notes its end (status 0,
  // the system keeps no status for us). Call with `guard` held.
  void reap_if_ended() {
    if (status) return;
    if (!child) {
      if (pidfd >= 0 ? pidfd_ended(pidfd) : !same_process_runs()) status = 0;
      return;
    }
    int raw = 0;
    pid_t done = 0;
    do done = ::waitpid(pid, &raw, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == pid) status = status_of(raw);
    // Reaped by someone else (SIGCHLD ignored, or a stray wait for any child):
    // it has ended, and the system kept no status for us.
    else if (done < 0 && errno == ECHILD) status = 0;
  }

  // Without a pidfd: whether the process with our id is still the one attached
  // to (a zombie has ended).
  bool same_process_runs() const {
    const auto facts = read_facts(pid);
    return facts && facts->started == started;
  }

  // Sends a signal to the process, which has not been seen ended. Call with
  // `guard` held. An unreaped child keeps its pid, so a signal by id cannot
  // reach a stranger; neither can one through the pidfd.
  std::error_code send(int number) {
    const int result = attached && pidfd >= 0 ? signal_pidfd(pidfd, number) : ::kill(pid, number);
    if (result != 0 && errno != ESRCH) return errno_error(errno);
    return {};
  }

  std::error_code signal(int number) {
    std::lock_guard lock(guard);
    reap_if_ended();
    if (status) return {};
    return send(number);
  }

  // kill_tree of a process we did not spawn: frozen first, through the pidfd, so
  // it neither forks nor ends meanwhile; its group only when it leads one that is
  // not ours (by the id of a process that runs, which no other group can have).
  std::error_code kill_attached_tree() {
    reap_if_ended();
    if (status) return {};
    send(SIGSTOP);
    reap_if_ended();
    if (status) return {};
    const bool own_group = ::getpgid(pid) == pid && pid != ::getpgrp();
    if (own_group) ::killpg(pid, SIGSTOP);
    kill_descendants(pid);
    std::error_code error;
    if (own_group && ::killpg(pid, SIGKILL) != 0 && errno != ESRCH) error = errno_error(errno);
    if (const auto killed = send(SIGKILL); killed && !error) error = killed;
    return error;
  }
};

namespace {

void release(std::unique_ptr<Process::State> state) {
  if (!state) return;
  std::lock_guard lock(state->guard);
  state->reap_if_ended();
  // A process that is not our child is someone else's to reap.
  if (state->status || !state->child) return;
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
  if (state_->attached) return state_->kill_attached_tree();
  // The group outlives its first member: a batch interpreter that has ended may
  // have left its server running in it. While any member lives its id stays taken.
  // Freezing the group first keeps its members from starting more while the
  // descendants that left it are found.
  ::killpg(state_->pid, SIGSTOP);
  state_->reap_if_ended();
  // Not reaped, the child keeps its id, so its descendants are found under it.
  if (!state_->status) kill_descendants(state_->pid);
  if (::killpg(state_->pid, SIGKILL) != 0 && errno != ESRCH) return errno_error(errno);
  return {};
}

bool is_batch_file(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".sh";
}

ScriptKind script_kind() { return ScriptKind::shell; }

SpawnOptions script_spawn_options(const fs::path& script, const fs::path& working_dir) {
  return SpawnOptions{.argv = {script.string()}, .working_dir = working_dir, .hidden = true, .detached = true};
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
    constexpr int WRITE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC;
    const fs::path& output = options.output_file;
    const fs::path& errors = options.error_file;
    ::posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&files.actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                       output.empty() ? O_WRONLY : WRITE_FLAGS, 0644);
    if (errors == output) ::posix_spawn_file_actions_adddup2(&files.actions, 1, 2);
    else ::posix_spawn_file_actions_addopen(&files.actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
                                            errors.empty() ? O_WRONLY : WRITE_FLAGS, 0644);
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

namespace tavirel::platform {

namespace {

// The real user id of a process, from the Uid line of /proc/PID/status.
std::optional<uid_t> real_user_of(const std::string& pid) {
  try {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.starts_with("Uid:")) continue;
      std::istringstream fields(line.substr(4));
      unsigned long long uid = 0;
      if (fields >> uid) return static_cast<uid_t>(uid);
      return std::nullopt;
    }
  } catch (const std::ios_base::failure&) {
    // Ended while it was read (see read_facts): no longer there to find.
  }
  return std::nullopt;
}

// Whether `path` lies below `folder`, both absolute and normal, component by
// component (so "/a/bc" is not inside "/a/b").
bool lies_inside(const fs::path& path, const fs::path& folder) {
  auto part = path.begin();
  for (const auto& component : folder) {
    if (component.empty()) continue;  // a trailing separator
    if (part == path.end() || *part != component) return false;
    ++part;
  }
  return part != path.end();
}

}  // namespace

namespace {

// When the system booted, in Unix seconds ("btime" of /proc/stat); 0 when unknown.
long long boot_time() {
  std::ifstream in("/proc/stat");
  std::string key;
  long long value = 0;
  while (in >> key) {
    if (key == "btime" && in >> value) return value;
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

}  // namespace

std::vector<RunningProgram> programs_running_from(const fs::path& folder) {
  std::vector<RunningProgram> found;
  try {
    std::error_code error;
    // /proc names every program by its resolved path, links followed.
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error || base.empty()) return found;
    const uid_t user = ::getuid();
    const std::string self = std::to_string(::getpid());
    const long long boot = boot_time();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return found;
    while (const dirent* item = ::readdir(proc.get())) {
      const std::string pid = item->d_name;
      if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          pid == self)
        continue;
      if (real_user_of(pid) != user) continue;
      const std::string link = "/proc/" + pid + "/exe";
      char target[PATH_MAX];
      const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
      // Unreadable (a zombie has no program any more), or too long to trust.
      if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) continue;
      const std::string program(target, static_cast<std::size_t>(length));
      // A program file deleted, or replaced by another under its name, since the
      // start: the link says so, and its path names another file (or none) now.
      if (program.ends_with(" (deleted)")) continue;
      struct stat running {}, named {};
      if (::stat(link.c_str(), &running) != 0 || ::stat(program.c_str(), &named) != 0 ||
          running.st_dev != named.st_dev || running.st_ino != named.st_ino)
        continue;
      if (!lies_inside(fs::path(program).lexically_normal(), base)) continue;
      const auto facts = read_facts(static_cast<pid_t>(std::stoll(pid)));
      const long ticks = ::sysconf(_SC_CLK_TCK);
      const double started = facts && boot > 0 && ticks > 0
                                 ? static_cast<double>(boot) + static_cast<double>(facts->started / static_cast<unsigned long long>(ticks))
                                 : 0;
      found.push_back({std::stoll(pid), fs::path(program), started});
    }
  } catch (const std::exception&) {
    // Out of memory while listing: what was found so far is all there is.
  }
  return found;
}

Process attach_process(std::int64_t pid, std::error_code& error) {
  error.clear();
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  auto state = std::make_unique<Process::State>();
  state->pid = static_cast<pid_t>(pid);
  state->attached = true;
  state->pidfd = open_pidfd(state->pid);
  if (state->pidfd < 0 && errno == ESRCH) {
    error = std::make_error_code(std::errc::no_such_process);
    return {};
  }
  // The start time, which tells this process from a later one with its id; none
  // for a process that is gone or has ended and waits to be reaped.
  const auto facts = read_facts(state->pid);
  if (!facts) {
    error = std::make_error_code(std::errc::no_such_process);
    return {};
  }
  state->started = facts->started;
  // Signal 0 checks that we may signal it (EPERM: another user's).
  if (::kill(state->pid, 0) != 0) {
    error = errno == ESRCH ? std::make_error_code(std::errc::no_such_process) : errno_error(errno);
    return {};
  }
  // A child of ours is reaped, and its status kept, as a spawned one is.
  int raw = 0;
  pid_t done = 0;
  do done = ::waitpid(state->pid, &raw, WNOHANG);
  while (done < 0 && errno == EINTR);
  state->child = done >= 0;
  if (done == state->pid) state->status = status_of(raw);
  Process process;
  process.state_ = std::move(state);
  return process;
}

}  // namespace tavirel::platform
