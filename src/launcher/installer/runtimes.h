// Shared runtimes ("playwright", "ffmpeg", "chrome"): one shared copy of each under
// the runtime folder, fetched from the release product "runtime-{name}", and
// placements inside product folders made of hard links to the shared copy's files
// (copies where a link is impossible) plus a marker naming the runtime and version.
//
// Threads: ensure_runtime may be called from several workers at once; one
// process-wide lock makes fetches run one after another, and each runtime's lock
// file (work_locks.h) does the same with other processes. Placing and repairing
// take no lock: they work inside one product's folder on that product's worker.
// Failures: InstallerError with a Korean message, or api::ApiError from the server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/installer/download.h"
#include "launcher/installer/errors.h"

namespace tavirel::launcher::installer {

inline constexpr std::string_view RUNTIME_MARKER = ".tavirel-runtime.json";

// Installs or refreshes the shared copy of `name`; returns its folder.
std::filesystem::path ensure_runtime(std::string_view name, const ProgressCb& progress = {});

// Makes again every placement of `product` that is missing, stale, or a link,
// fetching the shared copy first when it is missing or has no record.
// `install_folder` defaults to the recorded version's folder. True when anything
// was placed.
bool repair_runtime_layout(std::string_view product,
                           const std::optional<std::filesystem::path>& install_folder = std::nullopt);

// The folder a runtime is placed in: `relative` ("/" or "\" between its
// parts) inside `base`. An empty or absolute path, a drive, or a "." or ".."
// part throws InstallerError.
std::filesystem::path runtime_destination(const std::filesystem::path& base, std::string_view relative);

}  // namespace tavirel::launcher::installer
