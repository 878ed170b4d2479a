// The running program on POSIX: its executable, local time and call traces.
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/platform.h"

namespace tavirel::platform {

// Looks up facts about the running process from the /proc/self/exe link, localtime_r and
// backtrace; an unreadable link gives an empty path.
fs::path self_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return {};
}

std::tm local_time(std::time_t when) {
  std::tm result{};
  ::localtime_r(&when, &result);
  return result;
}

std::vector<std::string> call_trace(int skip_frames) {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  std::vector<std::string> lines;
  if (!symbols) return lines;
  // Frame 0 is this function, so a skip of 2 starts at index 3; skipping past count gives an empty
  // list.
  for (int i = 1 + skip_frames; i < count; ++i) lines.emplace_back(symbols.get()[i]);
  return lines;
}

}  // namespace tavirel::platform
