// Joining arguments into one Windows command line. Portable, so both sides' tests
// check the rule; only the Windows side runs what it makes.
#include "platform/platform.h"

namespace tavirel::platform {

namespace {

// Characters that make an argument quoted: what splits arguments for the C
// runtime and CommandLineToArgvW, and what cmd gives a meaning outside quotes
// (a batch file's path and arguments pass through cmd).
constexpr std::string_view NEEDS_QUOTES = " \t\n\v\"&|<>^()%!,;=";

void append_argument(std::string& line, std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(NEEDS_QUOTES) == std::string_view::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless they stand before a quote: there each one
    // is doubled and the quote itself escaped.
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote must not be escaped by trailing backslashes.
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string join_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) {
      line += ' ';
      append_argument(line, argv[i]);
      continue;
    }
    // The program name is read up to the next quote or blank, with no escapes: a
    // path (which holds no quote) is only ever enclosed.
    const std::string_view program = argv[0];
    if (!program.empty() && program.find_first_of(NEEDS_QUOTES) == std::string_view::npos) line += program;
    else line += '"' + std::string(program) + '"';
  }
  return line;
}

}  // namespace tavirel::platform
