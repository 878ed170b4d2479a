// Undoing an update whose new version dies at start. An update keeps the folder
// of the version it replaced (install.h); once the new version has outlived its
// start window the watcher forgets it, and while it is kept the record can point
// at it again.
//
// Threads: any worker (each takes the product's work lock, so it never
// interleaves with an install or a removal of the product in any process);
// rollback_offered only reads and may run on the interface thread.
// Failures: roll_back throws InstallerError with a Korean message and leaves the
// record as it was; forget_previous never throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::launcher::installer {

// The version kept for undoing the last update, when its folder is still there.
std::optional<std::string> kept_previous_version(std::string_view product);

// True when the product page offers "이전 버전으로 되돌리기": a previous version
// is kept and the current one died at start until the watcher gave up.
bool rollback_offered(std::string_view product);

// Restores the kept version's whole entry (its entry file, name, kind,
// requirements and runtime links), holds the release that failed (its version
// and SHA-256, store::HeldRelease) until the server offers another, deletes the
// failed version's folder, writes a history row and returns the Korean
// confirmation. The product's processes must have been stopped.
std::string roll_back(std::string_view product);

// Called when a process started from `entry` has outlived its start window: when
// that is the recorded version, the kept previous version is no longer needed
// and goes.
void forget_previous(std::string_view product, const std::filesystem::path& entry) noexcept;

}  // namespace tavirel::launcher::installer
