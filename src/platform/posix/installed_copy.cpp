// The installed copy's entry on POSIX: the launcher is installed by unpacking or
// by the system's package manager, neither of which keeps a version of its own
// for the launcher to correct.
#include "platform/platform.h"

namespace tavirel::platform {

void note_installed_version(const fs::path&, std::string_view) {}

}  // namespace tavirel::platform
