// Processes of the running test program as POSIX shows them in /proc.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/child_process.h"

namespace tavirel::test {

namespace {

// Fields of /proc/PID/stat: the name in parentheses, then state and parent id.
// False for a process that is gone, also one that ends while it is read: the
// read then fails with ESRCH, which the stream library throws from.
bool read_stat(const std::filesystem::path& stat_file, std::string& name, char& state, int& parent) {
  std::string text;
  try {
    std::ifstream in(stat_file);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;
  }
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

void kill_process(int pid) { ::kill(pid, SIGKILL); }

}  // namespace tavirel::test
