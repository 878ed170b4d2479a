// Installing, updating and removing products: a release record of the manifest
// becomes a version folder of its own with its runtimes placed, recorded in the
// installed-products record, and only then are older versions removed, except
// the one an update replaced, kept until the new version has once outlived its
// start window (rollback.h).
//
// Threads: install runs on one worker per product (different products may install
// at once); a second install of the same product, in this process or another,
// waits for the first (see work_locks.h). needs_update and installed_entry only
// read and may run anywhere; uninstall runs on a worker (it waits for an install
// of the same product in any process to end first).
// Failures: InstallerError (Korean message) or api::ApiError. A failure before the
// record is written leaves the version in use recorded and on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "launcher/installer/download.h"
#include "launcher/installer/errors.h"
#include "launcher/release_client/records.h"
#include "launcher/store.h"

namespace tavirel::launcher::installer {

using Json = nlohmann::ordered_json;

// True when the release's version is newer, or its SHA-256 is given and differs
// (case-insensitively) from the installed one.
bool needs_update(const store::InstallEntry& installed, const api::Release& release);

// True when the release is the one a rollback held back: its version is the held
// version and it states no SHA-256 or the held one (case-insensitively). Such a
// release is no update to offer, though an explicit install still takes it.
bool is_held(const store::InstallEntry& installed, const api::Release& release);

// Installs or updates `product` from its release record. Returns the entry as now
// stored (absent if it cannot be read back). Starts by sweeping what killed
// installs left behind (sweep_leftovers).
std::optional<store::InstallEntry> install(std::string_view product, const api::Release& release,
                                           const ProgressCb& progress = {});
// A server record is read into a Release first (api::release_of): a braced JSON
// literal would otherwise initialise the record's members from its pairs.
std::optional<store::InstallEntry> install(std::string_view product, const api::Json& record,
                                           const ProgressCb& progress = {}) = delete;

// The file that starts an installed product, or absent.
std::optional<std::filesystem::path> installed_entry(std::string_view product);

// Deletes the product's entry, then its folder (what cannot be deleted stays).
void uninstall(std::string_view product);

// True when the product's folder exists: installed, or left behind by a removal
// cut off midway, which a further uninstall still clears. False for a code that
// is no safe name.
bool has_product_folder(std::string_view product) noexcept;

// Creates the data folders before a download; a failure throws InstallerError
// with a Korean message.
void ensure_data_folders();

}  // namespace tavirel::launcher::installer
