#include "launcher/selfupdate_script.h"

namespace tavirel::launcher::selfupdate {

namespace {

// cmd expands %NAME% in a batch line before it looks at quotes, so a literal
// '%' must be written "%%" even inside a quoted path.
std::string batch_quoted(std::string_view path, bool double_trailing_backslashes) {
  std::string quoted = "\"";
  for (const char c : path) {
    quoted += c;
    if (c == '%') quoted += '%';
  }
  if (double_trailing_backslashes) {
    // robocopy splits its command line by the C runtime's rules, under which a
    // backslash before the closing quote would escape it.
    std::size_t count = 0;
    for (auto it = path.rbegin(); it != path.rend() && *it == '\\'; ++it) ++count;
    quoted.append(count, '\\');
  }
  return quoted + "\"";
}

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// Run by find for a batch of staged paths, deepest first ($0 is the app folder).
// A folder is made on the app side (so empty folders arrive too) and removed on
// the staging side once empty; anything else is moved, its folder made first,
// with up to 30 retries 1 s apart while something holds it.
constexpr std::string_view MOVE_BATCH =
    "for f do "
    "if [ -d \"$f\" ] && [ ! -L \"$f\" ]; then mkdir -p \"$0/$f\"; rmdir \"$f\"; continue; fi; "
    "n=0; "
    "until mkdir -p \"$0/${f%/*}\" && mv -f \"$f\" \"$0/$f\"; do "
    "n=$((n+1)); [ \"$n\" -gt 30 ] && break; sleep 1; "
    "done; "
    "done";

}  // namespace

std::optional<std::string> batch_update_script(std::string_view staging, std::string_view app,
                                               std::string_view exe) {
  for (const std::string_view part : {staging, app, exe})
    if (part.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) return std::nullopt;

  std::string program(app);
  if (!program.ends_with('\\')) program += '\\';
  program += exe;

  std::string script = "@echo off\r\n";
  script += "timeout /t 2 /nobreak >nul\r\n";
  script += "robocopy " + batch_quoted(staging, true) + " " + batch_quoted(app, true) +
            " /E /MOVE /R:30 /W:1 /NFL /NDL /NJH /NJS >nul\r\n";
  script += "start \"\" " + batch_quoted(program, false) + "\r\n";
  script += "del \"%~f0\"";
  return script;
}

std::string shell_update_script(std::string_view staging, std::string_view app, std::string_view exe) {
  std::string program(app);
  if (!program.ends_with('/')) program += '/';
  program += exe;

  const std::string staging_q = shell_quoted(staging);
  std::string script = "#!/bin/sh\n";
  script += "sleep 2\n";
  script += "(cd " + staging_q + " && find . -depth ! -name . -exec sh -c " + shell_quoted(MOVE_BATCH) + " " +
            shell_quoted(app) + " {} +) >/dev/null 2>&1; rmdir " + staging_q + " >/dev/null 2>&1\n";
  script += shell_quoted(program) + " </dev/null >/dev/null 2>&1 &\n";
  script += "rm -f -- \"$0\"\n";
  return script;
}

}  // namespace tavirel::launcher::selfupdate
