// Locks of installing work shared with other processes (the launcher, a second
// launcher and tavirelctl use one data folder), and the sweep of what work killed
// midway left behind.
//
// Lock files, never deleted (see platform::FileLock):
//   apps/{product}.lock   one product's whole install
//   runtime/{name}.lock   one shared runtime's fetch
//   downloads.lock        (data root) a rename into, or a sweep of, the downloads folder
// The holder of a work lock leaves a note in it: the Unix time the work started
// and its process id, so that a sweep in another process knows how old the
// oldest running work is.
//
// Threads: any; a lock waits for holders in this process as for other processes.
// Failures: taking a lock throws InstallerError with a Korean message when its
// lock file cannot be made; the sweep never fails (what it cannot delete stays).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "launcher/installer/errors.h"
#include "platform/platform.h"

namespace tavirel::launcher::installer {

using WorkLock = platform::FileLock;

// Waits while another install of `product` runs, in this process or another, then
// holds the product's lock until destroyed. `product` must be a checked segment.
WorkLock lock_product(std::string_view product);
// The same without waiting: empty while another holder has it.
std::optional<WorkLock> try_lock_product(std::string_view product);
// The same for the fetch of the shared runtime `name`.
WorkLock lock_runtime(std::string_view name);
// Held while a file is renamed into the downloads folder and while the sweep
// deletes there, so a fresh archive is never deleted under a stale one's name.
platform::FileLock lock_downloads();

// Deletes what killed installs left, as far as no running work of any process can
// own it (the rule is explained beside the code). Called at the start of every
// product install, with that install's lock held.
void sweep_leftovers() noexcept;
// The part of that sweep that needs no download rules: staging folders go, and a
// folder set aside for a replacement that never arrived goes back, so that the
// record names a complete folder again. The launcher runs it once as it starts,
// as a product whose install was killed midway may be started before anything
// is installed again.
void sweep_folders() noexcept;

// Files in the downloads folder last written this long before the start of the
// oldest running work are no running work's: the slack covers file-system time
// stamps coarser than a second and small steps of the system clock.
inline constexpr std::int64_t SWEEP_SLACK_SECONDS = 600;
// How long a resumable partial download waits for its next attempt (7 days).
inline constexpr std::int64_t RESUME_KEEP_SECONDS = 7 * 24 * 3600;

}  // namespace tavirel::launcher::installer
