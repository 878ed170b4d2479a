// Facts about the program that hold the same way on every system.
#include "platform/platform.h"

#include <algorithm>

#include "tavirel/build_config.h"

namespace tavirel::platform {

namespace {

bool is_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec || b.empty()) return false;
  auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end_b == b.end();
}

}  // namespace

bool is_development_build() {
  if (build_config::PACKAGED) return false;
  // A development build runs from the tree CMake built it in; a copy installed
  // anywhere else is treated as a shipped program.
  return is_within(self_executable(), path_from_utf8(build_config::BUILD_TREE));
}

fs::path resource_dir() { return self_executable().parent_path(); }

std::optional<std::string> get_env_nonempty(std::string_view name) {
  auto value = get_env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace tavirel::platform
