#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace tavirel::test {

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& error_log) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
  if (error != 0) {
    ::close(output_fd_);
    throw std::runtime_error("cannot start " + args.front());
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (first_line_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{output_fd_, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t count = ::read(output_fd_, buffer, sizeof buffer);
    if (count <= 0) break;
    first_line_.append(buffer, static_cast<std::size_t>(count));
  }
  const auto end = first_line_.find('\n');
  first_line_ = first_line_.substr(0, end);
  static const std::regex ANNOUNCEMENT(R"(^listening on https?://127\.0\.0\.1:([0-9]+)$)");
  std::smatch match;
  if (end == std::string::npos || !std::regex_match(first_line_, match, ANNOUNCEMENT)) {
    ::kill(pid_, SIGKILL);
    wait_for_exit(std::chrono::seconds(5));
    ::close(output_fd_);
    throw std::runtime_error("no address announced: \"" + first_line_ + "\"; errors: " + read_file(error_log));
  }
  port_ = std::stoi(match[1].str());
}

ServerProcess::~ServerProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait_for_exit(std::chrono::seconds(5));
  }
  ::close(output_fd_);
}

void ServerProcess::send_signal(int number) { ::kill(pid_, number); }

std::optional<int> ServerProcess::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

}  // namespace tavirel::test
