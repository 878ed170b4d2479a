// Starting an installed product: refusing what cannot run, reopening the page of
// a local-web product whose server already answers, repairing runtime placements,
// reading the product's files ahead, spawning it with its environment, and
// watching it for its start window, restarting it silently up to three times when
// it dies early with an error status.
//
// Threads: launch runs on a worker thread. Each early-death watcher and each
// post-start page opener runs on a background thread of its own; they touch only
// the process registry (under its lock), the run history and the shell.
// Failures: launch throws InstallerError (ChromeRequiredError when Chrome is
// missing), the errors of runtime repair, and std::system_error when the process
// cannot be created. Read-ahead and the Tcl/Tk steps never fail a launch.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "launcher/catalog.h"
#include "launcher/installer/processes.h"

namespace tavirel::launcher::installer {

inline constexpr std::size_t PREWARM_CHUNK = 4 * 1024 * 1024;
inline constexpr int LAST_ATTEMPT = 4;

// Starts `product` as described by the catalog (with its release's meta when the
// manifest lists it). Holds the product's work lock while it decides and
// spawns, so it waits for an install or uninstall of the product in any process
// and an uninstall waits for it.
void launch(const catalog::ProductDescription& product);

// Sets TCL_LIBRARY and TK_LIBRARY in `environment` to the product's own script
// folders when it has them.
void tcl_environment(const std::filesystem::path& entry, std::vector<std::string>& environment);
// Fills look-alike "tcl8*"/"tk8*" folders under "_internal" from "_tcl_data" and
// "_tk_data", adding only files that are missing.
void repair_tcl_layout(const std::filesystem::path& entry);

// Waits until every worker started so far (watchers, page openers and the
// controller's workers alike) has ended, or the
// timeout passes; true when none is left. For tests and orderly shutdown.
bool wait_for_background_work(std::chrono::milliseconds timeout);

}  // namespace tavirel::launcher::installer
