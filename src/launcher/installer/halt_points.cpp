/*
 * Splits the environment setting into a point name and a pass number once, then counts matching
 * passes until the process kills itself.
 */
#include "launcher/installer/halt_points.h"

#include <atomic>
#include <charconv>
#include <string>

#include "platform/platform.h"

namespace tavirel::launcher::installer {

namespace {

struct Target {
  std::string point;  // empty: no halt wanted
  long pass = 1;
};

Target read_target() {
  const std::string value = platform::get_env("TAVIREL_TEST_HALT_AT").value_or("");
  Target target{value};
  if (const auto colon = value.find(':'); colon != std::string::npos) {
    target.point = value.substr(0, colon);
    // "record_written:3" gives pass 3; without a number after the colon, pass stays 1.
    std::from_chars(value.data() + colon + 1, value.data() + value.size(), target.pass);
  }
  return target;
}

}  // namespace

void halt_point(std::string_view point) {
  static const Target target = read_target();
  if (target.point.empty() || point != target.point) return;
  static std::atomic<long> passes{0};
  // The atomic increment gives each thread its own count, so exactly one matches.
  if (++passes == target.pass) platform::kill_current_process();
}

}  // namespace tavirel::launcher::installer
