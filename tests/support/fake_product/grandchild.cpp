#include "grandchild.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/platform.h"

void be_grandchild(const std::filesystem::path& folder) {
  // Written whole under a temporary name once it has left, so that a test that
  // sees the file sees the finished arrangement.
  {
    std::ofstream(folder / "grandchild.pid.partial") << tavirel::platform::current_process_id() << "\n";
  }
  std::error_code ec;
  std::filesystem::rename(folder / "grandchild.pid.partial", folder / "grandchild.pid", ec);
  sleep_forever();
}

void sleep_forever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
