// `release_server publish`: puts one release into a release folder in one step.
//   release_server publish --root DIR PRODUCT VERSION ARCHIVE
//                          [--notes TEXT] [--meta JSON] [--created-at UNIX]
//   release_server publish --root DIR --launcher VERSION ARCHIVE
//   release_server publish --root DIR --runtime NAME VERSION ARCHIVE
// each with [--sign-key FILE]: the release is signed with that key (signing.h).
//
// Names pass the launcher's own checks, and the archive is unpacked once the way
// the launcher unpacks it, so a release the launcher would refuse never goes
// out. The archive is copied into DIR/files/{product}/{version}/ under a hidden
// name and renamed, so the server never offers half a file; then manifest.json is
// rewritten through a temporary file and a rename, so the server never reads half
// a document. The manifest names a release only once its archive is in place.
// Every other entry and member of the manifest stays as it was.
//
// Main thread of the command. Concurrent publishers into one folder take turns
// on the lock file beside manifest.json. A bad command line throws UsageError
// (options.h); a refused name, archive or manifest throws PublishError, and then
// neither the files nor the manifest have changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavirel::release_server {

namespace fs = std::filesystem;

class PublishError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PublishKind {
  product,   // a release record in "releases"
  launcher,  // the "launcher" record; files under product "launcher"
  runtime,   // a shared runtime: files under "runtime-{name}", no record
};

struct PublishRequest {
  fs::path root;
  PublishKind kind = PublishKind::product;
  std::string name;  // product code or runtime name; empty for the launcher
  std::string version;
  fs::path archive;
  std::optional<std::string> notes;
  std::optional<nlohmann::ordered_json> meta;  // an object
  std::optional<std::int64_t> created_at;      // Unix seconds; absent: now
  std::optional<fs::path> sign_key;            // a key file of release_server keygen
};

struct Published {
  std::string product;  // the folder under files/: code, "launcher" or "runtime-{name}"
  fs::path file;        // where the archive now lies
  std::uint64_t size = 0;
  std::string sha256;
  std::int64_t created_at = 0;
  std::string signature;  // base64; empty when unsigned
  std::vector<std::string> warnings;  // things a publisher likely wants to know
};

// `args`: the words after "publish".
PublishRequest parse_publish_options(const std::vector<std::string>& args);

Published publish(const PublishRequest& request);

// The whole command: parses, publishes, reports on `out` (and warnings and
// errors on `err`). Returns the exit status: 0, 1 when refused, 2 for a bad
// command line.
int publish_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string publish_usage_text();

}  // namespace tavirel::release_server
