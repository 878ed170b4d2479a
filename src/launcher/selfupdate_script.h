// The text of the script that replaces the launcher after it has exited: wait,
// move the staged new launcher over the installed one, start it, delete itself.
// Windows runs it as a batch file through cmd; POSIX systems as a /bin/sh script.
//
// Pure functions of their arguments (full paths and a file name, UTF-8); any
// thread. The result is UTF-8 text; the caller turns it into the bytes the
// system's interpreter reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::launcher::selfupdate {

inline constexpr std::string_view BATCH_SCRIPT_NAME = "tavirel_update.bat";
inline constexpr std::string_view SHELL_SCRIPT_NAME = "tavirel_update.sh";

// The batch script: five lines separated by CR LF, none after the last.
// Every path stands in double quotes with each '%' doubled, because cmd expands
// %NAME% even inside quotes. Trailing backslashes inside a robocopy argument are
// doubled so that they do not escape its closing quote (a drive root such as
// "C:\"). Empty optional when a path holds what a batch line cannot carry
// inside quotes: a '"', a line break or a NUL.
std::optional<std::string> batch_update_script(std::string_view staging, std::string_view app,
                                               std::string_view exe);

// The /bin/sh script with the same steps in the same order: wait 2 s; move every
// file of the staging tree (sub-folders and empty folders included) over the app
// folder, trying each file up to 31 times (30 retries, 1 s apart), and remove the
// emptied staging folders; start the new launcher in the background with its
// standard handles on /dev/null; delete the script ($0). Every path is
// single-quoted, an embedded quote written as '\''.
std::string shell_update_script(std::string_view staging, std::string_view app, std::string_view exe);

}  // namespace tavirel::launcher::selfupdate
