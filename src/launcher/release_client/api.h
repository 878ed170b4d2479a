// The launcher's client of the release server: the manifest (the latest release
// of every product, the newest launcher, the home page's notices), the download
// information of one release, and the cache of the last manifest that lets the
// window show products before the server has answered. Replies are handed on as
// the records of records.h; the cache keeps the manifest as it was received.
//
// Threads: any thread, several at a time (manifest() on the refresh thread,
// download_info() on install and update workers). Cache saves are whole-file
// replacements under the cache file's lock, so they never interleave.
//
// Failures: manifest() and download_info() throw ApiError only, carrying the
// transport's Korean message (or one of this module's for a reply of the wrong
// shape). The cache functions never throw: a save that fails is ignored, a cache
// that cannot be read counts as none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "launcher/release_client/records.h"

namespace tavirel::launcher::api {

using Json = nlohmann::ordered_json;

// The error of the release API: one message, shown to the user unchanged, and
// what kind of failure it was, for a caller that words its own note around it
// (the server answered with an error, or could not be reached).
class ApiError : public std::runtime_error {
 public:
  enum class Kind {
    connection,  // no usable reply from any address (network, TLS, time-out,
                 // or a reply that was not JSON)
    server,      // the server answered with an error status
    reply,       // the server answered, but not with what was asked for
  };
  ApiError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// POST /v1/releases/manifest with an empty object. Returns the records of the
// manifest document (manifest_of) and saves the document to the cache (the save
// completes on the background writer's thread, and at the latest when the
// process exits); a reply that is not a JSON object is an ApiError and is not
// cached.
Manifest manifest();

// POST /v1/releases/download with {"product": product} plus "version" when
// `version` is not empty. Returns the reply's record (download_info_of): a reply
// that is not a JSON object whose "url" and "file_name" are non-empty text is an
// ApiError.
DownloadInfo download_info(std::string_view product, std::string_view version = {});

// Replaces the cache file with {"ts": now in seconds, "manifest": data}, one line
// of UTF-8, on the background writer's thread (as manifest() does); the loader
// waits for it. Never fails.
void save_manifest_cache(const Json& data) noexcept;

// The records of the cached manifest and its saving time, read as replies are
// (server_json::parse). A missing or unparsable file, a top
// level that is not an object, or a "ts" that cannot be read as an integer
// (integer_of: a number is cut to its integer part, a text must hold a decimal
// integer) give (absent, 0); a "manifest" that is not a non-empty object gives
// (absent, ts).
struct ManifestCache {
  std::optional<Manifest> manifest;
  std::int64_t ts = 0;
};
ManifestCache load_manifest_cache() noexcept;

// manifest_cache.json in the data root.
std::filesystem::path manifest_cache_file();

}  // namespace tavirel::launcher::api
