// The release folder the server publishes: DIR/manifest.json and the archives
// under DIR/files/{product}/{version}/{file_name}, with a cache of archive digests,
// and the pages its notices may link to under DIR/pages/{file_name}.
//
// Every name that arrives in a request passes the launcher's own checks
// (safe_segment, safe_file_name), and every path is resolved with links followed
// and refused unless it lies inside DIR/files, so nothing else is ever served.
//
// Any thread: the file system is read anew on every call (a publisher may edit the
// folder while the server runs) and the digest cache has its own lock. Failures
// throw CatalogError carrying the HTTP status and a Korean `detail` for the client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavirel::release_server {

namespace fs = std::filesystem;

class CatalogError : public std::runtime_error {
 public:
  CatalogError(int status, const std::string& detail) : std::runtime_error(detail), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// One archive as the download-information reply describes it.
struct Archive {
  std::string version;
  std::string file_name;
  fs::path path;  // resolved, inside DIR/files
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal
  std::string signature;  // the publisher's, base64; empty when unsigned
};

class Catalog {
 public:
  explicit Catalog(fs::path root);

  // The text of manifest.json (without a leading UTF-8 byte-order mark), after
  // checking that it is a JSON object. 500 when it is missing or invalid.
  std::string manifest_text() const;

  // The archive of `product` in `version`, or in its highest version by
  // parse_version when `version` is empty. 400 for a refused name, 404 for an
  // unknown product or version or a version folder without an archive.
  Archive release(std::string_view product, std::string_view version);

  // The file behind GET /files/{product}/{version}/{file_name}. 400 for a refused
  // name, 404 when there is no such regular file inside DIR/files.
  fs::path archive_file(std::string_view product, std::string_view version, std::string_view file_name) const;

  // The file behind GET /pages/{file_name}. 400 for a refused name, 404 when
  // there is no such regular file inside DIR/pages.
  fs::path page_file(std::string_view file_name) const;

 private:
  // The archive a version folder offers: its ".zip" file first in name order, else
  // its first file in name order; hidden files (".name") are skipped.
  std::optional<fs::path> find_archive(const std::string& product, const std::string& version) const;
  std::string sha256_of(const fs::path& file, std::uint64_t size);

  fs::path root_;
  fs::path files_;

  struct Digest {
    std::uint64_t size = 0;
    fs::file_time_type modified;
    std::string sha256;
  };
  std::mutex digests_mutex_;
  std::map<fs::path, Digest> digests_;  // by resolved path
};

// The lower-case hexadecimal SHA-256 of a file, read in 1 MiB pieces. Throws
// CatalogError 500 when the file cannot be read.
std::string file_sha256(const fs::path& file);

}  // namespace tavirel::release_server
