// The release server as a child process for tests (POSIX): started with its
// standard output on a pipe so the announced address can be read, its standard
// error in a file, and stopped by signal. Killed when the object goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::test {

class ServerProcess {
 public:
  // Starts the server with `args` and waits up to 5 s for its first line; throws
  // std::runtime_error (with the server's error output) when none comes.
  ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& error_log);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& first_line() const { return first_line_; }
  // The port of "listening on http(s)://127.0.0.1:PORT".
  int port() const { return port_; }

  void send_signal(int number);
  // The exit status (128 + signal when killed by one), or empty when the process
  // is still running after `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

 private:
  int pid_ = -1;
  int output_fd_ = -1;
  std::optional<int> status_;
  std::string first_line_;
  int port_ = 0;
};

}  // namespace tavirel::test
