// Checks of every name the release server (or the installed-products record)
// hands us before it becomes part of a path: product codes, versions and runtime
// names (safe_segment), file names (safe_file_name) and relative paths inside a
// folder (safe_child). The same checks guard the development release server.
//
// Pure functions apart from safe_child, which reads the file system to follow
// links; any thread. A refused name throws InstallerError with its Korean message
// and nothing is written.
#pragma once

#include <concepts>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

// `value` when it is 1 to 64 characters, the first an ASCII letter or digit and the
// rest ASCII letters, digits, ".", "_", "+" or "-", the last not "."; and no name
// Windows reserves for a device ("con", "prn", "aux", "nul", "com1"-"com9",
// "lpt1"-"lpt9", in any case, with or without an extension), on every platform,
// so that what installs here would install there. Otherwise InstallerError "서버가 잘못된 {label} 값을 보냈습니다.".
std::string safe_segment(std::string_view value, std::string_view label);
// The same for a JSON value: a string as it stands, null (absent) as the empty
// text, anything else by its JSON text.
template <typename Json>
  requires std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>
std::string safe_segment(const Json& value, std::string_view label);

// `value` when it is a single file name: not empty, at most 255 characters, no "/"
// or backslash, no drive prefix such as "C:" (a name whose second character is
// ":"), no device name as for safe_segment, and no "." or space at its end (which
// Windows drops, so "." and ".." are refused too). A NUL character is refused
// too: the system would cut the name there. Otherwise InstallerError "서버가 잘못된 파일 이름을 보냈습니다.".
std::string safe_file_name(std::string_view value);
template <typename Json>
  requires std::same_as<Json, nlohmann::json> || std::same_as<Json, nlohmann::ordered_json>
std::string safe_file_name(const Json& value);

// The absolute, normalised path of `base` joined with the UTF-8 `relative`, links
// followed, when it lies strictly inside the equally resolved `base` (the base
// itself is refused). An empty or absolute `relative`, or one that leaves the base,
// throws InstallerError "서버가 잘못된 {label} 경로를 보냈습니다.".
std::filesystem::path safe_child(const std::filesystem::path& base, std::string_view relative,
                                  std::string_view label);

}  // namespace tavirel::launcher::installer
