#include "server_process.h"

#include <regex>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace tavirel::test {

namespace {

// The first line a program wrote to `file`, once it is complete; empty until then.
std::string first_line_of(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  const std::string text = read_file(file);
  const auto end = text.find('\n');
  if (end == std::string::npos) return {};
  std::string line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows program's line end
  return line;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& error_log) {
  // The announcement is read from a file rather than a pipe: the same on every
  // system, and nothing to drain while the server runs.
  const std::filesystem::path output = error_log.parent_path() / (error_log.filename().string() + ".out");
  process_ = platform::spawn_process({.argv = args, .output_file = output, .error_file = error_log});

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((first_line_ = first_line_of(output)).empty() && std::chrono::steady_clock::now() < deadline) {
    if (process_.poll()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (first_line_.empty()) first_line_ = first_line_of(output);
  static const std::regex ANNOUNCEMENT(R"(^listening on https?://127\.0\.0\.1:([0-9]+)$)");
  std::smatch match;
  if (!std::regex_match(first_line_, match, ANNOUNCEMENT)) {
    (void)process_.kill();
    wait_for_exit(std::chrono::seconds(5));
    throw std::runtime_error("no address announced: \"" + first_line_ + "\"; errors: " + read_file(error_log));
  }
  port_ = std::stoi(match[1].str());
}

ServerProcess::~ServerProcess() {
  if (!status_) {
    (void)process_.kill();
    wait_for_exit(std::chrono::seconds(5));
  }
}

std::optional<int> ServerProcess::wait_for_exit(std::chrono::milliseconds limit) {
  if (!status_) {
    if (const auto status = process_.wait(limit)) status_ = static_cast<int>(*status);
  }
  return status_;
}

}  // namespace tavirel::test
