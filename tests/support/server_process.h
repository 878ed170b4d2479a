// The release server as a child process for tests: started with its standard
// output in a file so the announced address can be read, its standard error in
// another. Killed when the object goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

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

  // POSIX only: the tests of the server's own shutdown.
  void send_signal(int number);
  // The exit status (128 + signal when killed by one), or empty when the process
  // is still running after `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

 private:
  platform::Process process_;
  std::optional<int> status_;
  std::string first_line_;
  int port_ = 0;
};

}  // namespace tavirel::test
