// The release server's records as the launcher reads them: a release of a
// product, a notice of the home page, the offered launcher, the manifest that
// carries them, and the download information of one release. Each is read from
// the server's JSON once, here, by the field readers below; the rest of the
// launcher takes the records and never reads a server field by hand, so a
// field that joins a record or changes its rule changes here only.
//
// A record that lacks what identifies it (a release without a product, a
// launcher without a version, download information without an address or a
// file name) is refused; any other field that is missing or of the wrong type
// falls back as its reader says. The raw JSON stays what is cached (api.h); the
// "meta" of a release stays JSON, read by the catalog (catalog.h).
//
// Pure; any thread. Never throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavirel::launcher::api {

using Json = nlohmann::ordered_json;

// ---- Field readers ----------------------------------------------------------

// The member `key` of `record` when it is an object that has one, else nullptr.
const Json* member(const Json& record, std::string_view key);
// The member as text when it is JSON text; empty for anything else.
std::string text_field(const Json& record, std::string_view key);
// The member as text: JSON text as it stands, any other value in its JSON text;
// empty when absent or null.
std::string text_or_json_field(const Json& record, std::string_view key);
// A number cut to its integer part when that fits 64 bits; empty for anything
// else (texts too).
std::optional<std::int64_t> whole_number(const Json& value);
// whole_number, or a text holding a decimal integer (a leading '+' allowed) with
// any of `blanks` around it; empty for anything else, or beyond 64 bits.
std::optional<std::int64_t> integer_of(const Json& value, std::string_view blanks = " \t");
// The member as a count to show (seconds, bytes): a whole number from 0 up to
// (not including) 9.2e18; 0 for anything else.
std::int64_t count_field(const Json& record, std::string_view key);
// The member as a size in bytes: a positive whole number; 0 (not known) for
// anything else.
std::int64_t size_field(const Json& record, std::string_view key);

// ---- Records ----------------------------------------------------------------

// A release of the manifest.
struct Release {
  std::string product;  // never empty
  // What is installed and compared (text_or_json_field): a version the server
  // sent as a number is installed under its JSON text.
  std::string version;
  // The version when it came as text (tavirelctl tells an empty text from
  // none); the pages and the feed show shown_version().
  std::optional<std::string> version_text;
  std::string sha256;           // text_or_json_field; empty when not stated
  std::string notes;            // text_field
  std::int64_t size = 0;        // count_field; 0 when not known
  std::int64_t created_at = 0;  // count_field, seconds since the epoch
  // The product's metadata for catalog::describe_product: the record's "meta"
  // when it is an object, else an empty object.
  Json meta = Json::object();

  std::string shown_version() const { return version_text.value_or(std::string()); }
  bool operator==(const Release&) const = default;
};
// Absent unless `record` is an object whose "product" is non-empty text.
std::optional<Release> release_of(const Json& record);

// A notice of the manifest: news ("notice"), a banner or a link, by its kind.
struct Notice {
  std::string id;  // text_or_json_field, but a null id is "null"
  std::string kind;
  std::string title;
  std::string body;
  std::string url;
  std::string color;
  std::int64_t created_at = 0;  // count_field
  bool operator==(const Notice&) const = default;
};
// Absent unless `record` is an object; every text field is text_field.
std::optional<Notice> notice_of(const Json& record);

// The newest launcher the manifest offers.
struct LauncherRelease {
  std::string version;  // never empty
  bool operator==(const LauncherRelease&) const = default;
};
// Absent unless `record` is an object whose "version" is non-empty text.
std::optional<LauncherRelease> launcher_release_of(const Json& record);

// A manifest: what of "releases", "notices" and "launcher" has the shape of a
// record, in document order; whatever else has the wrong shape is left out.
struct Manifest {
  std::vector<Release> releases;  // a product may occur more than once
  std::vector<Notice> notices;
  std::optional<LauncherRelease> launcher;
  bool operator==(const Manifest&) const = default;
};
Manifest manifest_of(const Json& document);

// The download information of one release: where its archive is and what it
// must be. download_archive (installer/download.h) takes it whole.
struct DownloadInfo {
  std::string url;        // never empty
  std::string file_name;  // never empty; not yet checked as a file name
  std::string version;    // text_or_json_field
  std::string sha256;     // text_or_json_field
  std::int64_t size = 0;  // size_field; 0 when not known
  // The publisher's signature of the fields above (release_signature.h):
  // text_field, empty when the release is unsigned.
  std::string signature;
  bool operator==(const DownloadInfo&) const = default;
};
// Absent unless `reply` is an object whose "url" and "file_name" are non-empty text.
std::optional<DownloadInfo> download_info_of(const Json& reply);

}  // namespace tavirel::launcher::api
