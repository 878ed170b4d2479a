// The launcher replacing itself with a newer release: the newer launcher's
// archive is downloaded and verified, unpacked into a staging folder among the
// downloads, and handed to a small script (selfupdate_script.h) that waits for
// this process to end, moves the new files over the installed ones and starts
// the new launcher. The installed files are touched only by that script, after
// this process has gone.
//
// Threads: the interface thread (the update holds it while it downloads and
// unpacks); update_available() is pure and may run anywhere.
// Failures: apply_update() throws installer::InstallerError for a development
// build, a bad version or file name from the server, a failed or damaged
// download and a refused archive, and api::ApiError when the release server
// cannot be asked; in all these cases the installed launcher is untouched and no
// archive is left behind. A script that cannot be written or started throws
// std::runtime_error (or std::system_error), which the window reports as an
// unexpected failure.
#pragma once

#include <optional>

#include "launcher/release_client/api.h"

namespace tavirel::launcher::selfupdate {

// The manifest's launcher record when its version orders after APP_VERSION;
// otherwise empty.
std::optional<api::LauncherRelease> update_available(const api::Manifest& manifest);

// Replaces the running launcher with the release `record` names (its version)
// and ends the process with exit status 0 at once: no window close handling, no
// saved settings, no destructors of statics; threads end with the process.
// Returns only by throwing.
[[noreturn]] void apply_update(const api::LauncherRelease& record);

}  // namespace tavirel::launcher::selfupdate
