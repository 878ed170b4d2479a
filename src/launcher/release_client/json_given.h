// The "given" rule for values that come from the server: present and not empty,
// zero, false or null. Pure; any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavirel::launcher {

inline bool is_given(const nlohmann::ordered_json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  // json::empty() is false for every string, so a string is measured itself.
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object() || value.is_binary()) return !value.empty();
  return true;
}

}  // namespace tavirel::launcher
