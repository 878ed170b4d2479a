// The fake product's grandchild: a process of its own that sleeps until killed and
// leaves its pid in "grandchild.pid" beside the program. POSIX forks it, so it
// stays in the product's process group unless it asks for a session of its own;
// Windows starts the program again with GRANDCHILD_ARGUMENT.
#pragma once

#include <filesystem>

inline constexpr const char* GRANDCHILD_ARGUMENT = "--grandchild";

void start_grandchild(const std::filesystem::path& folder, bool own_session);
// The grandchild's life, when started with GRANDCHILD_ARGUMENT; never returns.
[[noreturn]] void be_grandchild(const std::filesystem::path& folder);
[[noreturn]] void sleep_forever();
