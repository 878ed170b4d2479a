// Sets or clears an environment variable for the life of the object and puts the
// earlier value back afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::test {

class ScopedEnv {
 public:
  ScopedEnv(std::string_view name, std::optional<std::string_view> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tavirel::test
