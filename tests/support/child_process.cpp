#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

extern char** environ;

namespace tavirel::test {

Child::Child(const ChildOptions& options) {
  std::vector<std::string> environment;
  for (char** item = environ; *item; ++item) {
    std::string entry = *item;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& removed : options.unset_env) replaced |= removed == name;
    for (const auto& [key, value] : options.env) replaced |= key == name;
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [key, value] : options.env) environment.push_back(key + "=" + value);

  std::vector<char*> argv;
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = options.output_file.empty() ? "/dev/null" : options.output_file.string();
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + options.argv.front());
}

Child::~Child() {
  if (status_ < 0 && pid_ > 0) {
    kill_hard();
    wait();
  }
}

int Child::wait() {
  if (status_ >= 0) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
  }
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

void Child::kill_hard() {
  if (status_ < 0) ::kill(pid_, SIGKILL);
}

int run_child(const ChildOptions& options) { return Child(options).wait(); }

namespace {

// Fields of /proc/PID/stat: the name in parentheses, then state and parent id.
bool read_stat(const std::filesystem::path& stat_file, std::string& name, char& state, int& parent) {
  std::ifstream in(stat_file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> state >> parent);
}

}  // namespace

std::vector<std::string> children_of_this_process() {
  std::vector<std::string> children;
  const int self = ::getpid();
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = item.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    char state = 0;
    int parent = 0;
    if (!read_stat(item.path() / "stat", name, state, parent) || parent != self) continue;
    children.push_back(item.path().filename().string() + " " + state + " " + name);
  }
  return children;
}

bool process_alive(int pid) {
  std::string name;
  char state = 0;
  int parent = 0;
  return read_stat("/proc/" + std::to_string(pid) + "/stat", name, state, parent) && state != 'Z' && state != 'X';
}

std::filesystem::path self_program() { return platform::self_executable(); }

}  // namespace tavirel::test
