// Which programs hold a file open, so that a rename or deletion the system
// refused can name the program to close. Part of the platform seam; each system
// answers in its own file (posix/file_holders.cpp: the open files of every
// process under /proc; win/file_holders.cpp: the Restart Manager).
// Any thread. Never throws: what cannot be asked or read counts as no holder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavirel::platform {

// The names of the programs of other processes that hold `path` open (for a
// folder: any file below it, or the folder as their working folder or program),
// each once, in the order found; empty when none can be named.
std::vector<std::string> programs_holding(const std::filesystem::path& path);

}  // namespace tavirel::platform
