// The command line of tavirelctl: "COMMAND [ARGS] [--json]". Only the shape is
// checked here (known command, number and form of arguments); what the
// arguments name is the commands' business.
//
// Threads: pure functions; any thread.
// Failures: parse_arguments throws UsageError, whose text is one short Korean
// line; the caller prints it with usage_text() and exits with EXIT_USAGE.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::tavirelctl {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

inline constexpr std::size_t DEFAULT_HISTORY_ROWS = 20;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Invocation {
  std::string command;             // "list", "install", ...; empty with help
  std::vector<std::string> args;   // the command's own arguments, in order
  bool json = false;               // --json: one JSON document on standard output
  bool help = false;               // --help or -h: print the usage and succeed
  std::size_t history_rows = DEFAULT_HISTORY_ROWS;  // "history N"
};

// `args` without the program name.
Invocation parse_arguments(std::span<const std::string> args);

// The usage text, several lines ending in a line break.
std::string_view usage_text();

}  // namespace tavirel::tavirelctl
