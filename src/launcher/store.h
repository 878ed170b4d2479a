// The installed-products record (installed.json): which products and shared
// runtimes are installed, in which version, and how to start them. Every query
// reads the file anew; there is no in-memory copy.
// Any thread, any process: every change is a read-modify-write under the
// record's lock, which other processes sharing the data folder take too (see
// json_file.h); readers never see half a record.
// Failures: an unreadable or malformed record reads as empty; write failures
// throw std::filesystem::filesystem_error and leave the old record whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavirel::launcher::store {

// Runtime name -> folder (relative to the install folder) where it is placed.
using RuntimeLinks = std::vector<std::pair<std::string, std::string>>;

// The version an update replaced, whose folder is kept until the new version has
// once outlived its start window, so a version that dies at start can be undone.
// It keeps that version's whole entry: the new version may have changed what the
// product needs (a Chrome requirement, runtimes) and its name. Records written
// before it kept more than version, entry and SHA-256 read the rest from the
// current entry.
struct PreviousInstall {
  std::string version;
  std::string entry;
  std::string display_name;
  std::string kind = "app";
  std::vector<std::string> requires_;
  RuntimeLinks runtime_links;
  std::string sha256;
};

// A release that was rolled back because it died at start: that version with
// that SHA-256 is not offered as an update again (an explicit install still
// takes it). Stored as the entry's "held" member, which older readers ignore.
struct HeldRelease {
  std::string version;
  std::string sha256;
  bool operator==(const HeldRelease&) const = default;
};

// What a caller states when recording an installation.
struct InstallFields {
  std::string version;
  std::string entry;
  std::string display_name;
  std::string kind = "app";
  std::vector<std::string> requires_;
  RuntimeLinks runtime_links;
  std::string sha256;
  std::optional<PreviousInstall> previous;
  std::optional<HeldRelease> held;
};

// One installation entry, as stored: the stated fields and the time they were
// written. Fields of a hand-edited entry that are missing or of the wrong type
// read as their defaults.
struct InstallEntry : InstallFields {
  std::int64_t installed_at = 0;
};

inline constexpr std::string_view RUNTIME_KEY_PREFIX = "runtime:";

// The entry under `key`; absent when there is none or it is not an object.
std::optional<InstallEntry> get(std::string_view key);

// Replaces the whole entry under `key` (no merge with an earlier entry).
void set_installed(std::string_view key, const InstallFields& fields);

// Every product entry (keys not starting with "runtime:"), in file order.
std::vector<std::pair<std::string, InstallEntry>> installed_apps();

// Deletes the entry; when there is none the file is not rewritten.
void remove(std::string_view key);

}  // namespace tavirel::launcher::store
