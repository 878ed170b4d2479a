/*
 * Saves a variable's value before changing it, so objects on the same name must end in reverse
 * order of creation.
 */
#include "support/scoped_env.h"

#include "platform/platform.h"

namespace tavirel::test {

ScopedEnv::ScopedEnv(std::string_view name, std::optional<std::string_view> value)
    : name_(name), previous_(platform::get_env(name)) {
  if (value) platform::set_env(name_, *value);
  else platform::unset_env(name_);
}

ScopedEnv::~ScopedEnv() {
  if (previous_) platform::set_env(name_, *previous_);
  else platform::unset_env(name_);
}

}  // namespace tavirel::test
